// The server and keyed accounts: the vectors pass, forgeries and replays change nothing and are
// counted by their reason, tagged asks speak for their asker wherever they come from, untagged
// ones never for a keyed account nor about one, and keys taken from the store keep counters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/tag_hmac.h"
#include "server/wire.h"
#include "tests/vectors/message_tag_vectors.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDesk = 0x0200000A;      // the keyed viewer's device, 10.0.0.2
constexpr uint32_t kElsewhere = 0x0900000A; // the same device behind another NAT, 10.0.0.9
constexpr uint32_t kForger = 0x0300000A;    // 10.0.0.3
constexpr uint16_t kPort = 28695;
constexpr int64_t kT0 = 1765600000000;

AccountKey keyOf(const char* hex) {
    AccountKey k{};
    EXPECT_TRUE(keyFromHex(hex, std::strlen(hex), k.key));
    return k;
}

const char* kOtherKeyHex = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

Bytes ownReport(const char* id, int32_t latitude = 52370000) {
    Bytes b(kMessageSize, 0);
    b[0] = 'o';
    std::memcpy(&b[8], id, std::strlen(id));
    std::memcpy(&b[24], &latitude, 4);
    b[28] = 1;
    b[36] = 'A';
    b[37] = 4;
    return b;
}

Bytes targetQuery(const char* id) {
    Bytes b(kShortMessageSize, 0);
    b[0] = 'm';
    std::memcpy(&b[8], id, std::strlen(id));
    return b;
}

// The message tagged as the module tags it, under the key given.
Bytes tagged(Bytes b, uint64_t counter, const char* asker = "",
             const char* keyHex = LORVANE_TAG_VECTOR_KEY_HEX, uint8_t algorithm = kHmacSha256) {
    b.resize(kMessageSize, 0);
    PositionMessage m;
    std::memcpy(&m, b.data(), kMessageSize);
    std::u16string wideAsker(asker, asker + std::strlen(asker));
    putTagFields(&m, algorithm, counter, wideAsker.c_str());
    AccountKey k = keyOf(keyHex);
    EXPECT_TRUE(signMessage(&m, k.key, opensslHmac, nullptr));
    std::memcpy(b.data(), &m, kMessageSize);
    return b;
}

class Keyed : public testing::Test {
  protected:
    void SetUp() override {
        state.keys["desk"] = keyOf(LORVANE_TAG_VECTOR_KEY_HEX);
        state.keys["van"] = keyOf(kOtherKeyHex);
        state.sharing.insert(sharingKey("van", "desk"));
        state.sharing.insert(sharingKey("van", "plain"));
        state.sharing.insert(sharingKey("Truck 7", "desk"));
    }
    Outcome send(const Bytes& datagram, uint32_t address = kDesk, uint16_t port = kPort) {
        std::memset(&reply, 0xA5, sizeof reply);
        replyLength = 99;
        return handleServerDatagram(&state, datagram.data(), datagram.size(), address, port, now,
                                    &reply, &replyLength, &report);
    }
    uint64_t count(Outcome o) const { return state.counts[static_cast<size_t>(o)]; }
    // Whether the last answer carried a position (else: zeros, "not located yet").
    bool answeredWithPosition() const {
        return replyLength == kMessageSize && reply.kind == kTargetReport &&
               (reply.latitude != 0 || reply.longitude != 0);
    }
    // van's position, in place as its own device would have put it.
    void vanReports() {
        ASSERT_EQ(send(tagged(ownReport("van", 11111), 1, "", kOtherKeyHex), kForger + 100),
                  Outcome::Accepted);
    }

    ServerState state;
    int64_t now = kT0;
    PositionMessage reply;
    size_t replyLength = 0;
    StoredReport report{};
};

TEST_F(Keyed, TheVectorsPassUnderTheVectorKey) {
    now = kT0 + 5;
    EXPECT_EQ(send(fromHex(kTagVectors[0].hex)), Outcome::Accepted);
    EXPECT_EQ(state.keys["desk"].lastCounter, kTagVectors[0].counter);
    EXPECT_EQ(send(ownReport("Truck 7"), kForger), Outcome::Accepted);  // Truck 7 has no key
    // The ask comes from elsewhere: the tag, not the address, says who asks.
    EXPECT_EQ(send(fromHex(kTagVectors[1].hex), kElsewhere, 4000), Outcome::Answered);
    EXPECT_TRUE(answeredWithPosition());
    EXPECT_EQ(send(fromHex(kTagVectors[2].hex)), Outcome::Accepted);  // HMAC-SHA-1
    EXPECT_EQ(state.keys["desk"].lastCounter, kTagVectors[2].counter);
    EXPECT_EQ(state.countersToStore["desk"], kTagVectors[2].counter);
}

TEST_F(Keyed, ForgedAndReplayedReportsChangeNothingAndAreCountedByReason) {
    Bytes good = tagged(ownReport("desk"), kT0);
    ASSERT_EQ(send(good), Outcome::Accepted);
    LatestPosition before = state.latest["desk"];
    Bytes changedBody = good;
    changedBody[24] ^= 1;
    Bytes badVersion = good;
    badVersion[52] = 2;
    struct {
        const char* what;
        Bytes datagram;
        Outcome outcome;
    } cases[] = {
        {"no tag", ownReport("desk", 99), Outcome::TagMissing},
        {"another key's tag", tagged(ownReport("desk", 99), kT0 + 1, "", kOtherKeyHex),
         Outcome::TagWrong},
        {"a position changed under a good tag", changedBody, Outcome::TagWrong},
        {"the same datagram again", good, Outcome::CounterReplayed},
        {"an older counter", tagged(ownReport("desk", 99), kT0 - 1), Outcome::CounterReplayed},
        {"a day and a millisecond ahead",
         tagged(ownReport("desk", 99), kT0 + kCounterAheadMs + 1), Outcome::CounterAhead},
        {"a tag of an unknown version", badVersion, Outcome::TagMalformed},
        {"the marker in a short own report", Bytes(good.begin(), good.begin() + 100),
         Outcome::TagMalformed},
    };
    for (const auto& c : cases) {
        uint64_t counted = count(c.outcome);
        EXPECT_EQ(send(c.datagram, kForger), c.outcome) << c.what;
        EXPECT_EQ(count(c.outcome), counted + 1) << c.what;
        EXPECT_EQ(replyLength, 0u) << c.what;
        EXPECT_EQ(state.latest["desk"].body.latitude, before.body.latitude) << c.what;
        EXPECT_EQ(state.askers.count(sourceKey(kForger, kPort)), 0u) << c.what;
        EXPECT_EQ(state.keys["desk"].lastCounter, uint64_t(kT0)) << c.what;
    }
    // None of them used up a counter: the next one of the device's own still counts, and so
    // does one a whole day ahead.
    EXPECT_EQ(send(tagged(ownReport("desk", 7), kT0 + 1)), Outcome::Accepted);
    EXPECT_EQ(send(tagged(ownReport("desk", 8), kT0 + kCounterAheadMs)), Outcome::Accepted);
    EXPECT_EQ(state.latest["desk"].body.latitude, 8);
}

TEST_F(Keyed, ABadPositionUnderAGoodTagUsesNoCounter) {
    Bytes origin = ownReport("desk", 0);
    origin[28] = 0;
    Bytes bad = tagged(origin, kT0);
    EXPECT_EQ(send(bad), Outcome::InvalidPosition);
    EXPECT_EQ(send(tagged(ownReport("desk"), kT0)), Outcome::Accepted);
}

TEST_F(Keyed, ReportsAndAsksShareTheAccountsCounter) {
    vanReports();
    ASSERT_EQ(send(tagged(ownReport("desk"), kT0 + 10)), Outcome::Accepted);
    EXPECT_EQ(send(tagged(targetQuery("van"), kT0 + 10, "desk"), kElsewhere),
              Outcome::CounterReplayed);
    EXPECT_FALSE(answeredWithPosition());
    EXPECT_EQ(replyLength, kMessageSize);
    EXPECT_EQ(send(tagged(targetQuery("van"), kT0 + 11, "desk"), kElsewhere), Outcome::Answered);
    EXPECT_TRUE(answeredWithPosition());
    EXPECT_EQ(send(tagged(ownReport("desk"), kT0 + 11)), Outcome::CounterReplayed);
}

TEST_F(Keyed, AsksThatDoNotProveTheirKeyedAskerGetZeros) {
    vanReports();
    ASSERT_EQ(send(ownReport("Truck 7"), kElsewhere + 7), Outcome::Accepted);
    ASSERT_EQ(send(tagged(ownReport("desk"), kT0)), Outcome::Accepted);  // desk's address known
    Bytes good = tagged(targetQuery("van"), kT0 + 1, "desk");
    Bytes changedTarget = good;
    changedTarget[8] = 'V';
    struct {
        const char* what;
        Bytes datagram;
        uint32_t from;
        Outcome outcome;
    } cases[] = {
        {"untagged, from desk's own address", targetQuery("van"), kDesk,
         Outcome::RefusedUnauthenticated},
        {"untagged for a target without a key that shares with desk, from desk's address",
         targetQuery("Truck 7"), kDesk, Outcome::RefusedUnauthenticated},
        {"tagged as desk under another key", tagged(targetQuery("van"), kT0 + 1, "desk",
                                                    kOtherKeyHex),
         kForger, Outcome::TagWrong},
        {"another target under desk's tag", changedTarget, kForger, Outcome::TagWrong},
        {"a tag of an unknown algorithm", [&] { Bytes b = good; b[53] = 9; return b; }(), kForger,
         Outcome::TagMalformed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(send(c.datagram, c.from), c.outcome) << c.what;
        EXPECT_EQ(replyLength, kMessageSize) << c.what;
        EXPECT_FALSE(answeredWithPosition()) << c.what;
    }
    EXPECT_EQ(send(good, kForger), Outcome::Answered);  // the real ask, from anywhere
    EXPECT_EQ(send(good, kForger), Outcome::CounterReplayed);
    EXPECT_FALSE(answeredWithPosition());
}

TEST_F(Keyed, AKeyedTargetIsSeenOnlyByAuthenticatedAskersUnlessThePolicyIsOpen) {
    vanReports();
    // "plain" has no key; van shares with it, but its asks cannot prove who sends them.
    ASSERT_EQ(send(ownReport("plain"), kForger), Outcome::Accepted);
    EXPECT_EQ(send(targetQuery("van"), kForger), Outcome::RefusedUnauthenticated);
    EXPECT_FALSE(answeredWithPosition());
    // A tag naming an asker without a key is not looked at: the ask is plain's by its address.
    EXPECT_EQ(send(tagged(targetQuery("van"), kT0, "plain", kOtherKeyHex), kForger),
              Outcome::RefusedUnauthenticated);
    state.policy = Policy::Open;
    EXPECT_EQ(send(targetQuery("van"), kForger), Outcome::Answered);
    EXPECT_TRUE(answeredWithPosition());
}

TEST_F(Keyed, AccountsWithoutAKeyAreServedAsBeforeWhateverTheyCarry) {
    EXPECT_EQ(send(ownReport("Truck 7"), kForger), Outcome::Accepted);
    EXPECT_EQ(send(tagged(ownReport("Truck 7"), 5, "", kOtherKeyHex), kForger),
              Outcome::Accepted);
    EXPECT_EQ(send(targetQuery("Truck 7"), kForger), Outcome::Answered);
}

TEST_F(Keyed, TheAnswerBoundHoldsForTaggedAsks) {
    state.bound.burst = 3;
    state.bound.perSecond = 1;
    int answered = 0;
    for (uint64_t i = 1; i <= 10; ++i) {
        send(tagged(targetQuery("Truck 7"), kT0 + i, "desk"), kForger);
        answered += replyLength == kMessageSize;
    }
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(count(Outcome::OverAnswerBound), 7u);
}

TEST_F(Keyed, KeysFromTheStoreKeepTheHigherCounterOfAnUnchangedKey) {
    ASSERT_EQ(send(tagged(ownReport("desk"), kT0 + 50)), Outcome::Accepted);
    std::unordered_map<std::string, AccountKey> stored;
    stored["desk"] = keyOf(LORVANE_TAG_VECTOR_KEY_HEX);
    stored["desk"].lastCounter = kT0;  // the store has not caught up yet
    stored["van"] = keyOf(LORVANE_TAG_VECTOR_KEY_HEX);  // rekeyed: its counter starts again
    takeKeys(&state, stored);
    EXPECT_EQ(state.keys["desk"].lastCounter, uint64_t(kT0 + 50));
    EXPECT_EQ(send(tagged(ownReport("desk"), kT0 + 50)), Outcome::CounterReplayed);
    EXPECT_EQ(send(tagged(ownReport("van"), 1)), Outcome::Accepted);
    stored.erase("desk");  // its key removed: served as an account without a key
    takeKeys(&state, stored);
    EXPECT_EQ(send(ownReport("desk")), Outcome::Accepted);
}

} // namespace
