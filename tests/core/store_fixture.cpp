/*
 * Gives each test a store no other test uses. For sqlite it is a new directory named by process id
 * and a counter. Otherwise it is a new database on the cluster in LORVANE_TEST_POSTGRES, dropped
 * if left over, created through that URL's postgres database, and returned as the same URL naming
 * it. A URL without "/postgres?" is refused before connecting.
 */
#include "tests/core/store_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <libpq-fe.h>

std::string freshStoreUrl(const char* kind, std::string* why) {
    // The process id separates parallel test processes, and the atomic counter separates stores
    // within one process.
    static std::atomic<int> serial{0};
    if (std::string(kind) == "sqlite") {
        std::string dir = testing::TempDir() + "/lorvane-store." + std::to_string(getpid()) +
                          "." + std::to_string(serial++);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return "sqlite:" + dir + "/server.db";
    }
    const char* uri = std::getenv("LORVANE_TEST_POSTGRES");
    if (uri == nullptr || uri[0] == 0) {
        *why = "no PostgreSQL cluster in this run (LORVANE_TEST_POSTGRES is not set)";
        return "";
    }
    // A database of its own for each test, made from the cluster's `postgres` database.
    std::string admin = uri;
    size_t at = admin.find("/postgres?");
    if (at == std::string::npos) {
        *why = "LORVANE_TEST_POSTGRES is not postgresql:///postgres?...";
        return "";
    }
    std::string name = "lorvane_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    PGconn* conn = PQconnectdb(uri);
    PGresult* r = PQexec(conn, ("DROP DATABASE IF EXISTS " + name).c_str());
    PQclear(r);
    r = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    bool made = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!made)
        *why = std::string("CREATE DATABASE: ") + PQerrorMessage(conn);
    PQclear(r);
    PQfinish(conn);
    if (!made)
        return "";
    return admin.replace(at, 10, "/" + name + "?");
}
