// The message tag's HMAC through the device's CryptoAPI (module/account_hmac_win.cpp), under
// Wine's rsaenh: every vector's tag, for SHA-256 (the AES provider) and SHA-1 (the full one), as
// the server computes it with OpenSSL.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exchange/message_tag.h"
#include "module/platform.h"
#include "tests/vectors/message_tag_vectors.h"

namespace {

TEST(AccountHmac, CryptoApiGivesEveryVectorsTag) {
    uint8_t key[kAccountKeySize];
    ASSERT_TRUE(keyFromHex(LORVANE_TAG_VECTOR_KEY_HEX, 64, key));
    for (const TagVector& v : kTagVectors) {
        std::vector<uint8_t> m = fromHex(v.hex);
        EXPECT_TRUE(tagMatches(m.data(), m.size(), v.algorithm, key, platformHmac, nullptr))
            << v.what << ": GetLastError " << GetLastError();
        m[24] ^= 1;
        EXPECT_FALSE(tagMatches(m.data(), m.size(), v.algorithm, key, platformHmac, nullptr))
            << v.what;
    }
}

TEST(AccountHmac, TheProviderHasSha256) {
    EXPECT_EQ(platformTagAlgorithm(), kHmacSha256);
}

} // namespace
