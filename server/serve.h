// `lorvane-server serve`: the intake (one thread: receive, decide, answer) and the writer (one
// thread that owns the store: batches of reports, the sharing rules, retention).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/http_server.h"
#include "server/wire.h"

struct ServeOptions {
    std::string address;          // to bind, dotted IPv4
    long port = 28695;            // 0: one the system chooses
    std::string storeUrl;
    Policy policy = Policy::Shared;
    int64_t keepDays = 0;         // 0: history is kept for ever
    int64_t askerWindowMs = kDefaultAskerWindowMs;
    uint32_t answersPerSecond = kDefaultAnswersPerSecond;
    uint32_t answerBurst = kDefaultAnswerBurst;
    int64_t commitMs = 100;       // the longest a taken report waits for its transaction
    size_t backlogLimit = 1000000; // reports waiting for the store, at most (about 80 MB)
    int64_t logEverySeconds = 60; // each event class logs at most one line per this
    int64_t retentionEverySeconds = 60;
    int64_t peersEveryMs = 250;   // a shared store: how often other processes' reports are read
    HttpOptions http;             // the web view (http_server.h); port -1: none
};

// Exit codes of serve.
enum ServeExit {
    kServeStopped = 0,       // stopped by SIGTERM or SIGINT, everything taken stored
    kServeStoreFailed = 3,   // the store could not be opened or read at start
    kServeSocketFailed = 4,  // the address could not be bound
    kServeReportsLost = 5,   // stopped, but some reports taken could not be stored
};

int serve(const ServeOptions& options);
