// What the web view reads of a running server, handed over by the intake and the writer without
// ever making them wait: the latest position of every account, a ring of the recent changes for
// the live stream, and the counters of /metrics.
//
// The intake never blocks on the view: it hands over with try_lock, and what it could not hand
// over waits in its own list (bounded) for the next turn of its loop, a fifth of a second later
// at the most. The counters are atomics, read and written without a lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store.h"
#include "server/wire.h"

constexpr size_t kLiveRing = 1 << 16;         // recent changes the live stream can catch up on
constexpr size_t kLiveWaitingLimit = 1 << 17; // reports the intake keeps while the view is busy

struct LiveChange {
    uint64_t sequence;
    std::string account;
    LatestPosition position;
};

// Store write latency, as a histogram of seconds.
constexpr double kWriteBuckets[] = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5};
constexpr size_t kWriteBucketCount = sizeof kWriteBuckets / sizeof kWriteBuckets[0];

struct LiveCounters {
    std::atomic<uint64_t> outcomes[kOutcomeCount] = {};
    std::atomic<uint64_t> stored{0};
    std::atomic<uint64_t> backlogDropped{0};
    std::atomic<uint64_t> viewDropped{0};     // changes the view never saw (it was busy too long)
    std::atomic<uint64_t> writeBuckets[kWriteBucketCount + 1] = {};  // the last: +Inf
    std::atomic<uint64_t> writeMicros{0};
    std::atomic<uint64_t> writes{0};
    std::atomic<uint64_t> writeFailures{0};
    std::atomic<uint64_t> accounts{0};
};

struct LiveView {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<std::string, LatestPosition> latest;  // by account, wire bytes
    std::vector<LiveChange> ring = std::vector<LiveChange>(kLiveRing);
    uint64_t sequence = 0;  // of the newest change; change s sits at ring[s % kLiveRing]
    bool stopping = false;
    LiveCounters counters;
    std::vector<LatestRow> intakeWaiting;  // the intake's own: only its thread touches it
};

// Each does nothing without a view (a server with no web view keeps no copy).
// The intake, after each batch: the reports it accepted and its counters. Never blocks.
void publishIntake(LiveView* view, const std::vector<StoredReport>& taken,
                   const uint64_t counts[kOutcomeCount], uint64_t backlogDropped);
// The writer or the start: positions read from the store. May wait for the view's lock.
void publishLatest(LiveView* view, const std::vector<LatestRow>& rows);
// The writer, after each transaction.
void noteStoreWrite(LiveView* view, int64_t micros, bool ok, uint64_t storedTotal);
// Wakes every live stream for it to end.
void stopLiveView(LiveView* view);
