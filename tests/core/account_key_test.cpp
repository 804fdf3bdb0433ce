// The account key on the device: with the vector key set, the server link sends the vectors'
// bytes; the counter survives a restart and a clock stepped back through "QVKey"; a key that is
// not one is refused; clearing it gives back the untagged messages byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lorvane.h"
#include "module/host_api.h"
#include "module/module_state.h"
#include "tests/core/fake_platform.h"
#include "tests/vectors/message_tag_vectors.h"
#include "threeg/account_key.h"
#include "threeg/server_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

class AccountKey : public testing::Test {
  protected:
    void SetUp() override {
        resetFakePlatform();
        std::memcpy(moduleState.serverName, u"tracker", sizeof(u"tracker"));
        fake.hosts["tracker"] = 0x0300A8C0;
        std::memcpy(moduleState.accountId, u"desk", sizeof(u"desk"));
        moduleState.udpSocket = 7;
        moduleState.endpointBound = true;
        fake.hasFix = true;
        fake.fix.latitude = 523700000;
        fake.fix.longitude = 48900000;
        fake.fix.speed = 0x2211;
        fake.fix.course = 0x4433;
        fake.fix.altitude = 0x6655;
        ThreeGTarget& t = moduleState.targetList[moduleState.targetCount++];
        std::memcpy(t.targetId, u"Truck 7", sizeof(u"Truck 7"));
        t.frequency = 1.0f;
    }
    Bytes lastSent() const { return fake.sent.empty() ? Bytes() : fake.sent.back().bytes; }
    Bytes sendReport() {
        sendOwnReport();
        return lastSent();
    }
    Bytes sendQuery() {
        sendTargetQuery(0);
        return lastSent();
    }
    void setVectorKey() {
        ASSERT_EQ(hostSetAccountKey(wide(LORVANE_TAG_VECTOR_KEY_HEX).c_str()), LORVANE_OK);
    }
    uint64_t counterOf(const Bytes& b) const {
        uint64_t c = 0;
        for (int i = 7; i >= 0; --i)
            c = c << 8 | b[56 + i];
        return c;
    }
};

TEST_F(AccountKey, WithTheVectorKeyTheLinkSendsTheVectorsBytes) {
    setVectorKey();
    fake.utcMs = kTagVectors[0].counter;
    EXPECT_EQ(sendReport(), fromHex(kTagVectors[0].hex));
    // The same millisecond: the counter is one above the last.
    EXPECT_EQ(sendQuery(), fromHex(kTagVectors[1].hex));
    fake.tagAlgorithm = kHmacSha1;  // the provider is asked once, when the key is first used
    fake.utcMs = kTagVectors[2].counter;
    Bytes sha256 = sendReport();
    EXPECT_EQ(sha256[53], kHmacSha256);
    EXPECT_EQ(counterOf(sha256), kTagVectors[2].counter);
    HostStatusSnapshot s = takeHostStatus();
    EXPECT_TRUE(s.accountKeySet);
    EXPECT_EQ(s.tagsSent, 3u);
}

TEST_F(AccountKey, AProviderWithoutSha256TagsWithSha1) {
    fake.tagAlgorithm = kHmacSha1;
    setVectorKey();
    fake.utcMs = kTagVectors[2].counter;
    EXPECT_EQ(sendReport(), fromHex(kTagVectors[2].hex));
}

TEST_F(AccountKey, WithoutAKeyOrAfterClearingItTheMessagesAreTheUntaggedOnes) {
    Bytes report = sendReport(), query = sendQuery();
    ASSERT_EQ(report.size(), kMessageSize);
    ASSERT_EQ(query.size(), kShortMessageSize);
    setVectorKey();
    EXPECT_NE(sendReport(), report);
    EXPECT_EQ(sendQuery().size(), kMessageSize);
    ASSERT_EQ(hostClearAccountKey(), LORVANE_OK);
    EXPECT_EQ(sendReport(), report);
    EXPECT_EQ(sendQuery(), query);
    EXPECT_FALSE(takeHostStatus().accountKeySet);
    readAccountKeySetting();  // and at the next load
    EXPECT_FALSE(accountKeySet.load());
    // Without an account the query cannot say who asks: it goes untagged.
    setVectorKey();
    moduleState.accountId[0] = 0;
    EXPECT_EQ(sendQuery(), query);
}

TEST_F(AccountKey, NoCounterIsUsedTwiceAcrossARestartOrAClockSteppedBack) {
    setVectorKey();
    const uint64_t t = 1765600000000;
    fake.utcMs = t;
    uint64_t last = counterOf(sendReport());
    size_t writes = fake.registryWrites.size();
    for (int i = 1; i <= 50; ++i) {  // five minutes of reports: "QVKey" is not written again
        fake.utcMs = t + 6000 * i;
        last = counterOf(sendReport());
    }
    EXPECT_EQ(fake.registryWrites.size(), writes);
    // A restart with the clock set back an hour.
    accountKeySet = false;
    accountKey = AccountKeyState{};
    readAccountKeySetting();
    ASSERT_TRUE(accountKeySet.load());
    fake.utcMs = t - 3600000;
    uint64_t after = counterOf(sendReport());
    EXPECT_GT(after, last);
    EXPECT_EQ(after, t + kCounterReserveMs + 1);
}

TEST_F(AccountKey, ACounterFarAheadIsLeftWhenTheClockIsSetRight) {
    setVectorKey();
    fake.utcMs = 1765600000000 + 400ull * 86400000;  // a clock a year ahead
    sendReport();
    fake.utcMs = 1765600000000;                    // set right
    EXPECT_EQ(counterOf(sendReport()), 1765600000000u);
    EXPECT_EQ(counterOf(sendReport()), 1765600000001u);
}

TEST_F(AccountKey, WhatIsNoKeyIsRefusedAndChangesNothing) {
    setVectorKey();
    std::vector<uint8_t> stored = fake.registry["QVKey"];
    struct {
        const char* what;
        std::u16string text;
        int32_t result;
    } cases[] = {
        {"empty", u"", LORVANE_ERROR_EMPTY},
        {"63 digits", wide(LORVANE_TAG_VECTOR_KEY_HEX).substr(1), LORVANE_ERROR_KEY},
        {"65 digits", wide(LORVANE_TAG_VECTOR_KEY_HEX) + u"0", LORVANE_ERROR_KEY},
        {"a letter beyond f", u"g" + wide(LORVANE_TAG_VECTOR_KEY_HEX).substr(1), LORVANE_ERROR_KEY},
        {"a wide digit", u"\uff10" + wide(LORVANE_TAG_VECTOR_KEY_HEX).substr(1),
         LORVANE_ERROR_KEY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hostSetAccountKey(c.text.c_str()), c.result) << c.what;
        EXPECT_EQ(fake.registry["QVKey"], stored) << c.what;
        EXPECT_TRUE(accountKeySet.load()) << c.what;
    }
    EXPECT_EQ(hostSetAccountKey(nullptr), LORVANE_ERROR_ARGUMENT);
}

TEST_F(AccountKey, AProviderThatFailsSendsNothing) {
    setVectorKey();
    fake.hmacFails = true;
    sendOwnReport();
    sendTargetQuery(0);
    EXPECT_TRUE(fake.sent.empty());
    fake.hmacFails = false;
    fake.tagAlgorithm = 0;  // no provider at all
    accountKey.algorithm = 0;
    sendOwnReport();
    EXPECT_TRUE(fake.sent.empty());
}

} // namespace
