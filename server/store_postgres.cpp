// The PostgreSQL store, for several server processes on one store. Through libpq, as
// PostgreSQL's authors advise: every value a bound parameter; the intake's batches by COPY into
// a temporary table, then one INSERT into history and one upsert of the newest report of each
// account into latest, all one transaction. A connection that breaks (the database restarted)
// is reset before the next call, which then sets its session up again; the writer keeps the
// batch meanwhile (serve.cpp).
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "server/account_id.h"
#include "server/store_backend.h"

namespace {

// One libpq connection plus the state of its session. The temporary table and the LISTEN exist
// only on that session, so sessionReady must fall whenever the connection is reset.
struct Postgres {
    PGconn* conn = nullptr;
    bool sessionReady = false;  // the temporary table exists and LISTEN is on, on this connection
    // Starts true and is set again at every session setup, so the first othersWrote after opening
    // or a reset answers true and the caller rereads instead of trusting notices it could not have
    // received.
    bool mayHaveMissed = true;  // a notice may have come while no session listened
};

// Frees a result when it goes out of scope.
struct Result {
    // Owns the result. PQclear ignores null, so a failed exec that returned nothing is safe to
    // wrap; copying is deleted so the result is cleared once.
    PGresult* r = nullptr;
    explicit Result(PGresult* result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
};

// libpq's messages end with a newline.
std::string connectionError(PGconn* conn) {
    std::string text = PQerrorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return "postgresql: " + text;
}

// Any status other than the expected one fails. PQresultStatus of a null result is a fatal error.
// The result's own message is preferred; failing that, the connection's; failing both, the status
// is named, e.g. TUPLES_OK where COMMAND_OK was expected gives "postgresql: unexpected result
// PGRES_TUPLES_OK".
bool ok(PGconn* conn, const Result& result, ExecStatusType expected, std::string* error) {
    if (PQresultStatus(result.r) == expected)
        return true;
    const char* message = result.r ? PQresultErrorMessage(result.r) : "";
    if (message[0] == 0) {
        *error = connectionError(conn);
        if (*error == "postgresql: ")
            *error += std::string("unexpected result ") + PQresStatus(PQresultStatus(result.r));
    } else {
        *error = "postgresql: " + std::string(message);
        while (!error->empty() && error->back() == '\n')
            error->pop_back();
    }
    return false;
}

// Values of one statement as text parameters.
struct Params {
    std::vector<std::string> values;
    // The pointers point into values, so this Params must outlive the call. It is synchronous, so
    // that holds. Null types let the server infer each parameter's type, and format 0 asks for
    // text results.
    PGresult* exec(PGconn* conn, const char* sql) const {
        std::vector<const char*> p;
        for (const std::string& v : values)
            p.push_back(v.c_str());
        return PQexecParams(conn, sql, static_cast<int>(p.size()), nullptr, p.data(), nullptr,
                            nullptr, 0);
    }
};

bool command(Postgres* pg, const char* sql, std::string* error) {
    Result r(PQexec(pg->conn, sql));
    return ok(pg->conn, r, PGRES_COMMAND_OK, error);
}

// A connection found broken is reset once; the caller's statement then runs on the new one.
bool connected(Postgres* pg, std::string* error) {
    // A broken connection gets one PQreset; if it is still down the call fails with the
    // connection's message and the next call tries again.
    if (PQstatus(pg->conn) != CONNECTION_OK) {
        pg->sessionReady = false;
        PQreset(pg->conn);
        if (PQstatus(pg->conn) != CONNECTION_OK) {
            *error = connectionError(pg->conn);
            return false;
        }
    }
    if (!pg->sessionReady) {
        // LIKE history copies history's columns. arrival numbers rows in the order COPY delivers
        // them, to break ties between reports of one millisecond. ON COMMIT DELETE ROWS empties
        // the table at each commit so batches never pile up in it.
        if (!command(pg,
                     "CREATE TEMPORARY TABLE IF NOT EXISTS incoming (LIKE history, "
                     "arrival BIGSERIAL) ON COMMIT DELETE ROWS",
                     error) ||
            !command(pg, "LISTEN lorvane_reports", error))
            return false;
        pg->sessionReady = true;
        pg->mayHaveMissed = true;
    }
    return true;
}

// Only a connection inside a transaction or a failed one is rolled back, and the rollback's own
// error is dropped because the caller already holds the first one.
void rollback(Postgres* pg) {
    std::string ignored;
    if (PQtransactionStatus(pg->conn) != PQTRANS_IDLE)
        command(pg, "ROLLBACK", &ignored);
}

// The columns of a report, in the order the rows of COPY give them (history's own order).
#define kReportColumns                                                                         \
    "received_ms, account, latitude, longitude, speed, course, altitude, status, quality, "     \
    "sender_address, sender_port"

// A value in COPY's text format: backslash, and every control character as an octal escape.
void appendCopyText(std::string* out, const std::string& text) {
    // A tab or newline inside a value would split a column or a row, so e.g. a tab (0x09) becomes
    // "\011"; a backslash is doubled so it cannot start an escape.
    for (unsigned char c : text) {
        if (c == '\\') {
            out->append("\\\\");
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03o", c);
            out->append(escaped);
        } else {
            out->push_back(static_cast<char>(c));
        }
    }
}

void appendReportRow(std::string* out, const StoredReport& r) {
    out->append(std::to_string(r.receivedMs));
    out->push_back('\t');
    // The account field need not end in a zero byte, so strnlen caps it at kMessageIdSize before
    // idText makes the stored text.
    appendCopyText(out, idText(std::string(r.account, strnlen(r.account, kMessageIdSize))));
    const long values[] = {r.body.latitude, r.body.longitude, r.body.speed, r.body.course,
                           r.body.altitude, r.body.status,   r.body.quality};
    for (long v : values) {
        out->push_back('\t');
        out->append(std::to_string(v));
    }
    out->push_back('\t');
    // Address and port come last, matching the order of kReportColumns that the COPY statement
    // names.
    out->append(dottedAddress(r.address));
    out->push_back('\t');
    out->append(std::to_string(r.port));
    out->push_back('\n');
}

// Sends the whole batch as one buffer, reserving about 80 bytes a row, then drains every result.
// libpq needs PQgetResult to return null before the connection takes another command, and any
// result other than COMMAND_OK fails the copy.
bool copyIncoming(Postgres* pg, const std::vector<StoredReport>& reports, std::string* error) {
    Result start(PQexec(pg->conn, "COPY incoming (" kReportColumns ") FROM STDIN"));
    if (!ok(pg->conn, start, PGRES_COPY_IN, error))
        return false;
    std::string rows;
    rows.reserve(reports.size() * 80);
    for (const StoredReport& r : reports)
        appendReportRow(&rows, r);
    // Both calls return 1 on success; a failure skips the end call, and the drain below still
    // runs.
    bool sent = PQputCopyData(pg->conn, rows.data(), static_cast<int>(rows.size())) == 1 &&
                PQputCopyEnd(pg->conn, nullptr) == 1;
    bool done = sent;
    while (PGresult* r = PQgetResult(pg->conn)) {
        done = done && PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
    }
    if (!done)
        *error = connectionError(pg->conn);
    return done;
}

void closePostgres(void* impl) {
    auto* pg = static_cast<Postgres*>(impl);
    PQfinish(pg->conn);
    delete pg;
}

bool storeReportsPostgres(void* impl, const std::vector<StoredReport>& reports,
                          std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    // Checking the connection first rebuilds the temporary table after a reset, before COPY needs
    // it.
    if (!connected(pg, error))
        return false;
    // A report older than the one kept (another process's batch, a replayed backlog) leaves the
    // newer one in place; DISTINCT ON gives the upsert one row per account, as it must: of two
    // in one millisecond the one taken last, as the intake keeps it in memory.
    bool stored =
        command(pg, "BEGIN", error) && copyIncoming(pg, reports, error) &&
        command(pg, "INSERT INTO history (" kReportColumns ") SELECT " kReportColumns
                    " FROM incoming", error) &&
        command(pg,
                "INSERT INTO latest (" kReportColumns ") SELECT DISTINCT ON (account) "
                kReportColumns " FROM incoming ORDER BY account, received_ms DESC, arrival DESC "
                "ON CONFLICT (account) DO UPDATE SET received_ms = excluded.received_ms, "
                "latitude = excluded.latitude, longitude = excluded.longitude, "
                "speed = excluded.speed, course = excluded.course, "
                "altitude = excluded.altitude, status = excluded.status, "
                "quality = excluded.quality, sender_address = excluded.sender_address, "
                "sender_port = excluded.sender_port "
                "WHERE excluded.received_ms >= latest.received_ms",
                error) &&
        // Delivered at the commit to every process that listens: the others read latest then.
        command(pg, "NOTIFY lorvane_reports", error) && command(pg, "COMMIT", error);
    // Any failed step undoes the whole transaction, so history and latest never hold half a batch.
    if (!stored)
        rollback(pg);
    return stored;
}

// The parse error is discarded; callers skip rows whose id text does not parse.
bool idColumn(const PGresult* r, int row, int column, std::string* id) {
    std::string error;
    return idFromText(PQgetvalue(r, row, column), id, &error);
}

long long number(const PGresult* r, int row, int column) {
    // Text that is not a number, and a NULL column, which libpq gives as an empty string, both
    // read as 0.
    return std::strtoll(PQgetvalue(r, row, column), nullptr, 10);
}

// Reads the seven body columns starting at first, in the order kReportColumns lists them after
// account, narrowing each to its field's width.
ReportBody bodyColumns(const PGresult* r, int row, int first) {
    ReportBody b{};
    b.latitude = static_cast<int32_t>(number(r, row, first));
    b.longitude = static_cast<int32_t>(number(r, row, first + 1));
    b.speed = static_cast<uint16_t>(number(r, row, first + 2));
    b.course = static_cast<uint16_t>(number(r, row, first + 3));
    b.altitude = static_cast<int16_t>(number(r, row, first + 4));
    b.status = static_cast<uint8_t>(number(r, row, first + 5));
    b.quality = static_cast<uint8_t>(number(r, row, first + 6));
    return b;
}

// Runs a query with text parameters; the rows are in *out.
bool query(Postgres* pg, const char* sql, const Params& params, PGresult** out,
           std::string* error) {
    *out = nullptr;
    if (!connected(pg, error))
        return false;
    // On success the caller owns *out and must clear it; on failure the result is cleared here and
    // *out stays null.
    PGresult* r = params.exec(pg->conn, sql);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        *error = connectionError(pg->conn);
        PQclear(r);
        return false;
    }
    *out = r;
    return true;
}

bool loadLatestPostgres(void* impl, int64_t sinceMs, std::vector<LatestRow>* rows,
                        std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    PGresult* raw = nullptr;
    if (!query(pg,
               "SELECT account, received_ms, latitude, longitude, speed, course, altitude, "
               "status, quality FROM latest WHERE received_ms >= $1",
               Params{{std::to_string(sinceMs)}}, &raw, error))
        return false;
    Result r(raw);
    rows->clear();
    for (int i = 0; i < PQntuples(r.r); ++i) {
        LatestRow row;
        // A row whose id does not parse is left out, not reported as an error.
        if (!idColumn(r.r, i, 0, &row.account))
            continue;
        row.position.receivedMs = number(r.r, i, 1);
        row.position.body = bodyColumns(r.r, i, 2);
        rows->push_back(row);
    }
    return true;
}

bool loadSharingPostgres(void* impl, std::vector<std::pair<std::string, std::string>>* rules,
                         std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    PGresult* raw = nullptr;
    if (!query(pg, "SELECT target, viewer FROM sharing", Params{}, &raw, error))
        return false;
    Result r(raw);
    rules->clear();
    for (int i = 0; i < PQntuples(r.r); ++i) {
        std::string target, viewer;
        if (idColumn(r.r, i, 0, &target) && idColumn(r.r, i, 1, &viewer))
            rules->emplace_back(target, viewer);
    }
    return true;
}

bool sharingVersionPostgres(void* impl, int64_t* version, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    PGresult* raw = nullptr;
    if (!query(pg, "SELECT version FROM sharing_version", Params{}, &raw, error))
        return false;
    Result r(raw);
    // The version table must hold exactly one row; none or several fail the call.
    if (PQntuples(r.r) != 1) {
        *error = "postgresql: sharing_version holds no row";
        return false;
    }
    *version = number(r.r, 0, 0);
    return true;
}

bool setSharingPostgres(void* impl, const std::string& target, const std::string& viewer,
                        bool shared, bool* changed, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    *changed = false;
    if (!connected(pg, error) || !command(pg, "BEGIN", error))
        return false;
    Params ids{{idText(target), idText(viewer)}};
    // Inserting a rule that exists, or deleting one that does not, touches 0 rows. So changed is
    // true, and the version rises, only when the table really changed.
    Result change(ids.exec(pg->conn, shared ? "INSERT INTO sharing (target, viewer) "
                                              "VALUES ($1, $2) ON CONFLICT DO NOTHING"
                                            : "DELETE FROM sharing WHERE target = $1 AND "
                                              "viewer = $2"));
    bool done = ok(pg->conn, change, PGRES_COMMAND_OK, error);
    *changed = done && std::strcmp(PQcmdTuples(change.r), "0") != 0;
    if (done && *changed)
        done = command(pg, "UPDATE sharing_version SET version = version + 1", error);
    if (done && command(pg, "COMMIT", error))
        return true;
    // Whatever failed, the transaction is undone and changed is cleared, so a caller never sees a
    // change that was rolled back.
    rollback(pg);
    *changed = false;
    return false;
}

bool listAccountsPostgres(void* impl, std::vector<AccountRow>* rows, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    PGresult* raw = nullptr;
    // Ordered by the ids' bytes, as SQLite orders them, whatever the database's collation.
    if (!query(pg, "SELECT account, received_ms FROM latest ORDER BY account COLLATE \"C\"",
               Params{}, &raw, error))
        return false;
    Result r(raw);
    rows->clear();
    for (int i = 0; i < PQntuples(r.r); ++i) {
        AccountRow row;
        if (idColumn(r.r, i, 0, &row.account)) {
            row.lastMs = number(r.r, i, 1);
            rows->push_back(row);
        }
    }
    return true;
}

bool readHistoryPostgres(void* impl, const std::string& account, int64_t fromMs, int64_t toMs,
                         std::vector<StoredReport>* reports, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    PGresult* raw = nullptr;
    if (!query(pg,
               "SELECT received_ms, latitude, longitude, speed, course, altitude, status, "
               "quality, sender_address, sender_port FROM history WHERE account = $1 AND "
               "received_ms >= $2 AND received_ms < $3 ORDER BY received_ms",
               Params{{idText(account), std::to_string(fromMs), std::to_string(toMs)}}, &raw,
               error))
        return false;
    Result r(raw);
    reports->clear();
    for (int i = 0; i < PQntuples(r.r); ++i) {
        StoredReport s{};
        s.receivedMs = number(r.r, i, 0);
        std::memcpy(s.account, account.data(), account.size());
        s.body = bodyColumns(r.r, i, 1);
        // Column 8 is the dotted text kept by appendReportRow; text that does not parse becomes 0.
        s.address = addressFromDotted(PQgetvalue(r.r, i, 8));
        s.port = static_cast<uint16_t>(number(r.r, i, 9));
        reports->push_back(s);
    }
    return true;
}

bool removeHistoryBeforePostgres(void* impl, int64_t cutoffMs, int limit, int64_t* removed,
                                 std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    if (!connected(pg, error))
        return false;
    Params p{{std::to_string(cutoffMs), std::to_string(limit)}};
    // DELETE has no LIMIT in PostgreSQL, so the oldest rows are picked by ctid in a subquery. With
    // 2500 rows older than the cutoff and a limit of 1000, three calls remove 1000, 1000 and 500.
    Result r(p.exec(pg->conn,
                    "DELETE FROM history WHERE ctid IN (SELECT ctid FROM history WHERE "
                    "received_ms < $1 ORDER BY received_ms LIMIT $2)"));
    if (!ok(pg->conn, r, PGRES_COMMAND_OK, error))
        return false;
    *removed = std::strtoll(PQcmdTuples(r.r), nullptr, 10);
    return true;
}

bool schemaVersionPostgres(void* impl, int* version, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    PGresult* raw = nullptr;
    // An empty schema_version table gives 0 through coalesce.
    if (!query(pg, "SELECT coalesce(max(version), 0) FROM schema_version", Params{}, &raw, error))
        return false;
    Result r(raw);
    *version = static_cast<int>(number(r.r, 0, 0));
    return true;
}

// Several processes may start at once: an advisory lock held for each migration's transaction
// lets one apply it while the others wait and then find it applied.
bool migrate(Postgres* pg, std::string* error) {
    if (!command(pg, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
                 error) &&
        !command(pg, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)",
                 error))
        return false;  // a second try: two processes racing to create it, one of them fails
    // Each migration runs in its own transaction, and the advisory lock taken in it is released at
    // that transaction's commit or rollback.
    for (size_t i = 0; i < kMigrationCount; ++i) {
        const Migration& m = kMigrations[i];
        if (!command(pg, "BEGIN", error))
            return false;
        // Every process running this code asks for the same key, so a second process blocks here
        // until the first commits.
        Result lock(PQexec(pg->conn, "SELECT pg_advisory_xact_lock(28695)"));
        if (!ok(pg->conn, lock, PGRES_TUPLES_OK, error)) {
            rollback(pg);
            return false;
        }
        Params version{{std::to_string(m.version)}};
        Result have(version.exec(pg->conn,
                                 "SELECT count(*) FROM schema_version WHERE version >= $1"));
        if (!ok(pg->conn, have, PGRES_TUPLES_OK, error)) {
            rollback(pg);
            return false;
        }
        if (std::strcmp(PQgetvalue(have.r, 0, 0), "0") != 0) {
            // Committing, not just continuing, ends the transaction and frees the lock for the
            // next migration.
            if (!command(pg, "COMMIT", error))
                return false;
            continue;
        }
        // PQexec accepts several statements in one string and reports the last one's status.
        Result record(PQexec(pg->conn, m.sql));
        bool applied = ok(pg->conn, record, PGRES_COMMAND_OK, error);
        if (applied) {
            Result noted(version.exec(pg->conn, "INSERT INTO schema_version VALUES ($1)"));
            applied = ok(pg->conn, noted, PGRES_COMMAND_OK, error) && command(pg, "COMMIT", error);
        }
        if (!applied) {
            rollback(pg);
            *error = std::string("migration ") + m.name + ": " + *error;
            return false;
        }
    }
    return true;
}

bool othersWrotePostgres(void* impl, bool* wrote, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    *wrote = false;
    if (!connected(pg, error))
        return false;
    // Reads whatever the server has already sent, without waiting, so pending notices become
    // visible to PQnotifies.
    if (PQconsumeInput(pg->conn) != 1) {
        *error = connectionError(pg->conn);
        return false;
    }
    // This process's own NOTIFY in storeReports comes back with its own backend pid and is
    // ignored; only a notice from another backend counts.
    int self = PQbackendPID(pg->conn);
    while (PGnotify* notice = PQnotifies(pg->conn)) {
        *wrote = *wrote || notice->be_pid != self;
        PQfreemem(notice);
    }
    *wrote = *wrote || pg->mayHaveMissed;
    pg->mayHaveMissed = false;
    return true;
}

bool loadKeysPostgres(void* impl, std::vector<KeyRow>* rows, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    PGresult* raw = nullptr;
    if (!query(pg, "SELECT account, key_hex, last_counter FROM account_keys", Params{}, &raw,
               error))
        return false;
    Result r(raw);
    rows->clear();
    for (int i = 0; i < PQntuples(r.r); ++i) {
        KeyRow row;
        const char* hex = PQgetvalue(r.r, i, 1);
        // Rows with an unparsable id or key text are skipped.
        if (!idColumn(r.r, i, 0, &row.account) || !keyFromHex(hex, std::strlen(hex), row.key))
            continue;
        row.lastCounter = static_cast<uint64_t>(number(r.r, i, 2));
        rows->push_back(row);
    }
    return true;
}

bool keysVersionPostgres(void* impl, int64_t* version, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    PGresult* raw = nullptr;
    if (!query(pg, "SELECT version FROM account_keys_version", Params{}, &raw, error))
        return false;
    Result r(raw);
    if (PQntuples(r.r) != 1) {
        *error = "postgresql: account_keys_version holds no row";
        return false;
    }
    *version = number(r.r, 0, 0);
    return true;
}

bool setAccountKeyPostgres(void* impl, const std::string& account, const uint8_t* key,
                           bool* changed, std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    *changed = false;
    if (!connected(pg, error) || !command(pg, "BEGIN", error))
        return false;
    Params id{{idText(account)}};
    Result had(id.exec(pg->conn, "SELECT count(*) FROM account_keys WHERE account = $1"));
    bool done = ok(pg->conn, had, PGRES_TUPLES_OK, error);
    *changed = done && std::strcmp(PQgetvalue(had.r, 0, 0), "0") != 0;
    // A key upserts the row with last_counter reset to 0; a null key deletes the account's row.
    if (done && key) {
        char hex[2 * kAccountKeySize + 1];
        keyToHex(key, hex);
        Params p{{idText(account), hex}};
        Result set(p.exec(pg->conn, "INSERT INTO account_keys (account, key_hex, last_counter) "
                                    "VALUES ($1, $2, 0) ON CONFLICT (account) DO UPDATE SET "
                                    "key_hex = excluded.key_hex, last_counter = 0"));
        done = ok(pg->conn, set, PGRES_COMMAND_OK, error);
    } else if (done) {
        Result removed(id.exec(pg->conn, "DELETE FROM account_keys WHERE account = $1"));
        done = ok(pg->conn, removed, PGRES_COMMAND_OK, error);
    }
    // Each successful set or removal raises the keys version, even when no row existed to delete.
    if (done)
        done = command(pg, "UPDATE account_keys_version SET version = version + 1", error);
    if (done && command(pg, "COMMIT", error))
        return true;
    rollback(pg);
    *changed = false;
    return false;
}

bool storeCountersPostgres(void* impl,
                           const std::vector<std::pair<std::string, uint64_t>>& counters,
                           std::string* error) {
    auto* pg = static_cast<Postgres*>(impl);
    // An empty list opens no transaction at all.
    if (counters.empty())
        return true;
    if (!connected(pg, error) || !command(pg, "BEGIN", error))
        return false;
    bool done = true;
    for (size_t i = 0; done && i < counters.size(); ++i) {
        Params p{{std::to_string(static_cast<int64_t>(counters[i].second)),
                  idText(counters[i].first)}};
        // GREATEST keeps a stored counter from moving backwards; an account with no key row
        // updates nothing and is not an error.
        Result raised(p.exec(pg->conn, "UPDATE account_keys SET last_counter = "
                                       "GREATEST(last_counter, $1::bigint) WHERE account = $2"));
        done = ok(pg->conn, raised, PGRES_COMMAND_OK, error);
    }
    if (done && command(pg, "COMMIT", error))
        return true;
    rollback(pg);
    return false;
}

// Positional initialisation, so these entries must follow the field order of StoreOps exactly.
const StoreOps kPostgresOps = {
    closePostgres,          storeReportsPostgres,   loadLatestPostgres,
    loadSharingPostgres,    sharingVersionPostgres, setSharingPostgres,
    listAccountsPostgres,   readHistoryPostgres,    removeHistoryBeforePostgres,
    schemaVersionPostgres,  othersWrotePostgres,    loadKeysPostgres,
    keysVersionPostgres,    setAccountKeyPostgres,  storeCountersPostgres,
};

} // namespace

bool openPostgresStore(const std::string& uri, Store* store, std::string* error) {
    auto* pg = new Postgres;
    // PQconnectdb returns a connection object even when connecting fails, so closePostgres can
    // finish it along with the state.
    pg->conn = PQconnectdb(uri.c_str());
    if (PQstatus(pg->conn) != CONNECTION_OK) {
        *error = connectionError(pg->conn);
        closePostgres(pg);
        return false;
    }
    // Notices (a table that already exists) are not the operator's business.
    PQsetNoticeProcessor(pg->conn, [](void*, const char*) {}, nullptr);
    // Only warnings and above reach the client from here on. Migration must succeed before the
    // store is handed out.
    if (!command(pg, "SET client_min_messages = warning", error) || !migrate(pg, error)) {
        closePostgres(pg);
        return false;
    }
    *store = Store{&kPostgresOps, pg};
    return true;
}
