// The receiver's two handlers and its rounds. Each handler reads the lists only under listLock,
// copying out what it needs (a name, an icon), and never holds the lock while it writes a track
// file, sends, or shows a message: those can take long, and the host's thread must be free to
// edit the lists meanwhile.
#include "exchange/dispatch.h"

#include <cstring>
#include <string>

#include "module/host_status.h"
#include "module/module_state.h"
#include "module/own_fix.h"
#include "module/text.h"
#include "tracklog/track_file.h"

namespace {

// A track's name is a list description up to its first '/', or a sender's dotted address: the
// longest description and its zero fit.
constexpr size_t kTrackNameBytes = sizeof(ThreeGTarget::description) + 1;
static_assert(sizeof(CdpdAddress::description) < kTrackNameBytes);
static_assert(kDottedAddressSize <= kTrackNameBytes);

// The positions taken since the last write, each with its name: the receiver thread's alone.
// Fixed room, so holding a position never allocates.
struct HeldPositions {
    TrackPoint points[kRoundPositions];
    char names[kRoundPositions][kTrackNameBytes];
    // Of a target report's position, the target's ID (empty for a peer's): its last position is
    // set once the point was written.
    char16_t targetIds[kRoundPositions][kMessageIdSize + 1];
    size_t count;
    uint64_t firstHeldMs;       // when the oldest of them was taken
    uint32_t datagramsBehind;   // datagrams taken since then
};
HeldPositions held;

// The name of the next position to hold; a full round is written first to make room.
char* nextHeldName() {
    if (held.count == kRoundPositions)
        writeHeldPositions();
    return held.names[held.count];
}

// Holds a position under the name nextHeldName gave; `targetId` names the target of a target
// report (null for a peer's position).
void holdPosition(const PositionMessage& m, const LocalTime& receivedAt, int32_t icon,
                  const char16_t* targetId = nullptr) {
    if (held.count == 0) {
        held.firstHeldMs = moduleMonotonicMs();
        held.datagramsBehind = 0;
    }
    held.points[held.count] =
        TrackPoint{held.names[held.count], receivedAt, m.latitude, m.longitude, icon};
    char16_t* id = held.targetIds[held.count];
    id[0] = 0;
    if (targetId != nullptr)
        std::char_traits<char16_t>::copy(id, targetId,
                                         std::char_traits<char16_t>::length(targetId) + 1);
    ++held.count;
}

// A track's name: the description up to, not including, its first '/'. The field may be full
// to the brim with no zero.
void copyTrackName(const char* description, size_t width, char* name) {
    size_t length = fieldLength(description, width);
    const void* slash = std::memchr(description, '/', length);
    if (slash != nullptr)
        length = static_cast<size_t>(static_cast<const char*>(slash) - description);
    std::memcpy(name, description, length);
    name[length] = 0;
}

bool isCdpdListed(uint32_t address) {
    std::lock_guard<std::mutex> hold(moduleState.listLock);
    for (int32_t i = 0; i < moduleState.cdpdCount && i < kCdpdCapacity; ++i) {
        if (moduleState.cdpdList[i].address == address)
            return true;
    }
    return false;
}

bool ownerLetsAnswer(uint32_t address) {
    switch (moduleState.answerPolicy.load()) {
    case AnswerPolicy::All:
        return true;
    case AnswerPolicy::Listed:  // an unresolved server (0) lets nobody in
        return (address != 0 && address == moduleState.serverAddress) || isCdpdListed(address);
    case AnswerPolicy::None:
        break;
    }
    return false;
}

// The owner's choice first, then the limit, then the driver: a flood of forged requests costs
// a table lookup each and never reaches the driver. A request admitted while the driver has no
// fix still counts as answered for its second.
void answerLocateRequest(const SocketAddress& sender) {
    if (moduleState.udpSocket == kNoSocket)
        return;
    if (!ownerLetsAnswer(sender.address) ||
        !admitAnswer(&moduleState.answerLimit, sender.address, moduleMonotonicMs())) {
        countOne(hostCounters.locateAnswersRefused);
        return;  // dropped without a word
    }
    PositionMessage answer;
    if (!buildPositionFromOwnFix(&answer)) {
        countOne(hostCounters.locateAnswersRefused);
        return;  // no fix, no answer
    }
    if (moduleState.udpSocket != kNoSocket) {
        platformSendTo(moduleState.udpSocket, sender, &answer, kPositionLength);
        countOne(hostCounters.locateAnswersSent);
    }
}

// A valid position from a peer or a modem: named after the first entry with the sender's
// address, or after the address itself with the icon of the selected entry.
void logPeerPosition(const PositionMessage& m, const SocketAddress& sender,
                     const LocalTime& receivedAt) {
    char* name = nextHeldName();
    int32_t icon = 0;  // when the selection names no entry either
    bool matched = false;
    {
        std::lock_guard<std::mutex> hold(moduleState.listLock);
        for (int32_t i = 0; i < moduleState.cdpdCount && i < kCdpdCapacity; ++i) {
            const CdpdAddress& entry = moduleState.cdpdList[i];
            if (entry.address == sender.address) {
                copyTrackName(entry.description, sizeof entry.description, name);
                icon = entry.iconIndex;
                matched = true;
                break;
            }
        }
        int32_t selected = moduleState.cdpdSelection;
        if (!matched && selected >= 0 && selected < moduleState.cdpdCount &&
            selected < kCdpdCapacity)
            icon = moduleState.cdpdList[selected].iconIndex;
    }
    if (!matched && moduleState.logPolicy == LogPolicy::Listed) {
        countOne(hostCounters.datagramsDropped);
        return;  // the owner logs listed senders only
    }
    if (!matched)
        formatDottedAddress(sender.address, name);
    holdPosition(m, receivedAt, icon);
}

bool sameId(const char16_t* targetId, const char16_t* id) {
    size_t n = fieldLength(targetId, 16);
    return std::char_traits<char16_t>::length(id) == n &&
           std::char_traits<char16_t>::compare(targetId, id, n) == 0;
}

// The first listed target with this ID, or null; the caller holds listLock.
ThreeGTarget* findTarget(const char16_t* id) {
    for (int32_t i = 0; i < moduleState.targetCount && i < kTargetCapacity; ++i) {
        if (sameId(moduleState.targetList[i].targetId, id))
            return &moduleState.targetList[i];
    }
    return nullptr;
}

// The newest position of target `id` held in this round, or null.
const TrackPoint* newestHeldOf(const char16_t* id) {
    for (size_t i = held.count; i-- > 0;) {
        if (std::char_traits<char16_t>::compare(held.targetIds[i], id,
                                                std::char_traits<char16_t>::length(id) + 1) == 0)
            return &held.points[i];
    }
    return nullptr;
}

// A target report carrying a position. Only from the server, only for a listed ID, and only when
// the position differs from the last one logged for that target: the one held in this round, or
// else the one stored in the target, which follows once the round is written.
void logTargetPosition(const PositionMessage& m, const char16_t* id, bool fromServer,
                       const LocalTime& receivedAt) {
    if (!fromServer) {
        countOne(hostCounters.datagramsDropped);
        return;
    }
    char* name = nextHeldName();
    int32_t icon = 0;
    {
        std::lock_guard<std::mutex> hold(moduleState.listLock);
        ThreeGTarget* match = findTarget(id);
        if (match == nullptr) {
            countOne(hostCounters.datagramsDropped);
            return;
        }
        const TrackPoint* heldLast = newestHeldOf(id);
        int32_t lastLongitude = heldLast ? heldLast->longitude : match->lastLongitude;
        int32_t lastLatitude = heldLast ? heldLast->latitude : match->lastLatitude;
        if (lastLongitude == m.longitude && lastLatitude == m.latitude)
            return;  // an unchanged position is logged once
        copyTrackName(match->description, sizeof match->description, name);
        icon = match->iconIndex;
    }
    holdPosition(m, receivedAt, icon, id);
}

// After a round was written: each target's last position becomes the one of its point written
// last. A position given up at an unload (or lost with the process) never becomes one, so the
// same report sent again is still logged.
void storeLastPositions(size_t count) {
    std::lock_guard<std::mutex> hold(moduleState.listLock);
    for (size_t i = 0; i < count; ++i) {
        if (held.targetIds[i][0] == 0)
            continue;
        if (ThreeGTarget* target = findTarget(held.targetIds[i])) {
            target->lastLongitude = held.points[i].longitude;
            target->lastLatitude = held.points[i].latitude;
        }
    }
}

// The server has no position for a target queried once. Shown only while tracking is off, and
// only when the server said so: from any other host one datagram would otherwise stop this
// thread behind a modal box.
void tellNotLocatedYet(const char16_t* id, bool fromServer) {
    if (!fromServer)
        countOne(hostCounters.datagramsDropped);
    if (!fromServer || moduleState.trackTimer != 0)
        return;
    // The box waits for the user: what came before it is written and told first.
    writeHeldPositions();
    std::u16string text = std::u16string(id) + u" hasn't been located yet.";
    platformMessageBox(text.c_str(), u"Orlisk GPS", kMbOk | kMbSetForeground);
}

void handlePeerMessage(const PositionMessage& message, const SocketAddress& sender) {
    LocalTime receivedAt = platformLocalTime();
    switch (message.kind) {
    case kPosition:
        if (isValidPosition(message))
            logPeerPosition(message, sender, receivedAt);
        else
            countOne(hostCounters.datagramsDropped);
        break;
    case kLocateRequest:
        answerLocateRequest(sender);
        break;
    default:
        countOne(hostCounters.datagramsDropped);
        break;
    }
}

void handleServerMessage(const PositionMessage& message, const SocketAddress& sender) {
    LocalTime receivedAt = platformLocalTime();
    char16_t id[kMessageIdSize + 1];
    copyFieldToWide(message.id, kMessageIdSize, id);
    // An unresolved server (0) is nobody: a datagram claiming 0.0.0.0 does not pass for it.
    uint32_t server = moduleState.serverAddress;
    bool fromServer = server != 0 && sender.address == server;
    if (message.kind != kTargetReport) {
        countOne(hostCounters.datagramsDropped);
        return;  // own reports and target queries that reach a device are ignored
    }
    switch (classifyTargetReport(message)) {
    case TargetReportContent::Position:
        logTargetPosition(message, id, fromServer, receivedAt);
        break;
    case TargetReportContent::NotLocatedYet:
        tellNotLocatedYet(id, fromServer);
        break;
    case TargetReportContent::Nothing:
        countOne(hostCounters.datagramsDropped);
        break;
    }
}

} // namespace

void takeDatagram(const uint8_t* bytes, size_t length, const SocketAddress& sender) {
    countOne(hostCounters.datagramsTaken);
    if (held.count > 0)
        ++held.datagramsBehind;
    PositionMessage message = decodeReceived(bytes, length);
    if (isServerKind(message.kind))
        handleServerMessage(message, sender);
    else
        handlePeerMessage(message, sender);
}

void writeHeldPositions() {
    size_t count = held.count;
    held.count = 0;
    if (appendTrackPoints(held.points, count, &moduleState.receiverStop))
        storeLastPositions(count);
}

void writeHeldPositionsUnlessMoreWait() {
    if (held.count == 0)
        return;
    bool heldLongEnough = held.datagramsBehind >= kRoundDatagrams ||
                          moduleMonotonicMs() - held.firstHeldMs >= kRoundHoldMs;
    if (heldLongEnough || !platformDatagramWaiting(moduleState.udpSocket))
        writeHeldPositions();
}

void handleDatagram(const uint8_t* bytes, size_t length, const SocketAddress& sender) {
    takeDatagram(bytes, length, sender);
    writeHeldPositions();
}
