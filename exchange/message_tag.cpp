// Laying out and reading the message tag. The tag covers every byte before it, so the kind, the
// ids, the position body, the counter and the asker cannot be changed without the key.
#include "exchange/message_tag.h"

#include <cstring>

#include "module/bytes.h"
#include "module/text.h"

namespace {

// Views the 104 bytes from offset 48 as the tag fields; the header's static_asserts tie the
// struct's size and offsets to that region.
MessageTagFields* fieldsOf(PositionMessage* m) {
    return reinterpret_cast<MessageTagFields*>(m->reserved48);
}

bool knownAlgorithm(uint8_t algorithm) {
    return algorithm == kHmacSha256 || algorithm == kHmacSha1;
}

// ORs every byte instead of stopping at the first nonzero one, so the result is true only when all
// `count` bytes are zero.
bool allZero(const uint8_t* bytes, size_t count) {
    uint8_t any = 0;
    for (size_t i = 0; i < count; ++i)
        any |= bytes[i];
    return any == 0;
}

// The tag the key gives bytes 0 to 135; false when the HMAC failed.
bool computeTag(const uint8_t* bytes, uint8_t algorithm, const uint8_t key[kAccountKeySize],
                HmacFunction hmac, void* context, uint8_t tag[kTagSize]) {
    // Zeroed 32-byte room fits either HMAC (SHA-1 fills 20). Only the first kTagSize bytes are
    // kept, and the static_assert ensures even SHA-1 supplies them.
    uint8_t full[kHmacMaxSize] = {};
    if (!knownAlgorithm(algorithm) ||
        !hmac(context, algorithm, key, bytes, kTaggedPartLength, full))
        return false;
    static_assert(kTagSize <= 20);
    std::memcpy(tag, full, kTagSize);
    return true;
}

// Low 32 bits from bytes 0 to 3, high 32 bits from bytes 4 to 7.
uint64_t getLe64(const uint8_t* b) {
    return uint64_t(getLe32(b)) | uint64_t(getLe32(b + 4)) << 32;
}

void putLe64(uint8_t* out, uint64_t value) {
    putLe32(out, static_cast<uint32_t>(value));
    putLe32(out + 4, static_cast<uint32_t>(value >> 32));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void putTagFields(PositionMessage* m, uint8_t algorithm, uint64_t counter,
                  const char16_t* asker) {
    // Clearing all 104 bytes first leaves the reserved fields, the tag and the asker's padding
    // zero, which readMessageTag demands of a tagged message.
    std::memset(m->reserved48, 0, sizeof m->reserved48);
    MessageTagFields* f = fieldsOf(m);
    std::memcpy(f->marker, kTagMarker, sizeof f->marker);
    f->version = kTagVersion;
    f->algorithm = algorithm;
    putLe64(f->counter, counter);
    // The asker gets a width one short of its 16-byte field, so its last byte keeps the zero from
    // the memset.
    if (asker != nullptr)
        copyFieldToNarrow(asker, kMessageIdSize - 1, f->asker);
}

bool signMessage(PositionMessage* m, const uint8_t key[kAccountKeySize], HmacFunction hmac,
                 void* context) {
    MessageTagFields* f = fieldsOf(m);
    // The HMAC covers only bytes 0 to 135, so zeroing the tag does not change the result; it
    // leaves the tag zero if computeTag fails.
    std::memset(f->tag, 0, kTagSize);
    uint8_t tag[kTagSize];
    if (!computeTag(reinterpret_cast<const uint8_t*>(m), f->algorithm, key, hmac, context, tag))
        return false;
    std::memcpy(f->tag, tag, kTagSize);
    return true;
}

TagRead readMessageTag(const uint8_t* bytes, size_t length, ReceivedTag* out) {
    // Too short to hold the marker, or no marker at 48: Untagged. A marker in anything but a full
    // message: Malformed.
    if (length < kTagFieldsOffset + sizeof kTagMarker ||
        std::memcmp(bytes + kTagFieldsOffset, kTagMarker, sizeof kTagMarker) != 0)
        return TagRead::Untagged;
    if (length != kMessageSize)
        return TagRead::Malformed;
    MessageTagFields f;
    std::memcpy(&f, bytes + kTagFieldsOffset, sizeof f);
    if (f.version != kTagVersion || !knownAlgorithm(f.algorithm) ||
        !allZero(f.reserved54, sizeof f.reserved54) || !allZero(f.reserved80, sizeof f.reserved80))
        return TagRead::Malformed;
    // The asker is text with its zero inside the field, and nothing but zeros after it.
    const void* zero = std::memchr(f.asker, 0, kMessageIdSize);
    if (zero == nullptr)
        return TagRead::Malformed;
    size_t askerLength = static_cast<size_t>(static_cast<const char*>(zero) - f.asker);
    if (!allZero(reinterpret_cast<const uint8_t*>(f.asker) + askerLength,
                 kMessageIdSize - askerLength))
        return TagRead::Malformed;
    out->algorithm = f.algorithm;
    out->counter = getLe64(f.counter);
    std::memcpy(out->asker, f.asker, kMessageIdSize);
    out->asker[kMessageIdSize] = 0;
    std::memcpy(out->tag, f.tag, kTagSize);
    return TagRead::Tagged;
}

bool tagMatches(const uint8_t* bytes, size_t length, uint8_t algorithm,
                const uint8_t key[kAccountKeySize], HmacFunction hmac, void* context) {
    if (length != kMessageSize)
        return false;
    // Checks the length again without readMessageTag, so bytes 136 to 151 always exist.
    uint8_t expected[kTagSize];
    if (!computeTag(bytes, algorithm, key, hmac, context, expected))
        return false;
    // Folds every byte's XOR into one value without an early exit, so the time taken does not show
    // where the tags differ.
    uint8_t difference = 0;
    for (size_t i = 0; i < kTagSize; ++i)
        difference |= static_cast<uint8_t>(expected[i] ^ bytes[kTaggedPartLength + i]);
    return difference == 0;
}

uint64_t nextCounter(uint64_t lastSent, uint64_t nowMs) {
    // With now 1500: lastSent 1000 gives 1500, lastSent 1500 gives 1501, and lastSent 1500 +
    // 86400000 or beyond gives 1500 again.
    if (lastSent >= nowMs + kCounterAheadMs)
        return nowMs;
    return lastSent < nowMs ? nowMs : lastSent + 1;
}

bool keyFromHex(const char* text, size_t length, uint8_t key[kAccountKeySize]) {
    if (text == nullptr || length != 2 * kAccountKeySize)
        return false;
    for (size_t i = 0; i < kAccountKeySize; ++i) {
        int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // "a3" gives 10 << 4 | 3 = 163.
        key[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

void keyToHex(const uint8_t key[kAccountKeySize], char out[2 * kAccountKeySize + 1]) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < kAccountKeySize; ++i) {
        // The high nibble comes first, in lowercase, so keyFromHex reads the text back to the same
        // bytes.
        out[2 * i] = digits[key[i] >> 4];
        out[2 * i + 1] = digits[key[i] & 15];
    }
    out[2 * kAccountKeySize] = 0;
}
