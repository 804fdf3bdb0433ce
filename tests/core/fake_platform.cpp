/*
 * Implements the platform functions over the global `fake` record. Each one logs what the module
 * asked for (fix requests, registry writes, datagrams, host lookups, message boxes, timers) and
 * answers from what the test set. resetFakePlatform puts `fake`, the account key and moduleState
 * back to their load-time values, and startTrackFiles calls it before it sets up the files. Only
 * the fix count, the sent datagrams and the message boxes are changed under fake.lock. The
 * duringFill and duringSend hooks run outside that lock, so they may call back in.
 */
#include "tests/core/fake_platform.h"

#include "module/host_status.h"
#include "module/own_fix.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <cstring>

#include "module/module_state.h"
#include "threeg/account_key.h"
#include "tests/core/fake_files.h"

FakePlatform fake;

namespace {

// Keeps only the low byte of each unit, so names that differ above ASCII can collide: u"\x0141"
// narrows to "A".
std::string narrowName(const char16_t* name) {
    std::string s;
    for (; *name; ++name)
        s.push_back(static_cast<char>(*name));
    return s;
}

} // namespace

void resetFakePlatform() {
    fake.hasFix = false;
    fake.fix = {};
    fake.fixRequests = 0;
    fake.duringFill = nullptr;
    fake.registry.clear();
    fake.registryWrites.clear();
    fake.sent.clear();
    fake.duringSend = nullptr;
    fake.datagramsWaiting = 0;
    fake.hosts.clear();
    fake.lookups.clear();
    fake.messageBoxes.clear();
    fake.messageBoxAnswer = 1;
    fake.timers.clear();
    fake.nextTimer = 1;
    fake.timersFail = false;
    fake.tickMs = 0;
    fake.utcMs = 1765600000000;
    fake.tagAlgorithm = 1;
    fake.hmacFails = false;
    // The account key of the server link is forgotten as well.
    accountKeySet = false;
    accountKey = AccountKeyState{};

    // The module state as at load: all zero, but the socket invalid; the receiver's stop flag
    // clear, as attach leaves it, so that its rounds write what they hold.
    ModuleState& m = moduleState;
    m.moduleInstance = nullptr;
    m.hostWindow = nullptr;
    m.udpSocket = kNoSocket;
    m.endpointBound = false;
    m.receiverStop = false;
    // The fix, the folders, the names, the account and both lists are zeroed byte by byte.
    std::memset(&m.ownFix, 0, sizeof m.ownFix);
    std::memset(m.documentsFolder, 0, sizeof m.documentsFolder);
    std::memset(m.windowsFolder, 0, sizeof m.windowsFolder);
    std::memset(m.lastTrackFileName, 0, sizeof m.lastTrackFileName);
    std::memset(m.serverName, 0, sizeof m.serverName);
    m.serverAddress = 0;
    std::memset(m.accountId, 0, sizeof m.accountId);
    std::memset(m.cdpdList, 0, sizeof m.cdpdList);
    m.cdpdCount = m.serialPortIndex = m.modemModelIndex = m.cdpdSelection = 0;
    std::memset(m.targetList, 0, sizeof m.targetList);
    m.targetCount = m.targetSelection = 0;
    for (auto& counter : m.pollCounters)
        counter = 0;
    m.pollActive = false;
    m.tickTimer = 0;
    m.trackTimer = 0;
    m.sendTimer = 0;
    m.answerPolicy = AnswerPolicy::All;
    m.logPolicy = LogPolicy::All;
    m.reportRules = {};
    // State owned by other parts of the module is put back through their own reset functions.
    resetReportTrack(&m.reportTrack);
    resetAnswerLimit(&m.answerLimit);
    resetTickClock(&m.tickClock);
    resetHostStatus();
    forgetFixTimes();
}

bool platformGetPositionalData(ZQGPS_POSITIONALDATA* record) {
    {
        std::lock_guard<std::mutex> hold(fake.lock);
        // Counted under the lock, because a test's own threads may ask for fixes at the same time.
        ++fake.fixRequests;
    }
    // A hook replaces the copy and decides what the record holds, but the result still follows
    // fake.hasFix. Without a hook and without a fix, the record is left untouched.
    if (fake.duringFill != nullptr)
        fake.duringFill(record);
    else if (fake.hasFix)
        *record = fake.fix;
    return fake.hasFix;
}

void platformRegGetAppVal(const char16_t* key, const char16_t* valueName, uint32_t,
                          void* buffer, uint32_t size) {
    (void)key;
    // The key is ignored; values are told apart by name alone. A missing value, or one longer than
    // `size`, leaves the buffer untouched. A shorter one leaves the buffer's tail as it was.
    auto it = fake.registry.find(narrowName(valueName));
    if (it == fake.registry.end() || it->second.size() > size)
        return;
    std::memcpy(buffer, it->second.data(), it->second.size());
}

void platformRegSetAppVal(const char16_t* key, const char16_t* valueName, uint32_t,
                          const void* data, uint32_t size) {
    (void)key;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Every write replaces the stored bytes and is logged with its size, even when nothing
    // changes.
    fake.registry[narrowName(valueName)].assign(bytes, bytes + size);
    fake.registryWrites.emplace_back(narrowName(valueName), size);
}

void platformSendTo(SocketHandle socket, const SocketAddress& to, const void* bytes,
                    size_t length) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    {
        std::lock_guard<std::mutex> hold(fake.lock);
        // The datagram is recorded under the lock, and the hook runs only after the lock is
        // released.
        fake.sent.push_back({socket, to, std::vector<uint8_t>(b, b + length)});
    }
    if (fake.duringSend != nullptr)
        fake.duringSend();
}

// Never counts down by itself; the test lowers the count.
bool platformDatagramWaiting(SocketHandle) { return fake.datagramsWaiting > 0; }

bool platformResolveHost(const char* name, uint32_t* address) {
    // The lookup is logged even when the name is unknown. On failure, `address` is left untouched.
    fake.lookups.push_back(name);
    auto it = fake.hosts.find(name);
    if (it == fake.hosts.end())
        return false;
    *address = it->second;
    return true;
}

int platformMessageBox(const char16_t* text, const char16_t* caption, uint32_t type) {
    std::lock_guard<std::mutex> hold(fake.lock);
    // toldBefore reads the fake files' notification count without taking their lock.
    fake.messageBoxes.push_back({text, caption, type, fakeFiles.notifications.size()});
    return fake.messageBoxAnswer;
}

uintptr_t platformStartTimer(ModuleTimer which, uint32_t periodMs) {
    // When timers fail, 0 is returned and nothing is recorded. Identifiers start at 1.
    if (fake.timersFail)
        return 0;
    fake.timers[fake.nextTimer] = {which, periodMs};
    return fake.nextTimer++;
}

// Stopping an unknown identifier does nothing.
void platformStopTimer(uintptr_t timer) { fake.timers.erase(timer); }

uint32_t platformTickMs() { return fake.tickMs; }

// The message tag's platform: a clock the test sets, and OpenSSL's HMAC for the device's.
uint64_t platformUtcMs() { return fake.utcMs; }

uint8_t platformTagAlgorithm() { return fake.tagAlgorithm; }

bool platformHmac(void*, uint8_t algorithm, const uint8_t* key, const uint8_t* bytes,
                  size_t length, uint8_t out[32]) {
    // Algorithm 1 selects SHA-256 and any other value SHA-1. The key is always taken as 32 bytes,
    // and when hmacFails is set, no HMAC is computed.
    const EVP_MD* md = algorithm == 1 ? EVP_sha256() : EVP_sha1();
    unsigned int written = 0;
    return !fake.hmacFails && HMAC(md, key, 32, bytes, length, out, &written) != nullptr;
}
