// A fresh, empty store for a test: "sqlite" gives a new file in a folder of its own; "postgresql"
// gives the database of the cluster the test run started (LORVANE_TEST_POSTGRES), emptied first.
// An empty result, with *why, when that store is not available to this run.
#pragma once

#include <string>

std::string freshStoreUrl(const char* kind, std::string* why);
