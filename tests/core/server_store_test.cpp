// The store behind its interface, on real stores: a SQLite file in a fresh folder, and, when the
// test run started a PostgreSQL cluster (LORVANE_TEST_POSTGRES holds its URI), the same cases on
// it. History and latest, the rules and their version, retention in steps, migrations applied
// once, and the exports made from what was stored.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "server/export.h"
#include "server/store.h"
#include "tests/core/store_fixture.h"

namespace {

StoredReport reportOf(const char* account, int64_t ms, int32_t latitude, int32_t longitude,
                      uint16_t port = 28695) {
    StoredReport r{};
    r.receivedMs = ms;
    // The value-initialised record above leaves the last byte of account zero, so copying at most
    // sizeof - 1 bytes keeps the id terminated even when a long one is cut.
    std::strncpy(r.account, account, sizeof r.account - 1);
    // Every field but the position is fixed, so the round-trip checks in the first test can
    // compare speed, course, altitude, status and quality against these same constants.
    r.body = ReportBody{latitude, longitude, 0xFFFF, 359, -120, 'A', 4};
    r.address = 0x0200000A;  // 10.0.0.2
    r.port = port;
    return r;
}

// The parameter names the kind of store. freshStoreUrl turns it into a URI for an empty store, or
// into an empty string plus a reason, and the test is then skipped rather than failed.
class StoreTest : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        std::string error;
        url = freshStoreUrl(GetParam(), &error);
        if (url.empty())
            GTEST_SKIP() << error;
        ASSERT_TRUE(openStore(url, &store, &error)) << error;
    }
    void TearDown() override {
        closeStore(store);
        // substr(7) drops the "sqlite:" prefix. Removing the parent folder takes the database file
        // and the files written beside it with it.
        if (url.rfind("sqlite:", 0) == 0)  // the file, its WAL and the folder made for them
            std::filesystem::remove_all(std::filesystem::path(url.substr(7)).parent_path());
    }
    // Closing and opening the same URI shows what survives in the store itself. Clearing the
    // pointer first means a failed reopen does not leave TearDown an already-closed handle to
    // close again.
    void reopen() {
        closeStore(store);
        store = nullptr;
        std::string error;
        ASSERT_TRUE(openStore(url, &store, &error)) << error;
    }

    std::string url;
    Store* store = nullptr;
    // Shared by the test bodies. SetUp and reopen use their own local error instead.
    std::string error;
};

TEST_P(StoreTest, ReportsBecomeHistoryAndTheNewestOfEachAccountIsLatest) {
    // An account id holding a byte above 0x7F, used to check that ids are stored and returned as
    // raw bytes.
    const char* latin1 = "M\xfcller";
    // The 2000 report is stored after the 3000 one. History must still come back ordered by time,
    // and latest must not move back to it.
    std::vector<StoredReport> batch = {
        reportOf("T7", 1000, 52370000, 4890000),  reportOf(latin1, 1500, -33865000, 151209000),
        reportOf("T7", 3000, 52371000, 4891000, 40000), reportOf("T7", 2000, 1, 1),  // late
    };
    ASSERT_TRUE(storeReports(store, batch, &error)) << error;

    std::vector<StoredReport> history;
    ASSERT_TRUE(readHistory(store, "T7", 0, INT64_MAX, &history, &error)) << error;
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].receivedMs, 1000);
    EXPECT_EQ(history[1].receivedMs, 2000);
    EXPECT_EQ(history[2].receivedMs, 3000);
    const StoredReport& last = history[2];
    EXPECT_STREQ(last.account, "T7");
    EXPECT_EQ(last.body.latitude, 52371000);
    EXPECT_EQ(last.body.longitude, 4891000);
    EXPECT_EQ(last.body.speed, 0xFFFF);
    EXPECT_EQ(last.body.course, 359);
    EXPECT_EQ(last.body.altitude, -120);
    EXPECT_EQ(last.body.status, 'A');
    EXPECT_EQ(last.body.quality, 4);
    EXPECT_EQ(last.address, 0x0200000Au);
    EXPECT_EQ(last.port, 40000);
    // The same vector is filled again and comes back holding two rows, not five, so readHistory
    // replaces its contents. The range [1000, 3000) keeps 1000 and 2000 and drops 3000.
    ASSERT_TRUE(readHistory(store, "T7", 1000, 3000, &history, &error));
    EXPECT_EQ(history.size(), 2u) << "from inclusive, to exclusive";

    std::vector<LatestRow> latest;
    ASSERT_TRUE(loadLatest(store, 0, &latest, &error)) << error;
    ASSERT_EQ(latest.size(), 2u);
    for (const LatestRow& row : latest) {
        if (row.account == "T7") {
            EXPECT_EQ(row.position.receivedMs, 3000) << "the late report did not replace it";
            EXPECT_EQ(row.position.body.latitude, 52371000);
        } else {
            EXPECT_EQ(row.account, latin1) << "an 8-bit id comes back byte for byte";
            EXPECT_EQ(row.position.body.latitude, -33865000);
        }
    }
    // With a lower bound of 2000, the other account's newest report at 1500 falls out and T7's at
    // 3000 stays.
    ASSERT_TRUE(loadLatest(store, 2000, &latest, &error));
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].account, "T7");

    std::vector<AccountRow> accounts;
    ASSERT_TRUE(listAccounts(store, &accounts, &error)) << error;
    ASSERT_EQ(accounts.size(), 2u);
    // Accounts come back ordered by id ("M…" before "T7"). lastMs is each account's newest
    // receivedMs, even though T7's newest was not the last one stored.
    EXPECT_EQ(accounts[0].account, latin1);
    EXPECT_EQ(accounts[0].lastMs, 1500);
    EXPECT_EQ(accounts[1].account, "T7");
    EXPECT_EQ(accounts[1].lastMs, 3000);
}

TEST_P(StoreTest, OfReportsInOneMillisecondTheOneTakenLastIsLatest) {
    // As the intake keeps them in memory: a store that kept another would give the answers an
    // older position once it is read back (at start-up, or from another process).
    std::vector<StoredReport> batch;
    // All 300 reports share one millisecond. Only their latitude differs, 52370001 to 52370300, so
    // the expected latest (i = 300) shows which report of the batch won.
    for (int32_t i = 1; i <= 300; ++i)
        batch.push_back(reportOf("T7", 5000, 52370000 + i, 4890000));
    ASSERT_TRUE(storeReports(store, batch, &error)) << error;
    std::vector<LatestRow> latest;
    ASSERT_TRUE(loadLatest(store, 0, &latest, &error)) << error;
    ASSERT_EQ(latest.size(), 1u);
    EXPECT_EQ(latest[0].position.body.latitude, 52370300);

    // A second batch with the same timestamp must win over the first, so ties go to storage order
    // across calls as well as within a batch.
    ASSERT_TRUE(storeReports(store, {reportOf("T7", 5000, 1000, 2000)}, &error)) << error;
    ASSERT_TRUE(loadLatest(store, 0, &latest, &error)) << error;
    EXPECT_EQ(latest[0].position.body.latitude, 1000) << "a later batch of the same millisecond";
}

TEST_P(StoreTest, SharingRulesChangeOnceAndRaiseTheirVersion) {
    int64_t v0 = 0, v = 0;
    ASSERT_TRUE(sharingVersion(store, &v0, &error)) << error;
    struct Step {
        const char* target;
        const char* viewer;
        bool shared;
        bool changes;
    } steps[] = {
        {"T", "V", true, true},   {"T", "V", true, false}, {"T", "W", true, true},
        {"V", "T", true, true},   {"T", "V", false, true}, {"T", "V", false, false},
        {"X", "Y", false, false},
    };
    int64_t expected = v0;
    for (const Step& s : steps) {
        // Seeding changed with the opposite of the expected value proves that setSharing writes
        // the flag in both cases.
        bool changed = !s.changes;
        ASSERT_TRUE(setSharing(store, s.target, s.viewer, s.shared, &changed, &error)) << error;
        EXPECT_EQ(changed, s.changes) << s.target << "->" << s.viewer;
        // Only a real change bumps the version. Re-adding an existing rule, removing a rule twice,
        // or removing one that never existed all leave it as it was. Four of the seven steps
        // change something.
        expected += s.changes ? 1 : 0;
        ASSERT_TRUE(sharingVersion(store, &v, &error));
        EXPECT_EQ(v, expected);
    }
    std::vector<std::pair<std::string, std::string>> rules;
    ASSERT_TRUE(loadSharing(store, &rules, &error)) << error;
    std::sort(rules.begin(), rules.end());
    // T→V was added and then removed. Rules are directed (target, viewer) pairs, so V→T is kept
    // apart from T→V.
    std::vector<std::pair<std::string, std::string>> want = {{"T", "W"}, {"V", "T"}};
    EXPECT_EQ(rules, want);
}

TEST_P(StoreTest, RetentionRemovesTheOldestInStepsAndLeavesLatest) {
    std::vector<StoredReport> batch;
    for (int i = 0; i < 25; ++i)
        batch.push_back(reportOf(i % 2 ? "A" : "B", 1000 + i, 10, 10));
    ASSERT_TRUE(storeReports(store, batch, &error)) << error;
    int64_t removed = 0;
    std::vector<int64_t> steps;
    // Each call removes at most 8 rows. The loop stops at the first call that removes fewer, which
    // shows the store had nothing more to remove: 20 rows come out as 8, 8, 4.
    do {
        ASSERT_TRUE(removeHistoryBefore(store, 1020, 8, &removed, &error)) << error;
        steps.push_back(removed);
    } while (removed == 8);
    EXPECT_EQ(steps, (std::vector<int64_t>{8, 8, 4}));
    std::vector<StoredReport> a, b;
    ASSERT_TRUE(readHistory(store, "A", 0, INT64_MAX, &a, &error));
    ASSERT_TRUE(readHistory(store, "B", 0, INT64_MAX, &b, &error));
    ASSERT_EQ(a.size() + b.size(), 5u);
    // i = 20 is even, so B's oldest survivor is the report at 1020. Five rows remain, and both
    // accounts still have history.
    EXPECT_EQ(b.front().receivedMs, 1020);
    std::vector<AccountRow> accounts;
    ASSERT_TRUE(listAccounts(store, &accounts, &error));
    EXPECT_EQ(accounts.size(), 2u);
}

TEST_P(StoreTest, MigrationsApplyOnceAndTheStoreReopensWithItsData) {
    int version = 0;
    ASSERT_TRUE(schemaVersion(store, &version, &error)) << error;
    // A fresh store is already at the version of the last entry in kMigrations. Reopening must
    // find it there and keep the data, not apply the migrations a second time.
    EXPECT_EQ(version, kMigrations[kMigrationCount - 1].version);
    ASSERT_TRUE(storeReports(store, {reportOf("T", 5, 6, 7)}, &error)) << error;
    bool changed = false;
    ASSERT_TRUE(setSharing(store, "T", "V", true, &changed, &error));
    reopen();
    ASSERT_TRUE(schemaVersion(store, &version, &error));
    EXPECT_EQ(version, kMigrations[kMigrationCount - 1].version);
    std::vector<StoredReport> history;
    ASSERT_TRUE(readHistory(store, "T", 0, INT64_MAX, &history, &error));
    EXPECT_EQ(history.size(), 1u);
    std::vector<std::pair<std::string, std::string>> rules;
    ASSERT_TRUE(loadSharing(store, &rules, &error));
    EXPECT_EQ(rules.size(), 1u);
}

TEST_P(StoreTest, KeysAreSetReplacedAndRemovedAndTheirCountersOnlyRise) {
    uint8_t first[kAccountKeySize], second[kAccountKeySize];
    for (size_t i = 0; i < kAccountKeySize; ++i)
        first[i] = static_cast<uint8_t>(i), second[i] = static_cast<uint8_t>(0xF0 ^ i);
    int64_t v0 = 0, v = 0;
    ASSERT_TRUE(keysVersion(store, &v0, &error)) << error;
    // Starting from true shows that setting a key on an account with none reports false.
    bool had = true;
    ASSERT_TRUE(setAccountKey(store, "desk", first, &had, &error)) << error;
    EXPECT_FALSE(had);
    ASSERT_TRUE(setAccountKey(store, "T\xfc", second, &had, &error)) << error;
    // "nobody" has no key. Its counter adds no row, as loadKeys returns just two accounts after
    // this.
    ASSERT_TRUE(storeCounters(store, {{"desk", 500}, {"T\xfc", 7}, {"nobody", 9}}, &error))
        << error;
    ASSERT_TRUE(storeCounters(store, {{"desk", 400}}, &error)) << error;  // never lowered
    reopen();
    std::vector<KeyRow> rows;
    ASSERT_TRUE(loadKeys(store, &rows, &error)) << error;
    // Sorted by bytes, "T\xfc" comes before "desk" because 'T' is below 'd'.
    std::sort(rows.begin(), rows.end(),
              [](const KeyRow& a, const KeyRow& b) { return a.account < b.account; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].account, "T\xfc");
    EXPECT_EQ(0, std::memcmp(rows[0].key, second, kAccountKeySize));
    EXPECT_EQ(rows[0].lastCounter, 7u);
    EXPECT_EQ(rows[1].account, "desk");
    EXPECT_EQ(0, std::memcmp(rows[1].key, first, kAccountKeySize));
    EXPECT_EQ(rows[1].lastCounter, 500u);
    // A new key starts its counter again; removing takes the account out.
    ASSERT_TRUE(setAccountKey(store, "desk", second, &had, &error)) << error;
    EXPECT_TRUE(had);
    ASSERT_TRUE(setAccountKey(store, "T\xfc", nullptr, &had, &error)) << error;
    EXPECT_TRUE(had);
    ASSERT_TRUE(loadKeys(store, &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(0, std::memcmp(rows[0].key, second, kAccountKeySize));
    EXPECT_EQ(rows[0].lastCounter, 0u);
    ASSERT_TRUE(keysVersion(store, &v, &error)) << error;
    // Four key changes (two sets, one replacement, one removal) raise the version by four. Storing
    // counters does not raise it.
    EXPECT_EQ(v, v0 + 4);
    if (url.rfind("sqlite:", 0) == 0) {
        struct stat st{};
        ASSERT_EQ(stat(url.substr(7).c_str(), &st), 0);
        // Only the owner may read or write the file, since it stores account keys.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the store holds keys: its owner's alone";
    }
}

// Two handles stand for two server processes on one store.
TEST_P(StoreTest, AProcessHearsThatAnotherStoredReportsButNotItsOwn) {
    Store* other = nullptr;
    ASSERT_TRUE(openStore(url, &other, &error)) << error;
    bool wrote = false;
    // Reading once first consumes any notice left from before the other handle wrote, so the
    // checks below see only its batch.
    ASSERT_TRUE(othersWrote(store, &wrote, &error)) << error;  // whatever came before it
    ASSERT_TRUE(storeReports(other, {reportOf("T", 10, 1, 1)}, &error)) << error;
    // Only PostgreSQL is expected to pass word of a write between handles.
    bool shared = std::string(GetParam()) == "postgresql";
    auto heard = [&] {
        bool w = false;
        EXPECT_TRUE(othersWrote(store, &w, &error)) << error;
        return w;
    };
    if (shared) {
        // A notice travels through the server: wait for it, with a bound.
        bool got = false;
        // Polls up to 200 times, 10 ms apart, giving the notice about two seconds to arrive.
        for (int i = 0; i < 200 && !got; ++i) {
            got = heard();
            if (!got)
                usleep(10000);
        }
        EXPECT_TRUE(got) << "the other's batch is heard";
    } else {
        EXPECT_FALSE(heard()) << "one process serves a SQLite store";
    }
    // Reading the notice consumes it, so a second read reports nothing new.
    EXPECT_FALSE(heard()) << "heard once";
    ASSERT_TRUE(storeReports(store, {reportOf("T", 20, 1, 1)}, &error)) << error;
    EXPECT_FALSE(heard()) << "its own batch is not news to it";
    closeStore(other);
}

// The parameter string also names each instance, so test names end in /sqlite or /postgresql.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// A failed open leaves the handle null. Its message contains the offending path, or the accepted
// form, so the operator sees why it failed.
TEST(StoreOpen, SaysWhyAStoreCannotBeOpened) {
    struct Case {
        const char* url;
        const char* says;
    } cases[] = {
        {"sqlite:/nonexistent-folder/x.db", "/nonexistent-folder/x.db"},
        {"sqlite:", "not sqlite:PATH"},
        {"mysql://x", "not sqlite:PATH"},
    };
    for (const Case& c : cases) {
        Store* store = nullptr;
        std::string error;
        EXPECT_FALSE(openStore(c.url, &store, &error)) << c.url;
        EXPECT_EQ(store, nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(StoreOpen, AFileThatIsNoStoreIsRefusedAndLeftAsItWas) {
    // The pid in the folder name keeps parallel runs from sharing the file.
    std::string dir = testing::TempDir() + "/notastore." + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::string path = dir + "/x.db";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("this is a track file, not a database, and it is long enough to be read", f);
    std::fclose(f);
    auto size = std::filesystem::file_size(path);
    Store* store = nullptr;
    std::string error;
    EXPECT_FALSE(openStore("sqlite:" + path, &store, &error));
    EXPECT_NE(error.find("not a database"), std::string::npos) << error;
    // An unchanged size shows that opening did not write a schema or anything else into a file
    // that is not a database.
    EXPECT_EQ(std::filesystem::file_size(path), size);
    std::filesystem::remove_all(dir);
}

TEST(Export, GpxAndGeoJsonCarryEachPointOnEarthWithItsTime) {
    // Coordinates are in millionths of a degree. 91000000 is 91°, out of range, so that point is
    // skipped and counted. The other two are kept.
    std::vector<StoredReport> reports = {reportOf("T", 1797145205123, 52370000, -4890000),
                                         reportOf("T", 1797145211000, 91000000, 0),  // off
                                         reportOf("T", 1797145217000, -1, 180000000)};
    size_t skipped = 0;
    std::string gpx = historyGpx("T&<", reports, &skipped);
    EXPECT_EQ(skipped, 1u);
    // The track name is XML-escaped: & and < become entities.
    EXPECT_NE(gpx.find("<name>T&amp;&lt;</name>"), std::string::npos) << gpx;
    EXPECT_NE(gpx.find("<trkpt lat=\"52.370000\" lon=\"-4.890000\"><time>2026-12-13T07:00:05.123Z"
                       "</time></trkpt>"),
              std::string::npos)
        << gpx;
    // -1 millionth formats as -0.000001. Rounding to -0.000000 or 0 would lose the sign.
    EXPECT_NE(gpx.find("<trkpt lat=\"-0.000001\" lon=\"180.000000\">"), std::string::npos) << gpx;
    std::string json = historyGeoJson("T", reports, &skipped);
    // GeoJSON puts longitude first, so each pair is the reverse of the GPX lat/lon attributes.
    // Times follow as a parallel list.
    EXPECT_NE(json.find("\"coordinates\": [[-4.890000, 52.370000], [180.000000, -0.000001]]"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"times\": [\"2026-12-13T07:00:05.123Z\", \"2026-12-13T07:00:17.000Z\"]"),
              std::string::npos)
        << json;
    // With no reports the feature is still produced, with a null geometry.
    EXPECT_NE(historyGeoJson("T", {}, &skipped).find("\"geometry\": null"), std::string::npos);
}

} // namespace
