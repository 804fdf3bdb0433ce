// The host API's exports (include/lorvane.h): plain C names, each a thin door into
// module/host_api.h. The published records have the list files' layouts, so they are the core's
// records byte for byte; the texts are the core's UTF-16 under the platform's wide type. No
// exception reaches the host: a failure of memory is a result code.
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "lorvane.h"
// The tree's version, which the header's must equal: a header that says another redefines its
// LORVANE_VERSION_* here and fails the build.
#include "lorvane_version.h"
#include "module/host_api.h"
#include "threeg/account_key.h"
#include "module/text.h"
#include "module/wide_win.h"

// The list exports reinterpret the host's records as the core's; these asserts stop the build if a
// size or one of these offsets ever differs, instead of bytes landing in the wrong fields.
static_assert(sizeof(LorvaneCdpdEntry) == sizeof(CdpdAddress));
static_assert(offsetof(LorvaneCdpdEntry, description) == offsetof(CdpdAddress, description));
static_assert(offsetof(LorvaneCdpdEntry, modemFlag) == offsetof(CdpdAddress, modemFlag));
static_assert(sizeof(LorvaneTarget) == sizeof(ThreeGTarget));
static_assert(offsetof(LorvaneTarget, description) == offsetof(ThreeGTarget, description));
static_assert(offsetof(LorvaneTarget, lastLatitude) == offsetof(ThreeGTarget, lastLatitude));
// What every caller must at least have room for: the size and the version.
constexpr unsigned kStatusLeast = offsetof(LorvaneStatus, endpointBound);

namespace {

// Any exception, not only a failure of memory, becomes LORVANE_ERROR_NO_MEMORY, so none leaves a C
// export.
template <typename Call> int guardedResult(Call call) {
    try {
        return call();
    } catch (...) {
        return LORVANE_ERROR_NO_MEMORY;
    }
}

LorvaneStatus publishedStatus(const HostStatusSnapshot& s) {
    LorvaneStatus p;
    // Zeroing first leaves padding and any field not set below at zero.
    std::memset(&p, 0, sizeof p);
    // The full size here; LorvaneGetStatus lowers it to what it copies.
    p.size = sizeof p;
    p.version = LorvaneGetVersion();
    p.endpointBound = s.endpointBound;
    p.port = s.port;
    p.hasFix = s.hasFix;
    p.fixAgeMs = s.fixAgeMs;
    p.accountSet = s.accountSet;
    // Resolved is derived from the address being nonzero.
    p.serverResolved = s.serverAddress != 0;
    p.serverAddress = s.serverAddress;
    p.polling = s.polling;
    p.tracking = s.tracking;
    p.sending = s.sending;
    p.selectedTarget = s.selectedTarget;
    p.datagramsTaken = s.datagramsTaken;
    p.datagramsDropped = s.datagramsDropped;
    p.positionsLogged = s.positionsLogged;
    p.appendsFailed = s.appendsFailed;
    p.locateAnswersSent = s.locateAnswersSent;
    p.locateAnswersRefused = s.locateAnswersRefused;
    p.ownReportsSent = s.ownReportsSent;
    p.targetQueriesSent = s.targetQueriesSent;
    // The bool becomes 0 or 1 for the published int field.
    p.accountKeySet = s.accountKeySet ? 1 : 0;
    p.tagsSent = s.tagsSent;
    p.lastAppendFailure = static_cast<int>(s.lastFailure.reason);
    static_assert(sizeof p.lastAppendFailureFile == sizeof s.lastFailure.fileName);
    std::memcpy(p.lastAppendFailureFile, s.lastFailure.fileName, sizeof p.lastAppendFailureFile);
    // The published name is one unit shorter than the snapshot's, so its last unit, index 255, is
    // forced to zero.
    static_assert(sizeof p.serverName == sizeof s.serverName - sizeof(char16_t));
    std::memcpy(p.serverName, s.serverName, sizeof p.serverName);
    p.serverName[255] = 0;
    return p;
}

} // namespace

unsigned int LorvaneGetVersion(void) {
    return LORVANE_MAKE_VERSION(LORVANE_VERSION_MAJOR, LORVANE_VERSION_MINOR,
                                LORVANE_VERSION_PATCH);
}

int LorvaneGetStatus(LorvaneStatus* status) {
    // The caller's record must at least hold size and version, or nothing is written.
    if (status == nullptr || status->size < kStatusLeast)
        return LORVANE_ERROR_ARGUMENT;
    return guardedResult([&] {
        LorvaneStatus whole = publishedStatus(takeHostStatus());
        // Copies the smaller of the two sizes and reports it: a host whose record is 40 bytes,
        // against a larger one here, gets the first 40 bytes and size 40, while a host with a
        // larger record learns from size how much is filled.
        unsigned filled = status->size < sizeof whole ? status->size : sizeof whole;
        whole.size = filled;
        std::memcpy(status, &whole, filled);
        return LORVANE_OK;
    });
}

int LorvaneSetServerName(const wchar_t* hostName) {
    return guardedResult([&] { return hostSetServerName(utf16(hostName)); });
}

// As the dialog reads its field: at most 15 characters, narrowed, through inet_addr.
int LorvaneSetServerAddress(const wchar_t* dotted) {
    if (dotted == nullptr)
        return LORVANE_ERROR_ARGUMENT;
    constexpr size_t kDottedChars = 15;
    // Bounded at 16 units so a longer text measures 16 and is refused without being read further:
    // 15 characters pass, 16 do not.
    if (fieldLength(utf16(dotted), kDottedChars + 1) > kDottedChars)
        return LORVANE_ERROR_TOO_LONG;
    char narrow[kDottedChars + 1];
    copyFieldToNarrow(utf16(dotted), kDottedChars, narrow);
    // The narrowed text is at most 15 characters and zero-terminated, as inet_addr needs.
    unsigned long address = inet_addr(narrow);
    return hostUseServerAddress(address != INADDR_NONE, static_cast<uint32_t>(address));
}

int LorvaneGetServerName(wchar_t* buffer, unsigned int chars) {
    char16_t name[kServerNameChars + 1];
    // Works on a local copy whose last unit is forced to zero, so copyOutText always finds a
    // terminator.
    std::memcpy(name, moduleState.serverName, sizeof name);
    name[kServerNameChars] = 0;
    return copyOutText(name, utf16Out(buffer), chars);
}

int LorvaneSetAccount(const wchar_t* accountId) {
    return guardedResult([&] { return hostSetAccount(utf16(accountId)); });
}

int LorvaneSetAccountKey(const wchar_t* keyHex) {
    return guardedResult([&] { return hostSetAccountKey(utf16(keyHex)); });
}

int LorvaneClearAccountKey(void) {
    return guardedResult([&] { return hostClearAccountKey(); });
}

int LorvaneGetAccount(wchar_t* buffer, unsigned int chars) {
    char16_t id[kAccountIdChars + 1];
    // The same terminated local copy as for the server name.
    std::memcpy(id, moduleState.accountId, sizeof id);
    id[kAccountIdChars] = 0;
    return copyOutText(id, utf16Out(buffer), chars);
}

int LorvaneSetCdpdList(const LorvaneCdpdEntry* entries, int count, int* failedEntry) {
    return guardedResult([&] {
        // The cast rests on the layout asserts above.
        return hostSetCdpdList(reinterpret_cast<const CdpdAddress*>(entries), count, failedEntry);
    });
}

int LorvaneGetCdpdList(LorvaneCdpdEntry* entries, int capacity, int* count) {
    return hostGetCdpdList(reinterpret_cast<CdpdAddress*>(entries), capacity, count);
}

int LorvaneSetTargetList(const LorvaneTarget* targets, int count, int* failedEntry) {
    return guardedResult([&] {
        return hostSetTargetList(reinterpret_cast<const ThreeGTarget*>(targets), count,
                                 failedEntry);
    });
}

int LorvaneGetTargetList(LorvaneTarget* targets, int capacity, int* count) {
    return hostGetTargetList(reinterpret_cast<ThreeGTarget*>(targets), capacity, count);
}

int LorvaneSelectTarget(int index) { return hostSelectTarget(index); }
