// The MQ decoder against the public test sequence of ITU-T T.88 Annex H.2, against the test-side
// encoder over many contexts and lengths, and its behaviour past the end of a plane's bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "sid/mg3/SCMQDecoder.h"
#include "support/MG3MQEncoder.h"

namespace {

// ITU-T T.88 Annex H.2: 256 decisions in one context (state 0, MPS 0), MSB first.
const uint8_t kH2Data[32] = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87,
                             0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7,
                             0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
// Its coded form, ending with the two-byte terminator that T.88 appends after the flush.
const std::vector<uint8_t> kH2Coded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20,
                                       0x00, 0x00, 0x41, 0x0D, 0xBB, 0x86, 0xF4, 0x31, 0x7F, 0xFF,
                                       0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};

int h2Bit(int i) { return (kH2Data[i / 8] >> (7 - i % 8)) & 1; }

// The decoder's context 1 starts in state 0 with MPS 0, as the T.88 sequence needs.
constexpr int kStateZeroContext = 1;

TEST(MG3MQCoder, EncoderReproducesTheT88Sequence)
{
    MG3MQEncoder enc(1);
    for (int i = 0; i < 256; ++i)
        enc.encode(h2Bit(i), 0);
    std::vector<uint8_t> coded = enc.finish();
    coded.push_back(0xFF);
    coded.push_back(0xAC);
    EXPECT_EQ(coded, kH2Coded);
}

TEST(MG3MQCoder, DecoderRecoversTheT88DecisionsWithAndWithoutTerminator)
{
    for (size_t length : {size_t(30), size_t(28)}) {
        SCOPED_TRACE(length);
        SCMQDecoder dec;
        dec.start(kH2Coded.data(), uint32_t(length));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(dec.decode(kStateZeroContext), h2Bit(i)) << "decision " << i;
    }
}

TEST(MG3MQCoder, InitialContextStates)
{
    SCMQDecoder dec;
    for (int cx = 0; cx < SCMQDecoder::kNumContexts; ++cx) {
        const int expected = cx == 0 ? 4 : cx == 17 ? 3 : cx == 18 ? 46 : 0;
        EXPECT_EQ(dec.getContextState(cx), expected) << cx;
        EXPECT_EQ(dec.getContextMPS(cx), 0) << cx;
    }
}

TEST(MG3MQCoder, StateTableIsTableC2)
{
    // Spot rows and the structure: every Qe is odd-ended, the switch rows are 0, 6 and 14, and
    // state 46 is the fixed uniform state.
    EXPECT_EQ(kMQStateTable[0].qe, 0x5601);
    EXPECT_EQ(kMQStateTable[5].nextMPS, 38);
    EXPECT_EQ(kMQStateTable[13].nextMPS, 29);
    EXPECT_EQ(kMQStateTable[45].qe, 0x0001);
    EXPECT_EQ(kMQStateTable[46].nextMPS, 46);
    EXPECT_EQ(kMQStateTable[46].nextLPS, 46);
    for (int s = 0; s < kMQNumStates; ++s)
        EXPECT_EQ(kMQStateTable[s].switchMPS, (s == 0 || s == 6 || s == 14) ? 1 : 0) << s;
}

// Random decision streams over all 19 contexts with skewed probabilities, plane after plane
// with contexts carried over (as in a subblock band), decode back exactly; also sequences of
// 0 to 3 decisions, where the flush and the end-of-data supply matter most.
TEST(MG3MQCoder, RoundTripsThroughTheTestEncoder)
{
    std::mt19937 rng(25);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        MG3MQEncoder enc;
        enc.setSubblockInitialStates();
        SCMQDecoder dec;
        const int planes = 1 + int(rng() % 4);
        for (int p = 0; p < planes; ++p) {
            const int n = trial < 40 ? trial % 4 : int(rng() % 3000);
            std::vector<int> bits(static_cast<size_t>(n)), ctx(static_cast<size_t>(n));
            const uint32_t skew = rng() % 100;
            for (int i = 0; i < n; ++i) {
                ctx[size_t(i)] = int(rng() % 17);
                bits[size_t(i)] = (rng() % 100) < skew ? 1 : 0;
                enc.encode(bits[size_t(i)], ctx[size_t(i)]);
            }
            std::vector<uint8_t> coded = enc.finish();
            dec.start(coded.data(), uint32_t(coded.size()));
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(dec.decode(ctx[size_t(i)]), bits[size_t(i)]) << "plane " << p << " decision " << i;
            dec.clearData();
        }
    }
}

// Past the last byte the decoder reads 1 bits: an empty plane decodes exactly like one whose
// bytes are an endless 0xFF 0x7F run (the supplier's sequence), and so does a cut-short plane
// continued by that run.
TEST(MG3MQCoder, PastTheEndReadsOneBits)
{
    struct Case {
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{{}}, {{0x12}}, {{0x84, 0xC7}}, {{0x3B, 0xFF}}};
    for (const Case& c : cases) {
        std::vector<uint8_t> extended = c.bytes;
        uint8_t last = extended.empty() ? 0 : extended.back();
        for (int i = 0; i < 400; ++i) {
            last = last == 0xFF ? 0x7F : 0xFF;
            extended.push_back(last);
        }
        SCMQDecoder a, b;
        a.start(c.bytes.data(), uint32_t(c.bytes.size()));
        b.start(extended.data(), uint32_t(extended.size()));
        for (int i = 0; i < 1500; ++i)
            ASSERT_EQ(a.decode(i % 19), b.decode(i % 19)) << i;
    }
}

// The decoder as a plain 32-bit register taking one byte whenever its bits have run out and
// renormalising one bit at a time, for comparison on streams that no encoder writes.
class ReferenceMQDecoder {
public:
    ReferenceMQDecoder(const std::vector<uint8_t>& bytes) : m_p(bytes.data()), m_end(bytes.data() + bytes.size())
    {
        SCMQDecoder initial;
        for (int cx = 0; cx < SCMQDecoder::kNumContexts; ++cx)
            m_state[cx] = initial.getContextState(cx);
        byteIn();
        m_c <<= 8;
        byteIn();
        m_c <<= 7;
        m_ct -= 7;
        m_a = 0x8000;
    }

    int decode(int cx)
    {
        const MQStateEntry& e = kMQStateTable[m_state[cx]];
        const uint32_t qe = e.qe;
        const uint32_t rest = m_a - qe;
        int d;
        bool renorm;
        if ((m_c >> 16) < qe) {
            d = rest < qe ? m_mps[cx] : 1 - m_mps[cx];
            m_a = qe;
            renorm = true;
        } else {
            d = rest < qe ? 1 - m_mps[cx] : m_mps[cx];
            m_c -= qe << 16;
            m_a = rest;
            renorm = rest < 0x8000;
        }
        if (renorm) {
            if (d != m_mps[cx]) {
                if (e.switchMPS)
                    m_mps[cx] = 1 - m_mps[cx];
                m_state[cx] = e.nextLPS;
            } else {
                m_state[cx] = e.nextMPS;
            }
            while (m_a < 0x8000) {
                if (m_ct == 0)
                    byteIn();
                m_a <<= 1;
                m_c <<= 1;
                --m_ct;
            }
        }
        return d;
    }

private:
    void byteIn()
    {
        const uint32_t b = m_p < m_end ? *m_p++ : mqEndOfDataSupplier(uint8_t(m_last));
        m_c += m_last == 0xFF ? b << 9 : b << 8;
        m_ct = m_last == 0xFF ? 7 : 8;
        m_last = b;
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
    uint32_t m_c = 0, m_a = 0, m_last = 0;
    int m_ct = 0;
    uint8_t m_state[SCMQDecoder::kNumContexts] = {};
    int m_mps[SCMQDecoder::kNumContexts] = {};
};

// Bytes taken ahead of need must not change a decision: above all a 0xFF byte followed by one
// with its top bit set, whose carry reaches the compared bits only once the 0xFF byte is in.
TEST(MG3MQCoder, DecisionsMatchAPlain32BitRegister)
{
    std::mt19937 rng(7);
    for (int t = 0; t < 4000; ++t) {
        // Runs of 0x00 keep the compared bits near the bottom of the interval, where a carry
        // that comes early decides differently.
        std::vector<uint8_t> bytes(rng() % 60);
        for (auto& b : bytes) {
            const uint32_t kind = rng() % 8;
            b = kind < 3 ? 0x00 : kind < 5 ? 0xFF : kind < 7 ? uint8_t(0x80 | rng()) : uint8_t(rng());
        }
        SCMQDecoder dec;
        dec.start(bytes.data(), uint32_t(bytes.size()));
        ReferenceMQDecoder ref(bytes);
        for (int i = 0; i < 600; ++i) {
            const int cx = rng() % 2 == 0 ? 18 : int(rng() % SCMQDecoder::kNumContexts);
            ASSERT_EQ(dec.decode(cx), ref.decode(cx)) << "stream " << t << " decision " << i;
        }
    }
}

}  // namespace
