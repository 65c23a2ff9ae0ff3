#pragma once
// The MQ arithmetic decoder of ISO/IEC 15444-1 Annex C over the 19 contexts of MG3 subblock
// decoding, with two departures from the Annex: BYTEIN never recognises a marker (the byte after
// 0xFF always gives its top bit as a carry into the 0xFF byte and its other 7 bits as data), and
// past the last byte of a plane the decoder reads an endless run of 1 bits (mqEndOfDataSupplier).
//
// Registers follow the Annex's software conventions: A is the interval on a 16-bit scale, C is the
// Annex's 32-bit register, its bits 16 and up compared with Qe and the bits of the current byte
// that have not entered it yet below them; bits shifted out of it are dropped, so that even a
// stream that no encoder writes decodes to one defined sequence of decisions.
//
// C is held in the top half of a 64-bit word, with up to four further bytes already placed below
// the current one, so that a decision rarely stops to fetch a byte. Those bytes sit exactly where
// the 32-bit register would take them later, and shifts and additions commute with that, with one
// exception: the byte after 0xFF is added with a carry into the 0xFF byte, and the carry must not
// reach the compared bits before the 32-bit register would make it. So no byte is placed after a
// 0xFF until all of the 0xFF byte's bits have entered the register.

#include <array>
#include <cstdint>
#include <cstring>

// One row of ISO/IEC 15444-1 Table C.2.
struct MQStateEntry {
    uint16_t qe;
    uint8_t nextMPS;  // state after an MPS renormalisation
    uint8_t nextLPS;  // state after an LPS
    uint8_t switchMPS;  // 1: the MPS sense flips on an LPS
};

constexpr int kMQNumStates = 47;
extern const MQStateEntry kMQStateTable[kMQNumStates];

// The byte that follows the plane's bytes, given the byte taken last: 0x7F after 0xFF (so that
// no carry is made), else 0xFF. Fed back to itself it yields nothing but 1 bits.
inline uint8_t mqEndOfDataSupplier(uint8_t lastByte) noexcept { return lastByte == 0xFF ? 0x7F : 0xFF; }

class SCMQDecoder {
public:
    // Contexts 0-8 zero coding, 9-13 sign coding, 14-16 refinement, 17 run length, 18 uniform.
    static constexpr int kNumContexts = 19;

    // One state of Table C.2 with an MPS sense: index = 2 x state + MPS. Each context holds a
    // copy of its current entry, so that a decision needs one 8-byte load for Qe, the MPS and
    // its successors. next[] is indexed by (renormalised << 1) | (decision != MPS): 0 (and the
    // impossible 1) keep the entry, 2 is the successor after an MPS renormalisation, 3 after an
    // LPS, so that the successor is picked without a branch.
    // The spare byte keeps next[] in the entry's upper half, where decode() shifts it from.
    struct State {
        uint16_t qe;
        uint8_t mps;
        uint8_t spare;
        uint8_t next[4];
    };
    static_assert(sizeof(State) == 8, "a context state is one 8-byte word");

    // The coder registers, apart from the contexts, so that a decoding loop can hold them over a
    // whole plane (see Interval).
    struct Registers {
        uint64_t c = 0;     // the code register in bits 32-63, bytes placed ahead below
        uint32_t a = 0;
        int32_t ct = 0;     // bits below bit 48 taken from the data and not yet shifted up
        uint32_t last = 0;  // the byte taken last
        const uint8_t* next = nullptr;
        const uint8_t* end = nullptr;
    };
    // The registers that every decision changes. A decoding loop holds them apart from the byte
    // pointers of Registers, which only the refill between bytes touches, so that they stay in
    // machine registers while the byte pointers stay in memory.
    struct Interval {
        uint64_t c;
        uint32_t a;
        int32_t ct;
    };

    // All contexts at their initial states, no data.
    SCMQDecoder() noexcept { resetContexts(); }
    virtual ~SCMQDecoder() = default;

    // Context 0 in state 4, 17 in state 3, 18 in state 46, all others in state 0; MPS 0.
    void resetContexts() noexcept;
    // The state index (0-46) and MPS of a context, for tests.
    uint8_t getContextState(int context) const noexcept { return uint8_t(m_state[context].next[0] >> 1); }
    uint8_t getContextMPS(int context) const noexcept { return m_state[context].mps; }

    // The bytes of one plane (not owned; length 0 is allowed) and INITDEC over them. The
    // contexts keep their states.
    void start(const uint8_t* data, uint32_t length) noexcept;
    // Forgets the plane's bytes.
    void clearData() noexcept { m_regs.next = m_regs.end = nullptr; }

    // One decision in the given context (0 to 18): 0 or 1.
    int decode(int context) noexcept { return decode(m_regs, m_state[context]); }

    // The same over registers and a context state held by the caller (see registers()).
    static inline int decode(Registers& r, State& st) noexcept __attribute__((always_inline))
    {
        Interval v{r.c, r.a, r.ct};
        const int d = decode(v, r, st);
        r.c = v.c;
        r.a = v.a;
        r.ct = v.ct;
        return d;
    }
    // The same over an interval held apart from its Registers, whose c, a and ct are then not
    // used; only their byte pointers are.
    static inline int decode(Interval& v, Registers& bytes, State& st) noexcept __attribute__((always_inline));

    // A run of MPS decisions: decode() gives the MPS of context st without a renormalisation (so
    // without a state change) for k decisions in a row while the code register's top half stays
    // at least k x Qe and A - k x Qe at least 0x8000; each such decision only lowers both by Qe.
    // mpsRunRoom is the bound k x Qe must stay within, or 0 when fewer than two decisions fit
    // (a caller decodes those one by one anyway, so that no division is spent on them).
    static inline uint32_t mpsRunRoom(const Interval& r, const State& st) noexcept;
    // The length of the run, at most n, from a nonzero mpsRunRoom(), for a caller that wants at
    // most n decisions: the division is spent only when n of them do not fit.
    static inline uint32_t mpsRunTake(uint32_t room, const State& st, uint32_t n) noexcept
    {
        return uint64_t(n) * st.qe <= room ? n : room / st.qe;
    }
    // Takes k decisions of such a run (k at most mpsRunTake()): the registers end exactly where
    // k decode() calls would leave them.
    static inline void skipMPSRun(Interval& r, const State& st, uint32_t k) noexcept
    {
        r.a -= k * st.qe;
        r.c -= uint64_t(k * st.qe) << 48;
    }

    Registers& registers() noexcept { return m_regs; }
    State* states() noexcept { return m_state; }

private:
    static constexpr std::array<State, 2 * kMQNumStates> buildTransitions();
    static const std::array<State, 2 * kMQNumStates> kTransitions;

    static inline void byteIn(Registers& r) noexcept;
    static inline void fill(Registers& r) noexcept;
    // The shift when it needs more bytes than are placed (shift > v.ct), over the byte pointers
    // of `bytes`. Out of line: it runs about once per four bytes of data, and in the decision
    // loop it would tie up machine registers with the byte pointers there.
    static Interval renormalise(Interval v, int shift, Registers& bytes) noexcept __attribute__((noinline));

    Registers m_regs;
    State m_state[kNumContexts];
};

inline void SCMQDecoder::byteIn(Registers& r) noexcept
{
    // The next byte goes right below the ct bits already placed (7 bits lower after 0xFF, so that
    // its top bit is the carry into the 0xFF byte).
    uint32_t b;
    if (r.next < r.end)
        b = *r.next++;
    else
        b = mqEndOfDataSupplier(uint8_t(r.last));
    if (r.last == 0xFF) {
        r.c += uint64_t(b) << (41 - r.ct);
        r.ct += 7;
    } else {
        r.c += uint64_t(b) << (40 - r.ct);
        r.ct += 8;
    }
    r.last = b;
}

inline void SCMQDecoder::fill(Registers& r) noexcept
{
    // Bytes are placed while a whole one fits below bit 48 - ct; after 0xFF only once the 0xFF
    // byte has been shifted up completely (ct = 0).
    for (;;) {
        if (r.last == 0xFF) {
            if (r.ct != 0)
                return;
        } else if (r.ct > 32) {
            return;
        }
        byteIn(r);
    }
}

inline uint32_t SCMQDecoder::mpsRunRoom(const Interval& r, const State& st) noexcept
{
    const uint32_t high = uint32_t(r.c >> 48);
    const uint32_t room = r.a - 0x8000u;  // A is at least 0x8000 between decisions
    const uint32_t limit = high < room ? high : room;
    return limit < 2u * st.qe ? 0 : limit;
}

// cond != 0 ? x : y as a conditional move. The conditions of a decision are coin flips on noisy
// data, and a compiler may turn a plain ?: on them into a branch that is mispredicted every other
// time.
template <typename T>
inline T mqSelect(uint32_t cond, T x, T y) noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__("test %[c], %[c]\n\tcmovnz %[x], %[y]" : [y] "+r"(y) : [c] "r"(cond), [x] "r"(x) : "cc");
    return y;
#else
    const T mask = T(0) - T(cond != 0);
    return (x & mask) | (y & ~mask);
#endif
}

inline int SCMQDecoder::decode(Interval& r, Registers& bytes, State& st) noexcept
{
    // The Annex's DECODE with its four outcomes (MPS or LPS sub-interval, with or without the
    // conditional exchange) folded into conditional moves rather than branches: on noisy data
    // the decision is close to a coin flip, and a branch on it would be mispredicted every other
    // time. The decision differs from the MPS when exactly one of "the code register lies in the LPS
    // sub-interval" and "the exchange applies (A - Qe < Qe)" holds; a decision in the MPS
    // sub-interval that leaves A - Qe at 0x8000 or more is the only outcome without a state
    // change and renormalisation, and there both tests are false and the shift below is 0.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the entry's fields are read from its word");
    uint64_t entry;
    std::memcpy(&entry, &st, sizeof entry);
    const uint32_t qe = uint32_t(entry & 0xFFFFu);
    const uint32_t mps = uint32_t(entry >> 16) & 1u;
    const uint32_t aMPS = r.a - qe;
    const uint32_t lps = uint32_t(uint32_t(r.c >> 48) < qe);
    const uint32_t flip = lps ^ uint32_t(aMPS < qe);
    const uint32_t renorm = lps | uint32_t(aMPS < 0x8000u);
    const uint32_t a = mqSelect(lps, qe, aMPS);
    const uint64_t c = mqSelect(lps, r.c, r.c - (uint64_t(qe) << 48));
    // Both successors are loaded before the decision is known, so that a following decision in
    // the same context waits for this one's loads and a move, not for the decision and then a
    // load.
    uint64_t afterMPS, afterLPS;
    std::memcpy(&afterMPS, &kTransitions[uint32_t(entry >> 48) & 0xFFu], sizeof afterMPS);
    std::memcpy(&afterLPS, &kTransitions[uint32_t(entry >> 56)], sizeof afterLPS);
    const uint64_t updated = mqSelect(renorm, mqSelect(flip, afterLPS, afterMPS), entry);
    std::memcpy(&st, &updated, sizeof updated);
    // A is Qe after the LPS sub-interval and A - Qe after the MPS one, so 1 to 0xFFFF: one
    // leading-zero count gives the shift that brings its top bit back to 0x8000, 0 where no
    // renormalisation is due.
    const int shift = __builtin_clz(a) - 16;
    if (shift <= r.ct) {
        r.a = a << shift;
        r.c = c << shift;
        r.ct -= shift;
    } else {
        const Interval v = renormalise({c, a, r.ct}, shift, bytes);
        r.c = v.c;
        r.a = v.a;
        r.ct = v.ct;
    }
    return int(mps ^ flip);
}
