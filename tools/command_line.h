#pragma once
// Every program of the tree reads its command line through CLI11 in one way: --help lists every
// setting with its default and exits 0, as --version does after the version; a usage error says what is wrong and how to get help, on
// standard error, and exits 2, which the scripts tell from a failure of the work itself (1).
#include <CLI/CLI.hpp>

constexpr int kUsageError = 2;

// -1 when the program goes on, else the code it exits with.
inline int parseCommandLine(CLI::App* app, int argc, char** argv) {
    try {
        app->parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here too, with nothing wrong: CLI11 says 0 for them.
        return app->exit(e) == 0 ? 0 : kUsageError;
    }
    return -1;
}
