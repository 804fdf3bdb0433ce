// The account's key and its counter on the device.
#include "threeg/account_key.h"

#include <cstring>

#include "lorvane.h"
#include "module/host_status.h"
#include "module/module_state.h"
#include "module/platform.h"
#include "module/settings.h"

// Keeps the device's account key and its message counter in one text setting.
// readAccountKeySetting restores both at attach; hostSetAccountKey and hostClearAccountKey replace
// them, and each rewrites the setting through writeKeySetting. tagOutgoing signs every outgoing
// message with the next counter and rewrites the setting only when that counter leaves its
// reserved window. accountKey is used only while accountKeySet is true.
AccountKeyState accountKey;
std::atomic<bool> accountKeySet{false};

namespace {

const char16_t kKeyValue[] = u"" LORVANE_VALUE_ACCOUNT_KEY;
constexpr uint32_t kKeyValueBytes = (kAccountKeyValueChars + 1) * 2;

void writeKeySetting() {
    char16_t text[kAccountKeyValueChars + 1] = {};
    // With no key set, every unit stays zero, which is the empty text that readAccountKeySetting
    // rejects.
    if (accountKeySet.load()) {
        char hex[2 * kAccountKeySize + 1];
        keyToHex(accountKey.key, hex);
        for (size_t i = 0; i < 2 * kAccountKeySize; ++i)
            text[i] = static_cast<char16_t>(hex[i]);
        text[2 * kAccountKeySize] = u' ';
        static const char digits[] = "0123456789abcdef";
        // The counter is written as sixteen lowercase digits, most significant nibble first, so i
        // = 0 shifts by 60.
        for (int i = 0; i < 16; ++i)
            text[2 * kAccountKeySize + 1 + i] =
                static_cast<char16_t>(digits[(accountKey.reservedUpTo >> (60 - 4 * i)) & 15]);
    }
    platformRegSetAppVal(kSettingsKey, kKeyValue, kRegTypeText, text, kKeyValueBytes);
    std::memset(text, 0, sizeof text);
}

// The text of `chars` units as narrow hex digits; false for a unit that is no ASCII character.
bool narrowHex(const char16_t* text, size_t chars, char* out) {
    for (size_t i = 0; i < chars; ++i) {
        if (text[i] == 0 || text[i] > 0x7F)
            return false;
        out[i] = static_cast<char>(text[i]);
    }
    return true;
}

bool parseCounter(const char* hex, uint64_t* counter) {
    uint64_t value = 0;
    for (int i = 0; i < 16; ++i) {
        char c = hex[i];
        // Only lowercase digits pass, matching what writeKeySetting writes.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<uint64_t>(digit);
    }
    *counter = value;
    return true;
}

} // namespace

void readAccountKeySetting() {
    char16_t text[kAccountKeyValueChars + 2] = {};
    platformRegGetAppVal(kSettingsKey, kKeyValue, kRegTypeText, text, kKeyValueBytes);
    char narrow[kAccountKeyValueChars] = {};
    AccountKeyState k{};
    // The read fills at most kKeyValueBytes, so text[kAccountKeyValueChars] is the last unit read
    // and must be the terminator. A shorter value fails in narrowHex on its first zero unit.
    bool ok = text[kAccountKeyValueChars] == 0 &&
              narrowHex(text, kAccountKeyValueChars, narrow) &&
              narrow[2 * kAccountKeySize] == ' ' &&
              keyFromHex(narrow, 2 * kAccountKeySize, k.key) &&
              parseCounter(narrow + 2 * kAccountKeySize + 1, &k.reservedUpTo);
    if (ok) {
        // Starting from the reserved counter puts the next counter above any counter sent before
        // the restart.
        k.lastSent = k.reservedUpTo;
        accountKey = k;
    }
    accountKeySet = ok;
    std::memset(text, 0, sizeof text);
    std::memset(narrow, 0, sizeof narrow);
}

int32_t hostSetAccountKey(const char16_t* hex) {
    if (hex == nullptr)
        return LORVANE_ERROR_ARGUMENT;
    if (hex[0] == 0)
        return LORVANE_ERROR_EMPTY;
    char narrow[2 * kAccountKeySize] = {};
    AccountKeyState k{};
    size_t length = 0;
    // The loop stops one unit past the expected length, so an overlong string counts as wrong
    // without being read to its end.
    while (length <= 2 * kAccountKeySize && hex[length] != 0)
        ++length;
    if (length != 2 * kAccountKeySize || !narrowHex(hex, length, narrow) ||
        !keyFromHex(narrow, length, k.key))
        return LORVANE_ERROR_KEY;
    accountKey = k;
    accountKeySet = true;
    writeKeySetting();
    std::memset(narrow, 0, sizeof narrow);
    return LORVANE_OK;
}

int32_t hostClearAccountKey() {
    accountKeySet = false;
    accountKey = AccountKeyState{};
    writeKeySetting();
    return LORVANE_OK;
}

bool tagOutgoing(PositionMessage* message, const char16_t* asker) {
    if (!accountKeySet.load())
        return true;
    // The algorithm is looked up once per key, because setting or clearing the key resets it to 0.
    if (accountKey.algorithm == 0)
        accountKey.algorithm = platformTagAlgorithm();
    if (accountKey.algorithm == 0)
        return false;
    uint64_t counter = nextCounter(accountKey.lastSent, platformUtcMs());
    putTagFields(message, accountKey.algorithm, counter, asker);
    if (!signMessage(message, accountKey.key, platformHmac, nullptr))
        return false;
    accountKey.lastSent = counter;
    // Written before the message goes: a restart never reuses a counter that went.
    if (counter > accountKey.reservedUpTo || accountKey.reservedUpTo > counter + kCounterAheadMs) {
        accountKey.reservedUpTo = counter + kCounterReserveMs;
        writeKeySetting();
    }
    countOne(hostCounters.tagsSent);
    return true;
}
