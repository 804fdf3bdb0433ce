// The texts an operator gives lorvane-server and the store hands back: account ids (UTF-8 for
// the wire's 8-bit bytes) and UTC times. An id that is read is 1 to 15 bytes without a zero and
// writes back to the very text it came from; a time that is read writes back to a time that
// reads as the same instant.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "server/account_id.h"
#include "server/export.h"

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string id, error;
    if (idFromText(text, &id, &error)) {
        check(!id.empty() && id.size() < 16 && id.find('\0') == std::string::npos);
        check(idText(id) == text);
    } else {
        check(!error.empty());
    }
    // Any bytes as an id: its text reads back as the same bytes.
    if (size > 0 && size < 16 && text.find('\0') == std::string::npos) {
        std::string back;
        check(idFromText(idText(text), &back, &error) && back == text);
    }
    int64_t ms = 0;
    if (parseUtc(text, &ms)) {
        int64_t again = 0;
        check(parseUtc(utcText(ms), &again) && again == ms);
    }
    return 0;
}
