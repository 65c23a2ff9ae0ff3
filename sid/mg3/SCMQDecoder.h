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

#include <array>
#include <cstdint>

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

    // All contexts at their initial states, no data.
    SCMQDecoder() noexcept { resetContexts(); }
    virtual ~SCMQDecoder() = default;

    // Context 0 in state 4, 17 in state 3, 18 in state 46, all others in state 0; MPS 0.
    void resetContexts() noexcept;
    // The state index (0-46) and MPS of a context, for tests.
    uint8_t getContextState(int context) const noexcept { return uint8_t(m_state[context].self >> 1); }
    uint8_t getContextMPS(int context) const noexcept { return m_state[context].mps; }

    // The bytes of one plane (not owned; length 0 is allowed) and INITDEC over them. The
    // contexts keep their states.
    void start(const uint8_t* data, uint32_t length) noexcept;
    // Forgets the plane's bytes.
    void clearData() noexcept
    {
        m_next = m_end = nullptr;
    }

    // One decision in the given context (0 to 18): 0 or 1.
    inline int decode(int context) noexcept __attribute__((always_inline));

private:
    // One state of Table C.2 with an MPS sense: index = 2 x state + MPS. Each context holds a
    // copy of its current entry, so that a decision needs one load for Qe and the MPS.
    struct Transition {
        uint32_t qe;
        uint8_t mps;
        uint8_t nextMPS;  // combined index after an MPS renormalisation
        uint8_t nextLPS;  // combined index after an LPS
        uint8_t self;     // this entry's combined index
    };
    static constexpr std::array<Transition, 2 * kMQNumStates> buildTransitions();
    static const std::array<Transition, 2 * kMQNumStates> kTransitions;

    inline void byteIn() noexcept;
    inline void renormalise() noexcept __attribute__((always_inline));

    uint32_t m_c = 0;
    uint32_t m_a = 0;
    int32_t m_ct = 0;  // bits of the current byte not yet in the code register
    uint8_t m_last = 0;  // the byte taken last
    const uint8_t* m_next = nullptr;
    const uint8_t* m_end = nullptr;
    Transition m_state[kNumContexts];
};

inline void SCMQDecoder::byteIn() noexcept
{
    uint8_t b;
    if (m_next < m_end)
        b = *m_next++;
    else
        b = mqEndOfDataSupplier(m_last);
    if (m_last == 0xFF) {
        m_c += uint32_t(b) << 9;
        m_ct = 7;
    } else {
        m_c += uint32_t(b) << 8;
        m_ct = 8;
    }
    m_last = b;
}

inline void SCMQDecoder::renormalise() noexcept
{
    // A < 0x8000 here: shift until its top bit is back, taking bytes as their bits run out.
    int shift = __builtin_clz(m_a) - 16;
    while (shift > 0) {
        if (m_ct == 0)
            byteIn();
        const int s = shift < m_ct ? shift : m_ct;
        m_a <<= s;
        m_c <<= s;
        m_ct -= s;
        shift -= s;
    }
}

inline int SCMQDecoder::decode(int context) noexcept
{
    Transition& st = m_state[context];
    const uint32_t qe = st.qe;
    const int mps = st.mps;
    m_a -= qe;
    int d;
    if ((m_c >> 16) < qe) {
        // LPS sub-interval, with the conditional exchange.
        if (m_a < qe) {
            d = mps;
            st = kTransitions[st.nextMPS];
        } else {
            d = mps ^ 1;
            st = kTransitions[st.nextLPS];
        }
        m_a = qe;
        renormalise();
    } else {
        m_c -= qe << 16;
        if ((m_a & 0x8000) == 0) {
            if (m_a < qe) {
                d = mps ^ 1;
                st = kTransitions[st.nextLPS];
            } else {
                d = mps;
                st = kTransitions[st.nextMPS];
            }
            renormalise();
        } else {
            d = mps;
        }
    }
    return d;
}
