// The web view of `lorvane-server serve --http ADDR:PORT`: the operator's page, its JSON API, the
// live stream of positions and /metrics, served by a thread pool of its own inside the server.
//
// It reads the latest positions from the intake's memory (LiveView) and history through a store
// connection of its own, so a slow browser or a long track never delays an answer over UDP.
// Everything is bounded: request bodies, page sizes, track lengths, live streams, sessions.
//
// Who gets in: operators (`lorvane-server operator add`) log in with their password; a session
// is a random token in an HttpOnly, SameSite=Strict cookie, kept in this process's memory (a
// restart logs everyone out). Every /api/ address but /api/login needs one; /metrics does too
// unless metricsOpen. The page's own files (HTML, script, the map library) are public: they hold
// no data. An operator sees every account, or only those listed for it; an account it may not
// see is answered as one that does not exist (404), and never appears in a list or the stream.
#pragma once

#include <cstdint>
#include <string>

struct LiveView;

struct HttpOptions {
    std::string address = "127.0.0.1";
    long port = -1;            // -1: no web view; 0: a port the system chooses
    std::string webRoot;       // the page's files
    std::string tiles;         // a tile URL template ({z}/{x}/{y}); empty: a plain background
    std::string overlay;       // a GeoJSON file drawn over the base map; empty: none
    bool metricsOpen = true;   // /metrics without a login
    bool secureCookie = false; // the session cookie only over HTTPS (behind a TLS proxy)
    int64_t staleSeconds = 120;  // a position older than this is drawn as stale
    size_t trackPoints = 100000; // the most points one track answer carries
};

struct HttpServer;

// Binds and starts serving; *bound says where ("127.0.0.1:8080").
bool startHttp(const HttpOptions& options, const std::string& storeUrl, LiveView* view,
               HttpServer** server, std::string* bound, std::string* error);
// Ends the live streams and every request, then the pool.
void stopHttp(HttpServer* server);
