// lorvane-server: the tracking server, and the commands an operator runs beside it.
//
//   lorvane-server serve --udp ADDR:PORT --store URL [--policy shared|open] [--keep-days N] ...
//   lorvane-server share --store URL TARGET VIEWER     lets VIEWER locate TARGET
//   lorvane-server unshare --store URL TARGET VIEWER   no longer
//   lorvane-server accounts --store URL                every account and its last report's time
//   lorvane-server account add|rekey|remove --store URL ID   the account's key (printed once)
//   lorvane-server export --store URL --account ID [--from T] [--to T] --format gpx|geojson
//   lorvane-server operator add --store URL NAME (--all | --sees ID...)   password on stdin
//
// URL is sqlite:PATH or a postgresql:// URI. `lorvane-server COMMAND --help` lists every setting
// with its default; `lorvane-server --config FILE serve` reads the settings from a file. Exit codes: 0 done; 2 a usage error; 3 the store could not be opened, read
// or written; 4 the UDP address could not be bound; 5 serve stopped with reports it could not
// store.
#include "tools/command_line.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "server/account_id.h"
#include "server/export.h"
#include "server/operator_command.h"
#include "server/serve.h"
#include "server/store.h"
#include "server/tag_hmac.h"
#include "standins/udp_service.h"

namespace {

constexpr int kStoreError = 3;

int usageError(const std::string& message) {
    std::fprintf(stderr, "lorvane-server: %s (see --help)\n", message.c_str());
    return kUsageError;
}

// What the command line gave, for every subcommand; each reads its own part.
struct Settings {
    std::string udp;
    std::string store;
    std::string policy = "shared";
    int64_t keepDays = 0;
    int64_t askerWindow = kDefaultAskerWindowMs / 1000;
    int64_t answersPerSecond = kDefaultAnswersPerSecond;
    int64_t answerBurst = kDefaultAnswerBurst;
    int64_t commitMs = 100;
    int64_t backlog = 1000000;
    int64_t logEvery = 60;
    int64_t retentionEvery = 60;
    std::string target, viewer;
    std::string account, from, to, format;
    std::string http, webRoot, tiles, overlay;
    bool metricsLogin = false, secureCookie = false;
    int64_t staleSeconds = 120;
    int64_t trackPoints = 100000;
    OperatorSettings op;
};

int runServe(const Settings& s) {
    ServeOptions o;
    size_t colon = s.udp.rfind(':');
    if (colon == std::string::npos || !parsePort(s.udp.c_str() + colon + 1, 0, &o.port))
        return usageError("--udp " + s.udp + ": not ADDR:PORT");
    o.address = s.udp.substr(0, colon);
    o.storeUrl = s.store;
    o.policy = s.policy == "open" ? Policy::Open : Policy::Shared;
    o.keepDays = s.keepDays;
    o.askerWindowMs = s.askerWindow * 1000;
    o.answersPerSecond = static_cast<uint32_t>(s.answersPerSecond);
    o.answerBurst = static_cast<uint32_t>(s.answerBurst);
    o.commitMs = s.commitMs;
    o.backlogLimit = static_cast<size_t>(s.backlog);
    o.logEverySeconds = s.logEvery;
    o.retentionEverySeconds = s.retentionEvery;
    if (!s.http.empty() && !parseHttpAddress(s.http, &o.http.address, &o.http.port))
        return usageError("--http " + s.http + ": not PORT or ADDR:PORT");
    o.http.webRoot = s.webRoot.empty() ? defaultWebRoot() : s.webRoot;
    o.http.tiles = s.tiles;
    o.http.overlay = s.overlay;
    o.http.metricsOpen = !s.metricsLogin;
    o.http.secureCookie = s.secureCookie;
    o.http.staleSeconds = s.staleSeconds;
    o.http.trackPoints = static_cast<size_t>(s.trackPoints);
    return serve(o);
}

Store* openOrSay(const std::string& url) {
    Store* store = nullptr;
    std::string error;
    if (!openStore(url, &store, &error))
        std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
    return store;
}

bool idArgument(const std::string& text, std::string* id) {
    std::string error;
    if (idFromText(text, id, &error))
        return true;
    std::fprintf(stderr, "lorvane-server: \"%s\": %s\n", text.c_str(), error.c_str());
    return false;
}

// An id as `accounts` prints it, one a line: any device can send an id with a tab or a line
// break in it, which would otherwise forge lines of the listing. Control characters and the
// backslash are written as \xNN.
std::string shownId(const std::string& id) {
    std::string text = idText(id), shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    return shown;
}

int storeFailed(const std::string& error) {
    std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
    return kStoreError;
}

int changeSharing(const Settings& s, bool shared) {
    std::string target, viewer;
    if (!idArgument(s.target, &target) || !idArgument(s.viewer, &viewer))
        return kUsageError;
    Store* store = openOrSay(s.store);
    if (store == nullptr)
        return kStoreError;
    bool changed = false;
    std::string error;
    bool ok = setSharing(store, target, viewer, shared, &changed, &error);
    closeStore(store);
    if (!ok)
        return storeFailed(error);
    std::printf("%s %s %s%s\n", s.target.c_str(), shared ? "shares with" : "does not share with",
                s.viewer.c_str(), changed ? "" : " (already so)");
    return 0;
}

// Every account that reported or has a key: its id, its last report's time ("-": none yet) and,
// for an account with a key, a third column "key". The key itself is never shown again.
int runAccounts(const Settings& s) {
    Store* store = openOrSay(s.store);
    if (store == nullptr)
        return kStoreError;
    std::vector<AccountRow> rows;
    std::vector<KeyRow> keys;
    std::string error;
    bool ok = listAccounts(store, &rows, &error) && loadKeys(store, &keys, &error);
    closeStore(store);
    if (!ok)
        return storeFailed(error);
    std::map<std::string, std::string> lines;  // by id: the ordering of the ids' bytes
    for (const AccountRow& row : rows)
        lines[row.account] = utcText(row.lastMs);
    for (const KeyRow& key : keys)
        lines.try_emplace(key.account, "-");
    for (const KeyRow& key : keys)
        lines[key.account] += "\tkey";
    for (const auto& [account, rest] : lines)
        std::printf("%s\t%s\n", shownId(account).c_str(), rest.c_str());
    return 0;
}

// `account add` makes the account's first key, `rekey` replaces it (the device must be given the
// new one; its counter starts again), `remove` takes it away. The key goes to standard output
// once, as 64 hex digits, for the operator to hand to the device's owner.
int changeAccountKey(const Settings& s, const std::string& action) {
    std::string account;
    if (!idArgument(s.account, &account))
        return kUsageError;
    uint8_t key[kAccountKeySize];
    bool removing = action == "remove";
    if (!removing && !randomAccountKey(key)) {
        std::fprintf(stderr, "lorvane-server: the system gave no random bytes for a key\n");
        return kStoreError;
    }
    Store* store = openOrSay(s.store);
    if (store == nullptr)
        return kStoreError;
    std::vector<KeyRow> keys;
    std::string error;
    bool had = false;
    bool ok = loadKeys(store, &keys, &error);
    for (const KeyRow& row : keys)
        had = had || row.account == account;
    bool refused = ok && ((action == "add" && had) || (action != "add" && !had));
    bool changed = false;
    if (ok && !refused)
        ok = setAccountKey(store, account, removing ? nullptr : key, &changed, &error);
    closeStore(store);
    if (!ok)
        return storeFailed(error);
    if (refused)
        return usageError(s.account + (had ? ": has a key already (account rekey replaces it)"
                                           : ": has no key"));
    if (removing) {
        std::printf("%s has no key now\n", s.account.c_str());
        return 0;
    }
    char hex[2 * kAccountKeySize + 1];
    keyToHex(key, hex);
    std::printf("%s\n", hex);
    return 0;
}

int runExport(const Settings& s) {
    std::string account;
    if (!idArgument(s.account, &account))
        return kUsageError;
    int64_t from = INT64_MIN, to = INT64_MAX;
    if ((!s.from.empty() && !parseUtc(s.from, &from)) || (!s.to.empty() && !parseUtc(s.to, &to)))
        return usageError("--from and --to: a UTC time such as 2026-12-13T07:00:00Z");
    Store* store = openOrSay(s.store);
    if (store == nullptr)
        return kStoreError;
    std::vector<StoredReport> reports;
    std::string error;
    bool ok = readHistory(store, account, from, to, &reports, &error);
    closeStore(store);
    if (!ok)
        return storeFailed(error);
    size_t skipped = 0;
    std::string document = s.format == "gpx" ? historyGpx(account, reports, &skipped)
                                             : historyGeoJson(account, reports, &skipped);
    std::fwrite(document.data(), 1, document.size(), stdout);
    if (skipped > 0)
        std::fprintf(stderr, "lorvane-server: %zu reports off the earth left out\n", skipped);
    return 0;
}

void storeOption(CLI::App* command, Settings* s) {
    command->add_option("--store", s->store, "sqlite:PATH or postgresql://...")->required();
}

} // namespace

// The command line through CLI11: subcommands, a config file with a section per subcommand
// (`[serve]`, then `name = value` lines; a flag wins over the file), and --help listing every
// setting with its default. Every usage error exits 2.
int main(int argc, char** argv) {
    CLI::App app{"The Lorvane tracking server, and the commands an operator runs beside it.",
                 "lorvane-server"};
    app.option_defaults()->always_capture_default();
    app.require_subcommand(1);
    app.set_config("--config", "", "settings from FILE: a [serve] section of `name = value` lines");
    app.allow_config_extras(CLI::config_extras_mode::error);
    Settings s;

    CLI::App* serveCommand = app.add_subcommand("serve", "Serves own reports and target queries "
                                                         "over UDP.");
    serveCommand->add_option("--udp", s.udp, "the UDP address and port (port 0: any free one)")
        ->required();
    storeOption(serveCommand, &s);
    serveCommand
        ->add_option("--policy", s.policy,
                     "shared: answer only askers the target shares with; open: every ask")
        ->check(CLI::IsMember({"shared", "open"}));
    serveCommand->add_option("--keep-days", s.keepDays, "remove history older than N days "
                                                        "(0: keep it for ever)")
        ->check(CLI::Range(int64_t(0), int64_t(100000)));
    serveCommand
        ->add_option("--asker-window", s.askerWindow,
                     "seconds an ask speaks for the account that last reported from its address "
                     "and port")
        ->check(CLI::Range(int64_t(1), int64_t(86400)));
    serveCommand->add_option("--answers-per-second", s.answersPerSecond,
                             "answers each source address may draw a second")
        ->check(CLI::Range(int64_t(1), int64_t(1000000)));
    serveCommand->add_option("--answer-burst", s.answerBurst,
                             "answers a source address may draw at once")
        ->check(CLI::Range(int64_t(1), int64_t(1000000)));
    serveCommand->add_option("--commit-ms", s.commitMs, "the longest a report waits for its "
                                                        "transaction")
        ->check(CLI::Range(int64_t(1), int64_t(1000)));
    serveCommand->add_option("--backlog", s.backlog, "reports waiting for the store at most "
                                                     "(about 80 bytes each)")
        ->check(CLI::Range(int64_t(1), int64_t(100000000)));
    serveCommand->add_option("--log-every", s.logEvery, "each kind of event logs one line at "
                                                        "most this often (seconds)")
        ->check(CLI::Range(int64_t(1), int64_t(86400)));
    serveCommand->add_option("--retention-every", s.retentionEvery, "how often retention looks "
                                                                    "for old history (seconds)")
        ->check(CLI::Range(int64_t(1), int64_t(86400)));

    serveCommand->add_option("--http", s.http, "the web view's address, ADDR:PORT or PORT "
                                               "(on 127.0.0.1); none: no web view");
    serveCommand->add_option("--web-root", s.webRoot, "the page's files (default: web/ beside "
                                                      "the program)");
    serveCommand->add_option("--tiles", s.tiles, "the base map's tile URL, {z}/{x}/{y} "
                                                 "(none: a plain background)");
    serveCommand->add_option("--overlay", s.overlay, "a GeoJSON file drawn over the base map");
    serveCommand->add_flag("--metrics-login", s.metricsLogin, "/metrics needs a login too");
    serveCommand->add_flag("--secure-cookie", s.secureCookie, "the session cookie only over "
                                                              "HTTPS (behind a TLS proxy)");
    serveCommand->add_option("--stale-seconds", s.staleSeconds, "the page draws a position "
                                                                "older than this as stale")
        ->check(CLI::Range(int64_t(1), int64_t(86400 * 365)));
    serveCommand->add_option("--track-points", s.trackPoints, "the most points one track the "
                                                              "web view answers carries")
        ->check(CLI::Range(int64_t(2), int64_t(10000000)));

    CLI::App* share = app.add_subcommand("share", "Lets VIEWER locate TARGET.");
    CLI::App* unshare = app.add_subcommand("unshare", "No longer lets VIEWER locate TARGET.");
    for (CLI::App* command : {share, unshare}) {
        storeOption(command, &s);
        command->add_option("TARGET", s.target, "the account located")->required();
        command->add_option("VIEWER", s.viewer, "the account that locates it")->required();
    }
    CLI::App* accounts = app.add_subcommand("accounts", "Lists every account with the UTC time "
                                                        "of its last report.");
    storeOption(accounts, &s);
    CLI::App* account = app.add_subcommand("account", "Gives an account a key, replaces it or "
                                                      "takes it away.");
    account->require_subcommand(1);
    std::string keyAction;
    for (const char* action : {"add", "rekey", "remove"}) {
        CLI::App* command = account->add_subcommand(
            action, std::string(action) == "add"     ? "Makes the account's key and prints it once."
                    : std::string(action) == "rekey" ? "Replaces the key and prints the new one."
                                                     : "Takes the account's key away.");
        storeOption(command, &s);
        command->add_option("ID", s.account, "the account")->required();
        command->callback([&keyAction, action] { keyAction = action; });
    }
    CLI::App* exportCommand = app.add_subcommand("export", "Writes an account's history as GPX "
                                                           "or GeoJSON to standard output.");
    storeOption(exportCommand, &s);
    exportCommand->add_option("--account", s.account, "the account")->required();
    exportCommand->add_option("--from", s.from, "first receive time, UTC: 2026-12-13 or "
                                                "2026-12-13T07:00:00Z");
    exportCommand->add_option("--to", s.to, "receive times before this, UTC");
    exportCommand->add_option("--format", s.format, "the document")
        ->required()
        ->check(CLI::IsMember({"gpx", "geojson"}));

    CLI::App* operatorCommand = addOperatorCommand(&app, &s.op);

    if (int code = parseCommandLine(&app, argc, argv); code >= 0)
        return code;
    if (serveCommand->parsed())
        return runServe(s);
    if (share->parsed())
        return changeSharing(s, true);
    if (unshare->parsed())
        return changeSharing(s, false);
    if (accounts->parsed())
        return runAccounts(s);
    if (operatorCommand->parsed())
        return runOperatorCommand(s.op);
    if (account->parsed())
        return changeAccountKey(s, keyAction);
    return runExport(s);
}
