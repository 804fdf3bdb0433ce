// The tracking server's decisions over a run of datagrams from four senders, some with the
// sharing rules of a small fixture: each record of the input is a sender (its low two bits), a
// time step and a length, then that many bytes. Whatever comes, an answer is a whole target
// report for the id that was asked, carrying either zeros or the latest position of that target
// and then only to an asker it may go to; a kept report always passes the module's check; and
// every datagram is counted once. Account "b" has a key: a report of b's is kept only with b's
// tag, and its counters only rise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "server/tag_hmac.h"
#include "server/wire.h"

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool allZero(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

constexpr uint32_t kSenders[4] = {0x0100007F, 0x0200007F, 0x0300007F, 0x0100007F};
constexpr uint16_t kPorts[4] = {28695, 28695, 28695, 4000};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ServerState state;
    state.policy = size > 0 && data[0] == 'O' ? Policy::Open : Policy::Shared;
    state.askerWindowMs = 5000;
    state.bound.perSecond = 5;
    state.bound.burst = 3;
    state.sharing.insert(sharingKey("a", "b"));
    state.sharing.insert(sharingKey("b", "c"));
    AccountKey& bKey = state.keys["b"];
    for (size_t i = 0; i < kAccountKeySize; ++i)
        bKey.key[i] = static_cast<uint8_t>(i);
    int64_t now = 1700000000000;
    uint64_t datagrams = 0;
    size_t at = 0;
    while (at + 3 <= size) {
        int sender = data[at] & 3;
        now += data[at + 1] * 50;
        size_t length = data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        const uint8_t* bytes = data + at;
        at += length;
        ++datagrams;

        PositionMessage reply;
        size_t replyLength = 99;
        StoredReport report{};
        Outcome outcome = handleServerDatagram(&state, bytes, length, kSenders[sender],
                                               kPorts[sender], now, &reply, &replyLength, &report);
        check(replyLength == 0 || replyLength == kMessageSize);
        if (outcome == Outcome::Accepted) {
            check(length >= kOwnReportMinLength && length <= kMessageSize && bytes[0] == 'o');
            PositionMessage m = decodeReceived(bytes, length);
            check(isValidPosition(m));
            check(std::strncmp(report.account, m.id, kMessageIdSize) == 0);
            check(report.receivedMs == now && report.address == kSenders[sender]);
            if (std::strcmp(report.account, "b") == 0) {
                ReceivedTag tag{};
                uint64_t last = state.keys["b"].lastCounter;
                check(readMessageTag(bytes, length, &tag) == TagRead::Tagged &&
                      tag.counter == last);
                check(tagMatches(bytes, length, tag.algorithm, state.keys["b"].key, opensslHmac,
                                 nullptr));
            }
        }
        if (replyLength == 0)
            continue;
        check(length >= kShortMessageSize && bytes[0] == 'm');
        const auto* r = reinterpret_cast<const uint8_t*>(&reply);
        check(reply.kind == kTargetReport && allZero(r + 1, 7) && allZero(r + 38, 2) &&
              allZero(r + 42, 110));
        size_t idLength = strnlen(reply.id, kMessageIdSize);
        check(idLength > 0 && idLength < kMessageIdSize);
        check(std::memcmp(reply.id, bytes + 8, idLength) == 0 && bytes[8 + idLength] == 0);
        check(allZero(r + 8 + idLength, kMessageIdSize - idLength));
        if (outcome == Outcome::Answered) {
            auto known = state.latest.find(std::string(reply.id, idLength));
            check(known != state.latest.end());
            PositionMessage expected{};
            encodeBody(known->second.body, &expected);
            check(std::memcmp(r + 24, reinterpret_cast<const uint8_t*>(&expected) + 24, 24) == 0);
        } else {
            check(allZero(r + 24, 24));
        }
    }
    uint64_t counted = 0;
    for (uint64_t c : state.counts)
        counted += c;
    check(counted == datagrams);
    return 0;
}
