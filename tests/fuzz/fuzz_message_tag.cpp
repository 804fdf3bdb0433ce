// The message tag's reader over any bytes: it never reads past what it has; what it takes for a
// tag is a whole 152-byte message whose fields, laid out again by the builder, are its own bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exchange/message_tag.h"

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so a read past the end is the sanitizer's to see.
    std::vector<uint8_t> copy(data, data + size);
    const uint8_t* bytes = copy.data();
    ReceivedTag tag{};
    TagRead read = readMessageTag(bytes, size, &tag);
    if (read == TagRead::Tagged) {
        check(size == kMessageSize);
        check(std::strlen(tag.asker) < kMessageIdSize);
        PositionMessage m = decodeReceived(bytes, size);
        char16_t asker[kMessageIdSize] = {};
        for (size_t i = 0; tag.asker[i]; ++i)
            asker[i] = static_cast<uint8_t>(tag.asker[i]);
        putTagFields(&m, tag.algorithm, tag.counter, asker);
        std::memcpy(reinterpret_cast<uint8_t*>(&m) + kTaggedPartLength, tag.tag, kTagSize);
        check(std::memcmp(&m, bytes, kMessageSize) == 0);
    } else if (read == TagRead::Untagged) {
        check(size < kTagFieldsOffset + 4 || std::memcmp(bytes + 48, kTagMarker, 4) != 0);
    }
    return 0;
}
