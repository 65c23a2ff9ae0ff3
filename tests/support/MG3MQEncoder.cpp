/*
 * Arithmetic coder that packs binary decisions into bytes, each decision weighted by the adaptive
 * state of its context. Encoding narrows the interval held in m_a and m_c, renormalising shifts it
 * back up, and every time the shift counter runs out a byte moves to the output. Finishing flushes
 * the registers, hands over the bytes and restarts the coder, but the context states carry on
 * until they are set again.
 */
#include "support/MG3MQEncoder.h"

namespace {

using QeRow = MG3MQEncoder::QeRow;

// ISO/IEC 15444-1 Table C.2.
const QeRow kQe[47] = {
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

}  // namespace

const MG3MQEncoder::QeRow* MG3MQEncoder::stateTable() { return kQe; }

MG3MQEncoder::MG3MQEncoder(int numContexts) : m_state(size_t(numContexts), 0), m_mps(size_t(numContexts), 0)
{
    restart();
}

// Nothing is range-checked: context must be below the count given at construction, and state must
// be a row of the table, 0 to 46.
void MG3MQEncoder::setContext(int context, int state, int mps)
{
    m_state[size_t(context)] = uint8_t(state);
    m_mps[size_t(context)] = uint8_t(mps);
}

void MG3MQEncoder::setSubblockInitialStates()
{
    for (size_t i = 0; i < m_state.size(); ++i)
        setContext(int(i), 0);
    setContext(0, 4);
    // Contexts 17 and 18 are set only when they exist. State 46 leads back to itself on either
    // outcome, so context 18 never adapts.
    if (m_state.size() > 18) {
        setContext(17, 3);
        setContext(18, 46);
    }
}

// Resets the registers and output only; contexts keep their states.
void MG3MQEncoder::restart()
{
    m_out.clear();
    m_havePending = false;
    m_a = 0x8000;
    m_c = 0;
    m_ct = 12;
}

void MG3MQEncoder::encode(int bit, int context)
{
    const size_t cx = size_t(context);
    const QeRow& row = kQe[m_state[cx]];
    const uint32_t qe = row.qe;
    if (bit == m_mps[cx]) {
        // CODEMPS
        m_a -= qe;
        if ((m_a & 0x8000) == 0) {
            // The more probable symbol gets the larger part. In state 0 with m_a = 0x8000, 0x29FF
            // remains after subtracting 0x5601, so the symbol takes 0x5601 instead and m_c stays
            // put.
            if (m_a < qe)
                m_a = qe;
            else
                m_c += qe;
            m_state[cx] = row.nmps;
            renormalise();
        } else {
            m_c += qe;
        }
    } else {
        // CODELPS
        m_a -= qe;
        if (m_a < qe)
            m_c += qe;
        else
            m_a = qe;
        if (row.sw)
            m_mps[cx] = uint8_t(1 - m_mps[cx]);
        m_state[cx] = row.nlps;
        renormalise();
    }
}

void MG3MQEncoder::renormalise()
{
    // Shifts at least once, then until bit 15 of m_a is set again: 0x29FF needs two shifts to
    // reach 0xA7FC.
    do {
        m_a <<= 1;
        m_c <<= 1;
        if (--m_ct == 0)
            byteOut();
    } while ((m_a & 0x8000) == 0);
}

// BYTEOUT. The Annex keeps a byte pointer one before the first output byte; here the open byte B
// is the last element of m_out once one exists.
void MG3MQEncoder::byteOut()
{
    // After 0xFF the next byte carries only 7 new bits, its top bit left for a carry, so a later
    // carry never has to pass through the 0xFF.
    if (m_havePending && m_out.back() == 0xFF) {
        m_out.push_back(uint8_t(m_c >> 20));
        m_c &= 0xFFFFF;
        m_ct = 7;
        return;
    }
    // Bit 27 is the carry. While it is clear, the 8 bits below it go out as they are.
    if (m_c < 0x8000000) {
        m_out.push_back(uint8_t(m_c >> 19));
        m_havePending = true;
        m_c &= 0x7FFFF;
        m_ct = 8;
        return;
    }
    // Carry into B.
    if (m_havePending)
        m_out.back() = uint8_t(m_out.back() + 1);
    // The carry can itself turn the open byte into 0xFF, and then the 7-bit form applies to the
    // next one. Otherwise the cast drops the carry: m_c = 0x8080000 after byte 0x12 gives 0x13,
    // 0x01.
    if (m_havePending && m_out.back() == 0xFF) {
        m_c &= 0x7FFFFFF;
        m_out.push_back(uint8_t(m_c >> 20));
        m_c &= 0xFFFFF;
        m_ct = 7;
    } else {
        m_out.push_back(uint8_t(m_c >> 19));
        m_havePending = true;
        m_c &= 0x7FFFF;
        m_ct = 8;
    }
}

std::vector<uint8_t> MG3MQEncoder::finish()
{
    // SETBITS
    const uint32_t temp = m_c + m_a;
    // Picks a value inside the final interval with as many low one bits as possible. For m_c =
    // 0x12340 and m_a = 0x8000 the bound is 0x1A340; 0x1FFFF is too large, so 0x17FFF is used.
    m_c |= 0xFFFF;
    if (m_c >= temp)
        m_c -= 0x8000;
    // byteOut sets m_ct anew to 7 or 8, so the second shift has to read it after the first call.
    m_c <<= m_ct;
    byteOut();
    m_c <<= m_ct;
    byteOut();
    if (!m_out.empty() && m_out.back() == 0xFF)
        m_out.pop_back();
    std::vector<uint8_t> out;
    out.swap(m_out);
    restart();
    return out;
}
