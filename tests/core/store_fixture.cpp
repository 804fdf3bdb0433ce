#include "tests/core/store_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

std::string freshStoreUrl(const char* kind, std::string* why) {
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
    *why = "this build has no PostgreSQL store";
    return "";
}
