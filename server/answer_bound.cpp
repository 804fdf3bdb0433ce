#include "server/answer_bound.h"

namespace {

// Fibonacci hashing spreads neighbouring addresses (one subnet) over the whole table.
uint32_t slotOf(uint32_t address) {
    return static_cast<uint32_t>((uint64_t(address) * 0x9E3779B97F4A7C15ull) >> 48) &
           (kAnswerBoundSlots - 1);
}

} // namespace

bool admitServerAnswer(AnswerBound* bound, uint32_t address, int64_t nowMs) {
    if (bound->perSecond == 0)
        return false;
    int64_t now = nowMs * 1000;
    int64_t interval = 1000000 / bound->perSecond;
    int64_t tolerance = int64_t(bound->burst > 0 ? bound->burst - 1 : 0) * interval;
    AnswerSlot& slot = bound->slots[slotOf(address)];
    if (slot.address != address && slot.theoreticalUs <= now)
        slot = AnswerSlot{address, 0};  // the old owner's budget is full again: forget it
    int64_t theoretical = slot.theoreticalUs > now ? slot.theoreticalUs : now;
    if (theoretical - now > tolerance)
        return false;
    slot.theoreticalUs = theoretical + interval;
    return true;
}
