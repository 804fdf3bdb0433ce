// What the web view reads and writes in the store besides the intake's tables: operators and
// their passwords' hashes, and an account's track bounded in length. A connection of its own,
// so a long track query never waits behind the writer's batches, nor they behind it. Every
// value is bound, never pasted into SQL. The schema is the store's migrations (002_operators).
//
// A WebStore is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/wire.h"

struct WebStore;

// url: as openStore takes it. The store must have been opened (and so migrated) before.
bool openWebStore(const std::string& url, WebStore** store, std::string* error);
void closeWebStore(WebStore* store);

struct OperatorRow {
    std::string name;
    std::string passwordHash;
    bool seesAll = false;
    std::vector<std::string> sees;  // account ids, wire bytes
};

// Adds an operator; fails, saying so, when one of that name exists.
bool addOperator(WebStore* store, const OperatorRow& row, std::string* error);
// *found false when there is none of that name.
bool findOperator(WebStore* store, const std::string& name, OperatorRow* row, bool* found,
                  std::string* error);

// The account's history with fromMs <= receive time < toMs, oldest first, at most `limit`
// reports; *truncated when more were there.
bool readTrack(WebStore* store, const std::string& account, int64_t fromMs, int64_t toMs,
               size_t limit, std::vector<StoredReport>* reports, bool* truncated,
               std::string* error);
