// The tracking server's decisions. Maps keyed by account and by source keep each datagram's work
// constant whatever the number of accounts.
#include "server/wire.h"

#include <cstring>
#include <vector>

#include "server/tag_hmac.h"

namespace {

// Adds one to the tally for this outcome, indexed by its enum value, and hands the outcome back so
// that callers can write `return count(state, ...)` in one step.
Outcome count(ServerState* state, Outcome outcome) {
    ++state->counts[static_cast<size_t>(outcome)];
    return outcome;
}

// Checks a keyed account's tag and counter; on success the counter is the account's last.
Outcome checkTag(ServerState* state, AccountKey* key, const std::string& account,
                 const uint8_t* bytes, size_t length, const ReceivedTag& tag, int64_t nowMs) {
    // Keeps one cached HMAC per key and algorithm: slot 1 for kHmacSha1, slot 0 for every other
    // algorithm. The HMAC is built the first time the slot is empty.
    std::shared_ptr<KeyedMac>& mac = key->mac[tag.algorithm == kHmacSha1 ? 1 : 0];
    if (mac == nullptr)
        mac = makeKeyedMac(tag.algorithm, key->key);
    // When no keyed HMAC could be built, the tag is still checked against the same key through
    // opensslHmac with no cached state. The slot stays empty, so the next message tries to build
    // it again.
    bool matches = mac != nullptr
                       ? tagMatches(bytes, length, tag.algorithm, key->key, keyedHmac, mac.get())
                       : tagMatches(bytes, length, tag.algorithm, key->key, opensslHmac, nullptr);
    if (!matches)
        return Outcome::TagWrong;
    // The tag is checked before the counter, so a forged message never moves lastCounter. The
    // counter must rise strictly: with lastCounter 1000, a counter of 1000 is a replay and 1001
    // passes.
    if (tag.counter <= key->lastCounter)
        return Outcome::CounterReplayed;
    // A negative clock refuses every counter. Otherwise a counter may run up to nowMs +
    // kCounterAheadMs.
    if (nowMs < 0 || tag.counter > static_cast<uint64_t>(nowMs) + kCounterAheadMs)
        return Outcome::CounterAhead;
    key->lastCounter = tag.counter;
    // The map holds one entry per account, and each accepted counter overwrites the last, so the
    // store gets only the newest one.
    state->countersToStore[account] = tag.counter;
    return Outcome::Accepted;
}

// Who asks: the tagged asker when the ask proved it (authenticated), else the account that last
// reported from the ask's source within the window. False with the refusal when there is none.
bool mayAnswer(const ServerState& state, const std::string& target, const std::string* tagged,
               uint32_t address, uint16_t port, int64_t nowMs, Outcome* refusal) {
    // Under Open, even an unidentified ask for a keyed target is answered.
    if (state.policy == Policy::Open)
        return true;
    const std::string* asker = tagged;
    if (asker == nullptr) {
        auto found = state.askers.find(sourceKey(address, port));
        // The window is inclusive. With a 60000 ms window and atMs 1000, an ask at 61000 still
        // finds its asker, but one at 61001 is unidentified.
        if (found == state.askers.end() || nowMs - found->second.atMs > state.askerWindowMs) {
            *refusal = Outcome::RefusedUnidentified;
            return false;
        }
        asker = &found->second.account;
        // An asker found only by address never speaks for a keyed account and never sees a keyed
        // target.
        if (state.keys.count(*asker) != 0 || state.keys.count(target) != 0) {
            *refusal = Outcome::RefusedUnauthenticated;
            return false;
        }
    }
    if (*asker == target || state.sharing.count(sharingKey(target, *asker)) != 0)
        return true;
    *refusal = Outcome::RefusedNotShared;
    return false;
}

} // namespace

// The 32-bit address sits above the 16-bit port, so each address and port pair gets its own 48-bit
// key.
uint64_t sourceKey(uint32_t address, uint16_t port) { return uint64_t(address) << 16 | port; }

std::string sharingKey(const std::string& target, const std::string& viewer) {
    // An id holds no zero byte, so the zero keeps ("ab", "c") apart from ("a", "bc").
    return target + '\0' + viewer;
}

IdCheck normalizeId(const uint8_t* field, char out[kMessageIdSize]) {
    // The search covers only the 16-byte field. A field with no zero byte in it is refused, so an
    // id is at most 15 bytes long.
    const void* zero = std::memchr(field, 0, kMessageIdSize);
    if (zero == nullptr)
        return IdCheck::NotTerminated;
    size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - field);
    if (length == 0)
        return IdCheck::Empty;
    // Zero-fills the output first, so whatever followed the terminator in the datagram never
    // reaches the id.
    std::memset(out, 0, kMessageIdSize);
    std::memcpy(out, field, length);
    return IdCheck::Ok;
}

ReportBody decodeBody(const PositionMessage& m) {
    return ReportBody{m.latitude, m.longitude, m.speed, m.course, m.altitude, m.status, m.quality};
}

void encodeBody(const ReportBody& body, PositionMessage* m) {
    m->latitude = body.latitude;
    m->longitude = body.longitude;
    m->speed = body.speed;
    m->course = body.course;
    m->altitude = body.altitude;
    m->status = body.status;
    m->quality = body.quality;
}

Outcome handleServerDatagram(ServerState* state, const uint8_t* bytes, size_t length,
                             uint32_t address, uint16_t port, int64_t nowMs,
                             PositionMessage* reply, size_t* replyLength, StoredReport* report) {
    *replyLength = 0;
    // Length is checked before kind, so a short datagram of any kind is counted as TooShort, not
    // OtherKind.
    if (length < kShortMessageSize)
        return count(state, Outcome::TooShort);
    if (length > kMessageSize)
        return count(state, Outcome::TooLong);
    char kind = static_cast<char>(bytes[0]);
    if (kind != kOwnReport && kind != kTargetQuery)
        return count(state, Outcome::OtherKind);
    if (kind == kOwnReport && length < kOwnReportMinLength)
        return count(state, Outcome::TooShort);

    char id[kMessageIdSize];
    switch (normalizeId(bytes + offsetof(PositionMessage, id), id)) {
    case IdCheck::NotTerminated: return count(state, Outcome::IdNotTerminated);
    case IdCheck::Empty: return count(state, Outcome::IdEmpty);
    case IdCheck::Ok: break;
    }
    std::string account(id);
    PositionMessage message = decodeReceived(bytes, length);

    ReceivedTag tag{};
    TagRead read = readMessageTag(bytes, length, &tag);

    if (kind == kOwnReport) {
        auto keyed = state->keys.find(account);
        // For an account with no key, any tag is ignored and the report goes straight to the
        // position check.
        if (keyed != state->keys.end()) {
            if (read != TagRead::Tagged)
                return count(state, read == TagRead::Untagged ? Outcome::TagMissing
                                                              : Outcome::TagMalformed);
            // Checked before the counter is taken: a tagged report with a bad position must not
            // use up a counter, nor a replay of it count again.
            if (!isValidPosition(message))
                return count(state, Outcome::InvalidPosition);
            Outcome checked = checkTag(state, &keyed->second, account, bytes, length, tag, nowMs);
            if (checked != Outcome::Accepted)
                return count(state, checked);
        }
        // For an account with no key, this is the only check on the position.
        if (!isValidPosition(message))
            return count(state, Outcome::InvalidPosition);
        ReportBody body = decodeBody(message);
        // The new position always replaces the held one, since it was received now. The sender's
        // source becomes this account's asker, and its window restarts.
        state->latest[account] = LatestPosition{body, nowMs};
        Asker& asker = state->askers[sourceKey(address, port)];
        asker.account = account;
        asker.atMs = nowMs;
        *report = StoredReport{nowMs, {}, body, address, port};
        std::memcpy(report->account, id, kMessageIdSize);
        return count(state, Outcome::Accepted);
    }

    // The bound is checked before any reply is set up, so an ask over the bound leaves
    // *replyLength 0. Past this point, every return sends the 152-byte reply, and its body stays
    // zeros unless the ask ends as Answered.
    if (!admitServerAnswer(&state->bound, address, nowMs))
        return count(state, Outcome::OverAnswerBound);
    *reply = PositionMessage{};
    reply->kind = kTargetReport;
    std::memcpy(reply->id, id, kMessageIdSize);
    *replyLength = kMessageSize;
    if (read == TagRead::Malformed)
        return count(state, Outcome::TagMalformed);
    std::string taggedAsker;
    bool authenticated = false;
    // A tag only counts when it names an asker. If that asker has no key, authenticated stays
    // false and the asker is looked up by source instead.
    if (read == TagRead::Tagged && tag.asker[0] != 0) {
        taggedAsker = tag.asker;
        auto keyed = state->keys.find(taggedAsker);
        if (keyed != state->keys.end()) {
            // A failing tag or counter still gets the zero reply. The check uses the asker's own
            // key and counter, the same counter its reports use.
            Outcome checked =
                checkTag(state, &keyed->second, taggedAsker, bytes, length, tag, nowMs);
            if (checked != Outcome::Accepted)
                return count(state, checked);
            authenticated = true;
        }
    }
    Outcome refusal = Outcome::RefusedUnidentified;
    if (!mayAnswer(*state, account, authenticated ? &taggedAsker : nullptr, address, port, nowMs,
                   &refusal))
        return count(state, refusal);
    // An allowed ask for an account never heard of gets zeros, the same reply as a refusal.
    auto known = state->latest.find(account);
    if (known == state->latest.end())
        return count(state, Outcome::AnsweredNotLocated);
    encodeBody(known->second.body, reply);
    return count(state, Outcome::Answered);
}

void takeLatest(ServerState* state, const std::string& account, const LatestPosition& position) {
    // The position is inserted when the account is new. A held position is replaced only by one
    // received at the same time or later.
    auto [it, inserted] = state->latest.try_emplace(account, position);
    if (!inserted && it->second.receivedMs <= position.receivedMs)
        it->second = position;
}

void takeKeys(ServerState* state, const std::unordered_map<std::string, AccountKey>& stored) {
    // Works on a copy of the stored keys. The swap replaces the whole map, so an account the store
    // dropped loses its key, and the HMACs cached on the held keys are not carried over.
    std::unordered_map<std::string, AccountKey> keys = stored;
    for (auto& [account, key] : keys) {
        auto held = state->keys.find(account);
        // The counter is carried over only when the key bytes are identical. A changed key starts
        // from the store's counter.
        if (held != state->keys.end() &&
            std::memcmp(held->second.key, key.key, kAccountKeySize) == 0 &&
            held->second.lastCounter > key.lastCounter)
            key.lastCounter = held->second.lastCounter;
    }
    state->keys.swap(keys);
}

void forgetOldAskers(ServerState* state, int64_t nowMs, size_t buckets) {
    auto& askers = state->askers;
    size_t count = askers.bucket_count();
    std::vector<uint64_t> old;
    // Visits `buckets` buckets starting at the cursor, wrapping modulo the bucket count. With 8
    // buckets, cursor 6 and buckets 4, it visits buckets 6, 7, 0 and 1, and the cursor moves to 2.
    for (size_t i = 0; i < buckets && i < count; ++i) {
        size_t bucket = (state->askerCursor + i) % count;
        for (auto it = askers.begin(bucket); it != askers.end(bucket); ++it)
            if (nowMs - it->second.atMs > state->askerWindowMs)
                old.push_back(it->first);
    }
    state->askerCursor = (state->askerCursor + buckets) % count;
    // Keys are erased only after the scan, because erasing during the walk through a bucket would
    // invalidate the iterator in use.
    for (uint64_t key : old)
        askers.erase(key);
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Accepted: return "accepted";
    case Outcome::Answered: return "answered";
    case Outcome::AnsweredNotLocated: return "answered_not_located";
    case Outcome::RefusedNotShared: return "refused_not_shared";
    case Outcome::RefusedUnidentified: return "refused_unidentified";
    case Outcome::OverAnswerBound: return "over_answer_bound";
    case Outcome::TooShort: return "too_short";
    case Outcome::TooLong: return "too_long";
    case Outcome::IdNotTerminated: return "id_not_terminated";
    case Outcome::IdEmpty: return "id_empty";
    case Outcome::OtherKind: return "other_kind";
    case Outcome::InvalidPosition: return "invalid_position";
    case Outcome::TagMissing: return "tag_missing";
    case Outcome::TagWrong: return "tag_wrong";
    case Outcome::TagMalformed: return "tag_malformed";
    case Outcome::CounterReplayed: return "counter_replayed";
    case Outcome::CounterAhead: return "counter_ahead";
    case Outcome::RefusedUnauthenticated: return "refused_unauthenticated";
    case Outcome::Count: break;
    }
    // Count, or any value outside the enum, gets "?".
    return "?";
}
