// The message tag: the builders give the vectors' bytes with OpenSSL's HMAC, the reader tells
// untagged, tagged and malformed apart by the bytes it has, any changed byte breaks the tag, and
// the counter never goes back nor runs far ahead of the clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exchange/message_tag.h"
#include "server/tag_hmac.h"
#include "tests/vectors/message_tag_vectors.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Widens each char to one char16_t by value, so only plain ASCII text keeps its meaning.
std::u16string wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// The static buffer is parsed again on every call, with the same result each time; a parse failure
// is reported in whichever test made the call.
const uint8_t* vectorKey() {
    static uint8_t key[kAccountKeySize];
    EXPECT_TRUE(keyFromHex(LORVANE_TAG_VECTOR_KEY_HEX, 64, key));
    return key;
}

// The vectors' own reports carry this fix's body.
ZQGPS_POSITIONALDATA vectorFix() {
    // Value-initialised, so every field not set below is zero, and the vectors' bytes rely on
    // those zeros.
    ZQGPS_POSITIONALDATA fix{};
    fix.latitude = 523700000;
    fix.longitude = 48900000;
    fix.speed = 0x2211;
    fix.course = 0x4433;
    fix.altitude = 0x6655;
    return fix;
}

// An empty asker picks an own report carrying vectorFix, and passes nullptr as the asker. Any
// other asker picks a target query. Both are then signed with OpenSSL's HMAC under the vector key.
PositionMessage buildVector(const TagVector& v) {
    PositionMessage m = v.asker[0] == 0 ? makeOwnReport(vectorFix(), wide(v.kind_id).c_str())
                                        : makeTargetQuery(wide(v.kind_id).c_str());
    putTagFields(&m, v.algorithm, v.counter, v.asker[0] ? wide(v.asker).c_str() : nullptr);
    EXPECT_TRUE(signMessage(&m, vectorKey(), opensslHmac, nullptr));
    return m;
}

TEST(MessageTag, BuildersAndOpenSslGiveEveryVectorByteForByte) {
    for (const TagVector& v : kTagVectors) {
        PositionMessage m = buildVector(v);
        Bytes expected = fromHex(v.hex);
        ASSERT_EQ(expected.size(), kMessageSize) << v.what;
        EXPECT_EQ(0, std::memcmp(&m, expected.data(), kMessageSize)) << v.what;
        // The reader side must also accept the stored bytes, not only the builder reproduce them.
        EXPECT_TRUE(tagMatches(expected.data(), expected.size(), v.algorithm, vectorKey(),
                               opensslHmac, nullptr))
            << v.what;
    }
}

TEST(MessageTag, AnyChangedByteOrAnotherKeyBreaksTheTag) {
    for (const TagVector& v : kTagVectors) {
        Bytes good = fromHex(v.hex);
        // Flips the low bit of each byte in turn, the tag bytes included, so no byte of the
        // message is left outside the tag.
        for (size_t i = 0; i < kMessageSize; ++i) {
            Bytes bad = good;
            bad[i] ^= 0x01;
            EXPECT_FALSE(tagMatches(bad.data(), bad.size(), v.algorithm, vectorKey(), opensslHmac,
                                    nullptr))
                << v.what << ": byte " << i;
        }
        uint8_t otherKey[kAccountKeySize];
        std::memcpy(otherKey, vectorKey(), kAccountKeySize);
        // One flipped bit of the key must be enough to break the tag.
        otherKey[31] ^= 0x80;
        EXPECT_FALSE(tagMatches(good.data(), good.size(), v.algorithm, otherKey, opensslHmac,
                                nullptr));
        // Swaps between the two algorithms, so a tag is bound to the algorithm it was made with.
        uint8_t otherAlgorithm = v.algorithm == kHmacSha256 ? kHmacSha1 : kHmacSha256;
        EXPECT_FALSE(tagMatches(good.data(), good.size(), otherAlgorithm, vectorKey(),
                                opensslHmac, nullptr));
        // The same bytes cut by one must fail, even though the content that is there is unchanged.
        EXPECT_FALSE(tagMatches(good.data(), kMessageSize - 1, v.algorithm, vectorKey(),
                                opensslHmac, nullptr));
    }
}

// One reader case: set byte `offset` to `value`, cut the buffer to `length`, then expect
// `expected`.
struct ReadCase {
    const char* what;
    size_t offset;    // the byte changed in the SHA-256 own report vector (kMessageSize: none)
    uint8_t value;
    size_t length;
    TagRead expected;
};

// Read together, the cases place the marker at bytes 48–51, the version at 52, the algorithm at
// 53, reserved bytes at 54–55 and 80–135, and the asker at 64–79. Cutting at 51 leaves no whole
// marker, so the message is untagged. Cutting at 52 leaves a whole marker with nothing after it,
// so it is malformed.
const ReadCase kReadCases[] = {
    {"the vector as it is", kMessageSize, 0, 152, TagRead::Tagged},
    {"the marker's last byte", 51, 'X', 152, TagRead::Untagged},
    {"the marker's first byte", 48, 0, 152, TagRead::Untagged},
    {"one byte short", kMessageSize, 0, 151, TagRead::Malformed},
    {"only the marker", kMessageSize, 0, 52, TagRead::Malformed},
    {"cut inside the marker", kMessageSize, 0, 51, TagRead::Untagged},
    {"the short form", kMessageSize, 0, 24, TagRead::Untagged},
    {"version 2", 52, 2, 152, TagRead::Malformed},
    {"version 0", 52, 0, 152, TagRead::Malformed},
    {"algorithm 0", 53, 0, 152, TagRead::Malformed},
    {"algorithm 3", 53, 3, 152, TagRead::Malformed},
    {"reserved byte 54", 54, 1, 152, TagRead::Malformed},
    {"reserved byte 55", 55, 1, 152, TagRead::Malformed},
    {"reserved byte 80", 80, 1, 152, TagRead::Malformed},
    {"reserved byte 135", 135, 1, 152, TagRead::Malformed},
    {"an asker with no zero", 79, 'x', 152, TagRead::Malformed},
};

TEST(MessageTag, TheReaderKnowsTaggedFromUntaggedAndMalformedByTheBytesItHas) {
    Bytes good = fromHex(kTagVectors[0].hex);
    for (const ReadCase& c : kReadCases) {
        Bytes b = good;
        if (c.offset < kMessageSize)
            b[c.offset] = c.value;
        // Setting byte 79 alone would leave the asker's earlier zero in place, so the whole
        // 16-byte field is filled with 'x'.
        if (c.offset == 79)
            std::memset(&b[64], 'x', 16);
        // The cut comes after the change, so a change beyond the cut is dropped with it.
        b.resize(c.length);
        ReceivedTag tag{};
        EXPECT_EQ(readMessageTag(b.data(), b.size(), &tag), c.expected) << c.what;
    }
    Bytes query = fromHex(kTagVectors[1].hex);
    // The asker "desk" ends at byte 68, so byte 70 is padding; anything but zero there makes the
    // message malformed.
    query[70] = 'z';  // text after the asker's zero
    ReceivedTag tag{};
    EXPECT_EQ(readMessageTag(query.data(), query.size(), &tag), TagRead::Malformed);
}

TEST(MessageTag, TheReaderGivesTheFieldsBack) {
    Bytes query = fromHex(kTagVectors[1].hex);
    ReceivedTag tag{};
    ASSERT_EQ(readMessageTag(query.data(), query.size(), &tag), TagRead::Tagged);
    EXPECT_EQ(tag.algorithm, kHmacSha256);
    EXPECT_EQ(tag.counter, 1765600000001ull);
    EXPECT_STREQ(tag.asker, "desk");
    // The tag occupies bytes 136 to the end, kTagSize bytes.
    EXPECT_EQ(0, std::memcmp(tag.tag, &query[136], kTagSize));
    Bytes own = fromHex(kTagVectors[2].hex);
    ASSERT_EQ(readMessageTag(own.data(), own.size(), &tag), TagRead::Tagged);
    EXPECT_EQ(tag.algorithm, kHmacSha1);
    // Vector 2 is a SHA-1 own report, so it has no asker and reads back as an empty string.
    EXPECT_STREQ(tag.asker, "");
    // A counter with every byte set reads whole: no byte of it is lost to a narrow shift.
    std::memset(&own[56], 0xFF, 8);
    ASSERT_EQ(readMessageTag(own.data(), own.size(), &tag), TagRead::Tagged);
    EXPECT_EQ(tag.counter, UINT64_MAX);
}

// The table pins nextCounter to max(now, last + 1), unless last is kCounterAheadMs or more ahead
// of now, in which case the result is now. For example, last = t + 60000 and now = t give t +
// 60001. Last = t + kCounterAheadMs falls back to t.
TEST(MessageTag, TheNextCounterIsTheClockButNeverBackNorFarAhead) {
    const uint64_t t = 1765600000000ull;
    struct {
        const char* what;
        uint64_t last, now, expected;
    } cases[] = {
        {"first ever", 0, t, t},
        {"clock ahead of the last", t - 6000, t, t},
        {"two in one millisecond", t, t, t + 1},
        {"clock stepped back a minute", t + 60000, t, t + 60001},
        {"clock stepped back almost a day", t + kCounterAheadMs - 1, t, t + kCounterAheadMs},
        {"last a day ahead: that clock was wrong, this one is right", t + kCounterAheadMs, t, t},
        {"last years ahead", t + 3 * 365 * kCounterAheadMs, t, t},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nextCounter(c.last, c.now), c.expected) << c.what;
}

TEST(MessageTag, KeysAreExactlySixtyFourHexDigits) {
    uint8_t key[kAccountKeySize];
    ASSERT_TRUE(keyFromHex(LORVANE_TAG_VECTOR_KEY_HEX, 64, key));
    for (size_t i = 0; i < kAccountKeySize; ++i)
        EXPECT_EQ(key[i], i);
    // Upper-case digits must give the same bytes as the vector's key.
    std::string upper = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
    uint8_t again[kAccountKeySize];
    ASSERT_TRUE(keyFromHex(upper.data(), upper.size(), again));
    EXPECT_EQ(0, std::memcmp(key, again, kAccountKeySize));
    char hex[65];
    // Writes 64 digits and a terminator into hex[65]; the result must round-trip to the vector's
    // string.
    keyToHex(key, hex);
    EXPECT_STREQ(hex, LORVANE_TAG_VECTOR_KEY_HEX);
    // Rejected in turn are 63 digits, 65 digits, a non-hex 'g', a leading space and an empty
    // string.
    for (std::string bad : {upper.substr(0, 63), upper + "0", upper.substr(0, 62) + "g0",
                            std::string(" ") + upper.substr(1), std::string()})
        EXPECT_FALSE(keyFromHex(bad.data(), bad.size(), again)) << bad;
}

} // namespace
