// lorvane-server: the tracking server, and the commands an operator runs beside it.
//
//   lorvane-server serve --udp ADDR:PORT --store URL [--policy shared|open] [--keep-days N] ...
//   lorvane-server share --store URL TARGET VIEWER     lets VIEWER locate TARGET
//   lorvane-server unshare --store URL TARGET VIEWER   no longer
//   lorvane-server accounts --store URL                every account and its last report's time
//   lorvane-server export --store URL --account ID [--from T] [--to T] --format gpx|geojson
//
// URL is sqlite:PATH or a postgresql:// URI. `lorvane-server COMMAND --help` lists every setting
// with its default. Exit codes: 0 done; 2 a usage error; 3 the store could not be opened, read
// or written; 4 the UDP address could not be bound; 5 serve stopped with reports it could not
// store.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "server/account_id.h"
#include "server/export.h"
#include "server/options.h"
#include "server/serve.h"
#include "server/store.h"
#include "standins/udp_service.h"

namespace {

constexpr int kUsageError = 2;
constexpr int kStoreError = 3;

const std::vector<Setting> kServeSettings = {
    {"udp", "ADDR:PORT", nullptr, "the UDP address and port to serve (port 0: any free one)"},
    {"store", "URL", nullptr, "sqlite:PATH or postgresql://..."},
    {"policy", "shared|open", "shared",
     "shared: answer only askers the target shares with; open: answer every ask"},
    {"keep-days", "N", "0", "remove history older than N days (0: keep it for ever)"},
    {"asker-window", "SECONDS", "60",
     "an ask speaks for the account that last reported from its address and port this recently"},
    {"answers-per-second", "N", "50", "answers each source address may draw a second"},
    {"answer-burst", "N", "100", "answers a source address may draw at once"},
    {"commit-ms", "MS", "100", "the longest a report waits for its transaction"},
    {"backlog", "N", "1000000", "reports waiting for the store at most (about 80 bytes each)"},
    {"log-every", "SECONDS", "60", "each kind of event logs one line at most this often"},
    {"retention-every", "SECONDS", "60", "how often retention looks for old history"},
};
const std::vector<Setting> kStoreSettings = {
    {"store", "URL", nullptr, "sqlite:PATH or postgresql://..."},
};
const std::vector<Setting> kExportSettings = {
    {"store", "URL", nullptr, "sqlite:PATH or postgresql://..."},
    {"account", "ID", nullptr, "the account whose history to write"},
    {"from", "TIME", "", "first receive time, UTC: 2026-12-13 or 2026-12-13T07:00:00Z"},
    {"to", "TIME", "", "receive times before this, UTC"},
    {"format", "gpx|geojson", nullptr, "the document to write to standard output"},
};

struct Command {
    const char* name;
    const char* positional;
    const char* what;
    const std::vector<Setting>* settings;
    int (*run)(const Arguments& arguments);
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "lorvane-server: %s (see --help)\n", message.c_str());
    return kUsageError;
}

bool number(const Arguments& a, const char* name, int64_t lowest, int64_t highest,
            int64_t* value) {
    return parseNumber(a.values.at(name), lowest, highest, value);
}

int runServe(const Arguments& a) {
    if (!a.positional.empty())
        return usageError("serve takes no " + a.positional[0]);
    ServeOptions o;
    const std::string& udp = a.values.at("udp");
    size_t colon = udp.rfind(':');
    if (colon == std::string::npos || !parsePort(udp.c_str() + colon + 1, 0, &o.port))
        return usageError("--udp " + udp + ": not ADDR:PORT");
    o.address = udp.substr(0, colon);
    o.storeUrl = a.values.at("store");
    const std::string& policy = a.values.at("policy");
    if (policy != "shared" && policy != "open")
        return usageError("--policy " + policy + ": shared or open");
    o.policy = policy == "open" ? Policy::Open : Policy::Shared;
    int64_t window = 0, perSecond = 0, burst = 0, backlog = 0;
    if (!number(a, "keep-days", 0, 100000, &o.keepDays))
        return usageError("--keep-days: a number of days, 0 for ever");
    if (!number(a, "asker-window", 1, 86400, &window))
        return usageError("--asker-window: 1 to 86400 seconds");
    if (!number(a, "answers-per-second", 1, 1000000, &perSecond) ||
        !number(a, "answer-burst", 1, 1000000, &burst))
        return usageError("--answers-per-second and --answer-burst: 1 to 1000000");
    if (!number(a, "commit-ms", 1, 1000, &o.commitMs))
        return usageError("--commit-ms: 1 to 1000");
    if (!number(a, "backlog", 1, 100000000, &backlog))
        return usageError("--backlog: 1 to 100000000 reports");
    if (!number(a, "log-every", 1, 86400, &o.logEverySeconds) ||
        !number(a, "retention-every", 1, 86400, &o.retentionEverySeconds))
        return usageError("--log-every and --retention-every: 1 to 86400 seconds");
    o.askerWindowMs = window * 1000;
    o.answersPerSecond = static_cast<uint32_t>(perSecond);
    o.answerBurst = static_cast<uint32_t>(burst);
    o.backlogLimit = static_cast<size_t>(backlog);
    return serve(o);
}

Store* openOrSay(const Arguments& a) {
    Store* store = nullptr;
    std::string error;
    if (!openStore(a.values.at("store"), &store, &error))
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

int changeSharing(const Arguments& a, bool shared) {
    if (a.positional.size() != 2)
        return usageError("name the TARGET and the VIEWER");
    std::string target, viewer;
    if (!idArgument(a.positional[0], &target) || !idArgument(a.positional[1], &viewer))
        return kUsageError;
    Store* store = openOrSay(a);
    if (store == nullptr)
        return kStoreError;
    bool changed = false;
    std::string error;
    bool ok = setSharing(store, target, viewer, shared, &changed, &error);
    closeStore(store);
    if (!ok) {
        std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
        return kStoreError;
    }
    std::printf("%s %s %s%s\n", a.positional[0].c_str(), shared ? "shares with" : "does not share with",
                a.positional[1].c_str(), changed ? "" : " (already so)");
    return 0;
}

int runShare(const Arguments& a) { return changeSharing(a, true); }
int runUnshare(const Arguments& a) { return changeSharing(a, false); }

int runAccounts(const Arguments& a) {
    if (!a.positional.empty())
        return usageError("accounts takes no " + a.positional[0]);
    Store* store = openOrSay(a);
    if (store == nullptr)
        return kStoreError;
    std::vector<AccountRow> rows;
    std::string error;
    bool ok = listAccounts(store, &rows, &error);
    closeStore(store);
    if (!ok) {
        std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
        return kStoreError;
    }
    for (const AccountRow& row : rows)
        std::printf("%s\t%s\n", idText(row.account).c_str(), utcText(row.lastMs).c_str());
    return 0;
}

int runExport(const Arguments& a) {
    if (!a.positional.empty())
        return usageError("export takes no " + a.positional[0]);
    std::string account;
    if (!idArgument(a.values.at("account"), &account))
        return kUsageError;
    int64_t from = INT64_MIN, to = INT64_MAX;
    const std::string& fromText = a.values.at("from");
    const std::string& toText = a.values.at("to");
    if ((!fromText.empty() && !parseUtc(fromText, &from)) ||
        (!toText.empty() && !parseUtc(toText, &to)))
        return usageError("--from and --to: a UTC time such as 2026-12-13T07:00:00Z");
    const std::string& format = a.values.at("format");
    if (format != "gpx" && format != "geojson")
        return usageError("--format " + format + ": gpx or geojson");
    Store* store = openOrSay(a);
    if (store == nullptr)
        return kStoreError;
    std::vector<StoredReport> reports;
    std::string error;
    bool ok = readHistory(store, account, from, to, &reports, &error);
    closeStore(store);
    if (!ok) {
        std::fprintf(stderr, "lorvane-server: %s\n", error.c_str());
        return kStoreError;
    }
    size_t skipped = 0;
    std::string document = format == "gpx" ? historyGpx(account, reports, &skipped)
                                           : historyGeoJson(account, reports, &skipped);
    std::fwrite(document.data(), 1, document.size(), stdout);
    if (skipped > 0)
        std::fprintf(stderr, "lorvane-server: %zu reports off the earth left out\n", skipped);
    return 0;
}

const Command kCommands[] = {
    {"serve", "", "Serves own reports and target queries over UDP.", &kServeSettings, runServe},
    {"share", "TARGET VIEWER", "Lets VIEWER locate TARGET.", &kStoreSettings, runShare},
    {"unshare", "TARGET VIEWER", "No longer lets VIEWER locate TARGET.", &kStoreSettings,
     runUnshare},
    {"accounts", "", "Lists every account with the UTC time of its last report.",
     &kStoreSettings, runAccounts},
    {"export", "", "Writes an account's history as GPX or GeoJSON.", &kExportSettings,
     runExport},
};

int mainUsage(FILE* to) {
    std::fprintf(to, "usage: lorvane-server COMMAND [settings]\ncommands:\n");
    for (const Command& c : kCommands)
        std::fprintf(to, "  %-9s %s\n", c.name, c.what);
    std::fprintf(to, "`lorvane-server COMMAND --help` lists the command's settings.\n");
    return to == stdout ? 0 : kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return mainUsage(stderr);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return mainUsage(stdout);
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        Arguments arguments;
        std::string error;
        if (!parseArguments(argc, argv, 2, *c.settings, &arguments, &error))
            return usageError(error);
        if (arguments.help) {
            std::fputs(usageText(c.name, c.positional, c.what, *c.settings).c_str(), stdout);
            return 0;
        }
        return c.run(arguments);
    }
    std::fprintf(stderr, "lorvane-server: unknown command %s\n", argv[1]);
    return mainUsage(stderr);
}
