// The message tag's test vectors: a key, and whole 152-byte messages with their tags. The
// module's tests (the device's CryptoAPI under Wine) and the server's tests (OpenSSL) both check
// them, and the guide prints them. Computed once with Python's hmac module; the last 16 bytes of
// each message are its tag. Plain C so that every test program of both sides can include it.
#pragma once

#include <stdint.h>

// The key 00 01 02 ... 1f, as the host API and `lorvane-server account add` write it.
#define LORVANE_TAG_VECTOR_KEY_HEX "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"

struct TagVector {
    const char* what;
    uint8_t algorithm;   // 1: HMAC-SHA-256, 2: HMAC-SHA-1
    uint64_t counter;
    const char* kind_id; // the id at 8
    const char* asker;   // the id at 64 ("" in an own report)
    const char* hex;     // the 152 bytes
};

static const struct TagVector kTagVectors[] = {
    {"own report of \"desk\", HMAC-SHA-256, counter 1765600000000", 1, 1765600000000ull, "desk", "",
     "6f000000000000006465736b000000000000000000000000501a1f03909d4a00112233444104"
     "000055660000000000004c5654470101000000f8f5159b010000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000a2527096903c9caeb2bad5addc465916"},
    {"target query for \"Truck 7\" asked by \"desk\", HMAC-SHA-256, counter 1765600000001", 1, 1765600000001ull, "Truck 7", "desk",
     "6d00000000000000547275636b20370000000000000000000000000000000000000000000000"
     "000000000000000000004c5654470101000001f8f5159b0100006465736b0000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000002abae9cdf18b84afc4d0dd103a41c497"},
    {"own report of \"desk\", HMAC-SHA-1, counter 1765600000002", 2, 1765600000002ull, "desk", "",
     "6f000000000000006465736b000000000000000000000000501a1f03909d4a00112233444104"
     "000055660000000000004c5654470102000002f8f5159b010000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000e75f4178616fcd37baeea10364550d"},
};

#ifdef __cplusplus
#include <cstring>
#include <string>
#include <vector>

// A vector's hex text (two digits a byte) as its bytes, for the C++ tests of both sides.
inline std::vector<uint8_t> fromHex(const char* hex) {
    std::vector<uint8_t> b(std::strlen(hex) / 2);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    return b;
}
#endif
