// The host API's decisions, apart from the exports (module/host_api_win.cpp): the status as a
// host reads it, and the settings and lists a host sets without the dialogs. Each setter checks
// what it is given exactly as the dialog that sets the same thing does, stores it where and as
// that dialog stores it (the registry values through the driver library, the list files by a
// whole replace), and says what was wrong with one of the published LORVANE_* result codes.
//
// Everything here runs on the host's thread, as the exports and the dialogs do, except
// takeHostStatus (any thread). The lists are changed under listLock, as the dialogs change them,
// so the receiver and the poll thread never see half of a change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cdpd/cdpd_address.h"
#include "module/host_status.h"
#include "module/module_state.h"
#include "threeg/threeg_target.h"

// The status in the core's own types; the shell copies it into the published LorvaneStatus.
struct HostStatusSnapshot {
    bool endpointBound;
    uint16_t port;  // 28695 when bound, else 0
    bool hasFix;
    uint32_t fixAgeMs;  // 0 with a fix; 0xFFFFFFFF when no fix came since load
    bool accountSet;
    uint32_t serverAddress;  // 0: not resolved
    bool polling, tracking, sending;
    int32_t selectedTarget;  // -1: none
    uint32_t datagramsTaken, datagramsDropped, positionsLogged, appendsFailed;
    uint32_t locateAnswersSent, locateAnswersRefused, ownReportsSent, targetQueriesSent;
    bool accountKeySet;
    uint32_t tagsSent;
    AppendFailureRecord lastFailure;
    char16_t serverName[kServerNameChars + 1];
};

// The status now. Asks the driver for a fix; reads everything else as it stands.
HostStatusSnapshot takeHostStatus();

// The account dialog's OK: an ID of 1 to 15 characters becomes accountId (the rest of its buffer
// zero) and is written whole to "QVID". LORVANE_ERROR_EMPTY, LORVANE_ERROR_TOO_LONG otherwise.
int32_t hostSetAccount(const char16_t* accountId);

// The server dialog's OK with its box unticked: the name (at most 255 characters) narrowed as
// the dialog narrows it must be other than empty and resolve; then serverName is that narrow
// text widened, written whole to "QVServerName". LORVANE_ERROR_EMPTY, _TOO_LONG, _NOT_A_HOST
// (serverAddress, serverName and the registry unchanged).
int32_t hostSetServerName(const char16_t* name);

// The server dialog's OK with its box ticked, once the shell has read the dotted text (at most
// 15 characters) with inet_addr: `readable` false is LORVANE_ERROR_NOT_AN_ADDRESS; otherwise
// serverAddress becomes `address` for this load, the registry untouched.
int32_t hostUseServerAddress(bool readable, uint32_t address);

// Copies `text` (zero-terminated) into `buffer` of `chars` units; LORVANE_ERROR_BUFFER_TOO_SMALL,
// nothing copied, when it does not fit with its terminator.
int32_t copyOutText(const char16_t* text, char16_t* buffer, size_t chars);

// The first of `count` entries that the CDPD add dialog would refuse, and why: a description of
// 1 to 49 characters, unlike every earlier one's (exact bytes); an address inet_addr can give
// (not 255.255.255.255); an icon 0 to 5; enabled and the modem mark 0 or 1 (what the dialogs
// store); a finite frequency (what the modify dialog can store). LORVANE_OK and -1 when all pass;
// LORVANE_ERROR_LIST_FULL for more than 50, LORVANE_ERROR_ARGUMENT for a negative count (-1).
int32_t checkCdpdEntries(const CdpdAddress* entries, int32_t count, int32_t* failedEntry);

// The same for 3G targets: an ID of at most 15 units (empty too, as the add dialog takes it), a
// description of 1 to 63 characters unlike every earlier one's, an icon 0 to 5, enabled 0 or 1,
// a finite frequency; at most 25 targets.
int32_t checkTargets(const ThreeGTarget* targets, int32_t count, int32_t* failedEntry);

// Checks the entries, then makes them the list (as the dialogs would store them: texts with
// zeros after them, a target's ID narrowed and widened again, its last position kept from the
// target of the same ID) and saves it whole. LORVANE_ERROR_NOT_SAVED when the save failed: the
// list is in effect all the same.
int32_t hostSetCdpdList(const CdpdAddress* entries, int32_t count, int32_t* failedEntry);
int32_t hostSetTargetList(const ThreeGTarget* targets, int32_t count, int32_t* failedEntry);

// Copies the list into `out` (room for `capacity`) and its length into *count;
// LORVANE_ERROR_BUFFER_TOO_SMALL, nothing copied, when it does not fit.
int32_t hostGetCdpdList(CdpdAddress* out, int32_t capacity, int32_t* count);
int32_t hostGetTargetList(ThreeGTarget* out, int32_t capacity, int32_t* count);

// The 3G setup dialog's selection: `index` must name a target (LORVANE_ERROR_NO_SUCH_TARGET).
int32_t hostSelectTarget(int32_t index);
