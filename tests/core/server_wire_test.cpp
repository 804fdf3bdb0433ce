// The tracking server's decisions: what is dropped and why, who gets which answer under each
// policy, the asker's window, the answer bound, and the ids and times the operator types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/account_id.h"
#include "server/export.h"
#include "server/wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The two phones differ only in address, so moving between them while keeping kPort shows what the
// server keys on: address and port for an asker's account, address alone for the answer bound.
constexpr uint32_t kPhoneA = 0x0200000A;  // 10.0.0.2
constexpr uint32_t kPhoneB = 0x0300000A;  // 10.0.0.3
constexpr uint16_t kPort = 28695;
constexpr int64_t kT0 = 1765600000000;    // some UTC instant, ms

// Builds a full-size own report ('o'): the id from byte 8, latitude and longitude as raw 32-bit
// values at 24 and 28, then fixed bytes for speed, course, status 'A', quality and altitude. This
// makes the body from byte 24 known byte for byte. The defaults pass every check, and a quality of
// 3 or more is kept.
Bytes ownReport(const char* id, int32_t latitude = 52370000, int32_t longitude = 4890000,
                uint8_t quality = 4) {
    // The bytes after the id stay zero, so any id shorter than 16 bytes ends with a zero inside
    // the field from 8 to 23.
    Bytes b(kMessageSize, 0);
    b[0] = 'o';
    std::memcpy(&b[8], id, std::strlen(id));
    std::memcpy(&b[24], &latitude, 4);
    std::memcpy(&b[28], &longitude, 4);
    b[32] = 0x11, b[33] = 0x22, b[34] = 0x33, b[35] = 0x44;  // speed, course
    b[36] = 'A';
    b[37] = quality;
    b[40] = 0x55, b[41] = 0x66;                               // altitude
    return b;
}

// A query ('m') carries only the kind and the id. A query cut to 23 bytes is dropped as too short.
Bytes targetQuery(const char* id) {
    Bytes b(kShortMessageSize, 0);
    b[0] = 'm';
    std::memcpy(&b[8], id, std::strlen(id));
    return b;
}

// The answer the module reads: 'n', the id, then the report's body or zeros.
Bytes targetReport(const char* id, const Bytes* from) {
    // The reply's body stays zero when from is null, and every refusal and every not-located
    // answer expects exactly that. Otherwise the 24 bytes from offset 24 of the sender's own
    // report are copied, so an answer must carry the stored body unchanged.
    Bytes b(kMessageSize, 0);
    b[0] = 'n';
    std::memcpy(&b[8], id, std::strlen(id));
    if (from != nullptr)
        std::memcpy(&b[24], &(*from)[24], 24);
    return b;
}

// All sends share one ServerState, so reports, askers, sharing rules and counts carry over from
// call to call within a test. The handler gets now as its clock, and tests move it by hand.
class Wire : public testing::Test {
  protected:
    Outcome send(const Bytes& datagram, uint32_t address = kPhoneA, uint16_t port = kPort) {
        // Reply is poisoned with 0xA5 and the length with 99 before each call. A reply the handler
        // did not write, or a length it did not set, then fails the checks instead of passing by
        // chance.
        std::memset(&reply, 0xA5, sizeof reply);
        replyLength = 99;
        return handleServerDatagram(&state, datagram.data(), datagram.size(), address, port, now,
                                    &reply, &replyLength, &report);
    }
    // Only the first replyLength bytes of reply are what the handler would send.
    Bytes sent() const {
        const auto* p = reinterpret_cast<const uint8_t*>(&reply);
        return Bytes(p, p + replyLength);
    }
    // The per-outcome counters are indexed by the enum's value.
    uint64_t count(Outcome o) const { return state.counts[static_cast<size_t>(o)]; }

    ServerState state;
    int64_t now = kT0;
    PositionMessage reply;
    size_t replyLength = 0;
    StoredReport report{};
};

struct DropCase {
    const char* name;
    Bytes datagram;
    Outcome outcome;
};

// Both helpers change a copy, so each case starts from a fresh valid datagram and changes one
// thing.
Bytes resized(Bytes b, size_t n) {
    b.resize(n, 0);
    return b;
}
Bytes with(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

// Each case must return its own outcome, send nothing, and raise only its own counter by one.
// Afterwards nothing is stored, because no case gets as far as being kept or identifying an asker.
TEST_F(Wire, DropsAreCountedByReasonAndChangeNothing) {
    // All 16 bytes of the id field hold 'x', so no zero ends the id.
    Bytes unterminated = targetQuery("");
    std::memset(&unterminated[8], 'x', 16);
    // These are the limits: a query under 24 bytes, an own report under 48 and anything of 153
    // bytes are refused by length. Latitude ±900,000,000, longitude ±1,800,000,000, exactly 0,0
    // and quality 2 are refused as invalid positions.
    const DropCase cases[] = {
        {"empty", {}, Outcome::TooShort},
        {"query of 23 bytes", resized(targetQuery("a"), 23), Outcome::TooShort},
        {"own report of 47 bytes", resized(ownReport("a"), 47), Outcome::TooShort},
        {"153 bytes", resized(ownReport("a"), 153), Outcome::TooLong},
        {"a target report", with(ownReport("a"), 0, 'n'), Outcome::OtherKind},
        {"a position", with(ownReport("a"), 0, 'U'), Outcome::OtherKind},
        {"a locate request", with(ownReport("a"), 0, 'l'), Outcome::OtherKind},
        {"id without its zero", unterminated, Outcome::IdNotTerminated},
        {"empty id", targetQuery(""), Outcome::IdEmpty},
        {"position at 0,0", ownReport("a", 0, 0), Outcome::InvalidPosition},
        {"quality 2", ownReport("a", 5, 5, 2), Outcome::InvalidPosition},
        {"latitude 900,000,000", ownReport("a", 900000000, 5), Outcome::InvalidPosition},
        {"latitude -900,000,000", ownReport("a", -900000000, 5), Outcome::InvalidPosition},
        {"longitude 1,800,000,000", ownReport("a", 5, 1800000000), Outcome::InvalidPosition},
        {"longitude -1,800,000,000", ownReport("a", 5, -1800000000), Outcome::InvalidPosition},
    };
    // The count is read before each send, so several cases may share an outcome.
    for (const DropCase& c : cases) {
        uint64_t before = count(c.outcome);
        EXPECT_EQ(send(c.datagram), c.outcome) << c.name;
        EXPECT_EQ(replyLength, 0u) << c.name;
        EXPECT_EQ(count(c.outcome), before + 1) << c.name;
    }
    EXPECT_TRUE(state.latest.empty());
    EXPECT_TRUE(state.askers.empty());
}

// The kept cases lie one step inside each limit: 899,999,999 and -1,799,999,999, quality 3, a
// latitude of 0 with a non-zero longitude, and a report of exactly 48 bytes.
TEST_F(Wire, TheModulesEdgesOfAValidPositionAreKept) {
    const Bytes accepted[] = {ownReport("a", 899999999, 1), ownReport("a", 0, 5),
                              ownReport("a", -899999999, -1799999999), ownReport("a", 5, 5, 3),
                              resized(ownReport("a"), 48)};
    for (const Bytes& b : accepted)
        EXPECT_EQ(send(b), Outcome::Accepted);
}

TEST_F(Wire, AnOwnReportIsKeptAsSentWithItsSenderAndTime) {
    Bytes r = ownReport("Truck 7", -123456789, 98765432);
    r[11] = 0;  // "Tru" then stray bytes after the zero: not part of the id
    r[12] = 'z';
    // The report comes from phone B and port 4321, so the stored sender cannot match the fixture's
    // defaults by accident.
    ASSERT_EQ(send(r, kPhoneB, 4321), Outcome::Accepted);
    EXPECT_STREQ(report.account, "Tru");
    // The whole 16-byte field is compared, so the stray 'z' after the zero must not survive in the
    // stored account.
    EXPECT_EQ(std::string(report.account, 16), std::string("Tru") + std::string(13, '\0'));
    EXPECT_EQ(report.receivedMs, kT0);
    EXPECT_EQ(report.address, kPhoneB);
    EXPECT_EQ(report.port, 4321);
    EXPECT_EQ(report.body.latitude, -123456789);
    EXPECT_EQ(report.body.longitude, 98765432);
    // Bytes 0x11 then 0x22 read back as 0x2211, low byte first, and the same holds for course and
    // altitude.
    EXPECT_EQ(report.body.speed, 0x2211);
    EXPECT_EQ(report.body.course, 0x4433);
    EXPECT_EQ(report.body.altitude, 0x6655);
    EXPECT_EQ(report.body.status, 'A');
    EXPECT_EQ(report.body.quality, 4);
    EXPECT_EQ(replyLength, 0u) << "an own report is not answered";
}

// Under `shared`, who the asker is decides the answer; every refusal looks like "not located".
TEST_F(Wire, SharedPolicyAnswersOnlyThoseTheTargetSharesWith) {
    // T reports from phone B, and the rule lets V see T. Phone A then asks for T while unknown,
    // while speaking as X, and while speaking as V.
    Bytes target = ownReport("T");
    send(target, kPhoneB);
    state.sharing.insert(sharingKey("T", "V"));

    // Phone A has sent no own report, so the server has no account for its address and port.
    EXPECT_EQ(send(targetQuery("T")), Outcome::RefusedUnidentified) << "no own report yet";
    EXPECT_EQ(sent(), targetReport("T", nullptr));

    send(ownReport("X"));  // phone A reports as X, whom T does not share with
    EXPECT_EQ(send(targetQuery("T")), Outcome::RefusedNotShared);
    EXPECT_EQ(sent(), targetReport("T", nullptr));
    EXPECT_EQ(send(targetQuery("nobody")), Outcome::RefusedNotShared)
        << "an unknown id is refused the same way";
    EXPECT_EQ(sent(), targetReport("nobody", nullptr));

    send(ownReport("V"));  // the same address and port now speaks for V
    EXPECT_EQ(send(targetQuery("T")), Outcome::Answered);
    EXPECT_EQ(sent(), targetReport("T", &target));
    EXPECT_EQ(send(targetQuery("T"), kPhoneA, kPort + 1), Outcome::RefusedUnidentified)
        << "another port of the same address is another device";

    send(target, kPhoneB);  // T may always locate itself
    EXPECT_EQ(send(targetQuery("T"), kPhoneB), Outcome::Answered);

    state.sharing.clear();  // the rule revoked
    EXPECT_EQ(send(targetQuery("T")), Outcome::RefusedNotShared);
    EXPECT_EQ(sent(), targetReport("T", nullptr));
}

TEST_F(Wire, ARuleJoinsWholeIdsOnly) {
    // "ab" lets "c" see it; "a" shares with nobody. The same letters split another way must not
    // let "bc" see "a".
    send(ownReport("a"), kPhoneB);
    send(ownReport("ab"), kPhoneB, kPort + 1);
    state.sharing.insert(sharingKey("ab", "c"));
    // Phone A now speaks as "bc".
    send(ownReport("bc"));
    // Joined without a boundary, "ab"+"c" and "a"+"bc" would read alike. This refusal shows that
    // sharingKey keeps where one id ends.
    EXPECT_EQ(send(targetQuery("a")), Outcome::RefusedNotShared);
    send(ownReport("c"));
    EXPECT_EQ(send(targetQuery("ab")), Outcome::Answered);
}

TEST_F(Wire, AnAskerSpeaksForItsAccountOnlyWithinTheWindow) {
    // With a 60-second window, an own report identifies its sender up to and including 60,000 ms
    // later, and not one millisecond more.
    state.askerWindowMs = 60000;
    send(ownReport("T"), kPhoneB);
    state.sharing.insert(sharingKey("T", "V"));
    send(ownReport("V"));
    now += 60000;
    EXPECT_EQ(send(targetQuery("T")), Outcome::Answered) << "at the window's end";
    now += 1;
    EXPECT_EQ(send(targetQuery("T")), Outcome::RefusedUnidentified);
    // Forgetting goes a slice of the map at a time and leaves those still in the window.
    for (uint16_t port = 1; port <= 1000; ++port)
        send(ownReport("N"), kPhoneA, port);
    // After the 1,000 fresh askers on phone A's ports 1 to 1000, the map holds 1,002 entries:
    // those plus phone A and phone B on kPort, both now past the window. Each call is given about
    // a sixteenth of the buckets, plus one so that a small table still moves on. The test expects
    // 17 calls to be enough to reach every bucket.
    size_t calls = 0;
    while (state.askers.size() > 1000 && calls < 100) {
        forgetOldAskers(&state, now, state.askers.bucket_count() / 16 + 1);
        ++calls;
    }
    EXPECT_EQ(state.askers.size(), 1000u) << "only the two old askers go";
    EXPECT_LE(calls, 17u) << "all of the map within sixteen slices and one";
    EXPECT_EQ(state.askers.count(sourceKey(kPhoneA, kPort)), 0u);
    EXPECT_EQ(state.askers.count(sourceKey(kPhoneB, kPort)), 0u);
}

// V is allowed, but T has never reported. The reply is the zero-bodied message a refusal gets, yet
// it is counted as AnsweredNotLocated.
TEST_F(Wire, AllowedAskForATargetWithoutPositionIsNotLocated) {
    state.sharing.insert(sharingKey("T", "V"));
    send(ownReport("V"));
    EXPECT_EQ(send(targetQuery("T")), Outcome::AnsweredNotLocated);
    EXPECT_EQ(sent(), targetReport("T", nullptr));
    // The module's own decoder and classifier must read that zero body as not located yet.
    PositionMessage m = decodeReceived(sent().data(), sent().size());
    EXPECT_EQ(classifyTargetReport(m), TargetReportContent::NotLocatedYet);
}

TEST_F(Wire, OpenPolicyAnswersEveryAsk) {
    state.policy = Policy::Open;
    Bytes target = ownReport("T", 1, 2);
    send(target, kPhoneB);
    EXPECT_EQ(send(targetQuery("T")), Outcome::Answered) << "unidentified, and shared with nobody";
    EXPECT_EQ(sent(), targetReport("T", &target));
    // An id nobody has reported is still answered under Open, with a zero body.
    EXPECT_EQ(send(targetQuery("U")), Outcome::AnsweredNotLocated);
    EXPECT_EQ(sent(), targetReport("U", nullptr));
}

// takeLatest offers a position with a time of its own, and it replaces the stored one only when
// that time is later.
TEST_F(Wire, TheLatestReportWinsAndAStaleOneFromElsewhereDoesNot) {
    state.policy = Policy::Open;
    send(ownReport("T", 1, 1));
    now += 10;
    Bytes newer = ownReport("T", 2, 2);
    send(newer);
    // This report is timed now - 5, earlier than newer's now, so newer must stay.
    takeLatest(&state, "T", LatestPosition{decodeBody(decodeReceived(ownReport("T", 3, 3).data(), 152)), now - 5});
    send(targetQuery("T"));
    EXPECT_EQ(sent(), targetReport("T", &newer));
    Bytes newest = ownReport("T", 4, 4);
    // This one is timed now + 5, so it replaces newer even though it arrived without a datagram.
    takeLatest(&state, "T", LatestPosition{decodeBody(decodeReceived(newest.data(), 152)), now + 5});
    send(targetQuery("T"));
    EXPECT_EQ(sent(), targetReport("T", &newest));
}

TEST_F(Wire, AnswersAreBoundedPerSourceAddressNotPerPort) {
    state.policy = Policy::Open;
    // Three answers may come at once, then one per 100 ms at 10 a second. Ports 1000 to 1002 of
    // phone A use the burst, so port 2000 of the same address is over.
    state.bound.perSecond = 10;
    state.bound.burst = 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(send(targetQuery("T"), kPhoneA, uint16_t(1000 + i)), Outcome::AnsweredNotLocated);
    EXPECT_EQ(send(targetQuery("T"), kPhoneA, 2000), Outcome::OverAnswerBound);
    EXPECT_EQ(replyLength, 0u);
    EXPECT_EQ(send(targetQuery("T"), kPhoneB), Outcome::AnsweredNotLocated)
        << "another address has a budget of its own";
    now += 100;  // one answer's worth at 10 a second
    EXPECT_EQ(send(targetQuery("T")), Outcome::AnsweredNotLocated);
    EXPECT_EQ(send(targetQuery("T")), Outcome::OverAnswerBound);
    now -= 5000;  // a clock stepped back gives nothing back
    EXPECT_EQ(send(targetQuery("T")), Outcome::OverAnswerBound);
    // There are three refusals: port 2000, the second ask after the 100 ms refill, and the ask
    // after the clock went back.
    EXPECT_EQ(count(Outcome::OverAnswerBound), 3u);
}

// Over 10 s the victim can earn at most the burst plus the rate, 100 + 50 × 10 = 600 answers.
// Requiring at least 500 shows that 100,000 other addresses, each asking once, did not push it
// out.
TEST(AnswerBound, AFloodOfForgedAddressesKeepsEachToItsRate) {
    AnswerBound bound;
    bound.perSecond = 50;
    bound.burst = 100;
    // 10,000 forged sources a second for ten seconds, and one victim named 1,000 times a second.
    uint64_t victimAnswers = 0;
    for (int64_t ms = 0; ms < 10000; ++ms) {
        for (uint32_t i = 0; i < 10; ++i)
            admitServerAnswer(&bound, uint32_t(ms * 10 + i) * 2654435761u, kT0 + ms);
        // The victim asks every millisecond, twenty times its rate.
        victimAnswers += admitServerAnswer(&bound, 0x0400000A, kT0 + ms) ? 1 : 0;
    }
    EXPECT_GE(victimAnswers, 500u);
    EXPECT_LE(victimAnswers, 600u) << "50 a second for 10 s, and a burst of 100";
}

// Characters up to U+00FF are accepted, each one byte on the wire. Text that is empty, longer than
// 15 bytes, cut off, malformed, or holding anything above U+00FF is refused with a message.
TEST(AccountIds, TextAndWireBytesAreOneToOne) {
    struct Case {
        const char* text;
        const char* bytes;  // nullptr: refused
    } cases[] = {
        {"Truck 7", "Truck 7"},
        {"M\xc3\xbcller", "M\xfcller"},          // U+00FC is the byte 0xFC on the wire
        {"\xc2\x80", "\x80"},
        {"fifteen-chars-1", "fifteen-chars-1"},
        {"sixteen-chars-12", nullptr},
        {"", nullptr},
        {"\xc5\x81" "odz", nullptr},            // U+0141: no device sends it
        {"\xc3", nullptr},                      // cut off
        {"\xc3(", nullptr},
        {"\xe2\x82\xac", nullptr},              // U+20AC
    };
    for (const Case& c : cases) {
        std::string bytes, error;
        bool ok = idFromText(c.text, &bytes, &error);
        EXPECT_EQ(ok, c.bytes != nullptr) << c.text;
        if (ok) {
            EXPECT_EQ(bytes, c.bytes);
            // Every accepted text must come back unchanged from idText, which keeps the mapping
            // one-to-one.
            EXPECT_EQ(idText(bytes), c.text);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

// parseUtc accepts a date alone, or T and hours, minutes and seconds, with an optional fraction
// read as milliseconds (.1 is 100 ms) and an optional Z. It refuses missing seconds, an empty
// fraction, a space, an offset, hour 24, and a day the month or a non-leap year lacks.
TEST(UtcTimes, ReadAndWritten) {
    struct Case {
        const char* text;
        int64_t ms;  // -1: refused
    } cases[] = {
        {"1970-01-01", 0},
        {"2026-12-13T07:00:05Z", 1797145205000},
        {"2026-12-13T07:00:05.1", 1797145205100},
        {"2026-12-13T07:00:05.123Z", 1797145205123},
        {"2024-02-29", 1709164800000},
        {"2026-02-29", -1},
        {"2026-13-01", -1},
        {"2026-12-13T24:00:00", -1},
        {"2026-12-13T07:00", -1},
        {"2026-12-13T07:00:05.", -1},
        {"2026-12-13 07:00:05", -1},
        {"2026-12-13T07:00:05+01:00", -1},
    };
    for (const Case& c : cases) {
        // ms is compared only for accepted texts, so what a refusal leaves in it goes unchecked.
        int64_t ms = -1;
        EXPECT_EQ(parseUtc(c.text, &ms), c.ms != -1) << c.text;
        if (c.ms != -1)
            EXPECT_EQ(ms, c.ms) << c.text;
    }
    EXPECT_EQ(utcText(1797145205123), "2026-12-13T07:00:05.123Z");
    // Times before 1970 go to the earlier millisecond, so -1 ms is the last millisecond of 1969.
    EXPECT_EQ(utcText(-1), "1969-12-31T23:59:59.999Z");
}

} // namespace
