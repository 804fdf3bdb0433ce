// The tracking server's figures on this machine, over real UDP on 127.0.0.1 from simulated
// devices, all in one run so that each reads against the others:
//   bare     a bare recvmmsg loop (256 a call) fed by the same sender: what the machine takes;
//   intake   lorvane-server storing every own report (SQLite, or PostgreSQL with one and with
//            two processes on one store): reports stored per second from the first send to the
//            server's exit after SIGTERM, so a backlog still draining counts against it; on
//            SQLite also with every account keyed and every report's tag checked, beside the
//            same run without keys (in both the sender computes a tag per report, so it is the
//            server's work alone that differs);
//   answers  queries at a fixed rate while own reports come in at another: answer latency;
//   accounts a store of 1,000,000 accounts: start-up time and memory of the server.
//
//   server_bench LORVANE_SERVER [--seconds N] [--postgres URI] [--accounts N]
//                [--rows intake keys store answers accounts]
//
// Benchmarks measure; nothing here passes or fails on a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "server/store.h"
#include "server/tag_hmac.h"
#include "tools/command_line.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock since `t`, as a double, so intervals shorter than a second keep
// their fractions.
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int boundSocket(uint16_t port, sockaddr_in* bound) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = loopback(port);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    socklen_t n = sizeof *bound;
    getsockname(s, reinterpret_cast<sockaddr*>(bound), &n);
    int big = 8 << 20;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    return s;
}

// Builds a 152-byte own report. It holds 'o' at byte 0, the account id "dev" plus seven digits as
// text from byte 8, latitude and longitude at bytes 24 and 28 in host byte order, and two fixed
// bytes at 36 and 37. The latitude moves with `step` and the longitude with `account`, so
// successive reports of one account differ. For example, account 3 at step 2 gives latitude
// 52000002 and longitude 4000003.
std::vector<uint8_t> ownReport(uint32_t account, uint32_t step) {
    std::vector<uint8_t> m(152, 0);
    m[0] = 'o';
    std::snprintf(reinterpret_cast<char*>(&m[8]), 16, "dev%07u", account);
    int32_t lat = int32_t(52000000 + step % 100000), lon = int32_t(4000000 + account % 100000);
    std::memcpy(&m[24], &lat, 4);
    std::memcpy(&m[28], &lon, 4);
    m[36] = 'A';
    m[37] = 4;
    return m;
}

// Sends own reports of `accounts` devices to `to` as fast as sendmmsg goes, or `perSecond`
// a second, until stop; returns how many went out.
const uint8_t kBenchKey[kAccountKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                             17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                             31, 32};

// Tags report k under kBenchKey (counter k + 1, increasing for every account); untagged, the tag
// is computed all the same and thrown away, so the sender's pace is the same either way.
void tagReport(std::vector<uint8_t>* m, uint64_t k, bool keep) {
    // The report is copied into a PositionMessage, tagged there, and copied back only when `keep`
    // is set. That way the vector's bytes stay untouched for untagged runs.
    PositionMessage message;
    std::memcpy(&message, m->data(), kMessageSize);
    putTagFields(&message, kHmacSha256, k + 1, nullptr);
    signMessage(&message, kBenchKey, opensslHmac, nullptr);
    if (keep)
        std::memcpy(m->data(), &message, kMessageSize);
}

// `sent` counts datagrams the kernel accepted, not datagrams the receiver saw. `tagged` sends the
// tag; `tagCost` only spends the time of computing one.
uint64_t sendReports(const std::vector<sockaddr_in>& to, uint32_t accounts, double perSecond,
                     const std::atomic<bool>& stop, bool tagged = false, bool tagCost = false) {
    constexpr int kBatch = 256;
    sockaddr_in from{};
    int s = boundSocket(0, &from);
    std::vector<std::vector<uint8_t>> bodies(kBatch);
    std::vector<iovec> iov(kBatch);
    std::vector<mmsghdr> msgs(kBatch);
    uint64_t sent = 0;
    auto start = Clock::now();
    // `stop` is only checked between batches, so up to one more batch can go out after it is set.
    while (!stop) {
        int n = kBatch;
        if (perSecond > 0) {
            // Paced mode sends what the clock says is owed. For example, at 50,000 a second, 0.1 s
            // in with 4,800 already sent, 200 are due. More than 256 owed are capped at one batch,
            // and the rest follow on the next pass.
            double due = secondsSince(start) * perSecond - double(sent);
            if (due < 1) {
                // Under one datagram owed, the sender naps briefly instead of spinning or sending
                // ahead of the pace.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            n = int(std::min<double>(due, kBatch));
        }
        for (int i = 0; i < n; ++i) {
            uint64_t k = sent + uint64_t(i);
            // Report k belongs to account k % accounts at step k / accounts. With 10,000 accounts,
            // k = 25,003 is account 3 at step 2, so every account gets one report before any gets
            // its next.
            bodies[i] = ownReport(uint32_t(k % accounts), uint32_t(k / accounts));
            if (tagged || tagCost)
                tagReport(&bodies[i], k, tagged);
            iov[i] = {bodies[i].data(), bodies[i].size()};
            msgs[i] = mmsghdr{};
            msgs[i].msg_hdr.msg_iov = &iov[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
            // Destinations take turns by k. With two servers, even-numbered reports go to the
            // first and odd-numbered ones to the second.
            msgs[i].msg_hdr.msg_name = const_cast<sockaddr_in*>(&to[k % to.size()]);
            msgs[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        }
        int r = sendmmsg(s, msgs.data(), unsigned(n), 0);
        // A failed or partial sendmmsg counts only what went. The next pass rebuilds from the new
        // `sent`, so unsent reports are numbered again rather than skipped.
        if (r > 0)
            sent += uint64_t(r);
    }
    close(s);
    return sent;
}

// The ceiling for the intake rows: the same unpaced sender over 10,000 accounts, and a receiver
// that only counts datagrams.
double bareRecvmmsg(double seconds) {
    sockaddr_in at{};
    int s = boundSocket(0, &at);
    std::atomic<bool> stop{false};
    uint64_t sent = 0;
    // `sent` is written by the sender thread and read only after join.
    std::thread sender([&] { sent = sendReports({at}, 10000, 0, stop); });
    constexpr int kBatch = 256;
    static uint8_t buffers[kBatch][153];
    iovec iov[kBatch];
    mmsghdr msgs[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        iov[i] = {buffers[i], sizeof buffers[i]};
        msgs[i] = mmsghdr{};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    uint64_t received = 0;
    auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        pollfd p{s, POLLIN, 0};
        // The 100 ms poll timeout lets the loop see the end of the measuring window even when
        // nothing arrives.
        if (poll(&p, 1, 100) <= 0)
            continue;
        // MSG_DONTWAIT makes recvmmsg return whatever is queued instead of waiting to fill all 256
        // slots.
        int n = recvmmsg(s, msgs, kBatch, MSG_DONTWAIT, nullptr);
        if (n > 0)
            received += uint64_t(n);
    }
    double elapsed = secondsSince(start);
    stop = true;
    sender.join();
    close(s);
    // Both rates divide by the receiving window. The sender's count also includes what it sent
    // between the window's end and the join.
    std::printf("| bare recvmmsg loop | %.0f | sent %.0f/s |\n", received / elapsed,
                sent / elapsed);
    return received / elapsed;
}

struct Server {
    pid_t pid = -1;
    FILE* out = nullptr;
    uint16_t port = 0;
    double startSeconds = 0;
};

Server startServer(const std::string& program, const std::string& store,
                   const std::vector<std::string>& extra) {
    int pipes[2];
    if (pipe(pipes) != 0)
        std::exit(1);
    auto start = Clock::now();
    Server s;
    s.pid = fork();
    if (s.pid == 0) {
        // Only stdout is redirected; the server's stderr still reaches the terminal.
        dup2(pipes[1], 1);
        close(pipes[0]);
        std::vector<std::string> args = {program, "serve", "--udp", "127.0.0.1:0", "--store",
                                         store, "--policy", "open", "--log-every", "3600"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        // std::string::data gives a writable char*, which execv's argument array requires. `args`
        // outlives the call.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. The pipe then closes without a listening line, fgets hits
        // end of file, the port stays 0, and the parent exits.
        _exit(127);
    }
    close(pipes[1]);
    // The read end stays open in Server::out so that stopServer can read the server's closing
    // line.
    s.out = fdopen(pipes[0], "r");
    char line[256];
    while (std::fgets(line, sizeof line, s.out)) {
        unsigned port = 0;
        if (std::sscanf(line, "listening on 127.0.0.1:%u", &port) == 1) {
            s.port = uint16_t(port);
            break;
        }
    }
    s.startSeconds = secondsSince(start);
    if (s.port == 0) {
        std::fprintf(stderr, "server_bench: the server did not start\n");
        std::exit(1);
    }
    return s;
}

// Stops the server; the number of reports it says it stored, and in *notStored those it took but
// could not keep (past its backlog's bound).
uint64_t stopServer(Server* s, uint64_t* notStoredOut = nullptr) {
    // After SIGTERM, the server's remaining output is read to end of file, which comes when the
    // server's end of the pipe closes. This keeps the pipe drained while the server writes its
    // last lines. Every line is tried against the "stopped:" format, and lines that do not match
    // leave the counts as they were. waitpid then reaps the child.
    kill(s->pid, SIGTERM);
    char line[256];
    unsigned long long stored = 0, notStored = 0;
    while (std::fgets(line, sizeof line, s->out))
        std::sscanf(line, "stopped: %llu reports stored, %llu not stored", &stored, &notStored);
    fclose(s->out);
    waitpid(s->pid, nullptr, 0);
    if (notStoredOut != nullptr)
        *notStoredOut = notStored;
    return stored;
}

// Returns the kB value of a /proc/PID/status field such as "VmRSS:". It returns -1 when the file
// cannot be opened or the field is absent. The number is read one character past the field name,
// and atol skips the blanks before it. For example, "VmRSS:    20480 kB" gives 20480.
long residentKb(pid_t pid, const char* field) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    char line[256];
    long kb = -1;
    size_t n = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0)
            kb = std::atol(line + n + 1);
    if (f)
        std::fclose(f);
    return kb;
}

// The intake's decisions alone, no UDP and no store: 400,000 own reports of 10,000 devices
// through handleServerDatagram, without keys and with every account keyed and every tag checked.
void decisions() {
    // Two passes: index 0 without keys, index 1 with every account keyed. All 400,000 reports are
    // built and tagged before the clock starts, so only handleServerDatagram is timed.
    constexpr uint32_t kAccounts = 10000, kReports = 400000;
    double rate[2] = {};
    for (int tagged = 0; tagged < 2; ++tagged) {
        std::vector<std::vector<uint8_t>> reports(kReports);
        for (uint32_t k = 0; k < kReports; ++k) {
            reports[k] = ownReport(k % kAccounts, k / kAccounts);
            tagReport(&reports[k], k, tagged != 0);
        }
        ServerState state;
        if (tagged)
            for (uint32_t a = 0; a < kAccounts; ++a) {
                char id[16];
                std::snprintf(id, sizeof id, "dev%07u", a);
                // Keys are entered under the same "dev%07u" id that ownReport writes, so every
                // tagged report finds its account's key.
                std::memcpy(state.keys[id].key, kBenchKey, kAccountKeySize);
            }
        PositionMessage reply;
        size_t replyLength = 0;
        StoredReport report;
        uint64_t accepted = 0;
        auto start = Clock::now();
        for (uint32_t k = 0; k < kReports; ++k)
            accepted += handleServerDatagram(&state, reports[k].data(), reports[k].size(),
                                             0x0100007F, uint16_t(k % kAccounts), 1765600000000,
                                             &reply, &replyLength, &report) == Outcome::Accepted;
        // Each pass's time covers the whole loop, rejected datagrams included. A count below
        // 400,000 accepted is reported on stderr.
        rate[tagged] = kReports / secondsSince(start);
        if (accepted != kReports)
            std::fprintf(stderr, "server_bench: %llu of %u accepted\n",
                         static_cast<unsigned long long>(accepted), kReports);
    }
    std::printf("| decisions alone, no keys | %.0f | 400,000 own reports of 10,000 devices, no UDP, "
                "no store |\n", rate[0]);
    // Seconds per report are 1/rate. For example, 1,000,000/s without keys and 800,000/s with them
    // print 0.80 and 0.25 us more a report.
    std::printf("| decisions alone, every account keyed, every tag checked | %.0f | %.2f of the "
                "same without keys: %.2f us more a report |\n",
                rate[1], rate[1] / rate[0], (1 / rate[1] - 1 / rate[0]) * 1e6);
}

// Gives each of the sender's accounts the bench key.
void keyAccounts(const std::string& url, uint32_t accounts) {
    // Opens the store directly to set the bench key on accounts dev0000000 up to `accounts` - 1.
    // Any failure ends the benchmark.
    Store* store = nullptr;
    std::string error;
    if (!openStore(url, &store, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    for (uint32_t a = 0; a < accounts; ++a) {
        char id[16];
        std::snprintf(id, sizeof id, "dev%07u", a);
        bool changed = false;
        if (!setAccountKey(store, id, kBenchKey, &changed, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
    }
    closeStore(store);
}

void intake(const std::string& program, const std::string& label, const std::string& store,
            int processes, double seconds, double bare, bool tagged = false, bool tagCost = false) {
    constexpr uint32_t kAccounts = 10000;
    // Keys are written before any server starts on this store.
    if (tagged)
        keyAccounts(store, kAccounts);
    std::vector<Server> servers;
    std::vector<sockaddr_in> to;
    for (int i = 0; i < processes; ++i) {
        // Each process gets its own port on the same store, and the sender alternates between
        // them.
        servers.push_back(startServer(program, store, {}));
        to.push_back(loopback(servers.back().port));
    }
    std::atomic<bool> stop{false};
    uint64_t sent = 0;
    auto start = Clock::now();
    std::thread sender([&] { sent = sendReports(to, kAccounts, 0, stop, tagged, tagCost); });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    sender.join();
    // `sending` runs from start to the sender's join. `elapsed` also covers each server's shutdown
    // after SIGTERM, so reports still being stored then lengthen it.
    double sending = secondsSince(start);
    uint64_t stored = 0, notStored = 0;
    for (Server& s : servers) {
        uint64_t over = 0;
        // Servers are stopped one after another, so with two processes the second's drain adds to
        // `elapsed` as well.
        stored += stopServer(&s, &over);
        notStored += over;
    }
    double elapsed = secondsSince(start);
    // Taken: what the intake received and accepted while the sender ran, stored or not.
    std::printf("| %s | %.0f | %.2f of bare; sent %.0f/s, taken %.0f/s; %llu stored in %.1f s "
                "(sending %.1f s), %llu past the backlog |\n",
                label.c_str(), stored / elapsed, stored / elapsed / bare, sent / sending,
                (stored + notStored) / sending, static_cast<unsigned long long>(stored), elapsed,
                sending, static_cast<unsigned long long>(notStored));
}

// `asked` is how many queries went out; `us` holds one latency in microseconds per answered query.
struct Latency {
    uint64_t asked = 0;
    std::vector<double> us; // sorted
};

// Asks `server` 10,000 times a second for `seconds` while `reportsPerSecond` own reports go to
// it from another socket; the time from each query's send to its answer.
Latency measureAnswers(sockaddr_in server, double reportsPerSecond, double seconds) {
    // The report sender starts first, so queries meet the report load from their first send.
    std::atomic<bool> stop{false};
    std::thread reports([&] {
        if (reportsPerSecond > 0)
            sendReports({server}, 10000, reportsPerSecond, stop);
    });
    sockaddr_in from{};
    int q = boundSocket(0, &from);
    constexpr double kQueries = 10000;
    // Sized once, so the receiver may read an entry the sender wrote before its query went out.
    std::vector<Clock::time_point> sentAt(size_t(kQueries * seconds) + 1000);
    std::atomic<size_t> asked{0};
    Latency result;
    std::thread receiver([&] {
        uint8_t reply[200];
        while (!stop) {
            pollfd p{q, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            // Only 152-byte replies count. A reply of another length, or an empty queue, ends this
            // drain until the next poll.
            while (recv(q, reply, sizeof reply, MSG_DONTWAIT) == 152) {
                auto now = Clock::now();
                unsigned seq = 0;
                // The query number comes back as the text at byte 8. Numbers not yet published
                // through `asked` are ignored, so sentAt is read only where it was written.
                if (std::sscanf(reinterpret_cast<char*>(reply + 8), "q%u", &seq) == 1 &&
                    seq < asked.load())
                    result.us.push_back(
                        std::chrono::duration<double, std::micro>(now - sentAt[seq]).count());
            }
        }
    });
    auto start = Clock::now();
    size_t n = 0;
    // Query n is not sent before n / 10,000 s. The loop also ends when sentAt is full; with 5
    // seconds that is 51,000 entries.
    while (secondsSince(start) < seconds && n < sentAt.size()) {
        if (secondsSince(start) * kQueries < double(n)) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            continue;
        }
        // A 24-byte query: 'm' at byte 0 and "q" plus its number as text from byte 8.
        uint8_t m[24] = {'m'};
        std::snprintf(reinterpret_cast<char*>(m + 8), 16, "q%zu", n);
        // The send time is stored before `asked` rises and before sendto. An answer can therefore
        // never arrive for an entry not yet written.
        sentAt[n] = Clock::now();
        asked.store(++n);
        sendto(q, m, sizeof m, 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
    }
    // Late answers get 300 ms after the last query before the receiver stops. Anything later is
    // not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    reports.join();
    receiver.join();
    close(q);
    result.asked = n;
    std::sort(result.us.begin(), result.us.end());
    return result;
}

void printAnswers(const char* label, const Latency& l, double seconds) {
    // Percentiles use the sorted sample at index f × (count - 1), truncated. With 1,000 answers,
    // p99 is the one at index 989 and max is the one at 999. With no answers, every figure prints
    // as 0.
    auto at = [&](double f) { return l.us.empty() ? 0 : l.us[size_t(f * double(l.us.size() - 1))]; };
    std::printf("| %s, %.0f queries/s | p50 %.0f us, p99 %.0f us, max %.0f us | %zu of %llu "
                "answered |\n",
                label, double(l.asked) / seconds, at(0.5), at(0.99), at(1.0), l.us.size(),
                static_cast<unsigned long long>(l.asked));
}

// The least an answer can cost here: one thread that answers every query at once from a
// recvmmsg loop and drops every report, on the same machine and under the same load.
Latency bareAnswers(double reportsPerSecond, double seconds) {
    // Runs the same query load against an answerer thread in this process instead of a server.
    sockaddr_in at{};
    int s = boundSocket(0, &at);
    std::atomic<bool> stop{false};
    std::thread answerer([&] {
        constexpr int kBatch = 256;
        static uint8_t buffers[kBatch][153];
        static sockaddr_in senders[kBatch];
        iovec iov[kBatch];
        mmsghdr msgs[kBatch];
        while (!stop) {
            // The headers are rebuilt on every pass because recvmmsg overwrites msg_namelen and
            // msg_len in them.
            for (int i = 0; i < kBatch; ++i) {
                iov[i] = {buffers[i], sizeof buffers[i]};
                msgs[i] = mmsghdr{};
                msgs[i].msg_hdr.msg_iov = &iov[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
                msgs[i].msg_hdr.msg_name = &senders[i];
                msgs[i].msg_hdr.msg_namelen = sizeof senders[i];
            }
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            int n = recvmmsg(s, msgs, kBatch, MSG_DONTWAIT, nullptr);
            for (int i = 0; i < n; ++i) {
                // Only 24-byte datagrams starting with 'm' are answered; own reports are read and
                // dropped.
                if (msgs[i].msg_len != 24 || buffers[i][0] != 'm')
                    continue;
                // The answer is 152 bytes with 'n' at byte 0. The 16 bytes from offset 8 are
                // echoed back, so the query number reaches measureAnswers.
                uint8_t answer[152] = {'n'};
                std::memcpy(answer + 8, buffers[i] + 8, 16);
                sendto(s, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&senders[i]),
                       sizeof senders[i]);
            }
        }
    });
    Latency l = measureAnswers(at, reportsPerSecond, seconds);
    stop = true;
    answerer.join();
    close(s);
    return l;
}

void answers(const std::string& program, const std::string& store, double seconds) {
    // The two bare rows come first, so each server row below reads against the least an answer
    // costs under the same report load.
    printAnswers("bare answerer, no reports coming in", bareAnswers(0, seconds), seconds);
    printAnswers("bare answerer, 50,000 reports/s coming in", bareAnswers(50000, seconds), seconds);
    for (double reports : {0.0, 50000.0}) {
        // A fresh server is started for each report load. Both answer options are raised to
        // 1,000,000, far above the 10,000 queries a second sent.
        Server s = startServer(program, store,
                               {"--answers-per-second", "1000000", "--answer-burst", "1000000"});
        Latency l = measureAnswers(loopback(s.port), reports, seconds);
        stopServer(&s);
        printAnswers(reports > 0 ? "answers, 50,000 reports/s coming in (SQLite)"
                                 : "answers, no reports coming in (SQLite)",
                     l, seconds);
    }
}

// The store alone, no UDP: what one writer thread stores a second in batches of 10,000 (a
// tenth of a second's reports at 100,000 a second) from `accounts` devices.
//
// `dropIndexes` (SQLite only) takes indexes of the schema away first, to show what each costs.
void storeOnly(const std::string& label, const std::string& url, uint32_t accounts,
               const char* dropIndexes = nullptr) {
    Store* store = nullptr;
    std::string error;
    // When indexes are to be dropped, the store is opened once so it creates its schema. It is
    // then closed and the indexes are dropped through SQLite directly before the timed run. The
    // url minus its first seven characters, "sqlite:", is the file path.
    if (dropIndexes != nullptr) {
        if (!openStore(url, &store, &error))
            return;
        closeStore(store);
        sqlite3* db = nullptr;
        sqlite3_open(url.substr(7).c_str(), &db);
        sqlite3_exec(db, dropIndexes, nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    if (!openStore(url, &store, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    constexpr uint32_t kRows = 500000, kBatch = 10000;
    std::vector<StoredReport> batch(kBatch);
    auto start = Clock::now();
    // 50 batches of 10,000. Each row has its own increasing receivedMs, and accounts cycle through
    // (done + i) % accounts.
    for (uint32_t done = 0; done < kRows; done += kBatch) {
        for (uint32_t i = 0; i < kBatch; ++i) {
            StoredReport& r = batch[i];
            r = StoredReport{};
            r.receivedMs = 1765600000000 + done + i;
            std::snprintf(r.account, sizeof r.account, "dev%07u", (done + i) % accounts);
            r.body = ReportBody{52000000, 4000000, 0, 0, 0, 'A', 4};
            r.address = htonl(INADDR_LOOPBACK);
            r.port = 28695;
        }
        if (!storeReports(store, batch, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            break;
        }
    }
    // The time is taken before closeStore, so closing is not counted.
    double elapsed = secondsSince(start);
    closeStore(store);
    std::printf("| %s | %.0f | 500,000 reports of %u devices, no UDP |\n", label.c_str(),
                kRows / elapsed, accounts);
}

// Fills a fresh SQLite store with one report per account, written in batches of 50,000; the last
// partial batch goes when a + 1 reaches `accounts`. A server is then started on it. Its resident
// memory is read just after it prints its listening line, and it is then stopped.
void manyAccounts(const std::string& program, const std::string& dir, uint32_t accounts) {
    std::string url = "sqlite:" + dir + "/accounts.db";
    Store* store = nullptr;
    std::string error;
    if (!openStore(url, &store, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    std::vector<StoredReport> batch;
    for (uint32_t a = 0; a < accounts; ++a) {
        StoredReport r{};
        r.receivedMs = 1765600000000 + a;
        std::snprintf(r.account, sizeof r.account, "dev%07u", a);
        r.body = ReportBody{52000000, 4000000, 0, 0, 0, 'A', 4};
        r.address = htonl(INADDR_LOOPBACK);
        r.port = 28695;
        batch.push_back(r);
        if (batch.size() == 50000 || a + 1 == accounts) {
            storeReports(store, batch, &error);
            batch.clear();
        }
    }
    closeStore(store);
    Server s = startServer(program, url, {});
    long rss = residentKb(s.pid, "VmRSS:");
    stopServer(&s);
    std::printf("| %u accounts in the store | start-up %.2f s | resident %.0f MB after start |\n",
                accounts, s.startSeconds, rss / 1024.0);
}

bool wanted(const std::vector<std::string>& rows, const char* row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The tracking server's figures over real UDP on 127.0.0.1."};
    std::string program, postgres;
    double seconds = 5;
    uint32_t accounts = 1000000;
    std::vector<std::string> rows = {"intake", "keys", "store", "answers", "accounts"};
    app.add_option("server", program, "The lorvane-server to measure")->required()->check(CLI::ExistingFile);
    app.add_option("--seconds", seconds, "How long each row sends")->capture_default_str()
        ->check(CLI::Range(0.5, 600.0));
    app.add_option("--postgres", postgres, "A PostgreSQL URI: adds its rows");
    app.add_option("--accounts", accounts, "Accounts in the start-up row (0: no such row)")
        ->capture_default_str();
    app.add_option("--rows", rows, "Which rows to measure")->capture_default_str()
        ->check(CLI::IsMember({"intake", "keys", "store", "answers", "accounts"}));
    if (int code = parseCommandLine(&app, argc, argv); code >= 0)
        return code;

    // The directory name carries this process's id, so two runs at once do not share store files.
    // All stores live under it and are removed at the end.
    std::string dir = std::filesystem::temp_directory_path() / ("server_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::printf("| what | per second / figure | notes |\n|---|---:|---|\n");
    if (wanted(rows, "intake") || wanted(rows, "keys")) {
        // The bare receiver is measured once and divides every intake and keys row.
        double bare = bareRecvmmsg(seconds);
        if (wanted(rows, "intake")) {
            intake(program, "intake, SQLite, every report stored", "sqlite:" + dir + "/intake.db",
                   1, seconds, bare);
            if (!postgres.empty()) {
                intake(program, "intake, PostgreSQL, one process", postgres, 1, seconds, bare);
                intake(program, "intake, PostgreSQL, two processes on one store", postgres, 2,
                       seconds, bare);
            }
        }
        if (wanted(rows, "keys")) {
            decisions();
            // Both keys rows compute a tag per report in the sender. Only the second sends the
            // tags and keys the 10,000 accounts, on a store of its own.
            intake(program, "intake, SQLite, no keys (the sender computes tags it does not send)",
                   "sqlite:" + dir + "/untagged.db", 1, seconds, bare, false, true);
            intake(program, "intake, SQLite, 10,000 keyed accounts, every tag checked",
                   "sqlite:" + dir + "/tagged.db", 1, seconds, bare, true, true);
        }
    }
    if (wanted(rows, "store")) {
        storeOnly("store alone, SQLite", "sqlite:" + dir + "/alone.db", 10000);
        // The index names are the ones this benchmark drops from the SQLite schema. Each variant
        // gets its own file, so its drops do not affect the other runs.
        storeOnly("store alone, SQLite, without the two indexes by time",
                  "sqlite:" + dir + "/alone2.db", 10000,
                  "DROP INDEX latest_time; DROP INDEX history_time");
        storeOnly("store alone, SQLite, without any index but the account's key",
                  "sqlite:" + dir + "/alone3.db", 10000,
                  "DROP INDEX latest_time; DROP INDEX history_time; DROP INDEX history_account_time");
        if (!postgres.empty())
            storeOnly("store alone, PostgreSQL", postgres, 10000);
    }
    if (wanted(rows, "answers"))
        answers(program, "sqlite:" + dir + "/answers.db", seconds);
    if (wanted(rows, "accounts") && accounts > 0)
        manyAccounts(program, dir, accounts);
    std::filesystem::remove_all(dir);
    return 0;
}
