// How many answers each source address may draw. A 24-byte query draws a 152-byte answer sent to
// whatever address the query names as its source, and that address can be forged: unbounded, the
// server would reflect floods six times their size at strangers. The port plays no part (a
// flooder chooses it freely).
//
// Each address has a budget refilled at `perSecond` answers a second up to `burst` (the generic
// cell rate algorithm: one "theoretical arrival time" per address). Devices behind one NAT share
// their public address, so the rate is many times what one device asks (the module asks at most
// once per timer tick of its tracked target).
//
// Memory is one fixed table, whatever the number of senders: an address takes the slot its hash
// names; a slot whose budget is full again is handed to a new address, and two addresses that
// meet in a busy slot share its budget (a bound that errs on the strict side). Time is an
// argument, so a test runs a minute of forged traffic in a millisecond.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kDefaultAnswersPerSecond = 50;
constexpr uint32_t kDefaultAnswerBurst = 100;
constexpr uint32_t kAnswerBoundSlots = 1 << 16;

struct AnswerSlot {
    uint32_t address;
    int64_t theoreticalUs;  // when the budget would be full again; 0: unused
};

struct AnswerBound {
    uint32_t perSecond = kDefaultAnswersPerSecond;
    uint32_t burst = kDefaultAnswerBurst;
    std::vector<AnswerSlot> slots = std::vector<AnswerSlot>(kAnswerBoundSlots);
};

// True when an answer to `address` (IPv4, network byte order) may go at nowMs, and counts it.
// A clock that seems to run backwards counts as no time passed.
bool admitServerAnswer(AnswerBound* bound, uint32_t address, int64_t nowMs);
