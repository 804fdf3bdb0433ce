// The tracking server's decisions: one datagram in, the answer and the change out. No sockets,
// no store and no clock here (the time and the sender are arguments), so tests and the fuzzer
// drive it with bytes, and every server process decides the same way.
//
// What a datagram does (lengths are those of the datagram as received):
//   'o' own report, 48 to 152 bytes: when its position passes the module's own check of a
//       received position (coordinates not both 0, quality above 2, within the bounds:
//       isValidPosition), becomes the account's latest position, is handed to the store as
//       history, and makes its account the asker for the sender's address and port.
//   'm' target query, 24 to 152 bytes: answered with a 152-byte target report 'n' for the
//       queried id, carrying the target's latest position when the asker may see it, else a body
//       of zeros ("not located yet"). An ask that is refused, that no account can be found for,
//       or that names an account never heard of gets the same zeros, so nobody can tell a
//       refused ID from an unknown one.
// Dropped with no answer and no change, each counted by its reason: fewer than 24 bytes (an 'o'
// fewer than 48), more than 152, an id with no zero in its 16 bytes or an empty one, every kind
// but 'o' and 'm' ('n' is what servers send: echoing it could make two servers talk forever), an
// own report whose position fails the check, and an answer over the sender's bound.
//
// Who asks. A query names only the target. The asker is the account whose accepted own report
// came last from the query's source address and port, no longer than askerWindowMs before: a
// device sends both from its one port, so behind a NAT both arrive from the same public address
// and port. The window is ten report intervals (the module reports every 6 s): a device that
// stopped reporting a minute ago no longer speaks for whoever now holds its address and port.
//
// Who may see whom. Policy `shared` answers an asker that the target shares with (a rule
// target -> viewer), and the target itself; policy `open` answers every ask, identified or not.
//
// Accounts with a key (exchange/message_tag.h). An own report for a keyed account counts only
// with its valid tag and a counter above the last one accepted for that account and no more than
// kCounterAheadMs ahead of the server's clock: otherwise it is dropped, counted by its reason,
// and changes nothing. A tagged ask whose asker has a key is that asker's, whatever its address,
// once its tag and counter pass; a failing one is answered with zeros. An ask that is not so
// authenticated never speaks for a keyed account (the address of a keyed account's reports
// does not make its asks), and never sees a keyed target, unless the policy is `open`. Reports
// and asks of one account share its counter. A tag on a message of an account without a key is
// not looked at: that account is served as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "exchange/message_tag.h"
#include "exchange/position_message.h"
#include "server/answer_bound.h"

constexpr size_t kOwnReportMinLength = 48;  // kind, id and the whole position body
constexpr int64_t kDefaultAskerWindowMs = 60000;

enum class Policy { Shared, Open };

// The decoded position body, bytes 24 to 47 of an own report, as history keeps it. The reserved
// bytes 38, 39 and 42 to 47 are zero in every message this system sends and are not kept.
struct ReportBody {
    int32_t latitude;   // degrees x 10^6
    int32_t longitude;  // degrees x 10^6
    uint16_t speed;     // relayed as the device's driver gives them
    uint16_t course;
    int16_t altitude;
    uint8_t status;
    uint8_t quality;
};

// An accepted own report: what the store keeps of it.
struct StoredReport {
    int64_t receivedMs;             // the server's receive time, UTC milliseconds
    char account[kMessageIdSize];   // the id's text (1 to 15 bytes), then zeros
    ReportBody body;
    uint32_t address;               // sender's IPv4 address, network byte order
    uint16_t port;                  // sender's port, host order
};

struct LatestPosition {
    ReportBody body;
    int64_t receivedMs;
};

struct Asker {
    std::string account;
    int64_t atMs;  // receive time of its last accepted own report from that source
};

enum class Outcome {
    Accepted,           // 'o' accepted: latest, asker, and handed to the store
    Answered,           // 'm' answered with the target's position
    AnsweredNotLocated, // 'm' allowed, but the target has no position: zeros
    RefusedNotShared,   // 'm' from an asker the target does not share with: zeros
    RefusedUnidentified,// 'm' from a source with no own report within the window: zeros
    OverAnswerBound,    // 'm' over the sender address's answer bound: no answer
    TooShort,
    TooLong,
    IdNotTerminated,
    IdEmpty,
    OtherKind,
    InvalidPosition,
    TagMissing,             // 'o' of a keyed account without a tag: dropped
    TagWrong,               // a keyed account's tag that its key does not give
    TagMalformed,           // the tag's marker, but not its layout: dropped, or zeros to an ask
    CounterReplayed,        // a keyed account's counter not above the last accepted
    CounterAhead,           // more than kCounterAheadMs ahead of the server's clock
    RefusedUnauthenticated, // 'm' untagged, for a keyed target or from a keyed account: zeros
    Count
};
constexpr size_t kOutcomeCount = static_cast<size_t>(Outcome::Count);

struct KeyedMac;
struct AccountKey {
    uint8_t key[kAccountKeySize];
    uint64_t lastCounter;  // the highest counter accepted; 0: none yet
    std::shared_ptr<KeyedMac> mac[2];  // by algorithm - 1: the HMAC with this key set up, made
                                       // when first needed
};

struct ServerState {
    Policy policy = Policy::Shared;
    int64_t askerWindowMs = kDefaultAskerWindowMs;
    std::unordered_map<std::string, LatestPosition> latest;  // by account
    std::unordered_map<uint64_t, Asker> askers;              // by sourceKey
    std::unordered_set<std::string> sharing;                 // sharingKey(target, viewer)
    size_t askerCursor = 0;                                  // forgetOldAskers' next bucket
    AnswerBound bound;
    uint64_t counts[kOutcomeCount] = {};
    std::unordered_map<std::string, AccountKey> keys;           // by account
    std::unordered_map<std::string, uint64_t> countersToStore;  // accepted since the store last took them
};

uint64_t sourceKey(uint32_t address, uint16_t port);
std::string sharingKey(const std::string& target, const std::string& viewer);

// Decides what a datagram of `length` bytes from address:port, received at nowMs (UTC
// milliseconds), does. *replyLength is 152 when *reply is to be sent back to the sender, else 0.
// For Accepted, *report holds what to keep. The outcome is also counted in state->counts.
Outcome handleServerDatagram(ServerState* state, const uint8_t* bytes, size_t length,
                             uint32_t address, uint16_t port, int64_t nowMs,
                             PositionMessage* reply, size_t* replyLength, StoredReport* report);

// Takes a report from the store, or from another server process, as the latest of its account
// unless a newer one is already held.
void takeLatest(ServerState* state, const std::string& account, const LatestPosition& position);

// Takes the keys the store holds: a key that did not change keeps the higher of the two last
// counters; a new key (added or rekeyed) takes the store's; an account the store no longer keys
// is served as an account without a key again.
void takeKeys(ServerState* state, const std::unordered_map<std::string, AccountKey>& stored);

// Forgets the askers whose last report is older than the window, looking at `buckets` buckets
// of the map from where the last call stopped, so that a million askers are gone through a
// slice a second instead of stalling the intake for a whole pass (bounded memory, bounded work).
void forgetOldAskers(ServerState* state, int64_t nowMs, size_t buckets);

// The normalized id of a 16-byte field: its text, then zeros. The same rule for datagrams and
// for ids typed on the command line (account_id.h).
enum class IdCheck { Ok, NotTerminated, Empty };
IdCheck normalizeId(const uint8_t* field, char out[kMessageIdSize]);

ReportBody decodeBody(const PositionMessage& message);
void encodeBody(const ReportBody& body, PositionMessage* message);

// The outcome's name as the log and the metrics give it: "stored", "refused_not_shared"...
const char* outcomeName(Outcome outcome);
