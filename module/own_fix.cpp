#include "module/own_fix.h"

#include "module/module_state.h"

namespace {

// When the driver last gave a fix, under ownFixLock like the fill it follows.
bool fixSeen;
uint64_t fixSeenAtMs;

// Under ownFixLock: asks the driver into `record` and notes the time of a fix.
bool fill(ZQGPS_POSITIONALDATA* record) {
    if (!platformGetPositionalData(record))
        return false;
    fixSeen = true;
    fixSeenAtMs = moduleMonotonicMs();
    return true;
}

} // namespace

bool buildPositionFromOwnFix(PositionMessage* out) {
    std::lock_guard<std::mutex> hold(moduleState.ownFixLock);
    if (!fill(&moduleState.ownFix))
        return false;
    *out = makePosition(moduleState.ownFix);
    return true;
}

bool buildOwnReportFromOwnFix(const char16_t* accountId, PositionMessage* out) {
    std::lock_guard<std::mutex> hold(moduleState.ownFixLock);
    if (!fill(&moduleState.ownFix))
        return false;
    *out = makeOwnReport(moduleState.ownFix, accountId);
    return true;
}

bool driverHasFixNow() {
    ZQGPS_POSITIONALDATA record;
    std::lock_guard<std::mutex> hold(moduleState.ownFixLock);
    return fill(&record);
}

bool lastFixAgeMs(uint64_t nowMs, uint64_t* ageMs) {
    std::lock_guard<std::mutex> hold(moduleState.ownFixLock);
    if (!fixSeen)
        return false;
    *ageMs = nowMs >= fixSeenAtMs ? nowMs - fixSeenAtMs : 0;
    return true;
}

void forgetFixTimes() {
    std::lock_guard<std::mutex> hold(moduleState.ownFixLock);
    fixSeen = false;
    fixSeenAtMs = 0;
}
