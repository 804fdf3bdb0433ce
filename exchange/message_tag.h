// The message tag: own reports and target queries that only the holder of an account's key can
// make. A module with a key set puts the fields below into the bytes 48 to 151 that every other
// message keeps zero; a module without a key sends the message as before, and a server reads an
// untagged message as before. No hashing here: each side hands in its own HMAC (the module the
// device's CryptoAPI, the server OpenSSL), so this file stays portable and the same on both.
//
// A tagged message is always 152 bytes, also a target query (whose untagged form is the 24-byte
// short form), so one 152-byte ask draws one 152-byte answer.
//
//   offset width field
//     48     4   tagMarker   'L' 'V' 'T' 'G'
//     52     1   tagVersion  1
//     53     1   algorithm   1: HMAC-SHA-256, 2: HMAC-SHA-1 (a provider without SHA-256)
//     54     2   reserved    zero
//     56     8   counter     unsigned 64-bit little-endian; strictly increasing per account
//     64    16   asker       a target query: the asking account's id, narrow, zero-padded;
//                            an own report: zero (the id at 8 is the account)
//     80    56   reserved    zero
//    136    16   tag         the HMAC of bytes 0 to 135 under the account's key, its first 16 bytes
//
// The key is 32 bytes, written as 64 hexadecimal digits wherever people handle it.
//
// The counter is the sender's UTC milliseconds since 1970 at sending, and never less than the
// last one it sent plus one; never more than kCounterAheadMs ahead of its own clock either.
#pragma once

#include <cstddef>
#include <cstdint>

#include "exchange/position_message.h"

constexpr size_t kAccountKeySize = 32;
constexpr size_t kTagSize = 16;
constexpr size_t kHmacMaxSize = 32;
constexpr uint8_t kTagVersion = 1;
constexpr uint8_t kTagMarker[4] = {'L', 'V', 'T', 'G'};

enum TagAlgorithm : uint8_t {
    kHmacSha256 = 1,
    kHmacSha1 = 2,
};

// A counter more than this ahead of the receiver's clock is refused (and a sender never makes
// one more than this ahead of its own): one day.
constexpr uint64_t kCounterAheadMs = 86400000;

// Bytes 48 to 151 of a tagged message.
struct MessageTagFields {
    uint8_t marker[4];             //  48
    uint8_t version;               //  52
    uint8_t algorithm;             //  53
    uint8_t reserved54[2];         //  54: zero
    uint8_t counter[8];            //  56: little-endian
    char asker[kMessageIdSize];    //  64
    uint8_t reserved80[56];        //  80: zero
    uint8_t tag[kTagSize];         // 136
};

constexpr size_t kTagFieldsOffset = 48;
constexpr size_t kTaggedPartLength = 136;  // the bytes the HMAC covers

static_assert(sizeof(MessageTagFields) == kMessageSize - kTagFieldsOffset);
static_assert(kTagFieldsOffset + offsetof(MessageTagFields, marker) == 48);
static_assert(kTagFieldsOffset + offsetof(MessageTagFields, version) == 52);
static_assert(kTagFieldsOffset + offsetof(MessageTagFields, algorithm) == 53);
static_assert(kTagFieldsOffset + offsetof(MessageTagFields, reserved54) == 54);
static_assert(kTagFieldsOffset + offsetof(MessageTagFields, counter) == 56);
static_assert(kTagFieldsOffset + offsetof(MessageTagFields, asker) == 64);
static_assert(kTagFieldsOffset + offsetof(MessageTagFields, reserved80) == 80);
static_assert(kTagFieldsOffset + offsetof(MessageTagFields, tag) == kTaggedPartLength);
static_assert(offsetof(PositionMessage, reserved48) == kTagFieldsOffset);
static_assert(sizeof(PositionMessage::reserved48) == sizeof(MessageTagFields));

// The HMAC of `length` bytes under a key of kAccountKeySize bytes, with the algorithm given,
// into out (32 bytes for SHA-256, 20 for SHA-1). False when it could not be computed.
typedef bool (*HmacFunction)(void* context, uint8_t algorithm, const uint8_t* key,
                             const uint8_t* bytes, size_t length, uint8_t out[kHmacMaxSize]);

// Fills the fields before the tag: marker, version, algorithm, counter and, for a target query,
// the asking account (narrowed as the id is). Leaves the tag zero.
void putTagFields(PositionMessage* message, uint8_t algorithm, uint64_t counter,
                  const char16_t* asker);

// Computes and writes the tag of a message whose fields are in place. False, with the tag left
// zero, when the HMAC failed.
bool signMessage(PositionMessage* message, const uint8_t key[kAccountKeySize],
                 HmacFunction hmac, void* context);

// A received datagram's tag, as far as its bytes tell without a key.
enum class TagRead {
    Untagged,   // no marker at 48: an untagged message (a short one never carries one)
    Tagged,     // marker, known version and algorithm, 152 bytes, reserved bytes zero
    Malformed,  // a marker, but a length, version, algorithm or reserved byte that is not so
};

struct ReceivedTag {
    uint8_t algorithm;
    uint64_t counter;
    char asker[kMessageIdSize + 1];  // its text, then a zero; empty when the field is
    uint8_t tag[kTagSize];
};

// Reads the tag fields of `length` received bytes. Fills *out only for Tagged.
TagRead readMessageTag(const uint8_t* bytes, size_t length, ReceivedTag* out);

// Whether the 16 bytes at 136 are the tag of the first 136 under key. Compares in constant time.
bool tagMatches(const uint8_t* bytes, size_t length, uint8_t algorithm,
                const uint8_t key[kAccountKeySize], HmacFunction hmac, void* context);

// The counter a sender uses next: its clock, but never at or below the last one sent, and,
// when that last one is more than kCounterAheadMs ahead of the clock (a clock that was far ahead
// and was set right: those counters were refused), the clock again.
uint64_t nextCounter(uint64_t lastSent, uint64_t nowMs);

// Hex text of a key and back: exactly 64 hex digits, either case.
bool keyFromHex(const char* text, size_t length, uint8_t key[kAccountKeySize]);
void keyToHex(const uint8_t key[kAccountKeySize], char out[2 * kAccountKeySize + 1]);
