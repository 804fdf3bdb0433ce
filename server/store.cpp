// The store's front: picks the store a URL names and hands each call to it.
#include "server/store.h"

#include <arpa/inet.h>

#include <memory>

#include "exchange/socket_address.h"
#include "server/store_backend.h"

// Chooses the backend by the URL's prefix and leaves *store null unless opening succeeds; on
// failure the unique_ptr frees the empty Store shell. A "sqlite:" URL must have something after
// its seven-character prefix, so "sqlite:data.db" opens "data.db" while a bare "sqlite:" falls
// through to the error.
bool openStore(const std::string& url, Store** store, std::string* error) {
    *store = nullptr;
    auto opened = std::make_unique<Store>();
    bool ok = false;
    if (url.rfind("sqlite:", 0) == 0 && url.size() > 7) {
        ok = openSqliteStore(url.substr(7), opened.get(), error);
    } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        // PostgreSQL URIs go to the backend whole, prefix included, because the connection string
        // is the URI itself.
        ok = openPostgresStore(url, opened.get(), error);
    } else {
        *error = "store \"" + url + "\": not sqlite:PATH or a postgresql:// URI";
    }
    // Ownership passes to the caller only here, and what it receives must be released with
    // closeStore.
    if (ok)
        *store = opened.release();
    return ok;
}

// A null store is a no-op. Otherwise the backend frees its own state through its close entry, and
// then the shell is deleted.
void closeStore(Store* store) {
    if (store == nullptr)
        return;
    store->ops->close(store->impl);
    delete store;
}

// Each call from here on forwards its arguments unchanged to the backend's table of functions, so
// the result and *error are exactly the backend's.
bool storeReports(Store* s, const std::vector<StoredReport>& reports, std::string* error) {
    return s->ops->storeReports(s->impl, reports, error);
}
bool loadLatest(Store* s, int64_t sinceMs, std::vector<LatestRow>* rows, std::string* error) {
    return s->ops->loadLatest(s->impl, sinceMs, rows, error);
}
bool loadSharing(Store* s, std::vector<std::pair<std::string, std::string>>* rules,
                 std::string* error) {
    return s->ops->loadSharing(s->impl, rules, error);
}
bool sharingVersion(Store* s, int64_t* version, std::string* error) {
    return s->ops->sharingVersion(s->impl, version, error);
}
bool setSharing(Store* s, const std::string& target, const std::string& viewer, bool shared,
                bool* changed, std::string* error) {
    return s->ops->setSharing(s->impl, target, viewer, shared, changed, error);
}
bool listAccounts(Store* s, std::vector<AccountRow>* rows, std::string* error) {
    return s->ops->listAccounts(s->impl, rows, error);
}
bool readHistory(Store* s, const std::string& account, int64_t fromMs, int64_t toMs,
                 std::vector<StoredReport>* reports, std::string* error) {
    return s->ops->readHistory(s->impl, account, fromMs, toMs, reports, error);
}
bool removeHistoryBefore(Store* s, int64_t cutoffMs, int limit, int64_t* removed,
                         std::string* error) {
    return s->ops->removeHistoryBefore(s->impl, cutoffMs, limit, removed, error);
}
bool schemaVersion(Store* s, int* version, std::string* error) {
    return s->ops->schemaVersion(s->impl, version, error);
}
bool othersWrote(Store* s, bool* wrote, std::string* error) {
    return s->ops->othersWrote(s->impl, wrote, error);
}

bool loadKeys(Store* s, std::vector<KeyRow>* rows, std::string* error) {
    return s->ops->loadKeys(s->impl, rows, error);
}
bool keysVersion(Store* s, int64_t* version, std::string* error) {
    return s->ops->keysVersion(s->impl, version, error);
}
bool setAccountKey(Store* s, const std::string& account, const uint8_t* key, bool* changed,
                   std::string* error) {
    return s->ops->setAccountKey(s->impl, account, key, changed, error);
}
bool storeCounters(Store* s, const std::vector<std::pair<std::string, uint64_t>>& counters,
                   std::string* error) {
    return s->ops->storeCounters(s->impl, counters, error);
}

std::string dottedAddress(uint32_t addressNetworkOrder) {
    // The buffer is zero-filled at kDottedAddressSize so the text formatDottedAddress writes is
    // terminated.
    char text[kDottedAddressSize] = {};
    formatDottedAddress(addressNetworkOrder, text);
    return text;
}

uint32_t addressFromDotted(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 ? address.s_addr : 0;
}
