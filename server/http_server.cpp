// The web view's routes. Each handler checks its parameters first and answers 4xx with a JSON
// {"error": "..."} naming what is wrong; the store is asked with bound values only.
#include "server/http_server.h"

#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "server/account_id.h"
#include "server/export.h"
#include "server/live_view.h"
#include "server/store.h"
#include "server/web_store.h"

using nlohmann::json;

namespace {

// The pool serves every request. Since at most kMaxLiveClients streams each hold a thread, at
// least 8 of the 16 threads stay free for other requests.
constexpr int kThreads = 16;
constexpr int kMaxLiveClients = 8;         // each holds a thread of the pool
// Passed to set_payload_max_length in startHttp, so the library refuses login and sharing bodies
// above 16 KiB before any handler parses them.
constexpr size_t kMaxBody = 16 * 1024;
constexpr size_t kDefaultPage = 1000;
constexpr size_t kMaxPage = 10000;
// 31 days is 2,678,400,000 ms, which is beyond a 32-bit int, so the literal is 64-bit. handleTrack
// refuses any span wider than this.
constexpr int64_t kMaxTrackSpanMs = 31LL * 86400000;
constexpr size_t kMaxSessions = 10000;
constexpr int64_t kSessionMs = 12LL * 3600000;
// This cap and kMaxSessions bound the two maps, so memory stays limited however many tokens or
// name/address pairs arrive. handleLogin checks both.
constexpr size_t kMaxLoginRecords = 10000;
constexpr int64_t kMaxLoginDelayMs = 60000;
// A stream that sees no change for this long still writes a comment line, so the connection keeps
// carrying traffic.
constexpr int64_t kLiveKeepAliveMs = 15000;
constexpr int64_t kLiveBatchMs = 200;      // changes are sent at most this often per stream
constexpr const char* kCookie = "lorvane_session";

// This is a steady clock, not wall time. Session expiry and login waits are only compared against
// it, so changing the system clock neither ends nor prolongs them.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Who is logged in: what the operator may see, fixed at login.
struct Viewer {
    std::string name;
    bool seesAll = false;
    // Copied from the operator row at login. A later change to an operator's accounts only takes
    // effect at the next login.
    std::set<std::string> sees;  // wire bytes
    int64_t expiresMs = 0;
};

// seesAll overrides the set. A viewer with neither sees nothing.
bool maySee(const Viewer& v, const std::string& account) {
    return v.seesAll || v.sees.count(account) > 0;
}

// Failed logins of one name from one address: each doubles the wait before the next try.
struct LoginRecord {
    // failures is held at 16 or below by handleLogin; nextTryMs is on nowMs's steady clock.
    int failures = 0;
    int64_t nextTryMs = 0;
};

} // namespace

// Every handler thread shares this struct. sessions and logins are guarded by sessionMutex, both
// store connections by storeMutex, and the live view by its own mutex. The event stream's wait
// predicate takes sessionMutex while it holds the view's mutex, so no code may take the view's
// mutex while it holds sessionMutex.
struct HttpServer {
    HttpOptions options;
    LiveView* view = nullptr;
    httplib::Server http;
    std::thread thread;
    std::mutex storeMutex;  // one request at a time on the store connections
    Store* store = nullptr;
    WebStore* webStore = nullptr;
    std::mutex sessionMutex;
    std::map<std::string, Viewer> sessions;        // by token
    std::map<std::string, LoginRecord> logins;     // by name and address
    std::mutex verifyMutex;  // argon2id takes 64 MiB a check: one at a time
    std::string dummyHash;   // checked for an unknown name, so it takes as long as a known one
    // Raised in handleEvents before the limit check, and lowered by the stream's release callback
    // when the stream ends.
    std::atomic<int> liveClients{0};
};

namespace {

void answerJson(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // The replace handler writes U+FFFD for invalid UTF-8 instead of throwing. Operator names and
    // the other strings sent here are not checked as UTF-8 in this file.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void answerError(httplib::Response& res, int status, const std::string& message) {
    answerJson(res, status, json{{"error", message}});
}

// The session cookie's value from the Cookie header, or "" when there is none. A match counts only
// at the start or after ' ' or ';', so "xlorvane_session=1" is skipped, while "a=1;
// lorvane_session=abc; b=2" yields "abc".
std::string cookieToken(const httplib::Request& req) {
    std::string cookies = req.get_header_value("Cookie");
    std::string key = std::string(kCookie) + "=";
    size_t at = 0;
    while ((at = cookies.find(key, at)) != std::string::npos) {
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            size_t start = at + key.size();
            size_t end = cookies.find(';', start);
            return cookies.substr(start, end == std::string::npos ? std::string::npos : end - start);
        }
        at += key.size();
    }
    return "";
}

// The session's viewer; false (and 401 answered) when there is none.
bool loggedIn(HttpServer* s, const httplib::Request& req, httplib::Response& res, Viewer* viewer) {
    std::string token = cookieToken(req);
    std::lock_guard<std::mutex> lock(s->sessionMutex);
    auto it = s->sessions.find(token);
    // An empty token never names a session, because sessions are only stored under newToken's 64
    // hex characters. An expired session is erased here the first time it is seen.
    if (token.empty() || it == s->sessions.end() || it->second.expiresMs < nowMs()) {
        if (it != s->sessions.end())
            s->sessions.erase(it);
        answerError(res, 401, "log in first");
        return false;
    }
    *viewer = it->second;
    return true;
}

// An account id parameter: false (and 400 answered) when missing or not an id.
bool idParam(const httplib::Request& req, httplib::Response& res, const char* name,
             std::string* id) {
    if (!req.has_param(name)) {
        answerError(res, 400, std::string(name) + ": missing");
        return false;
    }
    std::string error;
    // The parameter arrives as UTF-8 text and becomes wire bytes, the form the view and the store
    // key on.
    if (!idFromText(req.get_param_value(name), id, &error)) {
        answerError(res, 400, std::string(name) + ": " + error);
        return false;
    }
    return true;
}

// A whole decimal number in [low, high]; false for anything else.
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t* out) {
    // At most nineteen characters are accepted. strtoll saturates anything beyond the int64 range,
    // and the range check then refuses it. A '+' sign, spaces, a '-' anywhere but first, and a '-'
    // with no digits are all refused.
    if (text.empty() || text.size() > 19)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    int64_t value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < low || value > high)
        return false;
    *out = value;
    return true;
}

// A time parameter: UTC milliseconds or a UTC time as `export` takes it.
bool timeParam(const httplib::Request& req, httplib::Response& res, const char* name,
               int64_t* ms) {
    std::string text = req.get_param_value(name);
    // A string of digits is read as milliseconds first. Text like "2026-12-13" fails that test and
    // goes to parseUtc. A negative number fails both and is refused.
    if (text.empty() || (!parseNumber(text, 0, 253402300799999, ms) && !parseUtc(text, ms))) {
        answerError(res, 400, std::string(name) + ": a UTC time (2026-12-13T07:00:00Z) or "
                                                  "milliseconds since 1970");
        return false;
    }
    return true;
}

json positionJson(const std::string& account, const LatestPosition& p) {
    // Coordinates go out in degrees (millionths divided by 1e6), and the time goes out both as
    // milliseconds and as UTC text.
    return json{{"id", idText(account)},
                {"lat", p.body.latitude / 1e6},
                {"lon", p.body.longitude / 1e6},
                {"ms", p.receivedMs},
                {"time", utcText(p.receivedMs)},
                {"speed", p.body.speed},
                {"course", p.body.course},
                {"altitude", p.body.altitude},
                {"quality", p.body.quality}};
}

// Whether the account is one the viewer may see and the server knows.
bool knownTo(HttpServer* s, const Viewer& v, const std::string& account) {
    // An account the viewer may not see is refused before the view's mutex is taken. Callers
    // answer 404 in both cases, so the answer does not tell whether such an account exists.
    if (!maySee(v, account))
        return false;
    std::lock_guard<std::mutex> lock(s->view->mutex);
    return s->view->latest.count(account) > 0;
}

} // namespace

namespace {

std::string newToken() {
    // 32 random bytes from libsodium become 64 hex characters; the buffer holds one more character
    // for the terminating zero.
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// Checks the password against the operator's hash, or against a dummy one when there is no such
// operator, so that the time taken does not tell which names exist.
bool passwordMatches(HttpServer* s, const std::string& name, const std::string& password,
                     OperatorRow* row, std::string* error) {
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(s->storeMutex);
        if (!findOperator(s->webStore, name, row, &found, error))
            return false;
    }
    // The verify runs whether or not the name exists. The dummy hash is of "-", so that password
    // matches it, but found is false and the login still fails.
    const std::string& hash = found ? row->passwordHash : s->dummyHash;
    std::lock_guard<std::mutex> lock(s->verifyMutex);
    bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(),
                                          password.size()) == 0;
    // On a store failure, *error is set and false is returned before any verify; handleLogin tells
    // this apart from a wrong password by the error text.
    return found && match;
}

// The caller holds sessionMutex. A login record outlives its wait by kMaxLoginDelayMs, so a pair
// that fails again within that time keeps its count.
void forgetOldRecords(HttpServer* s, int64_t now) {
    for (auto it = s->sessions.begin(); it != s->sessions.end();)
        it = it->second.expiresMs < now ? s->sessions.erase(it) : std::next(it);
    for (auto it = s->logins.begin(); it != s->logins.end();)
        it = it->second.nextTryMs + kMaxLoginDelayMs < now ? s->logins.erase(it) : std::next(it);
}

void handleLogin(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    // Parsed without exceptions: bad JSON gives a discarded value that is not an object. The
    // object check comes first, so operator[] only inserts nulls into an object, and nulls fail
    // is_string.
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body["name"].is_string() || !body["password"].is_string())
        return answerError(res, 400, "a JSON object with \"name\" and \"password\" strings");
    std::string name = body["name"], password = body["password"];
    if (name.empty() || name.size() > 64 || password.size() > 1024)
        return answerError(res, 400, "name: 1 to 64 bytes, password: at most 1024");
    // Failures are counted per name and client address, joined by a newline.
    std::string key = name + "\n" + req.remote_addr;
    {
        std::lock_guard<std::mutex> lock(s->sessionMutex);
        auto it = s->logins.find(key);
        int64_t now = nowMs();
        // The wait is checked before the password hash, so a locked-out pair costs no argon2id
        // work.
        if (it != s->logins.end() && now < it->second.nextTryMs) {
            // Rounded up to whole seconds: 1500 ms left gives Retry-After 2.
            int64_t wait = (it->second.nextTryMs - now + 999) / 1000;
            res.set_header("Retry-After", std::to_string(wait));
            return answerError(res, 429, "too many failed logins: try again in " +
                                             std::to_string(wait) + " s");
        }
    }
    OperatorRow row;
    std::string error;
    bool match = passwordMatches(s, name, password, &row, &error);
    if (!error.empty())
        return answerError(res, 503, "the store: " + error);
    std::lock_guard<std::mutex> lock(s->sessionMutex);
    int64_t now = nowMs();
    // Pruning runs on each login that gets past the hash, so the size checks below see only live
    // entries.
    forgetOldRecords(s, now);
    if (!match) {
        // When the table is full, new pairs go unrecorded, but pairs already in it keep counting.
        if (s->logins.size() < kMaxLoginRecords || s->logins.count(key)) {
            LoginRecord& r = s->logins[key];
            r.failures = std::min(r.failures + 1, 16);
            // The wait doubles with each failure: 1 s, 2 s, 4 s and so on. The seventh failure
            // would wait 64 s and is held at 60 s. Capping failures at 16 keeps the shift within
            // range.
            r.nextTryMs = now + std::min<int64_t>(kMaxLoginDelayMs, 1000LL << (r.failures - 1));
        }
        return answerError(res, 401, "wrong name or password");
    }
    // A successful login clears the pair's failures.
    s->logins.erase(key);
    if (s->sessions.size() >= kMaxSessions)
        return answerError(res, 503, "too many sessions");
    Viewer v{row.name, row.seesAll, std::set<std::string>(row.sees.begin(), row.sees.end()),
             now + kSessionMs};
    std::string token = newToken();
    s->sessions[token] = v;
    // HttpOnly keeps the token away from page scripts, and SameSite=Strict keeps it off requests
    // started by other sites. Secure is added only when the option asks for it.
    res.set_header("Set-Cookie", std::string(kCookie) + "=" + token +
                                     "; Path=/; HttpOnly; SameSite=Strict" +
                                     (s->options.secureCookie ? "; Secure" : ""));
    answerJson(res, 200, json{{"name", row.name}, {"seesAll", row.seesAll}});
}

void handleLogout(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    {
        std::lock_guard<std::mutex> lock(s->sessionMutex);
        // An empty or unknown token erases nothing.
        s->sessions.erase(cookieToken(req));
    }
    // Its live streams see it at once.
    s->view->changed.notify_all();
    // Max-Age=0 tells the browser to drop the cookie.
    res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; "
                                                        "Max-Age=0");
    answerJson(res, 200, json{{"ok", true}});
}

void handleMe(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    Viewer v;
    if (!loggedIn(s, req, res, &v))
        return;
    // overlay only says whether one is configured; its content comes from /api/overlay.
    answerJson(res, 200,
               json{{"name", v.name},
                    {"seesAll", v.seesAll},
                    {"tiles", s->options.tiles},
                    {"overlay", !s->options.overlay.empty()},
                    {"staleSeconds", s->options.staleSeconds}});
}

// GET /api/positions?limit=N&after=ID: the latest positions the operator may see, by id, a page
// at a time; "next" is the `after` of the next page, null after the last.
void handlePositions(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    Viewer v;
    if (!loggedIn(s, req, res, &v))
        return;
    int64_t limit = kDefaultPage;
    // limit is optional; when it is given, it must be a whole number from 1 to kMaxPage.
    if (req.has_param("limit") &&
        !parseNumber(req.get_param_value("limit"), 1, kMaxPage, &limit))
        return answerError(res, 400, "limit: a whole number from 1 to " + std::to_string(kMaxPage));
    std::string after;
    // after is compared as wire bytes. When it is absent it stays "", which sorts below every id
    // of 1 to 15 bytes, so the first page starts at the lowest id.
    if (req.has_param("after") && !idParam(req, res, "after", &after))
        return;
    std::vector<std::pair<std::string, LatestPosition>> rows;
    {
        // Matching entries are copied while the view's mutex is held and sorted after it is
        // released.
        std::lock_guard<std::mutex> lock(s->view->mutex);
        for (const auto& [account, position] : s->view->latest)
            if (account > after && maySee(v, account))
                rows.emplace_back(account, position);
    }
    size_t count = std::min(rows.size(), static_cast<size_t>(limit));
    // Only the first count rows are put in order. With limit 2 and ids a, b, c, the page is a, b
    // and next is "b"; the call with after=b returns c and next null.
    std::partial_sort(rows.begin(), rows.begin() + static_cast<long>(count), rows.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
    json list = json::array();
    for (size_t i = 0; i < count; ++i)
        list.push_back(positionJson(rows[i].first, rows[i].second));
    // next is the last returned id as text, which idParam turns back into the same bytes.
    json next = count < rows.size() ? json(idText(rows[count - 1].first)) : json(nullptr);
    answerJson(res, 200, json{{"positions", list}, {"next", next}});
}

// GET /api/track?account=ID&from=T&to=T[&format=geojson|gpx]: the account's reports received
// from `from` up to `to`, at most options.trackPoints of them (X-Track-Truncated says when more were).
void handleTrack(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    Viewer v;
    if (!loggedIn(s, req, res, &v))
        return;
    std::string account;
    int64_t from = 0, to = 0;
    // Parameters are checked in this order, and the first bad one answers 400.
    if (!idParam(req, res, "account", &account) || !timeParam(req, res, "from", &from) ||
        !timeParam(req, res, "to", &to))
        return;
    std::string format = req.has_param("format") ? req.get_param_value("format") : "geojson";
    if (format != "geojson" && format != "gpx")
        return answerError(res, 400, "format: geojson or gpx");
    // to must be later than from; a span of exactly 31 days is allowed.
    if (to <= from || to - from > kMaxTrackSpanMs)
        return answerError(res, 400, "from before to, at most 31 days apart");
    // The view is consulted only after the cheap parameter checks have passed.
    if (!knownTo(s, v, account))
        return answerError(res, 404, "no such account");
    std::vector<StoredReport> reports;
    bool truncated = false;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(s->storeMutex);
        // At most options.trackPoints reports are read; truncated says that more lay in the range.
        if (!readTrack(s->webStore, account, from, to, s->options.trackPoints, &reports,
                       &truncated, &error))
            return answerError(res, 503, "the store: " + error);
    }
    size_t skipped = 0;
    // The header is set before the content, so it goes out with either format.
    if (truncated)
        res.set_header("X-Track-Truncated", "true");
    if (format == "gpx")
        res.set_content(historyGpx(account, reports, &skipped), "application/gpx+xml");
    else
        res.set_content(historyGeoJson(account, reports, &skipped), "application/geo+json");
}

// GET /api/sharing[?target=ID]: the rules whose target the operator may see.
void handleSharingList(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    Viewer v;
    if (!loggedIn(s, req, res, &v))
        return;
    std::string only;
    // When a target is given and the viewer may not see it, the answer is 404 rather than an empty
    // list.
    if (req.has_param("target")) {
        if (!idParam(req, res, "target", &only))
            return;
        if (!maySee(v, only))
            return answerError(res, 404, "no such account");
    }
    std::vector<std::pair<std::string, std::string>> rules;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(s->storeMutex);
        if (!loadSharing(s->store, &rules, &error))
            return answerError(res, 503, "the store: " + error);
    }
    // Pairs sort by target and then by viewer bytes, so the list comes back in the same order on
    // every call.
    std::sort(rules.begin(), rules.end());
    json list = json::array();
    // Rules are filtered after loading: only targets the viewer may see, and only the one target
    // when one was asked for.
    for (const auto& [target, viewer] : rules)
        if (maySee(v, target) && (only.empty() || target == only))
            list.push_back(json{{"target", idText(target)}, {"viewer", idText(viewer)}});
    answerJson(res, 200, json{{"rules", list}});
}

// POST /api/sharing {"target": ID, "viewer": ID} grants; DELETE /api/sharing?target=&viewer=
// revokes. The operator must see the target.
void changeSharing(HttpServer* s, const httplib::Request& req, httplib::Response& res,
                   bool shared) {
    Viewer v;
    if (!loggedIn(s, req, res, &v))
        return;
    std::string target, viewer, error;
    // POST takes the ids from a JSON body and DELETE from query parameters; both end up as wire
    // bytes.
    if (shared) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body["target"].is_string() || !body["viewer"].is_string())
            return answerError(res, 400, "a JSON object with \"target\" and \"viewer\" ids");
        if (!idFromText(body["target"], &target, &error))
            return answerError(res, 400, "target: " + error);
        if (!idFromText(body["viewer"], &viewer, &error))
            return answerError(res, 400, "viewer: " + error);
    } else if (!idParam(req, res, "target", &target) || !idParam(req, res, "viewer", &viewer)) {
        return;
    }
    // Only the target is checked against the viewer; the viewer id may be any account.
    if (!maySee(v, target))
        return answerError(res, 404, "no such account");
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(s->storeMutex);
        if (!setSharing(s->store, target, viewer, shared, &changed, &error))
            return answerError(res, 503, "the store: " + error);
    }
    // changed is whatever setSharing reported for this call.
    answerJson(res, 200, json{{"target", idText(target)}, {"viewer", idText(viewer)},
                              {"shared", shared}, {"changed", changed}});
}

// Unlike loggedIn, it erases nothing. It is called while the view's mutex is held.
bool sessionAlive(HttpServer* s, const std::string& token) {
    std::lock_guard<std::mutex> lock(s->sessionMutex);
    auto it = s->sessions.find(token);
    return it != s->sessions.end() && it->second.expiresMs >= nowMs();
}

// Returns the changes after *seen as one event, a reset event, or "" when nothing new is visible.
// The view keeps its latest kLiveRing changes in a ring indexed by sequence modulo kLiveRing.
std::string changesEvent(HttpServer* s, const Viewer& v, uint64_t* seen) {
    json list = json::array();
    bool reset = false;
    {
        std::lock_guard<std::mutex> lock(s->view->mutex);
        uint64_t newest = s->view->sequence;
        // More than kLiveRing changes since *seen means some entries were overwritten, so the
        // individual changes can no longer be sent.
        if (newest - *seen > kLiveRing) {
            reset = true;
        } else {
            for (uint64_t q = *seen + 1; q <= newest; ++q) {
                const LiveChange& c = s->view->ring[q % kLiveRing];
                if (maySee(v, c.account))
                    list.push_back(positionJson(c.account, c.position));
            }
        }
        *seen = newest;
    }
    // Too far behind to catch up: the page reads every position again.
    if (reset)
        return "event: reset\ndata: {}\n\n";
    // Changes the viewer may not see still advance *seen, so the stream's wait does not wake for
    // them again.
    if (list.empty())
        return "";
    return "event: positions\ndata: " + list.dump(-1, ' ', false, json::error_handler_t::replace) +
           "\n\n";
}

// GET /api/events: the live stream (server-sent events) of the positions the operator may see.
void handleEvents(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    Viewer v;
    if (!loggedIn(s, req, res, &v))
        return;
    // The slot is taken first and given back on refusal, so two requests racing at the limit
    // cannot both get in.
    if (s->liveClients.fetch_add(1) >= kMaxLiveClients) {
        s->liveClients.fetch_sub(1);
        return answerError(res, 503, "too many live streams");
    }
    uint64_t seen;
    {
        std::lock_guard<std::mutex> lock(s->view->mutex);
        // Starting at the current sequence, the stream sends only changes made after it opened;
        // earlier positions come from /api/positions.
        seen = s->view->sequence;
    }
    res.set_header("Cache-Control", "no-store");
    // Shared by every copy of the provider, so the hello goes out once per stream.
    auto started = std::make_shared<bool>(false);
    std::string token = cookieToken(req);
    // The library keeps calling the provider while it returns true and the sink is not done. A
    // failed write ends the stream, and the release callback then frees its slot.
    res.set_chunked_content_provider(
        "text/event-stream",
        [s, v, seen, started, token](size_t, httplib::DataSink& sink) mutable {
            // A session logged out or expired ends its stream at the next change or keep-alive.
            if (!sessionAlive(s, token)) {
                sink.done();
                return true;
            }
            if (!*started) {
                *started = true;
                // The retry field sets the browser's reconnect delay to 2000 ms.
                std::string hello = "retry: 2000\nevent: hello\ndata: {}\n\n";
                return sink.write(hello.data(), hello.size());
            }
            {
                std::unique_lock<std::mutex> lock(s->view->mutex);
                // Wakes on a new change, on shutdown, when the session ends, or when the
                // keep-alive time runs out. The predicate takes sessionMutex inside the view's
                // mutex.
                s->view->changed.wait_for(lock, std::chrono::milliseconds(kLiveKeepAliveMs), [&] {
                    return s->view->stopping || s->view->sequence != seen ||
                           !sessionAlive(s, token);
                });
                if (s->view->stopping) {
                    sink.done();
                    return true;
                }
            }
            // Waiting 200 ms lets changes that arrive close together go out in one event.
            std::this_thread::sleep_for(std::chrono::milliseconds(kLiveBatchMs));
            std::string event = changesEvent(s, v, &seen);
            // Nothing visible changed, or the wait timed out. Event-stream clients ignore lines
            // that start with ':', so this comment line only keeps the connection in use.
            if (event.empty())
                event = ": keep-alive\n\n";
            return sink.write(event.data(), event.size());
        },
        [s](bool) { s->liveClients.fetch_sub(1); });
}

// One sample line in the Prometheus text format: the name, optional {labels}, then the value.
void counterLine(std::string* out, const char* name, const std::string& labels, uint64_t value) {
    *out += name;
    if (!labels.empty())
        *out += "{" + labels + "}";
    *out += " " + std::to_string(value) + "\n";
}

void header(std::string* out, const char* name, const char* type, const char* help) {
    *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// Groups outcomes for the kind label; any outcome not listed is reported as "unreadable".
const char* kindOf(Outcome o) {
    switch (o) {
    case Outcome::Accepted:
    case Outcome::InvalidPosition: return "own_report";
    case Outcome::Answered:
    case Outcome::AnsweredNotLocated:
    case Outcome::RefusedNotShared:
    case Outcome::RefusedUnidentified:
    case Outcome::OverAnswerBound: return "target_query";
    case Outcome::OtherKind: return "other";
    default: return "unreadable";
    }
}

// Each counter is loaded on its own with relaxed order, so the figures come from slightly
// different moments and may disagree by a few.
std::string metricsText(HttpServer* s) {
    const LiveCounters& c = s->view->counters;
    uint64_t n[kOutcomeCount];
    for (size_t i = 0; i < kOutcomeCount; ++i)
        n[i] = c.outcomes[i].load(std::memory_order_relaxed);
    auto at = [&](Outcome o) { return n[static_cast<size_t>(o)]; };
    std::string out;
    header(&out, "lorvane_datagrams_total", "counter", "Datagrams received, by kind and outcome.");
    for (size_t i = 0; i < kOutcomeCount; ++i) {
        Outcome o = static_cast<Outcome>(i);
        counterLine(&out, "lorvane_datagrams_total",
                    std::string("kind=\"") + kindOf(o) + "\",outcome=\"" + outcomeName(o) + "\"",
                    n[i]);
    }
    header(&out, "lorvane_answers_sent_total", "counter",
           "Target reports sent: with a position, or zeros (not located, or refused by a rule).");
    counterLine(&out, "lorvane_answers_sent_total", "content=\"position\"", at(Outcome::Answered));
    // Zeros are sent for targets that are not located and for both kinds of refusal by rule.
    counterLine(&out, "lorvane_answers_sent_total", "content=\"zeros\"",
                at(Outcome::AnsweredNotLocated) + at(Outcome::RefusedNotShared) +
                    at(Outcome::RefusedUnidentified));
    header(&out, "lorvane_answers_refused_total", "counter",
           "Target queries refused: by a rule (answered with zeros) or by the answer bound (no "
           "answer).");
    counterLine(&out, "lorvane_answers_refused_total", "by=\"rule_not_shared\"",
                at(Outcome::RefusedNotShared));
    counterLine(&out, "lorvane_answers_refused_total", "by=\"rule_unidentified\"",
                at(Outcome::RefusedUnidentified));
    counterLine(&out, "lorvane_answers_refused_total", "by=\"bound\"",
                at(Outcome::OverAnswerBound));
    uint64_t stored = c.stored.load(std::memory_order_relaxed);
    uint64_t dropped = c.backlogDropped.load(std::memory_order_relaxed);
    header(&out, "lorvane_reports_stored_total", "counter", "Own reports committed to the store.");
    counterLine(&out, "lorvane_reports_stored_total", "", stored);
    header(&out, "lorvane_reports_not_stored_total", "counter",
           "Own reports answered from memory but never stored: the backlog was full.");
    counterLine(&out, "lorvane_reports_not_stored_total", "", dropped);
    // Queue depth is accepted minus stored and dropped, held at 0 when the separate loads make it
    // negative. For example, 100 accepted, 90 stored and 4 dropped give 6.
    uint64_t accepted = at(Outcome::Accepted);
    uint64_t done = stored + dropped;
    header(&out, "lorvane_store_queue_depth", "gauge", "Own reports waiting for the store.");
    counterLine(&out, "lorvane_store_queue_depth", "", accepted > done ? accepted - done : 0);
    header(&out, "lorvane_store_write_seconds", "histogram",
           "Time of each transaction that stored a batch of reports.");
    uint64_t cumulative = 0;
    // writeBuckets has kWriteBucketCount + 1 entries; the last counts writes beyond every bound.
    // The running sum gives Prometheus' cumulative buckets, so the +Inf line and the count both
    // equal all writes.
    for (size_t i = 0; i <= kWriteBucketCount; ++i) {
        cumulative += c.writeBuckets[i].load(std::memory_order_relaxed);
        std::string le = "+Inf";
        if (i < kWriteBucketCount) {
            std::ostringstream text;
            text << kWriteBuckets[i];
            le = text.str();
        }
        counterLine(&out, "lorvane_store_write_seconds_bucket", "le=\"" + le + "\"", cumulative);
    }
    char sum[64];
    // writeMicros holds microseconds; the sum is written in seconds with six decimals.
    std::snprintf(sum, sizeof sum, "%.6f",
                  static_cast<double>(c.writeMicros.load(std::memory_order_relaxed)) / 1e6);
    out += std::string("lorvane_store_write_seconds_sum ") + sum + "\n";
    counterLine(&out, "lorvane_store_write_seconds_count", "", cumulative);
    header(&out, "lorvane_store_write_failures_total", "counter",
           "Transactions that failed (their reports are tried again).");
    counterLine(&out, "lorvane_store_write_failures_total", "",
                c.writeFailures.load(std::memory_order_relaxed));
    header(&out, "lorvane_accounts", "gauge", "Accounts with a latest position.");
    counterLine(&out, "lorvane_accounts", "", c.accounts.load(std::memory_order_relaxed));
    header(&out, "lorvane_http_live_streams", "gauge", "Open live streams of the web view.");
    counterLine(&out, "lorvane_http_live_streams", "",
                static_cast<uint64_t>(std::max(0, s->liveClients.load())));
    return out;
}

void handleMetrics(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    Viewer v;
    // With metricsOpen set, the counters can be scraped without a session.
    if (!s->options.metricsOpen && !loggedIn(s, req, res, &v))
        return;
    res.set_content(metricsText(s), "text/plain; version=0.0.4");
}

void handleOverlay(HttpServer* s, const httplib::Request& req, httplib::Response& res) {
    Viewer v;
    if (!loggedIn(s, req, res, &v))
        return;
    // The file is read afresh on each request. An empty path and an unreadable file both answer
    // 404.
    std::ifstream file(s->options.overlay, std::ios::binary);
    if (s->options.overlay.empty() || !file)
        return answerError(res, 404, "no overlay");
    std::ostringstream text;
    text << file.rdbuf();
    res.set_content(text.str(), "application/geo+json");
}

void addRoutes(HttpServer* s) {
    httplib::Server& h = s->http;
    h.Post("/api/login", [s](const auto& q, auto& r) { handleLogin(s, q, r); });
    h.Post("/api/logout", [s](const auto& q, auto& r) { handleLogout(s, q, r); });
    h.Get("/api/me", [s](const auto& q, auto& r) { handleMe(s, q, r); });
    h.Get("/api/positions", [s](const auto& q, auto& r) { handlePositions(s, q, r); });
    h.Get("/api/track", [s](const auto& q, auto& r) { handleTrack(s, q, r); });
    h.Get("/api/sharing", [s](const auto& q, auto& r) { handleSharingList(s, q, r); });
    h.Post("/api/sharing", [s](const auto& q, auto& r) { changeSharing(s, q, r, true); });
    h.Delete("/api/sharing", [s](const auto& q, auto& r) { changeSharing(s, q, r, false); });
    h.Get("/api/events", [s](const auto& q, auto& r) { handleEvents(s, q, r); });
    h.Get("/api/overlay", [s](const auto& q, auto& r) { handleOverlay(s, q, r); });
    h.Get("/metrics", [s](const auto& q, auto& r) { handleMetrics(s, q, r); });
    // Any other /api/ address: a JSON 404, not the page.
    h.Get(R"(/api/.*)", [](const auto&, auto& r) { answerError(r, 404, "no such address"); });
}

} // namespace

bool startHttp(const HttpOptions& options, const std::string& storeUrl, LiveView* view,
               HttpServer** server, std::string* bound, std::string* error) {
    // libsodium must be initialised before its random bytes and password hashing are used.
    if (sodium_init() < 0) {
        *error = "libsodium could not start";
        return false;
    }
    auto s = std::make_unique<HttpServer>();
    s->options = options;
    s->view = view;
    char dummy[crypto_pwhash_STRBYTES];
    // The dummy hash is made once at startup, with interactive limits, so that checking an unknown
    // name costs a full verify.
    if (crypto_pwhash_str(dummy, "-", 1, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        *error = "no memory for a password hash";
        return false;
    }
    s->dummyHash = dummy;
    // Two connections are opened on the same URL; if the second fails, the first is closed.
    if (!openStore(storeUrl, &s->store, error))
        return false;
    if (!openWebStore(storeUrl, &s->webStore, error)) {
        closeStore(s->store);
        return false;
    }
    httplib::Server& h = s->http;
    // The library calls this to make its task queue, here a pool of kThreads threads.
    h.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    h.set_payload_max_length(kMaxBody);
    // Scripts only from the server's own files; tiles may come from the operator's tile server.
    h.set_default_headers({{"Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data: http: https:; "
                            "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'"},
                           {"X-Content-Type-Options", "nosniff"},
                           {"X-Frame-Options", "DENY"},
                           {"Referrer-Policy", "no-referrer"}});
    // Any exception thrown by a handler becomes a 500 answer with no detail.
    h.set_exception_handler([](const auto&, auto& res, std::exception_ptr) {
        answerError(res, 500, "internal error");
    });
    addRoutes(s.get());
    // With a web root, the page's files are served at "/"; a folder that cannot be mounted ends
    // startup.
    if (!options.webRoot.empty() && !h.set_mount_point("/", options.webRoot)) {
        *error = "the page's files: no folder " + options.webRoot;
    } else {
        int port = static_cast<int>(options.port);
        // Port 0 lets the system choose. bind_to_any_port returns the chosen port, so *bound names
        // the real one.
        if (port == 0)
            port = h.bind_to_any_port(options.address);
        else if (!h.bind_to_port(options.address, port))
            port = -1;
        if (port > 0) {
            *bound = options.address + ":" + std::to_string(port);
            HttpServer* raw = s.get();
            // The listener runs on its own thread. Ownership of the struct then passes to the
            // caller, who ends it with stopHttp.
            s->thread = std::thread([raw] { raw->http.listen_after_bind(); });
            *server = s.release();
            return true;
        }
        *error = "--http " + options.address + ":" + std::to_string(options.port) +
                 ": could not bind";
    }
    // On any failure after the stores were opened, both are closed, and the unique_ptr frees the
    // struct.
    closeWebStore(s->webStore);
    closeStore(s->store);
    return false;
}

void stopHttp(HttpServer* s) {
    if (s == nullptr)
        return;
    // The view is stopped first, then the server. The listener thread is joined before the store
    // connections its handlers use are closed, and the struct is freed last.
    stopLiveView(s->view);
    s->http.stop();
    if (s->thread.joinable())
        s->thread.join();
    closeWebStore(s->webStore);
    closeStore(s->store);
    delete s;
}
