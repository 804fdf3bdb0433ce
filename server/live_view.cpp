/*
 * Merges positions from the intake and the store writer into a shared LiveView. Under the view's
 * mutex each accepted position replaces the account's entry in latest, takes the next sequence
 * number and overwrites the ring slot sequence % kLiveRing, and waiters on changed are woken after
 * the lock is released. publishIntake only try-locks and keeps what it could not apply for its
 * next call, while publishLatest waits for the lock. Counters are relaxed atomics written without
 * the lock.
 */
#include "server/live_view.h"

#include <cstring>

namespace {

// Under the view's lock. The intake's reports come in the order they arrived, so one of the same
// millisecond as the held one is the later; a row read back from the store is taken only when
// newer, since at the same millisecond it is either the intake's own report again or another
// process's, and neither is known to be the later.
void takeChange(LiveView* view, const std::string& account, const LatestPosition& position,
                bool sameTimeIsNewer) {
    // try_emplace inserts only when the account is absent, so the age check below applies only to
    // an entry already held.
    auto [it, added] = view->latest.try_emplace(account, position);
    if (!added) {
        if (position.receivedMs < it->second.receivedMs ||
            (position.receivedMs == it->second.receivedMs && !sameTimeIsNewer))
            return;
        it->second = position;
    }
    // A rejected older position never gets a sequence number; the ring wraps, so change 65537
    // overwrites slot 1, the slot of change 1.
    uint64_t s = ++view->sequence;
    LiveChange& slot = view->ring[s % kLiveRing];
    slot.sequence = s;
    slot.account = account;
    slot.position = position;
}

std::string accountOf(const StoredReport& r) {
    // The account field need not end in a terminator, so strnlen stops at the field's size.
    return std::string(r.account, strnlen(r.account, sizeof r.account));
}

} // namespace

void publishIntake(LiveView* view, const std::vector<StoredReport>& taken,
                   const uint64_t counts[kOutcomeCount], uint64_t backlogDropped) {
    if (view == nullptr)
        return;
    for (size_t i = 0; i < kOutcomeCount; ++i)
        view->counters.outcomes[i].store(counts[i], std::memory_order_relaxed);
    view->counters.backlogDropped.store(backlogDropped, std::memory_order_relaxed);
    std::vector<LatestRow>& waiting = view->intakeWaiting;
    for (const StoredReport& r : taken) {
        // Once 131072 rows are waiting, further reports are only counted in viewDropped.
        if (waiting.size() >= kLiveWaitingLimit) {
            view->counters.viewDropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        waiting.push_back(LatestRow{accountOf(r), LatestPosition{r.body, r.receivedMs}});
    }
    if (waiting.empty())
        return;
    std::unique_lock<std::mutex> lock(view->mutex, std::try_to_lock);
    // Under contention the rows stay in intakeWaiting and are applied on the next call.
    if (!lock.owns_lock())
        return;
    for (const LatestRow& row : waiting)
        takeChange(view, row.account, row.position, true);
    view->counters.accounts.store(view->latest.size(), std::memory_order_relaxed);
    lock.unlock();
    waiting.clear();
    view->changed.notify_all();
}

void publishLatest(LiveView* view, const std::vector<LatestRow>& rows) {
    if (view == nullptr || rows.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(view->mutex);
        for (const LatestRow& row : rows)
            takeChange(view, row.account, row.position, false);
        view->counters.accounts.store(view->latest.size(), std::memory_order_relaxed);
    }
    view->changed.notify_all();
}

void noteStoreWrite(LiveView* view, int64_t micros, bool ok, uint64_t storedTotal) {
    if (view == nullptr)
        return;
    LiveCounters& c = view->counters;
    if (!ok) {
        c.writeFailures.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    double seconds = static_cast<double>(micros) / 1e6;
    size_t bucket = 0;
    // Picks the first bound not below the time: 3 ms lands in index 2 (0.005), and over 2.5 s in
    // index 11, the +Inf slot.
    while (bucket < kWriteBucketCount && seconds > kWriteBuckets[bucket])
        ++bucket;
    c.writeBuckets[bucket].fetch_add(1, std::memory_order_relaxed);
    c.writeMicros.fetch_add(static_cast<uint64_t>(micros), std::memory_order_relaxed);
    c.writes.fetch_add(1, std::memory_order_relaxed);
    c.stored.store(storedTotal, std::memory_order_relaxed);
}

void stopLiveView(LiveView* view) {
    {
        std::lock_guard<std::mutex> lock(view->mutex);
        view->stopping = true;
    }
    view->changed.notify_all();
}
