// What each store file gives store.cpp: a table of its functions over its own state, as
// SQLite's VFS does. The contracts are those of store.h.
#pragma once

#include "server/store.h"

struct StoreOps {
    void (*close)(void* impl);
    bool (*storeReports)(void* impl, const std::vector<StoredReport>& reports, std::string* error);
    bool (*loadLatest)(void* impl, int64_t sinceMs, std::vector<LatestRow>* rows,
                       std::string* error);
    bool (*loadSharing)(void* impl, std::vector<std::pair<std::string, std::string>>* rules,
                        std::string* error);
    bool (*sharingVersion)(void* impl, int64_t* version, std::string* error);
    bool (*setSharing)(void* impl, const std::string& target, const std::string& viewer,
                       bool shared, bool* changed, std::string* error);
    bool (*listAccounts)(void* impl, std::vector<AccountRow>* rows, std::string* error);
    bool (*readHistory)(void* impl, const std::string& account, int64_t fromMs, int64_t toMs,
                        std::vector<StoredReport>* reports, std::string* error);
    bool (*removeHistoryBefore)(void* impl, int64_t cutoffMs, int limit, int64_t* removed,
                                std::string* error);
    bool (*schemaVersion)(void* impl, int* version, std::string* error);
    bool (*othersWrote)(void* impl, bool* wrote, std::string* error);
    bool (*loadKeys)(void* impl, std::vector<KeyRow>* rows, std::string* error);
    bool (*keysVersion)(void* impl, int64_t* version, std::string* error);
    bool (*setAccountKey)(void* impl, const std::string& account, const uint8_t* key,
                          bool* changed, std::string* error);
    bool (*storeCounters)(void* impl, const std::vector<std::pair<std::string, uint64_t>>& counters,
                          std::string* error);
};

struct Store {
    const StoreOps* ops;
    void* impl;
};

// Each opens its store, applies the migrations it lacks, and fills *store.
bool openSqliteStore(const std::string& path, Store* store, std::string* error);
bool openPostgresStore(const std::string& uri, Store* store, std::string* error);

// Shared by both stores: the sender's address as the dotted text the store keeps, and back (0
// for text that is no address).
std::string dottedAddress(uint32_t addressNetworkOrder);
uint32_t addressFromDotted(const std::string& text);
