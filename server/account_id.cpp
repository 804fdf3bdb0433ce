#include "server/account_id.h"

#include <cstdint>

#include "exchange/position_message.h"

std::string idText(const std::string& idBytes) {
    std::string out;
    for (unsigned char c : idBytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool idFromText(const std::string& text, std::string* idBytes, std::string* error) {
    idBytes->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == 0) {
            *error = "an id holds no zero character";
            return false;
        }
        if (c < 0x80) {
            idBytes->push_back(static_cast<char>(c));
            continue;
        }
        // Only two-byte sequences for U+0080 to U+00FF (lead bytes 0xC2 and 0xC3) stand for one
        // byte on the wire; anything else is either not UTF-8 or a character no device sends.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            idBytes->push_back(static_cast<char>((c & 0x03) << 6 | (text[i + 1] & 0x3F)));
            ++i;
            continue;
        }
        *error = "an id holds only characters up to U+00FF, written as UTF-8";
        return false;
    }
    if (idBytes->empty() || idBytes->size() >= kMessageIdSize) {
        *error = "an id has 1 to 15 characters";
        return false;
    }
    return true;
}
