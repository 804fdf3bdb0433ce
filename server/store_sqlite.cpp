// The SQLite store: one file, as SQLite's authors advise for one writer and many readers. WAL,
// so the command-line subcommands read and change the rules while the server writes; NORMAL
// synchronisation, so a commit survives the process being killed (the operating system has it)
// and only a power cut can take the last commits with it; every statement prepared once and
// every value bound.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>

#include "server/account_id.h"
#include "server/store_backend.h"

namespace {

struct Sqlite {
    sqlite3* db = nullptr;
    sqlite3_stmt* insertHistory = nullptr;
    sqlite3_stmt* upsertLatest = nullptr;
    sqlite3_stmt* removeOld = nullptr;
};

// Always returns false, so a caller can end with `return failed(...)` or write `ok = step ==
// SQLITE_DONE || failed(...)`. The message is the connection's latest error, so call it before any
// other call on the same connection replaces that error.
bool failed(Sqlite* s, const char* what, std::string* error) {
    *error = std::string("sqlite: ") + what + ": " + sqlite3_errmsg(s->db);
    return false;
}

// sqlite3_exec can run several statements from one text. The message it allocates is preferred
// over the connection's error and is released with sqlite3_free; it is null when none was made.
bool exec(Sqlite* s, const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(s->db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = std::string("sqlite: ") + (message ? message : sqlite3_errmsg(s->db));
    sqlite3_free(message);
    return false;
}

// A statement prepared for one call; finalized when it goes out of scope.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    // sqlite3_finalize on a null statement does nothing, so a Statement whose prepare failed can
    // still go out of scope.
    ~Statement() { sqlite3_finalize(stmt); }
};

bool prepare(Sqlite* s, const char* sql, sqlite3_stmt** stmt, std::string* error) {
    // A length of -1 makes SQLite read the SQL text up to its terminating zero.
    if (sqlite3_prepare_v2(s->db, sql, -1, stmt, nullptr) == SQLITE_OK)
        return true;
    return failed(s, "prepare", error);
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so temporaries such as an
    // idText(...) result may be destroyed before the statement is stepped. The explicit length
    // keeps any embedded zero bytes.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    // A NULL column gives a null pointer, which becomes an empty string. The length is read after
    // the text, so it is the length of that text form.
    const auto* text = sqlite3_column_text(stmt, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

// An id read back from the store: its wire bytes. Rows the server did not write (an id that is
// not one) are skipped by the callers.
bool columnId(sqlite3_stmt* stmt, int column, std::string* id) {
    // The parse error is dropped; callers only see false and skip the row.
    std::string error;
    return idFromText(columnText(stmt, column), id, &error);
}

// Columns latitude .. quality from `first` on, in the order of the schema.
ReportBody columnBody(sqlite3_stmt* stmt, int first) {
    // Zero-initialised first. Each int read is then narrowed to the field's width by the cast.
    ReportBody b{};
    b.latitude = sqlite3_column_int(stmt, first);
    b.longitude = sqlite3_column_int(stmt, first + 1);
    b.speed = static_cast<uint16_t>(sqlite3_column_int(stmt, first + 2));
    b.course = static_cast<uint16_t>(sqlite3_column_int(stmt, first + 3));
    b.altitude = static_cast<int16_t>(sqlite3_column_int(stmt, first + 4));
    b.status = static_cast<uint8_t>(sqlite3_column_int(stmt, first + 5));
    b.quality = static_cast<uint8_t>(sqlite3_column_int(stmt, first + 6));
    return b;
}

// Binds one report to a statement whose parameters are received_ms, account, latitude ..
// quality, sender_address, sender_port, in that order. The two texts are made once per report
// by the caller, for both statements.
void bindReport(sqlite3_stmt* stmt, const StoredReport& r, const std::string& account,
                const std::string& address) {
    // Parameter numbers follow the column list that kInsertHistory and kUpsertLatest share, so one
    // binding fits both statements.
    sqlite3_bind_int64(stmt, 1, r.receivedMs);
    bindText(stmt, 2, account);
    sqlite3_bind_int(stmt, 3, r.body.latitude);
    sqlite3_bind_int(stmt, 4, r.body.longitude);
    sqlite3_bind_int(stmt, 5, r.body.speed);
    sqlite3_bind_int(stmt, 6, r.body.course);
    sqlite3_bind_int(stmt, 7, r.body.altitude);
    sqlite3_bind_int(stmt, 8, r.body.status);
    sqlite3_bind_int(stmt, 9, r.body.quality);
    bindText(stmt, 10, address);
    sqlite3_bind_int(stmt, 11, r.port);
}

// Applies kMigrations in array order. A migration is skipped when any recorded version is at or
// above its own, so a store recorded at version 3 skips the migrations numbered 1 to 3.
bool migrate(Sqlite* s, std::string* error) {
    if (!exec(s, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", error))
        return false;
    for (size_t i = 0; i < kMigrationCount; ++i) {
        const Migration& m = kMigrations[i];
        // Each migration and its version row commit together, so a migration cut off half way
        // leaves the store at the version before it.
        if (!exec(s, "BEGIN IMMEDIATE", error))
            return false;
        // BEGIN IMMEDIATE took the write lock before this check. A second process opening the
        // store waits for the lock and then sees the version already recorded, so it does not
        // apply the migration again.
        Statement have;
        if (!prepare(s, "SELECT count(*) FROM schema_version WHERE version >= ?", &have.stmt,
                     error))
            return exec(s, "ROLLBACK", error), false;
        sqlite3_bind_int(have.stmt, 1, m.version);
        bool applied = sqlite3_step(have.stmt) == SQLITE_ROW && sqlite3_column_int(have.stmt, 0) > 0;
        if (applied) {
            // A skipped migration still commits, which ends its transaction before the next one
            // begins.
            if (!exec(s, "COMMIT", error))
                return false;
            continue;
        }
        Statement record;
        // The ROLLBACK's own error goes here, so *error keeps the cause of the failure.
        std::string ignored;
        if (!exec(s, m.sql, error) ||
            !prepare(s, "INSERT INTO schema_version (version) VALUES (?)", &record.stmt, error)) {
            exec(s, "ROLLBACK", &ignored);
            *error = std::string("migration ") + m.name + ": " + *error;
            return false;
        }
        sqlite3_bind_int(record.stmt, 1, m.version);
        if (sqlite3_step(record.stmt) != SQLITE_DONE || !exec(s, "COMMIT", error)) {
            exec(s, "ROLLBACK", &ignored);
            return failed(s, "recording the schema version", error);
        }
    }
    return true;
}

// Finalizes all three kept statements before closing, because sqlite3_close refuses to close a
// connection that still has unfinalized statements. Also used on a half-opened store: the
// statements may be null then, and closing a null connection does nothing.
void closeSqlite(void* impl) {
    auto* s = static_cast<Sqlite*>(impl);
    sqlite3_finalize(s->insertHistory);
    sqlite3_finalize(s->upsertLatest);
    sqlite3_finalize(s->removeOld);
    sqlite3_close(s->db);
    delete s;
}

// Every report is appended to history. The upsert below only keeps the newest report per account
// in latest.
constexpr const char* kInsertHistory =
    "INSERT INTO history (received_ms, account, latitude, longitude, speed, course, altitude, "
    "status, quality, sender_address, sender_port) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// A report older than the one kept (two processes' batches, a replayed backlog) leaves the
// newer one in place.
constexpr const char* kUpsertLatest =
    "INSERT INTO latest (received_ms, account, latitude, longitude, speed, course, altitude, "
    "status, quality, sender_address, sender_port) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (account) DO UPDATE SET received_ms = excluded.received_ms, "
    "latitude = excluded.latitude, longitude = excluded.longitude, speed = excluded.speed, "
    "course = excluded.course, altitude = excluded.altitude, status = excluded.status, "
    "quality = excluded.quality, sender_address = excluded.sender_address, "
    "sender_port = excluded.sender_port WHERE excluded.received_ms >= latest.received_ms";

// Resets the statement and clears its bindings whatever the outcome, so the kept statement is
// ready for its next use and holds no copied text. The step's result code is saved first because
// the reset would otherwise be the last call.
bool stepDone(Sqlite* s, sqlite3_stmt* stmt, std::string* error) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE || failed(s, "write", error);
}

// One transaction per batch: if any row fails, everything is rolled back, so a batch is stored
// whole or not at all. An empty batch commits an empty transaction.
bool storeReportsSqlite(void* impl, const std::vector<StoredReport>& reports,
                        std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    if (!exec(s, "BEGIN IMMEDIATE", error))
        return false;
    for (const StoredReport& r : reports) {
        // The account field may fill all kMessageIdSize bytes with no terminating zero, so strnlen
        // bounds the length before idText turns it into the stored text form.
        std::string account = idText(std::string(r.account, strnlen(r.account, kMessageIdSize)));
        std::string address = dottedAddress(r.address);
        bindReport(s->insertHistory, r, account, address);
        bindReport(s->upsertLatest, r, account, address);
        // History is written before latest, and the || skips the upsert when the history insert
        // fails.
        if (!stepDone(s, s->insertHistory, error) || !stepDone(s, s->upsertLatest, error)) {
            std::string ignored;
            exec(s, "ROLLBACK", &ignored);
            return false;
        }
    }
    // A COMMIT that fails can leave the transaction open, so it is rolled back to release the
    // write lock.
    if (exec(s, "COMMIT", error))
        return true;
    std::string ignored;
    exec(s, "ROLLBACK", &ignored);
    return false;
}

// Selects accounts whose latest report is at or after sinceMs; sinceMs 1000 includes a row at
// exactly 1000. Rows whose account text does not parse as an id are left out without an error. On
// a read error the rows read so far stay in *rows.
bool loadLatestSqlite(void* impl, int64_t sinceMs, std::vector<LatestRow>* rows,
                      std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    Statement q;
    if (!prepare(s,
                 "SELECT account, received_ms, latitude, longitude, speed, course, altitude, "
                 "status, quality FROM latest WHERE received_ms >= ?",
                 &q.stmt, error))
        return false;
    sqlite3_bind_int64(q.stmt, 1, sinceMs);
    rows->clear();
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        LatestRow row;
        if (!columnId(q.stmt, 0, &row.account))
            continue;
        row.position.receivedMs = sqlite3_column_int64(q.stmt, 1);
        row.position.body = columnBody(q.stmt, 2);
        rows->push_back(row);
    }
    return rc == SQLITE_DONE || failed(s, "reading latest", error);
}

// Reads (target, viewer) pairs. A pair is dropped if either id fails to parse.
bool loadSharingSqlite(void* impl, std::vector<std::pair<std::string, std::string>>* rules,
                       std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    Statement q;
    if (!prepare(s, "SELECT target, viewer FROM sharing", &q.stmt, error))
        return false;
    rules->clear();
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        std::string target, viewer;
        if (columnId(q.stmt, 0, &target) && columnId(q.stmt, 1, &viewer))
            rules->emplace_back(target, viewer);
    }
    return rc == SQLITE_DONE || failed(s, "reading sharing", error);
}

// Reads only the first row of sharing_version. A table with no row is reported as a failure.
bool sharingVersionSqlite(void* impl, int64_t* version, std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    Statement q;
    if (!prepare(s, "SELECT version FROM sharing_version", &q.stmt, error))
        return false;
    if (sqlite3_step(q.stmt) != SQLITE_ROW)
        return failed(s, "reading the sharing version", error);
    *version = sqlite3_column_int64(q.stmt, 0);
    return true;
}

// shared true inserts the pair and false deletes it. Both statements are prepared before either
// runs, so a prepare failure changes nothing.
bool setSharingSqlite(void* impl, const std::string& target, const std::string& viewer,
                      bool shared, bool* changed, std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    if (!exec(s, "BEGIN IMMEDIATE", error))
        return false;
    Statement change, bump;
    bool ok = prepare(s,
                      shared ? "INSERT INTO sharing (target, viewer) VALUES (?, ?) "
                               "ON CONFLICT DO NOTHING"
                             : "DELETE FROM sharing WHERE target = ? AND viewer = ?",
                      &change.stmt, error) &&
              prepare(s, "UPDATE sharing_version SET version = version + 1", &bump.stmt, error);
    if (ok) {
        bindText(change.stmt, 1, idText(target));
        bindText(change.stmt, 2, idText(viewer));
        ok = sqlite3_step(change.stmt) == SQLITE_DONE || failed(s, "changing sharing", error);
    }
    *changed = ok && sqlite3_changes(s->db) > 0;
    if (ok && *changed)
        ok = sqlite3_step(bump.stmt) == SQLITE_DONE || failed(s, "sharing version", error);
    std::string ignored;
    // Commits even when nothing changed, which ends the transaction.
    if (ok && exec(s, "COMMIT", error))
        return true;
    exec(s, "ROLLBACK", &ignored);
    return false;
}

// latest holds one row per account because the upsert conflicts on account. The ordering is by the
// stored text form of the id.
bool listAccountsSqlite(void* impl, std::vector<AccountRow>* rows, std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    Statement q;
    if (!prepare(s, "SELECT account, received_ms FROM latest ORDER BY account", &q.stmt, error))
        return false;
    rows->clear();
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        AccountRow row;
        if (columnId(q.stmt, 0, &row.account)) {
            row.lastMs = sqlite3_column_int64(q.stmt, 1);
            rows->push_back(row);
        }
    }
    return rc == SQLITE_DONE || failed(s, "reading accounts", error);
}

// Reads the half-open range [fromMs, toMs): from 1000 to 2000 includes 1000 and excludes 2000.
// rowid breaks ties between equal times in insertion order.
bool readHistorySqlite(void* impl, const std::string& account, int64_t fromMs, int64_t toMs,
                       std::vector<StoredReport>* reports, std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    Statement q;
    if (!prepare(s,
                 "SELECT received_ms, latitude, longitude, speed, course, altitude, status, "
                 "quality, sender_address, sender_port FROM history WHERE account = ? AND "
                 "received_ms >= ? AND received_ms < ? ORDER BY received_ms, rowid",
                 &q.stmt, error))
        return false;
    bindText(q.stmt, 1, idText(account));
    sqlite3_bind_int64(q.stmt, 2, fromMs);
    sqlite3_bind_int64(q.stmt, 3, toMs);
    reports->clear();
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        StoredReport r{};
        r.receivedMs = sqlite3_column_int64(q.stmt, 0);
        // r was zero-initialised, so the bytes of r.account after the given id stay zero.
        std::memcpy(r.account, account.data(), account.size());
        r.body = columnBody(q.stmt, 1);
        // The stored dotted text is turned back into the address value.
        r.address = addressFromDotted(columnText(q.stmt, 8));
        r.port = static_cast<uint16_t>(sqlite3_column_int(q.stmt, 9));
        reports->push_back(r);
    }
    return rc == SQLITE_DONE || failed(s, "reading history", error);
}

// Deletes at most `limit` rows received before cutoffMs, oldest first, so the caller can trim in
// bounded steps. For example, 10 000 old rows with limit 1000 remove 1000 per call. The statement
// runs without an explicit transaction, so SQLite commits it on its own.
bool removeHistoryBeforeSqlite(void* impl, int64_t cutoffMs, int limit, int64_t* removed,
                               std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    sqlite3_bind_int64(s->removeOld, 1, cutoffMs);
    sqlite3_bind_int(s->removeOld, 2, limit);
    if (!stepDone(s, s->removeOld, error))
        return false;
    *removed = sqlite3_changes(s->db);
    return true;
}

// coalesce turns the NULL max of an empty schema_version table into 0.
bool schemaVersionSqlite(void* impl, int* version, std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    Statement q;
    if (!prepare(s, "SELECT coalesce(max(version), 0) FROM schema_version", &q.stmt, error))
        return false;
    if (sqlite3_step(q.stmt) != SQLITE_ROW)
        return failed(s, "reading the schema version", error);
    *version = sqlite3_column_int(q.stmt, 0);
    return true;
}

// A row is skipped when its account is not an id or its key_hex does not decode into a key.
bool loadKeysSqlite(void* impl, std::vector<KeyRow>* rows, std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    Statement q;
    if (!prepare(s, "SELECT account, key_hex, last_counter FROM account_keys", &q.stmt, error))
        return false;
    rows->clear();
    int rc;
    while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        KeyRow row;
        std::string hex = columnText(q.stmt, 1);
        if (!columnId(q.stmt, 0, &row.account) || !keyFromHex(hex.data(), hex.size(), row.key))
            continue;
        // last_counter is stored as a signed 64-bit integer and cast back to unsigned here.
        row.lastCounter = static_cast<uint64_t>(sqlite3_column_int64(q.stmt, 2));
        rows->push_back(row);
    }
    return rc == SQLITE_DONE || failed(s, "reading account keys", error);
}

// As with sharing, only the first row is read, and a missing row is a failure.
bool keysVersionSqlite(void* impl, int64_t* version, std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    Statement q;
    if (!prepare(s, "SELECT version FROM account_keys_version", &q.stmt, error))
        return false;
    if (sqlite3_step(q.stmt) != SQLITE_ROW)
        return failed(s, "reading the keys' version", error);
    *version = sqlite3_column_int64(q.stmt, 0);
    return true;
}

// A non-null key adds or replaces the account's key and sets last_counter to 0; a null key deletes
// the row. *changed comes from the count taken before the change, so it is true when the account
// already had a row. The version is incremented on every successful call.
bool setAccountKeySqlite(void* impl, const std::string& account, const uint8_t* key,
                         bool* changed, std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    *changed = false;
    if (!exec(s, "BEGIN IMMEDIATE", error))
        return false;
    Statement had, change, bump;
    bool ok = prepare(s, "SELECT count(*) FROM account_keys WHERE account = ?", &had.stmt,
                      error) &&
              prepare(s,
                      key ? "INSERT INTO account_keys (account, key_hex, last_counter) "
                            "VALUES (?, ?, 0) ON CONFLICT (account) DO UPDATE SET "
                            "key_hex = excluded.key_hex, last_counter = 0"
                          : "DELETE FROM account_keys WHERE account = ?",
                      &change.stmt, error) &&
              prepare(s, "UPDATE account_keys_version SET version = version + 1", &bump.stmt,
                      error);
    if (ok) {
        bindText(had.stmt, 1, idText(account));
        ok = sqlite3_step(had.stmt) == SQLITE_ROW || failed(s, "reading account keys", error);
        *changed = ok && sqlite3_column_int(had.stmt, 0) > 0;
    }
    if (ok) {
        bindText(change.stmt, 1, idText(account));
        if (key) {
            // Two hex characters per key byte plus one for the terminating zero. The conversion of
            // `hex` to std::string relies on that terminator.
            char hex[2 * kAccountKeySize + 1];
            keyToHex(key, hex);
            bindText(change.stmt, 2, hex);
        }
        ok = (sqlite3_step(change.stmt) == SQLITE_DONE || failed(s, "changing a key", error)) &&
             (sqlite3_step(bump.stmt) == SQLITE_DONE || failed(s, "keys' version", error));
    }
    std::string ignored;
    if (ok && exec(s, "COMMIT", error))
        return true;
    exec(s, "ROLLBACK", &ignored);
    *changed = false;
    return false;
}

// Raises each listed account's last_counter to the given value and never lowers it: a stored 40
// stays 40 for 35 and becomes 50 for 50. An account with no key row matches nothing and gives no
// error. An empty list returns without opening a transaction.
bool storeCountersSqlite(void* impl, const std::vector<std::pair<std::string, uint64_t>>& counters,
                         std::string* error) {
    auto* s = static_cast<Sqlite*>(impl);
    if (counters.empty())
        return true;
    if (!exec(s, "BEGIN IMMEDIATE", error))
        return false;
    Statement raise;
    bool ok = prepare(s,
                      "UPDATE account_keys SET last_counter = max(last_counter, ?) "
                      "WHERE account = ?",
                      &raise.stmt, error);
    for (size_t i = 0; ok && i < counters.size(); ++i) {
        sqlite3_bind_int64(raise.stmt, 1, static_cast<int64_t>(counters[i].second));
        bindText(raise.stmt, 2, idText(counters[i].first));
        ok = stepDone(s, raise.stmt, error);
    }
    std::string ignored;
    if (ok && exec(s, "COMMIT", error))
        return true;
    exec(s, "ROLLBACK", &ignored);
    return false;
}

// One process serves a SQLite store (serve.cpp locks it).
bool othersWroteSqlite(void*, bool* wrote, std::string*) {
    *wrote = false;
    // Always reports that no other process wrote.
    return true;
}

// Aggregate initialisation is positional, so these functions must appear in the order of
// StoreOps's fields.
const StoreOps kSqliteOps = {
    closeSqlite,         storeReportsSqlite,   loadLatestSqlite,          loadSharingSqlite,
    sharingVersionSqlite, setSharingSqlite,    listAccountsSqlite,        readHistorySqlite,
    removeHistoryBeforeSqlite, schemaVersionSqlite, othersWroteSqlite, loadKeysSqlite,
    keysVersionSqlite, setAccountKeySqlite, storeCountersSqlite,
};

// The store holds the accounts' keys: only its owner may read it, nor its journal files, which
// SQLite makes with the mode of the store file.
void keepToOwner(const std::string& path) {
    // Sets read and write for the owner only on each file. chmod's result is not checked, so a
    // file that does not exist is passed over.
    for (const char* suffix : {"", "-wal", "-shm"})
        chmod((path + suffix).c_str(), S_IRUSR | S_IWUSR);
}

} // namespace

// On any failure the connection and the Sqlite object are freed and *store is left untouched. On
// success *store owns them until closeSqlite.
bool openSqliteStore(const std::string& path, Store* store, std::string* error) {
    auto* s = new Sqlite;
    // SQLITE_OPEN_NOMUTEX drops SQLite's per-connection lock, so the connection must not be used
    // from two threads at the same time.
    if (sqlite3_open_v2(path.c_str(), &s->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        *error = "sqlite: " + path + ": " + (s->db ? sqlite3_errmsg(s->db) : "out of memory");
        // sqlite3_open_v2 can return a connection handle even when it fails, and closeSqlite
        // releases it.
        closeSqlite(s);
        return false;
    }
    // Another process holding the write lock (a subcommand beside the server) is waited for.
    sqlite3_busy_timeout(s->db, 5000);
    // A negative cache_size is in KiB, so -65536 is 64 MiB. WAL is switched on before the
    // migrations run, so they already run in WAL mode.
    bool ok = exec(s, "PRAGMA journal_mode = WAL", error) &&
              exec(s, "PRAGMA synchronous = NORMAL", error) &&
              // The indexes by account take each batch's rows all over the file: a cache that
              // holds their upper pages keeps the writer from reading them again for each row.
              exec(s, "PRAGMA cache_size = -65536", error) &&
              // A batch from thousands of accounts dirties a page of the account index for
              // nearly every row: checkpoints every 64 MiB of WAL instead of every 4 MiB write
              // each such page to the file once for many batches, not once for each.
              exec(s, "PRAGMA wal_autocheckpoint = 16384", error) && migrate(s, error) &&
              prepare(s, kInsertHistory, &s->insertHistory, error) &&
              prepare(s, kUpsertLatest, &s->upsertLatest, error) &&
              prepare(s,
                      "DELETE FROM history WHERE rowid IN (SELECT rowid FROM history WHERE "
                      "received_ms < ? ORDER BY received_ms LIMIT ?)",
                      &s->removeOld, error);
    if (!ok) {
        *error = path + ": " + *error;
        closeSqlite(s);
        return false;
    }
    // Runs after the open and the migrations, so the journal files exist by now in the usual case.
    keepToOwner(path);
    *store = Store{&kSqliteOps, s};
    return true;
}
