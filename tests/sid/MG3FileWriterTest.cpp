// The test-side MG3 file writer checked where no decoder is needed: its arithmetic coder against
// a reference decoder written here, its wavelet and colour transforms as exact inverses and on
// known answers, its expected pixels, and its files read back as packets and coded planes
// through the library's packet database and plane store (parsing only).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamReader.h"
#include "sid/SIDImageReader.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PacketDB.h"
#include "sid/mg3/MG3PacketType.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3Status.h"
#include "support/ByteWriter.h"
#include "support/MG3DecodeChain.h"
#include "support/MG3FileWriter.h"
#include "support/MG3MQEncoder.h"
#include "support/MG3OpenedPacketDB.h"
#include "support/MG3PlaneStoreFixture.h"
#include "support/MG3TestColor.h"
#include "support/MG3Wavelet53.h"
#include "support/PatternStage.h"
#include "support/SIDTestFiles.h"

namespace {

// ISO/IEC 15444-1 Annex C decoder (INITDEC, DECODE, RENORMD, BYTEIN with its marker rule, and
// 0xFF bytes past the end), as an oracle for the test-side encoder. It shares only the state
// table, which the T.88 known answer of the encoder checks.
class ReferenceMQDecoder {
public:
    // Every context starts in state 0 with 0 as its more probable symbol. The two vectors are
    // indexed by context number, so a number at or above contexts is out of range.
    explicit ReferenceMQDecoder(int contexts) : m_index(size_t(contexts), 0), m_mps(size_t(contexts), 0) {}

    // Sets the state index alone and leaves the more probable symbol as it is, so it belongs
    // before the first run, while that symbol is still 0.
    void setContext(int cx, int index) { m_index[size_t(cx)] = index; }

    // INITDEC: restarts the registers and the read position but leaves m_index and m_mps alone,
    // which is what lets contexts carry over from run to run. It must be called before the first
    // decode() of each run.
    void start(const std::vector<uint8_t>& data)
    {
        m_data = data;
        m_bp = 0;
        // For an empty run byteAt(0) is already 0xFF and byteIn() sees a second one, so the
        // decoder starts on a marker and is fed 1 bits. No special case is needed.
        m_c = uint32_t(byteAt(0)) << 16;
        byteIn();
        m_c <<= 7;
        // Seven of the bits just fetched are used up by the shift above. After an ordinary byte
        // m_ct goes from 8 to 1; after a leading 0xFF with a stuffed bit it goes from 7 to 0, and
        // the next renorm() fetches at once.
        m_ct -= 7;
        m_a = 0x8000;
    }

    // Decodes one decision and adapts its context. The interval splits into a lower part of size
    // Qe and an upper part of size A - Qe, and the high half of m_c tells which one holds the code
    // value. The calls must name the same contexts in the same order as the encoder did, since one
    // wrong context spoils the decisions after it.
    int decode(int cx)
    {
        // The reference points into the state table, not into m_index, so row.qe below is still
        // the old state's value after the context has moved on.
        const MG3MQEncoder::QeRow& row = table()[m_index[size_t(cx)]];
        int d;
        m_a -= row.qe;
        if ((m_c >> 16) < row.qe) {
            // LPS exchange
            if (m_a < row.qe) {
                // The lower part is the larger one here, so it stands for the more probable
                // symbol. With A = 0x8000 and Qe = 0x5601, A - Qe is 0x29FF, less than Qe, and the
                // decision is the MPS although the code value lies in the lower part.
                d = m_mps[size_t(cx)];
                m_index[size_t(cx)] = row.nmps;
            } else {
                // The decision is taken before the switch below may flip the more probable symbol;
                // the other order would return the wrong bit.
                d = 1 - m_mps[size_t(cx)];
                if (row.sw)
                    m_mps[size_t(cx)] = 1 - m_mps[size_t(cx)];
                m_index[size_t(cx)] = row.nlps;
            }
            // The lower part becomes the new interval whichever symbol it stood for, so both
            // branches above share this step and the renormalisation.
            m_a = row.qe;
            renorm();
        } else {
            // The upper part was chosen, so its base, Qe, is taken off the code value to keep m_c
            // relative to the start of the interval.
            m_c -= uint32_t(row.qe) << 16;
            if ((m_a & 0x8000) == 0) {
                // MPS exchange
                if (m_a < row.qe) {
                    // The mirror of the exchange above: the upper part has shrunk below Qe, so it
                    // now stands for the less probable symbol, and the context moves along nlps.
                    d = 1 - m_mps[size_t(cx)];
                    if (row.sw)
                        m_mps[size_t(cx)] = 1 - m_mps[size_t(cx)];
                    m_index[size_t(cx)] = row.nlps;
                } else {
                    d = m_mps[size_t(cx)];
                    m_index[size_t(cx)] = row.nmps;
                }
                renorm();
            } else {
                // The interval is still at least 0x8000, so nothing is shifted and the context
                // keeps its state. States change only together with a renormalisation.
                d = m_mps[size_t(cx)];
            }
        }
        return d;
    }

private:
    static const MG3MQEncoder::QeRow* table() { return MG3MQEncoder::stateTable(); }

    // Reading past the end gives 0xFF, which byteIn() takes for a marker when two come in a row.
    // The encoder may therefore leave out trailing bytes that this filling replaces.
    uint32_t byteAt(size_t i) const { return i < m_data.size() ? m_data[i] : 0xFF; }

    // Adds the next byte below the bits still waiting in m_c and sets how many shifts it lasts. It
    // runs when the earlier bits are used up, or once from start().
    void byteIn()
    {
        // A byte after 0xFF decides what that 0xFF was. Above 0x8F the pair is a marker and the
        // data has ended; otherwise the byte carries a stuffed bit.
        if (byteAt(m_bp) == 0xFF) {
            if (byteAt(m_bp + 1) > 0x8F) {
                // m_bp stays on the marker, so each later call comes back here and supplies eight
                // more 1 bits. This is also why the position never runs beyond the end of the
                // data.
                m_c += 0xFF00;
                m_ct = 8;
            } else {
                ++m_bp;
                // The shift is 9 instead of 8 because the top bit of a byte after 0xFF is the
                // stuffed one: it overlaps the bits above as a carry place, and only seven new
                // bits are gained.
                m_c += byteAt(m_bp) << 9;
                m_ct = 7;
            }
        } else {
            ++m_bp;
            m_c += byteAt(m_bp) << 8;
            m_ct = 8;
        }
    }

    // Doubles A and C until A is at least 0x8000 again, fetching a byte whenever the waiting bits
    // run out. An interval of 0x29FF takes two shifts: 0x53FE, then 0xA7FC. The loop shifts at
    // least once, so decode() calls it only when A has dropped below 0x8000.
    void renorm()
    {
        do {
            if (m_ct == 0)
                byteIn();
            m_a <<= 1;
            m_c <<= 1;
            --m_ct;
        } while ((m_a & 0x8000) == 0);
    }

    std::vector<uint8_t> m_data;
    // Index of the byte read last, not of the next one, because byteIn() has to look back at it to
    // recognise stuffing. It is at most the size of the data.
    size_t m_bp = 0;
    // Between decisions m_a lies in 0x8000 to 0xFFFF. The high half of m_c is compared with Qe,
    // and the low half holds bits not yet shifted up.
    uint32_t m_a = 0, m_c = 0;
    // Shifts left before byteIn() is needed again.
    int m_ct = 0;
    // State index and more probable symbol of each context. They are parallel arrays, and start()
    // does not touch them.
    std::vector<int> m_index;
    std::vector<int> m_mps;
};

TEST(MG3WriterMQ, ReferenceDecoderRecoversEveryRunWithContextsKeptAcrossRestarts)
{
    // Runs of decisions as a band codes its planes: contexts keep their states from run to run,
    // the registers restart. Skews from all-MPS to random exercise both exchanges, carries and
    // 0xFF stuffing; empty runs check the flush alone.
    struct Case {
        const char* name;
        int runs;
        int length;
        double ones; // probability of a 1
    };
    const Case cases[] = {
        {"random", 6, 3000, 0.5}, {"skewed", 6, 3000, 0.03}, {"all zero", 3, 2000, 0.0},
        {"all one", 3, 2000, 1.0}, {"short", 40, 3, 0.3},    {"empty", 4, 0, 0.5},
    };
    // A fixed seed keeps the contexts drawn the same on each run, so a reported failure can be
    // repeated.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MG3MQEncoder enc;
        enc.setSubblockInitialStates();
        // One encoder and one decoder serve all runs of a case. Creating either inside the run
        // loop would reset its contexts and no longer test that they are kept.
        ReferenceMQDecoder dec(19);
        // These three states must equal what setSubblockInitialStates() gives the encoder. The
        // random contexts below stop at 16, so 17 and 18 are prepared but not drawn.
        dec.setContext(0, 4);
        dec.setContext(17, 3);
        dec.setContext(18, 46);
        std::bernoulli_distribution one(c.ones);
        for (int r = 0; r < c.runs; ++r) {
            std::vector<std::pair<int, int>> decisions;
            for (int i = 0; i < c.length; ++i) {
                const int cx = int(rng() % 17); // the contexts subblock coding uses
                decisions.push_back({one(rng) ? 1 : 0, cx});
                enc.encode(decisions.back().first, cx);
            }
            // finish() closes this run's bytes, and the same encoder then goes on with the next
            // run.
            const std::vector<uint8_t> bytes = enc.finish();
            dec.start(bytes);
            // The first wrong decision ends the test: the decoder's registers and contexts have
            // then left the encoder's, and later mismatches would say nothing new.
            for (size_t i = 0; i < decisions.size(); ++i)
                ASSERT_EQ(dec.decode(decisions[i].second), decisions[i].first) << "run " << r << " decision " << i;
            // back() on an empty vector is undefined, and a run may legitimately produce no bytes.
            if (!bytes.empty()) {
                EXPECT_NE(bytes.back(), 0xFF) << "a final 0xFF is dropped";
            }
        }
    }
}

TEST(MG3WriterWavelet, SynthesisUndoesAnalysisExactlyAtEveryLevelCount)
{
    struct Case {
        int32_t w, h;
        int levels;
    };
    // The sizes cover a side of one, odd sides and more levels than a side can be halved: in the
    // last case the height goes 4, 2, 1 and then stays at 1 for the remaining levels.
    const Case cases[] = {{1, 1, 0}, {1, 7, 2}, {6, 1, 2}, {2, 2, 1}, {3, 5, 3},
                          {8, 8, 3}, {17, 9, 2}, {32, 31, 4}, {45, 4, 5}};
    std::mt19937 rng(3);
    // The range goes beyond 16 bits on both sides of zero, so rounding of negative values and any
    // narrowing to short would show up as a difference.
    std::uniform_int_distribution<int64_t> value(-70000, 70000);
    for (const Case& c : cases)
        for (bool residuals : {false, true}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " levels " + std::to_string(c.levels) +
                         (residuals ? " with residuals" : ""));
            std::vector<int64_t> px(size_t(c.w) * size_t(c.h));
            for (auto& v : px)
                v = value(rng);
            const std::vector<MG3TestSubband> sb = forwardMG353(px, c.w, c.h, c.levels, residuals);
            // Four subbands a level, the residual one included, plus the final low-pass band: 13
            // for three levels and just 1 for none. The count is the same with residuals off.
            ASSERT_EQ(sb.size(), size_t(4 * c.levels + 1));
            // Without levels there is only sb[0], so sb[1] must not be touched. The check keeps
            // the residual cases honest: an all-zero residual would make them repeat the plain
            // ones.
            if (residuals && c.levels > 0) {
                bool nonZero = false;
                for (int64_t v : sb[1].data)
                    nonZero = nonZero || v != 0;
                EXPECT_TRUE(nonZero) << "the residual subband carries data";
            }
            // Both start at zero so that the size checks below prove the inverse set them.
            int32_t w = 0, h = 0;
            EXPECT_EQ(inverseMG353(sb, c.w, c.h, c.levels, 0, w, h), px);
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
}

TEST(MG3WriterColor, TransformsAreMutualInversesAndFixZero)
{
    std::mt19937 rng(5);
    // The small range keeps hitting the rounding around zero, the large one needs over 20 bits.
    // The loop takes them in turn.
    std::uniform_int_distribution<int64_t> small(-300, 300), large(-4000000, 4000000);
    // Each pair is listed in both directions, so every code is tried as the first step and as the
    // one that undoes it.
    const uint8_t pairs[][2] = {{4, 10}, {7, 13}, {10, 4}, {13, 7}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(int(pair[0]));
        int64_t z0 = 0, z1 = 0, z2 = 0;
        mg3TestColorTransform(pair[0], z0, z1, z2);
        // The OR of the three is zero only when each of them is zero.
        EXPECT_EQ(z0 | z1 | z2, 0);
        for (int i = 0; i < 20000; ++i) {
            auto& dist = i % 2 == 0 ? small : large;
            const int64_t a = dist(rng), b = dist(rng), c = dist(rng);
            int64_t x = a, y = b, z = c;
            mg3TestColorTransform(pair[0], x, y, z);
            mg3TestColorTransform(pair[1], x, y, z);
            ASSERT_EQ(x, a);
            ASSERT_EQ(y, b);
            ASSERT_EQ(z, c);
        }
    }
    // Grey stays grey under code 10: the colour differences vanish and the first band keeps it.
    int64_t g0 = 77, g1 = 77, g2 = 77;
    mg3TestColorTransform(10, g0, g1, g2);
    EXPECT_EQ(g0, 77);
    EXPECT_EQ(g1, 0);
}

std::vector<std::vector<int64_t>> ramp(uint32_t w, uint32_t h, int bands)
{
    // Each band is a plane in x and y, and the bands differ by a constant 40. Sample (2, 1) of
    // band 1 is 20 + 6 + 2 + 40 = 68. For 17 x 33 with three bands the largest sample is 212, so
    // nothing is clamped at 8 bits.
    std::vector<std::vector<int64_t>> px(size_t(bands), std::vector<int64_t>(size_t(w) * h));
    for (int b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                px[size_t(b)][size_t(y) * w + x] = int64_t(20 + 3 * x + 2 * y + 40 * b);
    return px;
}

// Smooth ramps plus noise within [lo, hi].
std::vector<std::vector<int64_t>> picture(std::mt19937& rng, uint32_t w, uint32_t h, int bands, int64_t lo, int64_t hi)
{
    std::vector<std::vector<int64_t>> px(size_t(bands), std::vector<int64_t>(size_t(w) * h));
    const int64_t span = hi - lo;
    for (int b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // The gradient weights are 3 + b across and 5 down over a divisor of 8, so with
                // three bands or fewer the base stays below lo plus five eighths of the span. The
                // products are formed in 64 bits before the division.
                const int64_t base = lo + (int64_t(x) * (3 + b) + int64_t(y) * 5) * span / (int64_t(w + h) * 8);
                const int64_t noise = int64_t(rng() % 65) - 32;
                // The noise is at most 1/64 of the span: up to 3 for 0 to 255 and up to 1023 for a
                // span of 65535. The clamp is needed near the origin, where the base is close to
                // lo and the noise can be negative.
                px[size_t(b)][size_t(y) * w + x] = std::clamp<int64_t>(base + noise * span / 2048, lo, hi);
            }
    return px;
}

TEST(MG3WriterExpected, ReducedAndEnlargedLevelsOfARampAreItsSubsamples)
{
    // 17 x 33 stays odd at every level, where the 5/3 low-pass band of a ramp is its subsample,
    // and an enlargement holds the image at its even positions: known answers for the levels,
    // the residual subbands and the colour transform together. With residuals the coarser levels
    // code the low-pass band less its residual, so only level 1 is still a subsample.
    struct Case {
        const char* name;
        int bands;
        uint8_t transform;
        bool residuals;
    };
    const Case cases[] = {
        {"grey", 1, 1, false}, {"grey with residuals", 1, 1, true}, {"rgb transform 4", 3, 4, true},
        {"rgb transform 13", 3, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = ramp(17, 33, c.bands);
        MG3FileWriterOptions o;
        o.levels = 3;
        o.subblockSize = 4;
        o.colorTransform = c.transform;
        o.residuals = c.residuals;
        const MG3WrittenFile file = writeMG3File(source, 17, 33, o);
        uint32_t w = 0, h = 0;
        EXPECT_EQ(file.expectedAt(0, w, h), source);
        // The limit follows from the residuals: with them, the subsample rule holds for level 1
        // only.
        for (int d = 1; d <= (c.residuals ? 1 : 3); ++d) {
            const auto reduced = file.expectedAt(d, w, h);
            // Sides are halved rounding up: 17 gives 9, 5, 3 and 33 gives 17, 9, 5. All are odd,
            // and the last reduced sample maps back to the last source sample, for example x = 2
            // at level 3 to column 16.
            ASSERT_EQ(w, (17u + (1u << d) - 1) >> d);
            ASSERT_EQ(h, (33u + (1u << d) - 1) >> d);
            for (int b = 0; b < c.bands; ++b)
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        ASSERT_EQ(reduced[size_t(b)][y * w + x], source[size_t(b)][(y << d) * 17 + (x << d)])
                            << "level " << d << " at " << x << "," << y;
        }
        // Level -1 doubles each side. Only the even positions have a known answer, so the samples
        // in between are not compared.
        const auto enlarged = file.expectedAt(-1, w, h);
        ASSERT_EQ(w, 34u);
        ASSERT_EQ(h, 66u);
        for (uint32_t y = 0; y < 33; ++y)
            for (uint32_t x = 0; x < 17; ++x)
                ASSERT_EQ(enlarged[0][(2 * y) * 34 + 2 * x], source[0][y * 17 + x]);
    }
}

TEST(MG3WriterExpected, TruncatedPlanesGiveACloseLossyReferenceInRange)
{
    std::mt19937 rng(8);
    const auto source = picture(rng, 37, 29, 3, 0, 255);
    MG3FileWriterOptions o;
    o.colorTransform = 4;
    o.subblockSize = 8;
    // Stopping at plane 28 drops the planes after it, which is what makes the file lossy.
    o.lastPlane = 28;
    o.rawPlanes = {27, 28};
    const MG3WrittenFile file = writeMG3File(source, 37, 29, o);
    EXPECT_FALSE(file.lossless);
    uint32_t w = 0, h = 0;
    const auto lossy = file.expectedAt(0, w, h);
    double error = 0;
    for (size_t b = 0; b < 3; ++b)
        for (size_t i = 0; i < lossy[b].size(); ++i) {
            ASSERT_TRUE(lossy[b][i] >= 0 && lossy[b][i] <= 255);
            error += double((lossy[b][i] - source[b][i]) * (lossy[b][i] - source[b][i]));
        }
    // Root mean square over all samples of the three bands. Above zero shows that something really
    // was dropped; the upper bound shows that the reference is still the picture and not noise.
    const double rms = std::sqrt(error / double(3 * 37 * 29));
    EXPECT_GT(rms, 0.0);
    EXPECT_LT(rms, 12.0);
}

TEST(MG3WriterExpected, TheHeaderSampleRangeClampsTheExpectedPixels)
{
    std::mt19937 rng(2);
    // The source fills the signed 16-bit range while the header allows only -1000 to 3000. Since
    // the result must equal the clamped source exactly, the coding has to be lossless and the
    // clamp the only change.
    const auto source = picture(rng, 20, 18, 1, -32768, 32767);
    MG3FileWriterOptions o;
    o.precision = 15;
    o.minValue = -1000;
    o.maxValue = 3000;
    const MG3WrittenFile file = writeMG3File(source, 20, 18, o);
    uint32_t w = 0, h = 0;
    const auto out = file.expectedAt(0, w, h);
    for (size_t i = 0; i < out[0].size(); ++i)
        ASSERT_EQ(out[0][i], std::clamp<int64_t>(source[0][i], -1000, 3000));
}

TEST(MG3WriterFile, PacketsAndPlanesReadBackInEveryLayoutFormAndOrder)
{
    std::mt19937 rng(9);
    const auto source = picture(rng, 27, 21, 3, 0, 65535);
    for (uint8_t layout : {uint8_t(0), uint8_t(2), uint8_t(3)})
        for (bool wide : {false, true})
            for (uint8_t ordering : {uint8_t(1), uint8_t(5)}) {
                // Derived instead of looped, to halve the number of files: true for wide with
                // ordering 1 and for narrow with ordering 5. Each setting is thus still met with
                // both widths and both orderings.
                const bool shortValues = wide == (ordering == 1);
                SCOPED_TRACE("layout " + std::to_string(layout) + (wide ? " wide" : " narrow") + " ordering " +
                             std::to_string(ordering) + (shortValues ? " short values" : ""));
                MG3FileWriterOptions o;
                o.precision = 16;
                o.levels = 2;
                o.subblockSize = 6;
                o.colorTransform = 10;
                o.imageId = 3;
                o.rawPlanes = {20};
                o.planes.layout = layout;
                o.planes.wide = wide;
                o.planes.ordering = ordering;
                o.planes.shortValues = shortValues;
                o.planes.maxSkip = 40;
                // A record whose flags byte is 0 announces no fields, so this single byte is a
                // complete image record.
                o.imageRecord = {0};
                const MG3WrittenFile file = writeMG3File(source, 27, 21, o);

                MG3OpenedPacketDB open(file.bytes);
                ASSERT_EQ(open.status, 0u);
                // Cleared before each lookup, so that a non-null pointer can only come from the
                // call that follows.
                MG3Packet* packet = nullptr;
                ASSERT_EQ(open.db.findPacket(MG3PacketType(1, MG3_KEY_ANY, MG3_KEY_ANY, 3, 0, 0), nullptr, packet), 0u);
                ASSERT_NE(packet, nullptr);
                const MG3ImageInfo* info = static_cast<MG3HeaderPacket*>(packet)->getImageInfo();
                ASSERT_NE(info, nullptr);
                EXPECT_EQ(info->getWidth(), 27u);
                EXPECT_EQ(info->getHeight(), 21u);
                EXPECT_EQ(info->getNumLevels(), 2);
                EXPECT_EQ(info->getNumBands(), 3);
                EXPECT_EQ(info->getSubblockSize(), 6);
                EXPECT_EQ(info->getDataType(), 7u);
                EXPECT_EQ(info->getColorCode(), 10);
                EXPECT_EQ(info->getColorTransform(), 10);
                EXPECT_EQ(info->getMaxValue(), 65535);
                EXPECT_EQ(info->hasShortValues(), shortValues);
                packet = nullptr;
                ASSERT_EQ(open.db.findPacket(MG3PacketType(2, 3, MG3_KEY_ANY, 3, 0, 0), nullptr, packet), 0u);
                EXPECT_NE(packet, nullptr);
                packet = nullptr;
                // The last field asked for is 1 for the wide form and 0 for the narrow one. The
                // keys before it are left open, except the image id 3 set in the options.
                ASSERT_EQ(open.db.findPacket(MG3PacketType(4, MG3_KEY_ANY, MG3_KEY_ANY, 3, 0, wide ? 1 : 0),
                                             nullptr, packet),
                          0u);
                ASSERT_NE(packet, nullptr);
                const auto* planeset = static_cast<MG3PlanesetPacket*>(packet);
                EXPECT_EQ(planeset->getOrdering(), ordering);
                EXPECT_EQ(planeset->getPlaneLayout(), layout);
                EXPECT_EQ(uint64_t(planeset->getDataPosition()), file.planeset.dataStart);
                EXPECT_EQ(planeset->getPlanesetValue(), file.planeset.sizeFigure);

                // Every subblock's coded planes through a file-backed plane store.
                const MG3PlaneFile planes{file.bytes, file.planeset};
                // The partial memory model is tried only for layout 2 with ordering 1; the other
                // combinations are read with the full model alone.
                const bool partial = layout == 2 && ordering == 1;
                for (int model : partial ? std::vector<int>{MG3_MEMORY_MODEL_FULL, MG3_MEMORY_MODEL_PARTIAL}
                                         : std::vector<int>{MG3_MEMORY_MODEL_FULL}) {
                    MG3PlaneStoreHarness h(file.geometry, planes, shortValues);
                    ASSERT_EQ(h.setUp(model), 0u);
                    auto client = h.client();
                    ASSERT_NE(client, nullptr);
                    EXPECT_EQ(mg3CompareAllSubblocks(*client, h.info, file.planes, shortValues, false), "");
                }
            }
}

TEST(MG3WriterFile, TinyImagesWithEmptySubbandsReadBackInEveryLayoutAndOrder)
{
    // Levels that halve a side to nothing leave subbands without subblocks; every layout and
    // order must still account for exactly the slots that exist.
    const uint32_t sizes[][2] = {{1, 1}, {1, 7}, {5, 1}, {2, 2}, {3, 4}, {5, 7}};
    for (const auto& size : sizes)
        for (uint8_t levels : {uint8_t(1), uint8_t(3)})
            for (uint8_t layout : {uint8_t(0), uint8_t(2), uint8_t(3)})
                for (uint8_t ordering : {uint8_t(1), uint8_t(5)}) {
                    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " levels " << int(levels)
                                                    << " layout " << int(layout) << " ordering " << int(ordering));
                    std::vector<std::vector<int64_t>> px(1, std::vector<int64_t>(size_t(size[0]) * size[1]));
                    // Spreads the samples over 0 to 255 without a generator: 11, 48, 85 and so on,
                    // wrapping at 256.
                    for (size_t i = 0; i < px[0].size(); ++i)
                        px[0][i] = int64_t((i * 37 + 11) % 256);
                    MG3FileWriterOptions o;
                    o.levels = levels;
                    o.subblockSize = 2;
                    o.planes.layout = layout;
                    o.planes.ordering = ordering;
                    const MG3WrittenFile file = writeMG3File(px, size[0], size[1], o);
                    MG3PlaneStoreHarness h(file.geometry, MG3PlaneFile{file.bytes, file.planeset}, false);
                    ASSERT_EQ(h.setUp(MG3_MEMORY_MODEL_FULL), 0u);
                    auto client = h.client();
                    ASSERT_NE(client, nullptr);
                    EXPECT_EQ(mg3CompareAllSubblocks(*client, h.info, file.planes, false, false), "");
                }
}

TEST(MG3WriterFile, CodedPlanesRunWithoutAGapToTheLastKeptPlane)
{
    // Every band of every subblock runs from its first plane without a gap to the last plane
    // kept (at least its first), never marks plane 0, and the raw planes are the ones asked for.
    std::mt19937 rng(4);
    const auto source = picture(rng, 19, 23, 2, 0, 255);
    MG3FileWriterOptions o;
    o.subblockSize = 4;
    o.lastPlane = 27;
    // Plane 28 lies after the last plane asked for, yet it can occur: a band that starts at 28
    // keeps that plane, and it must then be raw.
    o.rawPlanes = {26, 28};
    const MG3WrittenFile file = writeMG3File(source, 19, 23, o);
    ASSERT_FALSE(file.planes.empty());
    for (const auto& entry : file.planes) {
        // Two bands with 32 plane slots each; the slots of band b start at b * 32.
        ASSERT_EQ(entry.second.size(), 64u);
        for (size_t b = 0; b < 2; ++b) {
            const MG3TestPlane* slots = &entry.second[b * 32];
            int first = -1, last = -1;
            for (int p = 0; p < 32; ++p)
                if (slots[p].present) {
                    if (first < 0)
                        first = p;
                    EXPECT_TRUE(last < 0 || last == p - 1) << "gap before plane " << p;
                    last = p;
                    EXPECT_EQ(slots[p].raw, p == 26 || p == 28);
                }
            // A band without any plane is allowed, and there is no first or last plane to check.
            if (first < 0)
                continue;
            EXPECT_GE(first, 1);
            // A band starting at plane 20 ends at 27. One starting at 29 keeps just that plane, so
            // it ends at 29.
            EXPECT_EQ(last, std::max(first, 27));
        }
    }
}

// A cropped image codes only the coefficients its window needs: the writer's own reconstruction
// is the source inside the window and differs outside it, and the decoder gives the reference at
// every level inside the window scaled to that level.
TEST(MG3WriterRoundTrip, CroppedImagesCodeOnlyTheirWindow)
{
    struct Case {
        const char* name;
        uint32_t width, height;
        int bands;
        uint8_t transform;
        MG3TestCrop crop;
    };
    // The corners are x0, y0, x1, y1 and all inclusive: in the 36 x 29 image the last column is 35
    // and the last row 28. The final number is the crop level.
    const Case cases[] = {
        {"odd origin inside", 41, 37, 1, 1, {5, 7, 30, 26, 0}},
        {"rgb touching the right and bottom edges", 36, 29, 3, 10, {11, 3, 35, 28, 0}},
        {"one column and one row", 40, 33, 1, 1, {17, 9, 17, 9, 0}},
        {"from the origin", 33, 40, 3, 4, {0, 0, 20, 13, 0}},
        {"the first column", 26, 30, 1, 1, {0, 4, 0, 21, 0}},
    };
    std::mt19937 rng(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto px = picture(rng, c.width, c.height, c.bands, 0, 255);
        MG3FileWriterOptions o;
        o.levels = 3;
        o.subblockSize = 4;
        o.colorTransform = c.transform;
        o.crop = c.crop;
        o.rawPlanes = {27};
        const MG3WrittenFile file = writeMG3File(px, c.width, c.height, o); // checks the window itself
        uint32_t w = 0, h = 0;
        const auto full = file.expectedAt(0, w, h);
        // One differing sample in band 0 is enough. Without this check a writer that ignored the
        // window and coded everything would pass.
        bool differsOutside = false;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                if (x < c.crop.x0 || x > c.crop.x1 || y < c.crop.y0 || y > c.crop.y1)
                    differsOutside = differsOutside || full[0][size_t(y) * w + x] != px[0][size_t(y) * w + x];
        EXPECT_TRUE(differsOutside) << "coefficients outside the window are left out";

        MG3DecodeChain chain;
        ASSERT_EQ(chain.open(file.bytes, MG3_MEMORY_MODEL_FULL, 16), 0u);
        ASSERT_TRUE(chain.info->isCropped());
        for (int m = -1; m <= 3; ++m) {
            SCOPED_TRACE(testing::Message() << "level " << m);
            const auto want = file.expectedAt(m, w, h);
            if (m < 3 && (w <= 2 || h <= 2))
                continue;
            // The window scaled to level m. The decoder's scenes start at the window's own corner,
            // while the reference covers the whole image, so its samples are read at the offset
            // ox, oy.
            const MG3CropWindowAtLevel at = mg3CropWindowAtLevel(c.crop, m);
            const int32_t ox = at.x, oy = at.y, sw = at.width, sh = at.height;
            std::vector<int64_t> got;
            uint32_t cols = 0, rows = 0;
            // The scale is two to the power -m: 2.0 for the enlargement at -1, 1.0 at full size
            // and 0.125 at level 3.
            ASSERT_EQ(chain.read(SCIScene(0, 0, sw, sh, std::ldexp(1.0, -m)), got, cols, rows), 0u);
            ASSERT_TRUE(sceneMatchesWindow(got, cols, rows, c.bands, want, w, h, ox, oy));
            // At full size the pixels are also held against the source itself, so an error shared
            // by the decoder and the writer's reconstruction cannot hide. The output is
            // interleaved by pixel, hence the factor of bands; this compares band 0.
            if (m == 0)
                for (uint32_t y = 0; y < rows; ++y)
                    for (uint32_t x = 0; x < cols; ++x)
                        ASSERT_EQ(got[(size_t(y) * cols + x) * size_t(c.bands)],
                                  px[0][size_t(c.crop.y0 + y) * c.width + c.crop.x0 + x]);
        }
    }
}

// Two images of one file, placed on the ground and overlapping: each decodes on its own to its
// reference, and the SID reader's mosaic shows the second over the first and the background
// elsewhere.
TEST(MG3WriterRoundTrip, TwoImagesOfOneFileDecodeAloneAndAsAMosaic)
{
    // Samples stay clear of black: the mosaic's merge leaves pixels near its no-data value out.
    std::mt19937 rng(21);
    const auto first = picture(rng, 40, 24, 3, 60, 255);
    const auto second = picture(rng, 30, 16, 3, 60, 255);
    auto placed = [](uint32_t id, double x, double y, uint8_t layout) {
        MG3FileWriterOptions o;
        o.imageId = id;
        o.levels = 2;
        o.subblockSize = 8;
        o.colorTransform = 4;
        o.planes.layout = layout;
        o.classicalMetadata = placementMetadata(x, y);
        return o;
    };
    // The second image lies 20 pixels east and 10 pixels south of the first (2-unit pixels).
    MG3FileAssembler assembler;
    // The order of the two calls matters for the mosaic, where the second image must cover the
    // first. The layouts differ so that one file holds both kinds.
    appendMG3Image(assembler, first, 40, 24, placed(1, 1000, 2000, MG3PlanesetLayout::kInterleaved));
    appendMG3Image(assembler, second, 30, 16, placed(2, 1040, 1980, MG3PlanesetLayout::kDataFirst));
    const std::vector<uint8_t> bytes = assembler.bytes();

    const std::vector<std::vector<int64_t>>* sources[] = {&first, &second};
    const uint32_t widths[] = {40, 30}, heights[] = {24, 16};
    for (uint32_t id = 1; id <= 2; ++id) {
        SCOPED_TRACE(id);
        MG3DecodeChain chain;
        ASSERT_EQ(chain.open(bytes, MG3_MEMORY_MODEL_FULL, 16, id), 0u);
        std::vector<int64_t> got;
        uint32_t cols = 0, rows = 0;
        ASSERT_EQ(chain.read(SCIScene(0, 0, widths[id - 1], heights[id - 1], 1.0), got, cols, rows), 0u);
        // The output is interleaved: i % 3 is the band and i / 3 the pixel.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], (*sources[id - 1])[i % 3][i / 3]);
    }

    // Declared before the reader, so it is destroyed after it; the reader gets the stream by
    // reference.
    auto stream = makeMemStream(bytes);
    RefPtr<SIDImageReader> reader(SIDImageReader::create());
    ASSERT_EQ(reader->initialize(*stream, SIDMemoryUsageDefault, SIDStreamUsageOpenClose), 0u);
    ASSERT_NE(reader->getMosaic(), nullptr);
    // The union of both images: the width is the larger of 40 and 20 + 30, the height the larger
    // of 24 and 10 + 16.
    ASSERT_EQ(reader->getWidth(), 50u);
    ASSERT_EQ(reader->getHeight(), 26u);
    SCISceneBuffer buffer(reader->getPixelProps(), 50, 26, nullptr);
    ASSERT_EQ(reader->read(SCIScene(0, 0, 50, 26, 1.0), buffer), 0u);
    for (uint16_t b = 0; b < 3; ++b)
        for (uint32_t y = 0; y < 26; ++y)
            for (uint32_t x = 0; x < 50; ++x) {
                int64_t want = 0; // the background
                // The second image is tested first because it wins where both lie, in columns 20
                // to 39 and rows 10 to 23. Two corners belong to neither: right of column 39 above
                // row 10, and left of column 20 below row 23.
                if (x >= 20 && y >= 10)
                    want = second[b][size_t(y - 10) * 30 + (x - 20)];
                else if (x < 40 && y < 24)
                    want = first[b][size_t(y) * 40 + x];
                // Rows are stepped by the buffer's total column count, which need not equal the
                // width of the scene.
                const uint8_t got =
                    static_cast<const uint8_t*>(buffer.getBandData(b))[size_t(y) * buffer.getTotalNumCols() + x];
                ASSERT_EQ(int64_t(got), want) << "band " << b << " at " << x << "," << y;
            }
}

} // namespace
