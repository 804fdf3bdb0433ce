/*
 * Registers and runs `operator add`. The CLI11 setup fills an OperatorSettings, and
 * runOperatorCommand checks the name and accounts, reads a password from standard input, hashes it
 * with libsodium and writes one OperatorRow through the web store. It exits with 2 for bad input
 * and 3 when hashing or the store fails. The file also holds two helpers for the web view's
 * settings: parsing a listen address and finding the page folder beside the executable.
 */
#include "server/operator_command.h"

#include <arpa/inet.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "server/account_id.h"
#include "server/store.h"
#include "server/web_store.h"
#include "standins/udp_service.h"

namespace {

constexpr size_t kMinPassword = 8;
constexpr size_t kMaxPassword = 1024;

// One line from standard input; on a terminal asked for and not echoed.
bool readPassword(std::string* password) {
    // Echo is turned off only on a terminal, so a piped password works the same. The prompt goes
    // to standard error, leaving standard output for the result line.
    bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "password: ");
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    bool ok = static_cast<bool>(std::getline(std::cin, *password));
    if (terminal) {
        // Restored whether or not getline succeeded; the newline stands in for the Enter that was
        // not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    // Input ending in CRLF would otherwise keep the '\r' as part of the password and its length.
    if (!password->empty() && password->back() == '\r')
        password->pop_back();
    return ok;
}

bool validName(const std::string& name) {
    // Byte length 1 to 64; bytes up to space and DEL are refused, while bytes from 0x80 up pass,
    // so UTF-8 names are accepted.
    if (name.empty() || name.size() > 64)
        return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

CLI::App* addOperatorCommand(CLI::App* app, OperatorSettings* s) {
    CLI::App* command = app->add_subcommand("operator", "Manages the web view's operators.");
    command->require_subcommand(1);
    CLI::App* add = command->add_subcommand(
        "add", "Adds an operator; its password is read from standard input.");
    add->add_option("--store", s->store, "sqlite:PATH or postgresql://...")->required();
    add->add_option("NAME", s->name, "the operator's login name")->required();
    auto* all = add->add_flag("--all", s->all, "sees every account");
    auto* sees = add->add_option("--sees", s->sees, "an account it sees (repeat for more)");
    // Giving both is a parse error; giving neither is caught later by runOperatorCommand.
    all->excludes(sees);
    return command;
}

int runOperatorCommand(const OperatorSettings& s) {
    if (!validName(s.name)) {
        std::fprintf(stderr, "lorvane-server: operator name: 1 to 64 characters, no spaces or "
                             "control characters\n");
        return 2;
    }
    if (!s.all && s.sees.empty()) {
        std::fprintf(stderr, "lorvane-server: say what the operator sees: --all or --sees ID\n");
        return 2;
    }
    OperatorRow row;
    row.name = s.name;
    row.seesAll = s.all;
    for (const std::string& text : s.sees) {
        std::string id, error;
        // The first bad --sees value stops the command before any password is asked for.
        if (!idFromText(text, &id, &error)) {
            std::fprintf(stderr, "lorvane-server: \"%s\": %s\n", text.c_str(), error.c_str());
            return 2;
        }
        row.sees.push_back(id);
    }
    std::string password;
    if (!readPassword(&password) || password.size() < kMinPassword ||
        password.size() > kMaxPassword) {
        std::fprintf(stderr, "lorvane-server: a password of %zu to %zu bytes on standard input\n",
                     kMinPassword, kMaxPassword);
        return 2;
    }
    char hash[crypto_pwhash_STRBYTES];
    // crypto_pwhash_str writes one NUL-terminated string holding algorithm, parameters and salt,
    // so only `hash` needs storing.
    if (sodium_init() < 0 ||
        crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        std::fprintf(stderr, "lorvane-server: the password could not be hashed (memory)\n");
        return 3;
    }
    // The plaintext is wiped as soon as the hash exists.
    sodium_memzero(password.data(), password.size());
    row.passwordHash = hash;
    // Opening the store applies the migrations the web view's tables come with.
    Store* store = nullptr;
    WebStore* web = nullptr;
    std::string error;
    // Short-circuits: a failing open skips the later steps, yet both close calls run either way,
    // with any pointer not opened still nullptr.
    bool ok = openStore(s.store, &store, &error) && openWebStore(s.store, &web, &error) &&
              addOperator(web, row, &error);
    closeWebStore(web);
    closeStore(store);
    if (!ok) {
        std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
        return 3;
    }
    std::printf("operator %s added, sees %s\n", s.name.c_str(),
                s.all ? "every account" : (std::to_string(row.sees.size()) + " accounts").c_str());
    return 0;
}

bool parseHttpAddress(const std::string& text, std::string* address, long* port) {
    size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
    std::string digits = colon == std::string::npos ? text : text.substr(colon + 1);
    in_addr ignored{};
    if (inet_pton(AF_INET, host.c_str(), &ignored) != 1 || !parsePort(digits.c_str(), 0, port))
        return false;
    *address = host;
    return true;
}

std::string defaultWebRoot() {
    char path[4096];
    // readlink does not NUL-terminate, so the string is built from n; on failure the relative
    // "web" is returned.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "web";
    std::string exe(path, static_cast<size_t>(n));
    // Keeps the folder with its slash: /opt/x/bin/lorvane-server gives /opt/x/bin/web.
    return exe.substr(0, exe.rfind('/') + 1) + "web";
}
