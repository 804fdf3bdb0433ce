// `lorvane-server operator add`, and the web view's settings that the command line reads.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

struct OperatorSettings {
    std::string store;
    std::string name;
    bool all = false;
    std::vector<std::string> sees;
};

// Adds `operator` with its subcommand `add` to the app; returns `operator`.
CLI::App* addOperatorCommand(CLI::App* app, OperatorSettings* settings);
// Reads the password (a line on standard input, not echoed on a terminal), hashes it with
// argon2id and adds the operator. The exit code.
int runOperatorCommand(const OperatorSettings& settings);

// "8080" (on 127.0.0.1) or "ADDR:8080"; false for anything else.
bool parseHttpAddress(const std::string& text, std::string* address, long* port);
// web/ in the program's folder, where the build puts the page.
std::string defaultWebRoot();
