// The web view's tables on SQLite or PostgreSQL. Each statement is written once with numbered
// parameters ($1, $2...): both stores read that form, so one text serves both.
#include "server/web_store.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>

#include "server/account_id.h"

// openWebStore sets exactly one of the two handles, and run chooses SQLite whenever db is set.
struct WebStore {
    sqlite3* db = nullptr;
    PGconn* pg = nullptr;
};

namespace {

// One value of a statement's parameters or of a result row, as text or a 64-bit integer.
struct Value {
    std::string text;
    int64_t number = 0;
    bool isNumber = false;
};
Value textValue(const std::string& text) { return Value{text, 0, false}; }
Value numberValue(int64_t number) { return Value{std::to_string(number), number, true}; }

using Row = std::vector<std::string>;

// Prepares, binds parameters numbered from 1, steps to the end and reads every column as text.
// When rows is null the rows are still stepped through but discarded, which suits writes.
bool runSqlite(WebStore* s, const char* sql, const std::vector<Value>& params,
               std::vector<Row>* rows, std::string* error) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(s->db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        *error = std::string("sqlite: ") + sqlite3_errmsg(s->db);
        return false;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        int index = static_cast<int>(i) + 1;
        if (params[i].isNumber)
            sqlite3_bind_int64(stmt, index, params[i].number);
        else
            sqlite3_bind_text(stmt, index, params[i].text.data(),
                              static_cast<int>(params[i].text.size()), SQLITE_TRANSIENT);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* text = sqlite3_column_text(stmt, c);
            // A NULL column becomes an empty string. The byte count is read after the text, so it
            // is the length of the text form.
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                             static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
        }
        if (rows)
            rows->push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    if (rc == SQLITE_DONE)
        return true;
    *error = std::string("sqlite: ") + sqlite3_errmsg(s->db);
    return false;
}

// Parameter types are left null for the server to infer, null lengths and formats mean text
// parameters, and result format 0 asks for text results.
bool runPostgres(WebStore* s, const char* sql, const std::vector<Value>& params,
                 std::vector<Row>* rows, std::string* error) {
    // A connection the server dropped (a restart of the database) is made again once.
    if (PQstatus(s->pg) != CONNECTION_OK)
        PQreset(s->pg);
    std::vector<const char*> values;
    for (const Value& v : params)
        values.push_back(v.text.c_str());
    PGresult* r = PQexecParams(s->pg, sql, static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 0);
    // A null result reads as PGRES_FATAL_ERROR, and PQclear accepts null.
    ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        *error = std::string("postgresql: ") + PQerrorMessage(s->pg);
        PQclear(r);
        return false;
    }
    for (int i = 0; rows && i < PQntuples(r); ++i) {
        Row row;
        for (int c = 0; c < PQnfields(r); ++c)
            row.emplace_back(PQgetvalue(r, i, c), static_cast<size_t>(PQgetlength(r, i, c)));
        rows->push_back(std::move(row));
    }
    PQclear(r);
    return true;
}

bool run(WebStore* s, const char* sql, const std::vector<Value>& params, std::vector<Row>* rows,
         std::string* error) {
    return s->db ? runSqlite(s, sql, params, rows, error)
                 : runPostgres(s, sql, params, rows, error);
}

// Base-10 parse; text that is not a number gives 0.
int64_t number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

} // namespace

bool openWebStore(const std::string& url, WebStore** store, std::string* error) {
    auto s = std::make_unique<WebStore>();
    // "sqlite:/srv/track.db" opens "/srv/track.db". It is opened without SQLITE_OPEN_CREATE, so
    // the file must already exist. Any other text is handed whole to PQconnectdb as connection
    // parameters.
    if (url.rfind("sqlite:", 0) == 0) {
        if (sqlite3_open_v2(url.substr(7).c_str(), &s->db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK) {
            *error = std::string("sqlite: ") + (s->db ? sqlite3_errmsg(s->db) : "out of memory");
            // Releases any handle SQLite made on failure, and the unique_ptr frees the WebStore.
            sqlite3_close(s->db);
            return false;
        }
        // The writer commits every few hundred ms: wait for it rather than fail.
        sqlite3_busy_timeout(s->db, 5000);
    } else {
        s->pg = PQconnectdb(url.c_str());
        if (PQstatus(s->pg) != CONNECTION_OK) {
            *error = std::string("postgresql: ") + PQerrorMessage(s->pg);
            // PQfinish also frees a connection that failed to connect.
            PQfinish(s->pg);
            return false;
        }
    }
    *store = s.release();
    return true;
}

void closeWebStore(WebStore* store) {
    if (store == nullptr)
        return;
    // sqlite3_close on a null handle does nothing, so it is called on a PostgreSQL store too.
    sqlite3_close(store->db);
    if (store->pg)
        PQfinish(store->pg);
    delete store;
}

// A name already present is refused with its own message before any transaction starts. The
// operator row and its account list are then inserted in one transaction, so they are stored
// together or not at all. Repeated accounts in row.sees are absorbed by ON CONFLICT DO NOTHING.
bool addOperator(WebStore* s, const OperatorRow& row, std::string* error) {
    std::vector<Row> existing;
    if (!run(s, "SELECT name FROM operators WHERE name = $1", {textValue(row.name)}, &existing,
             error))
        return false;
    if (!existing.empty()) {
        *error = "operator \"" + row.name + "\" exists";
        return false;
    }
    if (!run(s, "BEGIN", {}, nullptr, error))
        return false;
    bool ok = run(s, "INSERT INTO operators (name, password_hash, sees_all) VALUES ($1, $2, $3)",
                  {textValue(row.name), textValue(row.passwordHash),
                   numberValue(row.seesAll ? 1 : 0)},
                  nullptr, error);
    for (size_t i = 0; ok && i < row.sees.size(); ++i)
        ok = run(s,
                 "INSERT INTO operator_sees (operator, account) VALUES ($1, $2) "
                 "ON CONFLICT DO NOTHING",
                 {textValue(row.name), textValue(idText(row.sees[i]))}, nullptr, error);
    std::string ignored;
    if (!ok) {
        run(s, "ROLLBACK", {}, nullptr, &ignored);
        return false;
    }
    return run(s, "COMMIT", {}, nullptr, error);
}

// An unknown name returns true with *found false and *row untouched. Only the first matching
// operator row is read. sees_all is stored as 1 or 0, and any nonzero value reads as true.
bool findOperator(WebStore* s, const std::string& name, OperatorRow* row, bool* found,
                  std::string* error) {
    std::vector<Row> rows, sees;
    if (!run(s, "SELECT password_hash, sees_all FROM operators WHERE name = $1",
             {textValue(name)}, &rows, error))
        return false;
    *found = !rows.empty();
    if (!*found)
        return true;
    if (!run(s, "SELECT account FROM operator_sees WHERE operator = $1", {textValue(name)}, &sees,
             error))
        return false;
    row->name = name;
    row->passwordHash = rows[0][0];
    row->seesAll = number(rows[0][1]) != 0;
    row->sees.clear();
    // Accounts whose stored text does not parse as an id are dropped from the list.
    for (const Row& r : sees) {
        std::string id, ignored;
        if (idFromText(r[0], &id, &ignored))
            row->sees.push_back(id);
    }
    return true;
}

// Asks for one row more than limit to tell whether the range holds more. With limit 500 the query
// uses LIMIT 501; 501 rows set *truncated and are cut back to 500.
bool readTrack(WebStore* s, const std::string& account, int64_t fromMs, int64_t toMs,
               size_t limit, std::vector<StoredReport>* reports, bool* truncated,
               std::string* error) {
    std::vector<Row> rows;
    if (!run(s,
             "SELECT received_ms, latitude, longitude, speed, course, altitude, status, quality, "
             "sender_port FROM history WHERE account = $1 AND received_ms >= $2 AND "
             "received_ms < $3 ORDER BY received_ms LIMIT $4",
             {textValue(idText(account)), numberValue(fromMs), numberValue(toMs),
              numberValue(static_cast<int64_t>(limit) + 1)},
             &rows, error))
        return false;
    *truncated = rows.size() > limit;
    if (*truncated)
        rows.resize(limit);
    reports->clear();
    for (const Row& r : rows) {
        StoredReport report{};
        report.receivedMs = number(r[0]);
        // At most one byte less than the field is copied, so the zero-initialised report keeps at
        // least one trailing zero byte.
        std::memcpy(report.account, account.data(), std::min(account.size(), sizeof report.account - 1));
        report.body.latitude = static_cast<int32_t>(number(r[1]));
        report.body.longitude = static_cast<int32_t>(number(r[2]));
        report.body.speed = static_cast<uint16_t>(number(r[3]));
        report.body.course = static_cast<uint16_t>(number(r[4]));
        report.body.altitude = static_cast<int16_t>(number(r[5]));
        report.body.status = static_cast<uint8_t>(number(r[6]));
        report.body.quality = static_cast<uint8_t>(number(r[7]));
        // sender_address is not selected, so report.address keeps its zero value.
        report.port = static_cast<uint16_t>(number(r[8]));
        reports->push_back(report);
    }
    return true;
}
