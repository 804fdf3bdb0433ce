// `lorvane-server serve`. Two threads, as few as the work allows:
//   the intake (this file's serve): receives datagrams in batches (recvmmsg), decides each with
//     wire.cpp from memory (latest positions, askers, rules), answers in batches (sendmmsg), and
//     queues what to keep. It never waits for the store, so a slow or failing store never
//     delays an answer.
//   the writer (writerLoop): owns the store. Every commitMs it writes what was queued as one
//     transaction; it rereads the sharing rules when they changed, reads the reports of other
//     processes on a shared store when they say they wrote some, and removes old history in
//     small steps.
// What they share is the struct Shared, under its mutex. Reports wait for the store in bounded
// memory (backlogLimit): past it they are counted and not kept, while answers go on from memory.
#include "server/serve.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/export.h"
#include "server/http_server.h"
#include "server/live_view.h"
#include "server/store.h"
#include "standins/udp_service.h"

namespace {

constexpr int kBatch = 64;             // datagrams per recvmmsg
constexpr int kPollMs = 200;           // how soon the intake sees a stop request at the latest
constexpr int64_t kHousekeepingMs = 1000;
constexpr int64_t kRetryMs = 1000;     // a failing store is tried again after this
constexpr int64_t kStopRetryMs = 10000;  // at a stop, how long a failing store is still tried
constexpr int kRetentionStep = 10000;  // history rows removed per transaction
constexpr int64_t kPeerOverlapMs = 2000;  // another process's batch may commit this late
constexpr int kReceiveBuffer = 8 << 20;

int64_t utcNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t monotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One line per event class at most every everyMs; what was held back is counted into the next.
struct EventLog {
    int64_t everyMs;
    std::map<std::string, int64_t> lastAt;
    std::map<std::string, uint64_t> heldBack;
};

void logEvent(EventLog* log, const std::string& eventClass, const std::string& text) {
    int64_t now = monotonicMs();
    auto last = log->lastAt.find(eventClass);
    if (last != log->lastAt.end() && now - last->second < log->everyMs) {
        ++log->heldBack[eventClass];
        return;
    }
    log->lastAt[eventClass] = now;
    uint64_t held = log->heldBack[eventClass];
    log->heldBack[eventClass] = 0;
    std::fprintf(stderr, "lorvane-server: %s%s\n", text.c_str(),
                 held ? (" (and " + std::to_string(held) + " more like it)").c_str() : "");
}

struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;                      // intake: no more reports come
    std::vector<StoredReport> queue;        // intake -> writer
    size_t writerHolds = 0;                 // taken by the writer, not yet committed
    bool rulesChanged = false;              // writer -> intake: `rules` is new
    std::unordered_set<std::string> rules;
    std::vector<LatestRow> peerLatest;      // writer -> intake: other processes' reports
    bool keysChanged = false;               // writer -> intake: `keys` is new
    std::unordered_map<std::string, AccountKey> keys;
    std::unordered_map<std::string, uint64_t> counters;  // intake -> writer: accepted counters
    uint64_t stored = 0;                    // reports committed
    uint64_t lost = 0;                      // reports the store never took (set at the end)
    LiveView* view = nullptr;               // what the web view reads
};

bool readRules(Store* store, std::unordered_set<std::string>* rules, std::string* error) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!loadSharing(store, &pairs, error))
        return false;
    rules->clear();
    for (auto& [target, viewer] : pairs)
        rules->insert(sharingKey(target, viewer));
    return true;
}

struct WriterState {
    Store* store;
    const ServeOptions* options;
    bool sharedStore;        // other server processes may write the same store
    int64_t rulesVersion;
    int64_t peersSinceMs;
    int64_t keysVersion;
};

bool readKeys(Store* store, std::unordered_map<std::string, AccountKey>* keys,
              std::string* error) {
    std::vector<KeyRow> rows;
    if (!loadKeys(store, &rows, error))
        return false;
    keys->clear();
    for (const KeyRow& row : rows) {
        AccountKey& key = (*keys)[row.account];
        std::memcpy(key.key, row.key, kAccountKeySize);
        key.lastCounter = row.lastCounter;
    }
    return true;
}

// The keys, reread when `account add`, `rekey` or `remove` changed them.
void refreshKeys(Shared* shared, WriterState* w, EventLog* log) {
    int64_t version = 0;
    std::string error;
    std::unordered_map<std::string, AccountKey> keys;
    if (!keysVersion(w->store, &version, &error) ||
        (version != w->keysVersion && !readKeys(w->store, &keys, &error))) {
        logEvent(log, "keys", "account keys: " + error);
        return;
    }
    if (version == w->keysVersion)
        return;
    w->keysVersion = version;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->keys.swap(keys);
    shared->keysChanged = true;
}

// The counters accepted since the last call, kept so that a replay is refused after a restart
// too. On failure they are handed back to be tried with the next batch.
void writeCounters(Shared* shared, WriterState* w, EventLog* log) {
    std::unordered_map<std::string, uint64_t> counters;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        counters.swap(shared->counters);
    }
    if (counters.empty())
        return;
    std::vector<std::pair<std::string, uint64_t>> rows(counters.begin(), counters.end());
    std::string error;
    if (storeCounters(w->store, rows, &error))
        return;
    logEvent(log, "counters", "account counters: " + error);
    std::lock_guard<std::mutex> lock(shared->mutex);
    for (auto& [account, counter] : counters) {
        uint64_t& held = shared->counters[account];
        held = std::max(held, counter);
    }
}

// Writes what waits; true when nothing is left waiting.
bool writePending(Shared* shared, WriterState* w, std::vector<StoredReport>* pending,
                  EventLog* log) {
    if (pending->empty())
        return true;
    std::string error;
    int64_t startedUs = monotonicUs();
    bool ok = storeReports(w->store, *pending, &error);
    noteStoreWrite(shared->view, monotonicUs() - startedUs, ok,
                   shared->stored + (ok ? pending->size() : 0));
    if (!ok) {
        logEvent(log, "store", "store: " + error + " (" + std::to_string(pending->size()) +
                                   " reports wait, tried again each second)");
        return false;
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->stored += pending->size();
    shared->writerHolds = 0;
    pending->clear();
    return true;
}

void refreshRules(Shared* shared, WriterState* w, EventLog* log) {
    int64_t version = 0;
    std::string error;
    std::unordered_set<std::string> rules;
    if (!sharingVersion(w->store, &version, &error) ||
        (version != w->rulesVersion && !readRules(w->store, &rules, &error))) {
        logEvent(log, "rules", "sharing rules: " + error);
        return;
    }
    if (version == w->rulesVersion)
        return;
    w->rulesVersion = version;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->rules.swap(rules);
    shared->rulesChanged = true;
}

void readPeers(Shared* shared, WriterState* w, EventLog* log) {
    std::vector<LatestRow> rows;
    std::string error;
    bool wrote = false;
    if (!othersWrote(w->store, &wrote, &error)) {
        logEvent(log, "peers", "hearing other processes: " + error);
        return;
    }
    if (!wrote)
        return;
    if (!loadLatest(w->store, w->peersSinceMs - kPeerOverlapMs, &rows, &error)) {
        logEvent(log, "peers", "reading other processes' reports: " + error);
        return;
    }
    for (const LatestRow& row : rows)
        w->peersSinceMs = std::max(w->peersSinceMs, row.position.receivedMs);
    publishLatest(shared->view, rows);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->peerLatest.insert(shared->peerLatest.end(), rows.begin(), rows.end());
}

// One step of retention; true when more old rows are left.
bool removeOldHistory(WriterState* w, EventLog* log) {
    int64_t cutoff = utcNowMs() - w->options->keepDays * 86400000;
    int64_t removed = 0;
    std::string error;
    if (!removeHistoryBefore(w->store, cutoff, kRetentionStep, &removed, &error)) {
        logEvent(log, "retention", "retention: " + error);
        return false;
    }
    if (removed > 0)
        logEvent(log, "retention", "retention: removed history received before " + utcText(cutoff));
    return removed == kRetentionStep;
}

void writerLoop(Shared* shared, WriterState w) {
    // The writer's work is batch work; the intake's answers are what a device waits for. On a
    // machine with fewer cores than busy threads the scheduler then lets the intake go first.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    const ServeOptions& o = *w.options;
    EventLog log{o.logEverySeconds * 1000, {}, {}};
    std::vector<StoredReport> pending, incoming;
    int64_t now = monotonicMs();
    int64_t retryAt = 0, rulesAt = now + kHousekeepingMs, peersAt = now + o.peersEveryMs;
    int64_t retentionAt = now, stopDeadline = 0;
    for (;;) {
        bool stopping;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait_for(lock, std::chrono::milliseconds(o.commitMs),
                                  [&] { return shared->stop; });
            incoming.swap(shared->queue);
            stopping = shared->stop;
            // Counted as held before the lock goes: the intake's bound always counts them.
            shared->writerHolds = pending.size() + incoming.size();
        }
        // Appended outside the lock: a backlog of a million reports is copied without holding
        // up the intake.
        pending.insert(pending.end(), incoming.begin(), incoming.end());
        incoming.clear();
        now = monotonicMs();
        if (now >= retryAt && !writePending(shared, &w, &pending, &log))
            retryAt = now + kRetryMs;
        writeCounters(shared, &w, &log);
        if (stopping) {
            if (pending.empty())
                break;
            if (stopDeadline == 0)
                stopDeadline = now + kStopRetryMs;
            if (now >= stopDeadline) {
                std::lock_guard<std::mutex> lock(shared->mutex);
                shared->lost = pending.size();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            retryAt = 0;
            continue;
        }
        if (now >= rulesAt) {
            refreshRules(shared, &w, &log);
            refreshKeys(shared, &w, &log);
            rulesAt = now + kHousekeepingMs;
        }
        if (w.sharedStore && now >= peersAt) {
            readPeers(shared, &w, &log);
            peersAt = now + o.peersEveryMs;
        }
        if (o.keepDays > 0 && now >= retentionAt)
            retentionAt = removeOldHistory(&w, &log) ? now : now + o.retentionEverySeconds * 1000;
    }
}

// The intake's periodic work: what the writer handed over, askers out of the window, and one
// line per outcome that happened since the last.
struct Intake {
    ServerState state;
    uint64_t backlogDropped = 0;
    uint32_t queueDrops = 0;  // the kernel's count for the socket (SO_RXQ_OVFL), as last seen
    uint32_t loggedQueueDrops = 0;
    uint64_t logged[kOutcomeCount] = {};
    uint64_t loggedDropped = 0;
    uint64_t loggedStored = 0;
    int64_t lastLogMs = 0;
};

void housekeeping(Intake* in, Shared* shared, const ServeOptions& o, bool final) {
    std::vector<LatestRow> peers;
    uint64_t stored = 0;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        stored = shared->stored;
        if (shared->rulesChanged) {
            in->state.sharing.swap(shared->rules);
            shared->rulesChanged = false;
        }
        peers.swap(shared->peerLatest);
        if (shared->keysChanged) {
            takeKeys(&in->state, shared->keys);
            shared->keysChanged = false;
        }
    }
    for (const LatestRow& row : peers)
        takeLatest(&in->state, row.account, row.position);
    int64_t now = monotonicMs();
    // A sixteenth of the buckets a second: every asker is looked at within the window's first
    // quarter-minute after it ends, and a million of them cost the intake a few ms a second.
    forgetOldAskers(&in->state, utcNowMs(), in->state.askers.bucket_count() / 16 + 1);
    if (!final && now - in->lastLogMs < o.logEverySeconds * 1000)
        return;
    in->lastLogMs = now;
    for (size_t i = 0; i < kOutcomeCount; ++i) {
        uint64_t count = in->state.counts[i];
        if (count != in->logged[i])
            std::fprintf(stderr, "lorvane-server: %s +%llu (total %llu)\n",
                         outcomeName(static_cast<Outcome>(i)),
                         static_cast<unsigned long long>(count - in->logged[i]),
                         static_cast<unsigned long long>(count));
        in->logged[i] = count;
    }
    if (in->backlogDropped != in->loggedDropped)
        std::fprintf(stderr, "lorvane-server: store_backlog_full +%llu (total %llu): reports "
                             "answered from memory but not stored\n",
                     static_cast<unsigned long long>(in->backlogDropped - in->loggedDropped),
                     static_cast<unsigned long long>(in->backlogDropped));
    in->loggedDropped = in->backlogDropped;
    if (in->queueDrops != in->loggedQueueDrops)
        std::fprintf(stderr, "lorvane-server: socket_queue_full +%u (total %u): datagrams the "
                             "system dropped before the intake could take them\n",
                     in->queueDrops - in->loggedQueueDrops, in->queueDrops);
    in->loggedQueueDrops = in->queueDrops;
    if (stored != in->loggedStored)
        std::fprintf(stderr, "lorvane-server: stored +%llu (total %llu)\n",
                     static_cast<unsigned long long>(stored - in->loggedStored),
                     static_cast<unsigned long long>(stored));
    in->loggedStored = stored;
}

void queueReports(Intake* in, Shared* shared, std::vector<StoredReport>* taken, size_t limit) {
    if (!in->state.countersToStore.empty()) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        for (auto& [account, counter] : in->state.countersToStore) {
            uint64_t& held = shared->counters[account];
            held = std::max(held, counter);
        }
        in->state.countersToStore.clear();
    }
    if (taken->empty())
        return;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        size_t waiting = shared->queue.size() + shared->writerHolds;
        size_t room = waiting < limit ? limit - waiting : 0;
        size_t keep = std::min(room, taken->size());
        shared->queue.insert(shared->queue.end(), taken->begin(), taken->begin() + keep);
        in->backlogDropped += taken->size() - keep;
    }
    taken->clear();
}

struct Batch {
    uint8_t buffers[kBatch][kMessageSize + 1];  // one byte more shows a datagram too long
    iovec iov[kBatch];
    sockaddr_in from[kBatch];
    // SO_RXQ_OVFL: with each datagram, how many the socket's full queue dropped so far.
    alignas(cmsghdr) uint8_t control[kBatch][CMSG_SPACE(sizeof(uint32_t))];
    mmsghdr in[kBatch];
    PositionMessage replies[kBatch];
    iovec replyIov[kBatch];
    mmsghdr out[kBatch];
};

void prepareBatch(Batch* b) {
    std::memset(b->in, 0, sizeof b->in);
    for (int i = 0; i < kBatch; ++i) {
        b->iov[i] = {b->buffers[i], sizeof b->buffers[i]};
        b->in[i].msg_hdr.msg_iov = &b->iov[i];
        b->in[i].msg_hdr.msg_iovlen = 1;
        b->in[i].msg_hdr.msg_name = &b->from[i];
        b->in[i].msg_hdr.msg_namelen = sizeof b->from[i];
    }
}

// The socket's count of datagrams dropped on a full queue, as the last datagram of a batch
// carries it; left as it was when the datagram carried none.
void readQueueDrops(mmsghdr* message, uint32_t* drops) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message->msg_hdr); c != nullptr;
         c = CMSG_NXTHDR(&message->msg_hdr, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
            std::memcpy(drops, CMSG_DATA(c), sizeof *drops);
}

// Takes the datagrams that wait, a batch at a time; false when the socket failed.
bool receiveWaiting(int s, Batch* b, Intake* in, std::vector<StoredReport>* taken) {
    for (;;) {
        for (int i = 0; i < kBatch; ++i) {
            b->in[i].msg_hdr.msg_namelen = sizeof b->from[i];
            b->in[i].msg_hdr.msg_control = b->control[i];
            b->in[i].msg_hdr.msg_controllen = sizeof b->control[i];
        }
        int n = recvmmsg(s, b->in, kBatch, MSG_DONTWAIT, nullptr);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (n > 0)
            readQueueDrops(&b->in[n - 1], &in->queueDrops);
        int64_t now = utcNowMs();
        int replies = 0;
        for (int i = 0; i < n; ++i) {
            size_t length = b->in[i].msg_len;
            if (b->in[i].msg_hdr.msg_flags & MSG_TRUNC)
                length = kMessageSize + 1;
            const sockaddr_in& from = b->from[i];
            size_t replyLength = 0;
            StoredReport report;
            Outcome outcome = handleServerDatagram(&in->state, b->buffers[i], length,
                                                   from.sin_addr.s_addr, ntohs(from.sin_port),
                                                   now, &b->replies[replies], &replyLength,
                                                   &report);
            if (outcome == Outcome::Accepted)
                taken->push_back(report);
            if (replyLength == 0)
                continue;
            b->replyIov[replies] = {&b->replies[replies], replyLength};
            mmsghdr& out = b->out[replies];
            out = mmsghdr{};
            out.msg_hdr.msg_iov = &b->replyIov[replies];
            out.msg_hdr.msg_iovlen = 1;
            out.msg_hdr.msg_name = const_cast<sockaddr_in*>(&from);
            out.msg_hdr.msg_namelen = sizeof from;
            ++replies;
        }
        // A send that fails (a full buffer, a network gone) loses that answer like any lost
        // datagram: the device asks again at its next tick.
        for (int sent = 0; sent < replies;) {
            int r = sendmmsg(s, b->out + sent, static_cast<unsigned>(replies - sent), 0);
            if (r <= 0)
                break;
            sent += r;
        }
        if (n < kBatch)
            return true;
    }
}

std::string addressAndPort(const sockaddr_in& a) { return addressText(a); }

} // namespace

// One process serves a SQLite store: a second would keep latest positions and askers of its
// own and answer from a memory the first never sees. A lock file beside the store says who has
// it; the system lets go of the lock when the holder ends, however it ends. (A lock on the store
// file itself would share SQLite's own locks, which closing any other descriptor of the file
// drops.) Returns the lock's descriptor, -1 after saying why.
int lockSqliteStore(const std::string& url) {
    std::string path = url.substr(std::strlen("sqlite:")) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "lorvane-server: %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "lorvane-server: %s: another lorvane-server serves this store%s\n",
                     path.c_str(),
                     errno == EWOULDBLOCK ? "" : (std::string(" (") + std::strerror(errno) + ")").c_str());
        close(fd);
        return -1;
    }
    return fd;
}

int serve(const ServeOptions& o) {
    Store* store = nullptr;
    std::string error;
    int storeLock = -1;
    if (o.storeUrl.rfind("sqlite:", 0) == 0 && (storeLock = lockSqliteStore(o.storeUrl)) < 0)
        return kServeStoreFailed;
    if (!openStore(o.storeUrl, &store, &error)) {
        std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
        return kServeStoreFailed;
    }
    auto in = std::make_unique<Intake>();
    in->state.policy = o.policy;
    in->state.askerWindowMs = o.askerWindowMs;
    in->state.bound.perSecond = o.answersPerSecond;
    in->state.bound.burst = o.answerBurst;
    std::vector<LatestRow> latest;
    int64_t rulesVersion = 0, keysAt = 0;
    if (!loadLatest(store, 0, &latest, &error) || !sharingVersion(store, &rulesVersion, &error) ||
        !readRules(store, &in->state.sharing, &error) || !keysVersion(store, &keysAt, &error) ||
        !readKeys(store, &in->state.keys, &error)) {
        std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
        closeStore(store);
        return kServeStoreFailed;
    }
    int64_t newest = 0;
    for (const LatestRow& row : latest) {
        takeLatest(&in->state, row.account, row.position);
        newest = std::max(newest, row.position.receivedMs);
    }
    std::printf("store: %zu accounts, %zu sharing rules; policy %s\n", latest.size(),
                in->state.sharing.size(), o.policy == Policy::Open ? "open" : "shared");
    // The web view's copy of the latest positions is kept only when there is a web view.
    std::unique_ptr<LiveView> view;
    if (o.http.port >= 0)
        view = std::make_unique<LiveView>();
    publishLatest(view.get(), latest);
    if (!in->state.keys.empty())
        std::printf("store: %zu accounts with a key\n", in->state.keys.size());
    latest.clear();
    latest.shrink_to_fit();

    sockaddr_in bound{};
    int s = bindUdp("lorvane-server", o.address.c_str(), o.port, &bound);
    if (s < 0) {
        closeStore(store);
        return kServeSocketFailed;
    }
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one);
    catchStopSignals();

    // The writer takes no stop signal: the intake sees it and tells the writer in turn.
    Shared shared;
    shared.view = view.get();
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    HttpServer* http = nullptr;
    if (o.http.port >= 0) {
        std::string where;
        if (!startHttp(o.http, o.storeUrl, view.get(), &http, &where, &error)) {
            std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
            close(s);
            closeStore(store);
            return kServeSocketFailed;
        }
        std::printf("http on %s\n", where.c_str());
    }
    bool sharedStore = o.storeUrl.rfind("sqlite:", 0) != 0;
    std::thread writer(writerLoop, &shared,
                       WriterState{store, &o, sharedStore, rulesVersion, newest, keysAt});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    std::printf("listening on %s\n", addressAndPort(bound).c_str());
    std::fflush(stdout);

    auto batch = std::make_unique<Batch>();
    prepareBatch(batch.get());
    std::vector<StoredReport> taken;
    taken.reserve(kBatch * 16);
    int64_t housekeepingAt = monotonicMs() + kHousekeepingMs;
    EventLog log{o.logEverySeconds * 1000, {}, {}};
    while (!stopRequested) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, kPollMs) > 0 && !receiveWaiting(s, batch.get(), in.get(), &taken))
            logEvent(&log, "receive", std::string("receive: ") + std::strerror(errno));
        publishIntake(view.get(), taken, in->state.counts, in->backlogDropped);
        queueReports(in.get(), &shared, &taken, o.backlogLimit);
        if (monotonicMs() >= housekeepingAt) {
            housekeeping(in.get(), &shared, o, false);
            housekeepingAt = monotonicMs() + kHousekeepingMs;
        }
    }
    close(s);
    stopHttp(http);
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.stop = true;
    }
    shared.wake.notify_one();
    writer.join();
    closeStore(store);
    if (storeLock >= 0)
        close(storeLock);
    housekeeping(in.get(), &shared, o, true);
    uint64_t notStored = shared.lost + in->backlogDropped;
    std::printf("stopped: %llu reports stored, %llu not stored\n",
                static_cast<unsigned long long>(shared.stored),
                static_cast<unsigned long long>(notStored));
    return shared.lost > 0 ? kServeReportsLost : kServeStopped;
}
