/*
 * Keeps the host-visible counters and the last failed track-file append. Counters are relaxed
 * atomics bumped without a lock, while the failure record sits behind failureLock, so a reader
 * copies a whole record, never half of one.
 */
#include "module/host_status.h"

#include <cstring>
#include <mutex>

HostCounters hostCounters;

namespace {

// Taken only when an append fails or a host asks: never on the way of a position that is logged.
std::mutex failureLock;
AppendFailureRecord failure;

} // namespace

void noteAppendFailure(AppendFailure reason, const char* fileName, uint32_t positions) {
    // The count is added before the lock is taken, so counting stays lock-free.
    hostCounters.appendsFailed.fetch_add(positions, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(failureLock);
    failure.reason = reason;
    std::memset(failure.fileName, 0, sizeof failure.fileName);
    if (fileName != nullptr) {
        size_t n = std::strlen(fileName);
        // Long names are cut to 255 bytes and the cleared tail keeps a zero: a 300-byte name keeps
        // its first 255 bytes.
        if (n > sizeof failure.fileName - 1)
            n = sizeof failure.fileName - 1;
        std::memcpy(failure.fileName, fileName, n);
    }
}

AppendFailureRecord lastAppendFailure() {
    std::lock_guard<std::mutex> hold(failureLock);
    return failure;
}

void resetHostStatus() {
    // The counters are zeroed one by one, not all at once.
    for (std::atomic<uint32_t>* c :
         {&hostCounters.datagramsTaken, &hostCounters.datagramsDropped,
          &hostCounters.positionsLogged, &hostCounters.appendsFailed,
          &hostCounters.locateAnswersSent, &hostCounters.locateAnswersRefused,
          &hostCounters.ownReportsSent, &hostCounters.targetQueriesSent, &hostCounters.tagsSent})
        c->store(0);
    std::lock_guard<std::mutex> hold(failureLock);
    std::memset(&failure, 0, sizeof failure);
}
