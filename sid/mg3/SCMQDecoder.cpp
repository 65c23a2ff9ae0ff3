/*
 * Holds the tables and the less frequent steps of the decoder, whose per-decision path is inline
 * in the header. buildTransitions expands the state table into ready-made entries; resetContexts
 * copies the initial ones into the contexts, and decode fetches each successor from the same
 * table. start loads the registers for one plane but leaves the contexts alone, so their
 * adaptation carries over until resetContexts is called.
 */
#include "sid/mg3/SCMQDecoder.h"

#include <array>

// ISO/IEC 15444-1 Table C.2: Qe, next state after MPS, next state after LPS, switch.
constexpr MQStateEntry kMQStateTable[kMQNumStates] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

namespace {

// Initial states of the 19 contexts (MPS 0 for all).
constexpr uint8_t kInitialState[SCMQDecoder::kNumContexts] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0, 0, 0, 0, 0, 3, 46};

}  // namespace

// For state 0 with MPS 0, next becomes {0, 0, 2, 3}: an MPS renormalisation leads to state 1 with
// MPS 0 (index 2), while an LPS leads to state 1 with the sense flipped (index 3).
constexpr std::array<SCMQDecoder::State, 2 * kMQNumStates> SCMQDecoder::buildTransitions()
{
    std::array<State, 2 * kMQNumStates> t{};
    for (int s = 0; s < kMQNumStates; ++s) {
        const MQStateEntry& e = kMQStateTable[s];
        for (int mps = 0; mps < 2; ++mps) {
            const int lpsMPS = e.switchMPS ? mps ^ 1 : mps;
            const uint8_t self = uint8_t(2 * s + mps);
            t[2 * s + mps] = {e.qe, uint8_t(mps), 0,
                              {self, self, uint8_t(2 * e.nextMPS + mps), uint8_t(2 * e.nextLPS + lpsMPS)}};
        }
    }
    return t;
}

const std::array<SCMQDecoder::State, 2 * kMQNumStates> SCMQDecoder::kTransitions =
    SCMQDecoder::buildTransitions();

void SCMQDecoder::resetContexts() noexcept
{
    // Doubling the state number picks its entry with MPS 0.
    for (int i = 0; i < kNumContexts; ++i)
        m_state[i] = kTransitions[2 * kInitialState[i]];
}

void SCMQDecoder::start(const uint8_t* data, uint32_t length) noexcept
{
    Registers& r = m_regs;
    r.next = data;
    r.end = data + length;
    // INITDEC in the 32-bit register: the first byte, one BYTEIN, then 7 bits more. Each byte
    // enters at bits 8-15 (9-16 after 0xFF) of the register as it then is.
    uint32_t c = 0;
    uint32_t last = 0;
    for (int i = 0; i < 2; ++i) {
        const uint32_t b = r.next < r.end ? *r.next++ : mqEndOfDataSupplier(uint8_t(last));
        c += last == 0xFF ? b << 9 : b << 8;
        r.ct = last == 0xFF ? 7 : 8;
        last = b;
        c <<= i == 0 ? 8 : 7;
    }
    // The last shift used up 7 bits of the second byte, leaving 1 bit, or none when the first byte
    // was 0xFF.
    r.ct -= 7;
    r.last = last;
    r.c = uint64_t(c) << 32;
    r.a = 0x8000;
    // From ct = 1, four ordinary bytes bring ct to 33, where fill stops.
    fill(r);
}

// Needs shift > v.ct. As a shift is at most 15, ct is below 15 at each partial shift of the 32-bit
// a. With shift 10 and ct 3, the first pass moves 3 bits, fill places at least 7 more, and the
// remaining 7 finish the job.
SCMQDecoder::Interval SCMQDecoder::renormalise(Interval v, int shift, Registers& bytes) noexcept
{
    Registers r = bytes;
    r.c = v.c;
    r.a = v.a;
    r.ct = v.ct;
    // Take what is placed, then more bytes, until the shift is done.
    for (;;) {
        r.a <<= r.ct;
        r.c <<= r.ct;
        shift -= r.ct;
        r.ct = 0;
        fill(r);
        if (shift <= r.ct) {
            r.a <<= shift;
            r.c <<= shift;
            r.ct -= shift;
            break;
        }
    }
    // Only the byte position is stored back; c, a and ct return by value, because the caller keeps
    // them apart from its Registers.
    bytes.next = r.next;
    bytes.last = r.last;
    return {r.c, r.a, r.ct};
}
