// The host API's decisions: the entries the dialogs would refuse are refused with the code that
// says why and the index of the first one, nothing changing; what is accepted is stored as the
// dialogs store it and saved whole; the settings go to the registry as the dialogs write them;
// the status counts what the receiver and the server link did, and says why an append failed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "exchange/dispatch.h"
#include "lorvane.h"
#include "module/host_api.h"
#include "module/module_state.h"
#include "module/text.h"
#include "tests/core/fake_files.h"
#include "tests/core/fake_platform.h"
#include "threeg/server_link.h"
#include "tracklog/track_file.h"

namespace {

constexpr uint32_t kPeer = 0x0A00A8C0;    // 192.168.0.10
constexpr uint32_t kServer = 0x0300A8C0;  // 192.168.0.3

// A zeroed entry with the given description and a finite frequency of 1.0, so that only what a
// case spoils can be refused. strncpy leaves the rest of the field zero, unless the description
// fills the whole field.
CdpdAddress cdpd(const char* description, uint32_t address = kPeer) {
    CdpdAddress e{};
    e.address = address;
    std::strncpy(e.description, description, sizeof e.description);
    e.frequency = 1.0f;
    return e;
}

ThreeGTarget target(const char16_t* id, const char* description) {
    ThreeGTarget t{};
    // Copies the ID without its terminator; the zeroed record supplies one when the ID is shorter
    // than the field.
    std::memcpy(t.targetId, id, std::char_traits<char16_t>::length(id) * 2);
    std::strncpy(t.description, description, sizeof t.description);
    t.frequency = 0.5f;
    return t;
}

class HostApi : public testing::Test {
  protected:
    // Each test gets a fresh root, with the Windows folder where the saved lists go.
    void SetUp() override {
        root = startTrackFiles(kTestNow);
        // startTrackFiles zeroes windowsFolder, so it must be set after that call.
        copyToWide("\\Windows", moduleState.windowsFolder);
    }
    void TearDown() override { removeTestRoot(root); }
    std::string root;
};

// ---- What the dialogs refuse

struct CdpdCase {
    const char* what;
    void (*spoil)(CdpdAddress* entries);  // applied to two good entries, "Car" and "Van"
    int32_t result;
    int32_t failedEntry;
};

// Each case spoils one field of one of the two good entries. failedEntry is the index of the first
// refused entry, or -1 when none is refused.
const CdpdCase cdpdCases[] = {
    {"good", [](CdpdAddress*) {}, LORVANE_OK, -1},
    {"empty description", [](CdpdAddress* e) { e[1].description[0] = 0; },
     LORVANE_ERROR_EMPTY_DESCRIPTION, 1},
    {"description of 49", [](CdpdAddress* e) { std::memset(e[0].description, 'x', 49); },
     LORVANE_OK, -1},
    {"description of 50", [](CdpdAddress* e) { std::memset(e[0].description, 'x', 50); },
     LORVANE_ERROR_TOO_LONG, 0},
    {"description filling its field without a zero",
     [](CdpdAddress* e) { std::memset(e[1].description, 'x', 52); }, LORVANE_ERROR_TOO_LONG, 1},
    {"same description", [](CdpdAddress* e) { std::strcpy(e[1].description, "Car"); },
     LORVANE_ERROR_DUPLICATE_DESCRIPTION, 1},
    {"same but for case", [](CdpdAddress* e) { std::strcpy(e[1].description, "car"); }, LORVANE_OK,
     -1},
    {"address inet_addr never gives", [](CdpdAddress* e) { e[0].address = 0xFFFFFFFF; },
     LORVANE_ERROR_NOT_AN_ADDRESS, 0},
    {"icon 6", [](CdpdAddress* e) { e[1].iconIndex = 6; }, LORVANE_ERROR_ICON, 1},
    {"icon -1", [](CdpdAddress* e) { e[0].iconIndex = -1; }, LORVANE_ERROR_ICON, 0},
    {"icon 5", [](CdpdAddress* e) { e[0].iconIndex = 5; }, LORVANE_OK, -1},
    {"enabled 2", [](CdpdAddress* e) { e[0].enabled = 2; }, LORVANE_ERROR_FLAG, 0},
    {"modem -1", [](CdpdAddress* e) { e[1].modemFlag = -1; }, LORVANE_ERROR_FLAG, 1},
    {"frequency NaN",
     [](CdpdAddress* e) { e[1].frequency = std::numeric_limits<float>::quiet_NaN(); },
     LORVANE_ERROR_FREQUENCY, 1},
    {"frequency infinite",
     [](CdpdAddress* e) { e[0].frequency = std::numeric_limits<float>::infinity(); },
     LORVANE_ERROR_FREQUENCY, 0},
    {"negative frequency and resolution (the modify dialog stores them)",
     [](CdpdAddress* e) {
         // Negative values are accepted, since only NaN and infinite frequencies are refused in
         // this table.
         e[0].frequency = -2.5f;
         e[0].resolution = -40;
     },
     LORVANE_OK, -1},
};

// `failed` starts at 99 so that the test shows it is written in every case, whether the list is
// accepted or refused.
TEST_F(HostApi, ACdpdListIsRefusedWhereTheDialogsRefuseAndNothingChanges) {
    ASSERT_EQ(hostSetCdpdList(nullptr, 0, nullptr), LORVANE_OK);  // an empty list is a list
    for (const CdpdCase& c : cdpdCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from load-time state with a single "Old" entry, so a refused list must
        // leave exactly that.
        resetFakePlatform();
        copyToWide("\\Windows", moduleState.windowsFolder);
        moduleState.cdpdList[0] = cdpd("Old");
        moduleState.cdpdCount = 1;
        // The second entry gets its own address, so only the spoiled field can make the list
        // refusable.
        CdpdAddress entries[2] = {cdpd("Car"), cdpd("Van", kPeer + 1)};
        c.spoil(entries);
        int32_t failed = 99;
        EXPECT_EQ(hostSetCdpdList(entries, 2, &failed), c.result);
        EXPECT_EQ(failed, c.failedEntry);
        if (c.result != LORVANE_OK) {
            EXPECT_EQ(moduleState.cdpdCount, 1);
            EXPECT_STREQ(moduleState.cdpdList[0].description, "Old");
        } else {
            EXPECT_EQ(moduleState.cdpdCount, 2);
        }
    }
}

TEST_F(HostApi, ListsOfMoreThanTheirRoomOrOfNoLengthAreRefused) {
    std::vector<CdpdAddress> entries(kCdpdCapacity + 1);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = cdpd(("entry " + std::to_string(i)).c_str());
    int32_t failed = 0;
    // One entry over capacity is refused with -1 as the failed entry, since no entry is at fault.
    EXPECT_EQ(hostSetCdpdList(entries.data(), kCdpdCapacity + 1, &failed), LORVANE_ERROR_LIST_FULL);
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(hostSetCdpdList(entries.data(), kCdpdCapacity, &failed), LORVANE_OK);
    // A negative count, or a null list with a positive count, is refused. The list stored by the
    // capacity call stays, as the check at 923 shows.
    EXPECT_EQ(hostSetCdpdList(entries.data(), -1, &failed), LORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(hostSetCdpdList(nullptr, 1, &failed), LORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(moduleState.cdpdCount, kCdpdCapacity);

    std::vector<ThreeGTarget> targets(kTargetCapacity + 1);
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i] = target(u"T", ("target " + std::to_string(i)).c_str());
    EXPECT_EQ(hostSetTargetList(targets.data(), kTargetCapacity + 1, &failed),
              LORVANE_ERROR_LIST_FULL);
    EXPECT_EQ(hostSetTargetList(targets.data(), kTargetCapacity, &failed), LORVANE_OK);
    EXPECT_EQ(moduleState.targetCount, kTargetCapacity);
}

struct TargetCase {
    const char* what;
    void (*spoil)(ThreeGTarget* targets);  // applied to "Car" (T1) and "Van" (T2)
    int32_t result;
    int32_t failedEntry;
};

const TargetCase targetCases[] = {
    {"good", [](ThreeGTarget*) {}, LORVANE_OK, -1},
    {"empty ID (the add dialog takes it)", [](ThreeGTarget* t) { t[0].targetId[0] = 0; },
     LORVANE_OK, -1},
    {"ID of 15", [](ThreeGTarget* t) { std::fill(t[1].targetId, t[1].targetId + 15, u'I'); },
     LORVANE_OK, -1},
    {"ID of 16 without a zero",
     [](ThreeGTarget* t) { std::fill(t[1].targetId, t[1].targetId + 16, u'I'); },
     LORVANE_ERROR_TOO_LONG, 1},
    {"empty description", [](ThreeGTarget* t) { t[0].description[0] = 0; },
     LORVANE_ERROR_EMPTY_DESCRIPTION, 0},
    {"description of 63", [](ThreeGTarget* t) { std::memset(t[1].description, 'd', 63); },
     LORVANE_OK, -1},
    {"description of 64", [](ThreeGTarget* t) { std::memset(t[1].description, 'd', 64); },
     LORVANE_ERROR_TOO_LONG, 1},
    {"same description", [](ThreeGTarget* t) { std::strcpy(t[1].description, "Car"); },
     LORVANE_ERROR_DUPLICATE_DESCRIPTION, 1},
    {"icon 6", [](ThreeGTarget* t) { t[0].iconIndex = 6; }, LORVANE_ERROR_ICON, 0},
    {"enabled -1", [](ThreeGTarget* t) { t[1].enabled = -1; }, LORVANE_ERROR_FLAG, 1},
    {"frequency NaN",
     [](ThreeGTarget* t) { t[0].frequency = std::numeric_limits<float>::quiet_NaN(); },
     LORVANE_ERROR_FREQUENCY, 0},
};

TEST_F(HostApi, ATargetListIsRefusedWhereTheDialogsRefuseAndNothingChanges) {
    // Nothing is reset between cases. Each case puts back the single "Old" target, so the count is
    // 2 when accepted and 1 when refused.
    for (const TargetCase& c : targetCases) {
        SCOPED_TRACE(c.what);
        moduleState.targetList[0] = target(u"T0", "Old");
        moduleState.targetCount = 1;
        ThreeGTarget targets[2] = {target(u"T1", "Car"), target(u"T2", "Van")};
        c.spoil(targets);
        int32_t failed = 99;
        EXPECT_EQ(hostSetTargetList(targets, 2, &failed), c.result);
        EXPECT_EQ(failed, c.failedEntry);
        EXPECT_EQ(moduleState.targetCount, c.result == LORVANE_OK ? 2 : 1);
    }
}

// ---- What is stored and saved

TEST_F(HostApi, ACdpdListIsStoredAsTheDialogsStoreItAndSavedWhole) {
    // The saved file starts with three 4-byte words: the serial port index, the modem model index,
    // and the entry count.
    moduleState.serialPortIndex = 3;  // the file's header words go back as they were
    moduleState.modemModelIndex = 7;
    CdpdAddress car = cdpd("Car");
    std::memcpy(car.description + 4, "junk", 4);  // after the terminator
    car.iconIndex = 2;
    car.enabled = 1;
    car.modemFlag = 1;
    car.resolution = 300;
    ASSERT_EQ(hostSetCdpdList(&car, 1, nullptr), LORVANE_OK);

    // What is stored has the bytes after the description's terminator zeroed, and the file holds
    // the same bytes.
    CdpdAddress expected = car;
    std::memset(expected.description + 4, 0, 4);
    EXPECT_EQ(std::memcmp(&moduleState.cdpdList[0], &expected, sizeof expected), 0);
    std::vector<uint8_t> file = readRealFile(u"\\Windows\\zqCDPD");
    // A 12-byte header and 76 bytes per entry, with no .new file left behind by the save.
    ASSERT_EQ(file.size(), 12u + 76u);
    EXPECT_EQ(file[0], 3);
    EXPECT_EQ(file[4], 7);
    EXPECT_EQ(file[8], 1);
    EXPECT_EQ(std::memcmp(file.data() + 12, &expected, 76), 0);
    EXPECT_FALSE(realFileExists(u"\\Windows\\zqCDPD.new"));

    CdpdAddress out[2];
    int32_t count = 0;
    // A buffer that is too small is refused, but the count is still reported, so a caller can size
    // the next call.
    EXPECT_EQ(hostGetCdpdList(out, 0, &count), LORVANE_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(hostGetCdpdList(out, 2, &count), LORVANE_OK);
    EXPECT_EQ(std::memcmp(&out[0], &expected, sizeof expected), 0);
}

TEST_F(HostApi, TargetsKeepTheirLastPositionByIdAndTheirIdAsTheAddDialogKeepsIt) {
    // T2's last position must follow its ID, from index 0 to index 1, through a rename.
    moduleState.targetList[0] = target(u"T2", "Van");
    moduleState.targetList[0].lastLongitude = 111;
    moduleState.targetList[0].lastLatitude = 222;
    moduleState.targetCount = 1;

    ThreeGTarget given[2] = {target(u"T1", "Car"), target(u"T2", "Van renamed")};
    given[0].targetId[1] = u'\x0131';  // narrowed to its low byte, '1', then widened
    given[0].lastLongitude = 5;        // read only: a new target starts at 0
    ASSERT_EQ(hostSetTargetList(given, 2, nullptr), LORVANE_OK);

    EXPECT_EQ(std::u16string(moduleState.targetList[0].targetId), u"T1");
    EXPECT_EQ(moduleState.targetList[0].lastLongitude, 0);
    EXPECT_EQ(moduleState.targetList[1].lastLongitude, 111);
    EXPECT_EQ(moduleState.targetList[1].lastLatitude, 222);
    std::vector<uint8_t> file = readRealFile(u"\\Windows\\zq3GTrack");
    // A 4-byte header and 120 bytes per target, written exactly as the list is held in memory.
    ASSERT_EQ(file.size(), 4u + 2 * 120u);
    EXPECT_EQ(std::memcmp(file.data() + 4, moduleState.targetList, 240), 0);
}

TEST_F(HostApi, AListThatCannotBeSavedIsInEffectAndSaysSo) {
    // With replacing failing, each list still takes effect and says NOT_SAVED. Neither the saved
    // file nor its .new file remains.
    fakeFiles.failReplace = true;
    ThreeGTarget car = target(u"T1", "Car");
    EXPECT_EQ(hostSetTargetList(&car, 1, nullptr), LORVANE_ERROR_NOT_SAVED);
    EXPECT_EQ(moduleState.targetCount, 1);
    CdpdAddress entry = cdpd("Car");
    EXPECT_EQ(hostSetCdpdList(&entry, 1, nullptr), LORVANE_ERROR_NOT_SAVED);
    EXPECT_EQ(moduleState.cdpdCount, 1);
    EXPECT_FALSE(realFileExists(u"\\Windows\\zqCDPD"));
    EXPECT_FALSE(realFileExists(u"\\Windows\\zqCDPD.new"));
}

TEST_F(HostApi, ASelectionMustNameATarget) {
    ThreeGTarget targets[2] = {target(u"T1", "Car"), target(u"T2", "Van")};
    ASSERT_EQ(hostSetTargetList(targets, 2, nullptr), LORVANE_OK);
    // Only indices 0 to count - 1 are accepted. Refused selections leave the selection at 0.
    EXPECT_EQ(hostSelectTarget(2), LORVANE_ERROR_NO_SUCH_TARGET);
    EXPECT_EQ(hostSelectTarget(-1), LORVANE_ERROR_NO_SUCH_TARGET);
    EXPECT_EQ(moduleState.targetSelection, 0);
    EXPECT_EQ(hostSelectTarget(1), LORVANE_OK);
    uint32_t period = 0;
    EXPECT_TRUE(trackPeriodForSelection(&period));
    EXPECT_EQ(period, 30000u);
}

// ---- The settings

TEST_F(HostApi, TheAccountIsCheckedAndWrittenAsTheAccountDialogWritesIt) {
    // An empty ID, one of 16 characters, and a null pointer are all refused. None of them writes
    // the registry or the account.
    EXPECT_EQ(hostSetAccount(u""), LORVANE_ERROR_EMPTY);
    EXPECT_EQ(hostSetAccount(u"0123456789abcdef"), LORVANE_ERROR_TOO_LONG);
    EXPECT_EQ(hostSetAccount(nullptr), LORVANE_ERROR_ARGUMENT);
    EXPECT_TRUE(fake.registryWrites.empty());
    EXPECT_EQ(moduleState.accountId[0], 0);

    ASSERT_EQ(hostSetAccount(u"0123456789abcde"), LORVANE_OK);
    ASSERT_EQ(hostSetAccount(u"desk"), LORVANE_OK);  // a shorter one leaves no tail behind
    ASSERT_EQ(fake.registryWrites.size(), 2u);
    // QVID is always written as 32 bytes. The expected value is "desk" (8 bytes of UTF-16)
    // followed by zeros.
    EXPECT_EQ(fake.registryWrites[1], (std::pair<std::string, uint32_t>{"QVID", 32}));
    std::vector<uint8_t> expected(32, 0);
    std::memcpy(expected.data(), u"desk", 8);
    EXPECT_EQ(fake.registry["QVID"], expected);
    // Once an account is set, sending starts without a dialog.
    EXPECT_TRUE(startSending(nullptr));  // no account dialog needed
}

TEST_F(HostApi, TheServerNameMustResolveAndIsWrittenWhole) {
    fake.hosts["tracker.example"] = kServer;
    EXPECT_EQ(hostSetServerName(u""), LORVANE_ERROR_EMPTY);
    EXPECT_EQ(hostSetServerName(u"\x0100"), LORVANE_ERROR_EMPTY);  // narrows to nothing
    // 256 characters are too long.
    EXPECT_EQ(hostSetServerName(std::u16string(256, u'a').c_str()), LORVANE_ERROR_TOO_LONG);
    // A name that does not resolve is refused; nothing is written and the address stays 0.
    EXPECT_EQ(hostSetServerName(u"nowhere.example"), LORVANE_ERROR_NOT_A_HOST);
    EXPECT_TRUE(fake.registryWrites.empty());
    EXPECT_EQ(moduleState.serverAddress, 0u);

    ASSERT_EQ(hostSetServerName(u"tracker.example"), LORVANE_OK);
    EXPECT_EQ(moduleState.serverAddress, kServer);
    EXPECT_EQ(std::u16string(moduleState.serverName), u"tracker.example");
    ASSERT_EQ(fake.registryWrites.size(), 1u);
    // The server name is written as 512 bytes, whatever its length.
    EXPECT_EQ(fake.registryWrites[0], (std::pair<std::string, uint32_t>{"QVServerName", 512}));
}

TEST_F(HostApi, ADottedAddressHoldsForThisLoadOnly) {
    // A false flag and the address 0xFFFFFFFF are refused. An accepted address changes the module
    // state but writes nothing to the registry.
    EXPECT_EQ(hostUseServerAddress(false, 0), LORVANE_ERROR_NOT_AN_ADDRESS);
    EXPECT_EQ(hostUseServerAddress(true, 0xFFFFFFFF), LORVANE_ERROR_NOT_AN_ADDRESS);
    EXPECT_EQ(hostUseServerAddress(true, kServer), LORVANE_OK);
    EXPECT_EQ(moduleState.serverAddress, kServer);
    EXPECT_TRUE(fake.registryWrites.empty());
}

TEST_F(HostApi, TextsAreCopiedOutOnlyWhole) {
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // "desk" needs 5 units with its terminator. A buffer of 4 is refused without being touched.
    EXPECT_EQ(copyOutText(u"desk", small, 4), LORVANE_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(small[0], u'x');
    char16_t room[5];
    EXPECT_EQ(copyOutText(u"desk", room, 5), LORVANE_OK);
    EXPECT_EQ(std::u16string(room), u"desk");
}

// ---- The status

PositionMessage message(char kind, int32_t latitude = 48000000, int32_t longitude = 11000000) {
    // A position message of the given kind, with quality 4 and coordinates that default to a valid
    // position.
    PositionMessage m{};
    m.kind = kind;
    m.latitude = latitude;
    m.longitude = longitude;
    m.quality = 4;
    return m;
}

void receive(const PositionMessage& m, uint32_t from) {
    // Hands the bytes straight to handleDatagram as if they came from `from`; no socket is
    // involved.
    handleDatagram(reinterpret_cast<const uint8_t*>(&m), sizeof m, destinationFor(from, 28695));
}

TEST_F(HostApi, TheStatusCountsWhatTheReceiverAndTheServerLinkDid) {
    // A bound socket, a server and an account, so that the own report and the target query are
    // sent.
    moduleState.udpSocket = 3;
    moduleState.endpointBound = true;
    moduleState.serverAddress = kServer;
    std::memcpy(moduleState.accountId, u"desk", 8);
    moduleState.targetList[0] = target(u"T1", "Car");
    moduleState.targetCount = 1;

    receive(message('U'), kPeer);              // logged
    receive(message('U', 0, 0), kPeer);        // invalid: dropped
    receive(message('x'), kPeer);              // no kind taken: dropped
    receive(message('l'), kPeer);              // no fix: refused
    fake.hasFix = true;
    receive(message('l'), kPeer + 1);          // answered
    receive(message('l'), kPeer + 1);          // within its second: refused
    sendOwnReport();
    sendTargetQuery(0);

    HostStatusSnapshot s = takeHostStatus();
    EXPECT_TRUE(s.endpointBound);
    EXPECT_EQ(s.port, 28695);
    EXPECT_TRUE(s.hasFix);
    EXPECT_EQ(s.fixAgeMs, 0u);
    EXPECT_TRUE(s.accountSet);
    EXPECT_EQ(s.serverAddress, kServer);
    EXPECT_EQ(s.selectedTarget, 0);
    // All six receives are counted as taken: two are dropped (invalid position, unknown kind) and
    // two are refused (no fix, and the second within its second).
    EXPECT_EQ(s.datagramsTaken, 6u);
    EXPECT_EQ(s.datagramsDropped, 2u);
    EXPECT_EQ(s.positionsLogged, 1u);
    EXPECT_EQ(s.appendsFailed, 0u);
    EXPECT_EQ(s.locateAnswersSent, 1u);
    EXPECT_EQ(s.locateAnswersRefused, 2u);
    EXPECT_EQ(s.ownReportsSent, 1u);
    EXPECT_EQ(s.targetQueriesSent, 1u);
    EXPECT_EQ(s.lastFailure.reason, AppendFailure::None);
}

TEST_F(HostApi, TheFixAgeSaysHowLongTheDeviceIsWithoutOne) {
    EXPECT_EQ(takeHostStatus().fixAgeMs, 0xFFFFFFFFu);  // never had one
    fake.hasFix = true;
    // A fix seen at tick 1000 and lost by tick 4500 is 3500 ms old.
    fake.tickMs = 1000;
    EXPECT_TRUE(takeHostStatus().hasFix);
    fake.hasFix = false;
    fake.tickMs = 4500;
    HostStatusSnapshot s = takeHostStatus();
    EXPECT_FALSE(s.hasFix);
    EXPECT_EQ(s.fixAgeMs, 3500u);
}

struct FailureCase {
    const char* what;
    void (*arrange)(const std::string& root);
    AppendFailure reason;
};

// Each case arranges one fault that makes the append of a "Truck" position fail with the given
// reason. The file name follows from kTestNow.
const FailureCase failureCases[] = {
    {"documents folder taken away",
     [](const std::string& root) { std::filesystem::remove_all(root + "/My Documents"); },
     AppendFailure::FolderMissing},
    {"track file held by the host",
     [](const std::string&) {
         // The file exists but is held for every open attempt, since holdFile's default is -1.
         writeRealFile(u"\\My Documents\\Truck(12.8.2002).way", {});
         holdFile(u"\\My Documents\\Truck(12.8.2002).way");
     },
     AppendFailure::FileInUse},
    {"a disk with no room", [](const std::string&) { fakeFiles.writeBudget = 0; },
     AppendFailure::DiskFull},
    {"a track file that cannot be read (a bad block)",
     [](const std::string&) {
         // A 200-byte file whose first read fails, because the read budget is already spent.
         writeRealFile(u"\\My Documents\\Truck(12.8.2002).way", std::vector<uint8_t>(200, 0));
         fakeFiles.readBudget = 0;
     },
     AppendFailure::NotATrackFile},
};

TEST_F(HostApi, AFailedAppendIsCountedWithItsReasonAndFile) {
    for (const FailureCase& c : failureCases) {
        SCOPED_TRACE(c.what);
        // The previous case's root is removed before a fresh one is made, so no track file carries
        // over.
        removeTestRoot(root);
        root = startTrackFiles(kTestNow);
        moduleState.cdpdList[0] = cdpd("Truck");
        moduleState.cdpdCount = 1;
        c.arrange(root);

        receive(message('U'), kPeer);
        HostStatusSnapshot s = takeHostStatus();
        EXPECT_EQ(s.positionsLogged, 0u);
        EXPECT_EQ(s.appendsFailed, 1u);
        EXPECT_EQ(s.lastFailure.reason, c.reason);
        EXPECT_STREQ(s.lastFailure.fileName, "Truck(12.8.2002).way");
        EXPECT_EQ(fakeFiles.notifications.size(), 1u);  // the host is told all the same
        // Removes the hold of the held-file case; for the other cases there is nothing to remove.
        releaseFile(u"\\My Documents\\Truck(12.8.2002).way");
    }
}

TEST_F(HostApi, APositionWhoseFileCannotHoldItsCoordinateIsCountedAsFailed) {
    moduleState.cdpdList[0] = cdpd("Truck");
    moduleState.cdpdCount = 1;
    TrackPoint points[2] = {
        {"Truck", fakeFiles.now, 48000000, 11000000, 0},
        {"Truck", fakeFiles.now, 48000000, 300000000, 0},  // tenfold does not fit 32 bits
    };
    // The first point is logged and the second is refused, and both are counted.
    appendTrackPoints(points, 2);
    HostStatusSnapshot s = takeHostStatus();
    EXPECT_EQ(s.positionsLogged, 1u);
    EXPECT_EQ(s.appendsFailed, 1u);
    EXPECT_EQ(s.lastFailure.reason, AppendFailure::BadCoordinate);
}

} // namespace
