// The host API of the real module under Wine, through its plain C names: every input the
// dialogs refuse is refused with its code; what is set survives an unload and a load (the
// registry values and the list files, as the dialogs leave them); an account set first means
// ThreeGStartSend asks for none; the status tells the bound endpoint, the positions logged, and
// an append lost when the documents folder is taken away, also after the host changed its
// current directory (the folders are fixed at load).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "exchange/position_message.h"
#include "lorvane.h"
#include "module/export_names.h"
#include "tests/wine/module_fixture.h"

namespace {

// The exports, looked up by the names a host's GetProcAddress uses.
struct HostApi {
    decltype(&LorvaneGetVersion) getVersion;
    decltype(&LorvaneGetStatus) getStatus;
    decltype(&LorvaneSetServerName) setServerName;
    decltype(&LorvaneSetServerAddress) setServerAddress;
    decltype(&LorvaneGetServerName) getServerName;
    decltype(&LorvaneSetAccount) setAccount;
    decltype(&LorvaneGetAccount) getAccount;
    decltype(&LorvaneSetCdpdList) setCdpdList;
    decltype(&LorvaneGetCdpdList) getCdpdList;
    decltype(&LorvaneSetTargetList) setTargetList;
    decltype(&LorvaneGetTargetList) getTargetList;
    decltype(&LorvaneSelectTarget) selectTarget;
    decltype(&LorvaneSetAccountKey) setAccountKey;
    decltype(&LorvaneClearAccountKey) clearAccountKey;
};

LorvaneCdpdEntry cdpdEntry(const char* description, const char* dotted) {
    LorvaneCdpdEntry e{};
    e.address = inet_addr(dotted);
    std::strncpy(e.description, description, sizeof e.description);
    e.frequency = 0.5f;
    e.resolution = 100;
    e.iconIndex = 3;
    e.enabled = 1;
    return e;
}

// A valid position from `peer` to the module's port on this machine.
void sendPositionFrom(SOCKET peer, int32_t latitude) {
    sockaddr_in module{};
    module.sin_family = AF_INET;
    module.sin_port = htons(28695);
    module.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    PositionMessage m{};
    m.kind = 'U';
    m.latitude = latitude;
    m.longitude = 4890000;
    m.quality = 4;
    sendto(peer, reinterpret_cast<const char*>(&m), sizeof m, 0,
           reinterpret_cast<const sockaddr*>(&module), sizeof module);
}

LorvaneTarget target(const wchar_t* id, const char* description) {
    LorvaneTarget t{};
    std::wcsncpy(t.targetId, id, 16);
    std::strncpy(t.description, description, sizeof t.description);
    t.frequency = 1.0f;
    t.iconIndex = 1;
    return t;
}

class HostApiTest : public ModuleFixture {
  protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        RemoveDirectoryW(L"L:\\My Documents moved");
        load();
    }
    void TearDown() override {
        SetCurrentDirectoryW(L"L:\\");
        MoveFileW(L"L:\\My Documents moved", L"L:\\My Documents");
        ModuleFixture::TearDown();
        clearSettings();
    }
    template <typename F> void find(F& function, const char* name) {
        function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        ASSERT_NE(function, nullptr) << name;
    }
    void load() {
        loadModule();
        find(api.getVersion, kExportGetVersion);
        find(api.getStatus, kExportGetStatus);
        find(api.setServerName, kExportSetServerName);
        find(api.setServerAddress, kExportSetServerAddress);
        find(api.getServerName, kExportGetServerName);
        find(api.setAccount, kExportSetAccount);
        find(api.getAccount, kExportGetAccount);
        find(api.setCdpdList, kExportSetCdpdList);
        find(api.getCdpdList, kExportGetCdpdList);
        find(api.setTargetList, kExportSetTargetList);
        find(api.getTargetList, kExportGetTargetList);
        find(api.selectTarget, kExportSelectTarget);
        find(api.setAccountKey, kExportSetAccountKey);
        find(api.clearAccountKey, kExportClearAccountKey);
    }
    void reload() {
        FreeLibrary(module);
        module = nullptr;
        load();
    }
    LorvaneStatus status() {
        LorvaneStatus s;
        std::memset(&s, 0xAB, sizeof s);
        s.size = sizeof s;
        EXPECT_EQ(api.getStatus(&s), LORVANE_OK);
        EXPECT_EQ(s.size, sizeof s);
        return s;
    }
    // Waits for the status to satisfy `holds`, within a bound; the last status seen.
    template <typename Holds> LorvaneStatus statusOnce(Holds holds) {
        LorvaneStatus s = status();
        for (DWORD start = GetTickCount(); !holds(s) && GetTickCount() - start < 10000;) {
            Sleep(20);
            s = status();
        }
        return s;
    }
    HostApi api{};
};

TEST_F(HostApiTest, EveryInputTheDialogsRefuseIsRefusedWithItsCode) {
    LorvaneCdpdEntry good[2] = {cdpdEntry("Truck 1", "10.0.0.1"), cdpdEntry("Van 2", "10.0.0.2")};
    LorvaneTarget targets[2] = {target(L"T1", "Car"), target(L"T2", "Van")};
    struct Case {
        const char* what;
        int (*call)(const HostApi&, LorvaneCdpdEntry*, LorvaneTarget*);
        int result;
    };
    const Case cases[] = {
        {"empty account", [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setAccount(L""); },
         LORVANE_ERROR_EMPTY},
        {"account of 16", [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setAccount(L"0123456789abcdef"); },
         LORVANE_ERROR_TOO_LONG},
        {"null account", [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setAccount(nullptr); },
         LORVANE_ERROR_ARGUMENT},
        {"empty server name", [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setServerName(L""); },
         LORVANE_ERROR_EMPTY},
        {"server name of 256",
         [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setServerName(std::wstring(256, L'a').c_str()); },
         LORVANE_ERROR_TOO_LONG},
        {"server name that does not resolve",
         [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setServerName(L"no-such-host.invalid"); },
         LORVANE_ERROR_NOT_A_HOST},
        {"dotted nonsense", [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setServerAddress(L"10.0.0.x"); },
         LORVANE_ERROR_NOT_AN_ADDRESS},
        {"dotted all ones", [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setServerAddress(L"255.255.255.255"); },
         LORVANE_ERROR_NOT_AN_ADDRESS},
        {"dotted of 16", [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.setServerAddress(L"010.000.000.0001"); },
         LORVANE_ERROR_TOO_LONG},
        {"CDPD empty description",
         [](const HostApi& a, LorvaneCdpdEntry* e, LorvaneTarget*) { e[1].description[0] = 0; return a.setCdpdList(e, 2, nullptr); },
         LORVANE_ERROR_EMPTY_DESCRIPTION},
        {"CDPD description of 50",
         [](const HostApi& a, LorvaneCdpdEntry* e, LorvaneTarget*) { std::memset(e[0].description, 'd', 50); return a.setCdpdList(e, 2, nullptr); },
         LORVANE_ERROR_TOO_LONG},
        {"CDPD same description",
         [](const HostApi& a, LorvaneCdpdEntry* e, LorvaneTarget*) { std::strcpy(e[1].description, "Truck 1"); return a.setCdpdList(e, 2, nullptr); },
         LORVANE_ERROR_DUPLICATE_DESCRIPTION},
        {"CDPD unreadable address",
         [](const HostApi& a, LorvaneCdpdEntry* e, LorvaneTarget*) { e[0].address = INADDR_NONE; return a.setCdpdList(e, 2, nullptr); },
         LORVANE_ERROR_NOT_AN_ADDRESS},
        {"CDPD icon 6",
         [](const HostApi& a, LorvaneCdpdEntry* e, LorvaneTarget*) { e[0].iconIndex = 6; return a.setCdpdList(e, 2, nullptr); },
         LORVANE_ERROR_ICON},
        {"CDPD modem mark 2",
         [](const HostApi& a, LorvaneCdpdEntry* e, LorvaneTarget*) { e[0].modemFlag = 2; return a.setCdpdList(e, 2, nullptr); },
         LORVANE_ERROR_FLAG},
        {"CDPD infinite frequency",
         [](const HostApi& a, LorvaneCdpdEntry* e, LorvaneTarget*) { e[1].frequency = std::numeric_limits<float>::infinity(); return a.setCdpdList(e, 2, nullptr); },
         LORVANE_ERROR_FREQUENCY},
        {"CDPD 51 entries",
         [](const HostApi& a, LorvaneCdpdEntry* e, LorvaneTarget*) { return a.setCdpdList(e, 51, nullptr); },
         LORVANE_ERROR_LIST_FULL},
        {"3G empty description",
         [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget* t) { t[0].description[0] = 0; return a.setTargetList(t, 2, nullptr); },
         LORVANE_ERROR_EMPTY_DESCRIPTION},
        {"3G ID of 16",
         [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget* t) { std::wmemset(t[1].targetId, L'I', 16); return a.setTargetList(t, 2, nullptr); },
         LORVANE_ERROR_TOO_LONG},
        {"3G same description",
         [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget* t) { std::strcpy(t[1].description, "Car"); return a.setTargetList(t, 2, nullptr); },
         LORVANE_ERROR_DUPLICATE_DESCRIPTION},
        {"3G 26 targets",
         [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget* t) { return a.setTargetList(t, 26, nullptr); },
         LORVANE_ERROR_LIST_FULL},
        {"no such target", [](const HostApi& a, LorvaneCdpdEntry*, LorvaneTarget*) { return a.selectTarget(0); },
         LORVANE_ERROR_NO_SUCH_TARGET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two good entries, repeated where a case needs more than a list holds.
        LorvaneCdpdEntry entries[51];
        LorvaneTarget list[26];
        for (int i = 0; i < 51; ++i)
            entries[i] = good[i % 2];
        for (int i = 0; i < 26; ++i)
            list[i] = targets[i % 2];
        EXPECT_EQ(c.call(api, entries, list), c.result);
    }
    // Nothing reached the settings or the files.
    EXPECT_EQ(readSettingBytes(L"QVID"), "");
    EXPECT_EQ(fileBytes(L"L:\\Windows\\zqCDPD"), "(none)");
    EXPECT_EQ(fileBytes(L"L:\\Windows\\zq3GTrack"), "(none)");
    LorvaneStatus s = status();
    EXPECT_EQ(s.accountSet, 0);
}

TEST_F(HostApiTest, WhatIsSetSurvivesAnUnloadAndALoad) {
    ASSERT_EQ(api.setAccount(L"desk"), LORVANE_OK);
    ASSERT_EQ(api.setServerName(L"127.0.0.9"), LORVANE_OK);
    LorvaneCdpdEntry entries[2] = {cdpdEntry("Truck 1", "10.0.0.1"), cdpdEntry("Van 2", "10.0.0.2")};
    int failed = 7;
    ASSERT_EQ(api.setCdpdList(entries, 2, &failed), LORVANE_OK);
    EXPECT_EQ(failed, -1);
    LorvaneTarget targets[2] = {target(L"T1", "Car"), target(L"T2", "Van")};
    ASSERT_EQ(api.setTargetList(targets, 2, nullptr), LORVANE_OK);
    ASSERT_EQ(api.selectTarget(1), LORVANE_OK);
    EXPECT_EQ(api.setServerAddress(L"127.0.0.10"), LORVANE_OK);  // this load only

    // As the dialogs write them: whole buffers, and the list files in their formats.
    std::string qvid = readSettingBytes(L"QVID");
    ASSERT_EQ(qvid.size(), 32u);
    EXPECT_EQ(std::memcmp(qvid.data(), L"desk", 10), 0);
    EXPECT_EQ(readSettingBytes(L"QVServerName").size(), 512u);
    EXPECT_EQ(fileBytes(L"L:\\Windows\\zqCDPD").size(), 12u + 2 * 76u);
    EXPECT_EQ(fileBytes(L"L:\\Windows\\zq3GTrack").size(), 4u + 2 * 120u);
    EXPECT_EQ(status().serverAddress, inet_addr("127.0.0.10"));

    reload();
    wchar_t text[256];
    ASSERT_EQ(api.getAccount(text, 16), LORVANE_OK);
    EXPECT_STREQ(text, L"desk");
    ASSERT_EQ(api.getServerName(text, 256), LORVANE_OK);
    EXPECT_STREQ(text, L"127.0.0.9");
    EXPECT_EQ(api.getServerName(text, 9), LORVANE_ERROR_BUFFER_TOO_SMALL);
    LorvaneCdpdEntry readBack[50];
    int count = 0;
    ASSERT_EQ(api.getCdpdList(readBack, 50, &count), LORVANE_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(readBack, entries, sizeof entries), 0);
    LorvaneTarget targetsBack[25];
    ASSERT_EQ(api.getTargetList(targetsBack, 25, &count), LORVANE_OK);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::memcmp(targetsBack, targets, sizeof targets), 0);
    LorvaneStatus s = status();
    EXPECT_EQ(s.accountSet, 1);
    EXPECT_EQ(s.serverAddress, 0u);  // not resolved yet in this load; the dotted one is gone
    EXPECT_STREQ(s.serverName, L"127.0.0.9");
    EXPECT_EQ(s.selectedTarget, 0);  // a selection is the dialog's, of one load
}

// The key as the host sets it: refused when it is none, kept in QVKey (its hex, a blank, the
// counter) across a load, told by the status, and gone when cleared.
TEST_F(HostApiTest, TheAccountKeyIsKeptInTheRegistryAndTheStatusSaysItIsSet) {
    const wchar_t* key = L"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    EXPECT_EQ(api.setAccountKey(L"0001"), LORVANE_ERROR_KEY);
    EXPECT_EQ(api.setAccountKey(L""), LORVANE_ERROR_EMPTY);
    EXPECT_EQ(api.setAccountKey(nullptr), LORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(status().accountKeySet, 0);
    ASSERT_EQ(api.setAccountKey(key), LORVANE_OK);
    EXPECT_EQ(status().accountKeySet, 1);
    std::string stored = readSettingBytes(L"QVKey");
    std::string text;
    for (size_t i = 0; i + 1 < stored.size() && stored[i] != 0; i += 2)
        text.push_back(stored[i]);
    EXPECT_EQ(text, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f "
                    "0000000000000000");
    reload();
    EXPECT_EQ(status().accountKeySet, 1) << "the key is read again at the next load";
    ASSERT_EQ(api.clearAccountKey(), LORVANE_OK);
    EXPECT_EQ(status().accountKeySet, 0);
    EXPECT_EQ(readSettingBytes(L"QVKey")[0], 0);
    reload();
    EXPECT_EQ(status().accountKeySet, 0);
}

TEST_F(HostApiTest, AnAccountSetFirstMeansNoAccountDialog) {
    ASSERT_EQ(api.setAccount(L"desk"), LORVANE_OK);
    // Were the dialog to open, it would be cancelled after a while and the start refused.
    bool dialogSeen = false;
    meanwhile([&] {
        HWND dialog = waitForDialog(L"Lorvane Account Setup", 3000);
        if (dialog != nullptr) {
            dialogSeen = true;
            clickButton(dialog, IDCANCEL);
        }
    });
    auto startSend = exported<bool (*)(void*)>(kExportThreeGStartSend);
    auto stopSend = exported<void (*)()>(kExportThreeGStopSend);
    ASSERT_TRUE(startSend && stopSend);
    EXPECT_TRUE(startSend(nullptr));
    EXPECT_EQ(status().sending, 1);
    stopSend();
    user.join();
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(status().sending, 0);
}

TEST_F(HostApiTest, TheStatusGrowsByItsSizeAndTellsTheVersionAndTheEndpoint) {
    EXPECT_EQ(api.getVersion(), static_cast<unsigned>(LORVANE_MAKE_VERSION(
                                    LORVANE_VERSION_MAJOR, LORVANE_VERSION_MINOR,
                                    LORVANE_VERSION_PATCH)));
    EXPECT_EQ(api.getStatus(nullptr), LORVANE_ERROR_ARGUMENT);
    LorvaneStatus s;
    s.size = 4;  // not even the version
    EXPECT_EQ(api.getStatus(&s), LORVANE_ERROR_ARGUMENT);

    // A host that knows only the first members gets those, and nothing beyond them is written.
    std::memset(&s, 0xAB, sizeof s);
    s.size = offsetof(LorvaneStatus, hasFix);
    ASSERT_EQ(api.getStatus(&s), LORVANE_OK);
    EXPECT_EQ(s.size, offsetof(LorvaneStatus, hasFix));
    EXPECT_EQ(s.version, api.getVersion());
    EXPECT_EQ(s.endpointBound, 1);
    EXPECT_EQ(s.port, 28695u);
    EXPECT_EQ(s.hasFix, static_cast<int>(0xABABABAB));

    s = status();
    EXPECT_EQ(s.polling, 0);
    EXPECT_EQ(s.tracking, 0);
    EXPECT_EQ(s.lastAppendFailure, LORVANE_APPEND_NONE);
    EXPECT_STREQ(s.lastAppendFailureFile, "");
}

// A position from a peer is logged in the documents folder of the load, whatever the host's
// current directory is now; with that folder taken away, the position is counted as lost.
TEST_F(HostApiTest, PositionsAreLoggedWhereTheLoadFoundTheFolderAndALostOneIsCounted) {
    SOCKET peer = openLoopbackSocket();
    ASSERT_NE(peer, INVALID_SOCKET);
    auto sendPosition = [&](int32_t latitude) { sendPositionFrom(peer, latitude); };

    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\"));  // as a host's file dialog may leave it
    sendPosition(52370000);
    LorvaneStatus s = statusOnce([](const LorvaneStatus& t) { return t.positionsLogged == 1; });
    EXPECT_EQ(s.positionsLogged, 1u);
    EXPECT_EQ(s.datagramsTaken, 1u);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"L:\\My Documents\\127.0.0.1(*).way", &found);
    EXPECT_NE(search, INVALID_HANDLE_VALUE) << "the track file is not in L:\\My Documents";
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);

    ASSERT_TRUE(MoveFileW(L"L:\\My Documents", L"L:\\My Documents moved")) << GetLastError();
    sendPosition(52370100);
    s = statusOnce([](const LorvaneStatus& t) { return t.appendsFailed == 1; });
    EXPECT_EQ(s.appendsFailed, 1u);
    EXPECT_EQ(s.positionsLogged, 1u);
    EXPECT_EQ(s.lastAppendFailure, LORVANE_APPEND_FOLDER_MISSING);
    EXPECT_EQ(std::string(s.lastAppendFailureFile).rfind("127.0.0.1(", 0), 0u)
        << s.lastAppendFailureFile;
    closesocket(peer);
}

// A card whose flushes fail (tests/wine/failing_flush.sh preloads them): every write succeeds,
// yet nothing is known to be on the card, so neither a list save nor an append counts as done.
TEST_F(HostApiTest, OnADiskWhoseFlushesFailNothingCountsAsSavedOrLogged) {
    if (std::getenv("LORVANE_FAILING_FLUSH") == nullptr)
        GTEST_SKIP() << "needs the failing flush that tests/wine/failing_flush.sh preloads";
    LorvaneCdpdEntry list[1] = {cdpdEntry("Truck 1", "10.0.0.1")};
    int failed = -1;
    EXPECT_EQ(api.setCdpdList(list, 1, &failed), LORVANE_ERROR_NOT_SAVED);
    LorvaneTarget targets[1] = {target(L"T1", "Car")};
    EXPECT_EQ(api.setTargetList(targets, 1, &failed), LORVANE_ERROR_NOT_SAVED);

    SOCKET peer = openLoopbackSocket();
    ASSERT_NE(peer, INVALID_SOCKET);
    sendPositionFrom(peer, 52370000);
    LorvaneStatus s = statusOnce([](const LorvaneStatus& t) { return t.appendsFailed == 1; });
    EXPECT_EQ(s.appendsFailed, 1u);
    EXPECT_EQ(s.positionsLogged, 0u);
    closesocket(peer);
}

} // namespace
