// The account's key on the device: set and cleared through the host API only (never typed or
// shown in a dialog, never given back), kept in the registry value "QVKey" beside "QVID", and
// used to tag every own report and target query (exchange/message_tag.h) while it is set.
//
// "QVKey" is text: the key's 64 hex digits, a blank, and 16 hex digits of the highest counter
// the device may have used; empty when no key is set. That counter is written ahead, ten
// minutes at a time, so the value is written once in ten minutes rather than with every report,
// and a restart (or a clock stepped back) starts above every counter already sent.
//
// Everything here runs on the host's thread (exports, timers, dialogs), except that the status
// reads accountKeySet from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "exchange/message_tag.h"

constexpr uint64_t kCounterReserveMs = 600000;
constexpr int kAccountKeyValueChars = 2 * kAccountKeySize + 1 + 16;

struct AccountKeyState {
    uint8_t key[kAccountKeySize];
    uint64_t lastSent;      // the last counter sent
    uint64_t reservedUpTo;  // the counter "QVKey" holds: none above it was sent
    uint8_t algorithm;      // the provider's, found when the key is first used; 0: not yet
};

extern AccountKeyState accountKey;
extern std::atomic<bool> accountKeySet;

// At attach: reads "QVKey". A value that is not understood leaves no key set.
void readAccountKeySetting();

// The host API's LorvaneSetAccountKey: 64 hex digits (LORVANE_ERROR_EMPTY, _KEY otherwise). The
// counter starts again from the clock, as the server's does for a new key.
int32_t hostSetAccountKey(const char16_t* hex);
// LorvaneClearAccountKey: no key; the messages go untagged again, as without one ever set.
int32_t hostClearAccountKey();

// Tags a message about to go to the server when a key is set: own reports as they are, target
// queries as asked by `asker` (the account ID). True when it may go (untagged when no key is
// set); false when the key is set but no tag could be made (the provider failed): a message
// the server would refuse is not sent.
bool tagOutgoing(PositionMessage* message, const char16_t* asker);
