/*
 * Checks the merging of one image buffer into another, from building a run mask to copying the
 * samples it selects. The broad test draws random buffers, merges them once with a slow per-pixel
 * model and once with the real code, and compares whole planes byte for byte. Smaller tests pin
 * down single rules with hand-worked numbers, then refusals, clipping and shape masks. Buffers
 * often have a window smaller than their planes, so the helpers separate window coordinates from
 * total storage. Masks own the run lists handed to them, and a builder can be cleared and used
 * again after each list.
 */
#include "core/SCISceneBufferMerge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/SCIPixel.h"
#include "core/SCIRunMask.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"

namespace {

// Raw access to sample (col, row) of a buffer's window, whatever its type.
uint8_t* at(SCISceneBuffer& b, uint16_t band, uint32_t col, uint32_t row)
{
    // The row stride is the total width, not the window width, and counting starts at the window's
    // first sample. With 6 total columns and 2-byte samples, column 2 of row 1 lies (1 * 6 + 2) *
    // 2 = 16 bytes in. Neither column nor row is checked against the window.
    const uint32_t bps = b.getBytesPerSample(band);
    return static_cast<uint8_t*>(b.getBandData(band)) + (size_t(row) * b.getTotalNumCols() + col) * bps;
}

template <class T>
void put(SCISceneBuffer& b, uint16_t band, uint32_t col, uint32_t row, T v)
{
    // T must have the size of the band's samples; a wider type would also overwrite the
    // neighbouring sample.
    std::memcpy(at(b, band, col, row), &v, sizeof(T));
}

template <class T>
T get(SCISceneBuffer& b, uint16_t band, uint32_t col, uint32_t row)
{
    T v;
    std::memcpy(&v, at(b, band, col, row), sizeof(T));
    return v;
}

// Copies of every plane of a buffer, so a test can see each byte a merge touched.
std::vector<std::vector<uint8_t>> snapshot(SCISceneBuffer& b)
{
    std::vector<std::vector<uint8_t>> planes;
    // Counts the total plane, so the margins around the window are captured and a write outside
    // the window becomes visible.
    const size_t samples = size_t(b.getTotalNumCols()) * b.getTotalNumRows();
    for (uint16_t i = 0; i < b.getNumBands(); ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(b.getTotalBandData(i));
        planes.emplace_back(p, p + samples * b.getBytesPerSample(i));
    }
    return planes;
}

SCIPixel pixelOf(uint16_t bands, SCIDataType type)
{
    // The band count alone selects the colour space; 2 bands, or more than 4, fall through to
    // multispectral.
    const SCIColorSpace cs = bands == 1   ? SCI_COLORSPACE_GRAYSCALE
                             : bands == 3 ? SCI_COLORSPACE_RGB
                             : bands == 4 ? SCI_COLORSPACE_CMYK
                                          : SCI_COLORSPACE_MULTISPECTRAL;
    return SCIPixel(cs, bands, type, nullptr);
}

// --------------------------------------------------------------------------------------------
// A reference merge written from the rule list, one pixel at a time.

// The value a scan compares: bytes (signed or not) as unsigned, 16-bit by signedness, floats.
double scanValue(SCIDataType type, const uint8_t* p)
{
    // A double holds each of these values exactly, so one comparison routine serves them all.
    // SINT8 shares the unsigned case, which turns -1 into 255, while SINT16 keeps its sign. Every
    // other type is read as a 4-byte float, so callers must pass only the five types that a scan
    // supports.
    switch (type) {
    case SCI_DATATYPE_UINT8:
    case SCI_DATATYPE_SINT8:
        return *p;
    case SCI_DATATYPE_UINT16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case SCI_DATATYPE_SINT16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

bool referenceFuzzy(const std::vector<double>& s, const std::vector<double>& d, const std::vector<double>& n,
                    double threshold)
{
    // Both flags need equality in every band, so one differing band is enough to make a pixel
    // count as data. A NaN equals nothing, not even a NaN reference, and it makes its squared
    // distance NaN, which fails every later comparison. A NaN source over 1 with reference 0 is
    // still copied, since the destination's distance 1 is below 16; over 60 it is not.
    bool sIsN = true, dIsN = true;
    double ds = 0, dd = 0;
    for (size_t b = 0; b < s.size(); ++b) {
        sIsN = sIsN && s[b] == n[b];
        dIsN = dIsN && d[b] == n[b];
        ds += (s[b] - n[b]) * (s[b] - n[b]);
        dd += (d[b] - n[b]) * (d[b] - n[b]);
    }
    // The order of these returns is part of the rule: when source and destination both equal the
    // reference, the source test has to win.
    if (sIsN) return false;                 // rule 1
    if (dIsN) return true;                  // rule 2
    if (ds > threshold) return true;        // rule 3
    if (dd < threshold) return true;        // rule 4
    return ds > 2 * dd;                     // rules 5 and 6
}

void referenceMerge(int mode, SCISceneBuffer& dst, SCISceneBuffer& src, const SCIPixel* ref, double mag)
{
    const SCIDataType type = dst.getPixelProps().getDataType();
    const uint16_t nb = dst.getNumBands();
    // Band 0 gives the sample size and the pixel gives one type for all bands, so this model works
    // only for buffers whose bands share a type.
    const uint32_t bps = dst.getBytesPerSample(0);
    // Magnifications above 1 count as 1, while smaller ones raise the threshold: three bands at
    // 0.25 give 16 * 3 / 0.25 = 192.
    const double m = std::min(mag, 1.0);
    // Only the overlap of the two windows is visited, with both windows aligned at their first
    // sample whatever their offsets.
    const uint32_t cols = std::min(dst.getNumCols(), src.getNumCols());
    const uint32_t rows = std::min(dst.getNumRows(), src.getNumRows());
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) {
            // All bands are read before any is written, so the decision for a pixel rests on its
            // old destination values.
            std::vector<double> s(nb), d(nb), n(nb);
            for (uint16_t b = 0; b < nb; ++b) {
                s[b] = scanValue(type, at(src, b, c, r));
                d[b] = scanValue(type, at(dst, b, c, r));
                n[b] = ref ? scanValue(type, static_cast<const uint8_t*>(ref->getSampleValuePtr(b))) : 0;
            }
            std::vector<bool> copy(nb, false);
            // Without a reference there is no no-data value to test against, so every mode except
            // 2 and 3 takes the source as it is. Those two compare with the destination and never
            // look at n.
            if (ref == nullptr && mode != 2 && mode != 3) {
                copy.assign(nb, true);
            } else if (mode == 0 || mode == 1) {
                // In modes 0 and 1 one decision covers the whole pixel, so a band equal to the
                // reference is copied along with one that differs.
                bool pass = false;
                if (mode == 0)
                    for (uint16_t b = 0; b < nb; ++b) pass = pass || !(s[b] == n[b]);
                else
                    pass = referenceFuzzy(s, d, n, 16.0 * nb / m);
                copy.assign(nb, pass);
            } else {
                // From here each band decides for itself, and a pixel can end up with bands from
                // both buffers. Mode 5 therefore uses the one-band threshold of 16 / m.
                for (uint16_t b = 0; b < nb; ++b) {
                    if (mode == 2) copy[b] = s[b] < d[b];
                    if (mode == 3) copy[b] = s[b] > d[b];
                    if (mode == 4) copy[b] = !(s[b] == n[b]);
                    if (mode == 5) copy[b] = referenceFuzzy({s[b]}, {d[b]}, {n[b]}, 16.0 / m);
                }
            }
            // The copy moves raw bytes, so a negative zero or the exact bits of a NaN arrive
            // unchanged.
            for (uint16_t b = 0; b < nb; ++b)
                if (copy[b])
                    std::memcpy(at(dst, b, c, r), at(src, b, c, r), bps);
        }
}

// Raw sample values the random buffers are drawn from: small values near each other (so the
// fuzzy rules all come into play), sign boundaries and, for floats, a NaN.
std::vector<std::vector<uint8_t>> valuePool(SCIDataType type)
{
    std::vector<std::vector<uint8_t>> pool;
    auto add = [&](const void* p, size_t n) {
        pool.emplace_back(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    if (type == SCI_DATATYPE_UINT8 || type == SCI_DATATYPE_SINT8) {
        // Against a reference of 0, the value 3 has squared distance 9 and 5 has 25, on either
        // side of the one-band threshold 16. The values 0x7F, 0x80 and 0xFF tell signed from
        // unsigned comparison.
        for (uint8_t v : {0, 1, 3, 5, 60, 0x7F, 0x80, 0xFF}) add(&v, 1);
    } else if (type == SCI_DATATYPE_UINT16 || type == SCI_DATATYPE_SINT16) {
        for (uint16_t v : {0, 1, 3, 5, 60, 0x7FFF, 0x8000, 0xFFFF}) add(&v, 2);
    } else {
        // Both zeros are included because they compare equal but differ in their bytes, which
        // shows whether a sample was really copied.
        for (float v : {0.f, -0.f, 1.f, 3.f, 5.f, -2.f, 60.f, std::numeric_limits<float>::quiet_NaN()}) add(&v, 4);
    }
    return pool;
}

struct Window {
    // A plane of totalCols by totalRows samples, with a window of cols by rows that starts at
    // colOff and rowOff.
    uint32_t totalCols, totalRows, colOff, rowOff, cols, rows;
};

Window randomWindow(std::mt19937& rng)
{
    auto pick = [&](uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng); };
    Window w;
    // At least one column and row, so a window is never empty.
    w.cols = pick(1, 9);
    w.rows = pick(1, 5);
    w.colOff = pick(0, 3);
    w.rowOff = pick(0, 2);
    // The total is the window plus a margin on each side, so the window always fits. The widest
    // case is 9 + 3 + 3 = 15 columns.
    w.totalCols = w.cols + w.colOff + pick(0, 3);
    w.totalRows = w.rows + w.rowOff + pick(0, 2);
    return w;
}

void fillRandom(SCISceneBuffer& b, const std::vector<std::vector<uint8_t>>& pool, std::mt19937& rng)
{
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    // Margins get random values too; left at one constant, a stray copy between them could go
    // unnoticed.
    const size_t samples = size_t(b.getTotalNumCols()) * b.getTotalNumRows();
    for (uint16_t i = 0; i < b.getNumBands(); ++i)
        for (size_t s = 0; s < samples; ++s)
            std::memcpy(static_cast<uint8_t*>(b.getTotalBandData(i)) + s * b.getBytesPerSample(i),
                        pool[pick(rng)].data(), b.getBytesPerSample(i));
}

TEST(SCISceneBufferMergeTest, AgreesWithTheRuleListOverRandomWindowsTypesModesAndBands)
{
    // The fixed seed makes a failure repeatable with the same standard library. The generator's
    // sequence is standardised, but the mapping done by uniform_int_distribution is not, so
    // another library may draw other cases. The loops make 5 * 6 * 3 * 2 * 6 = 1080 merges.
    std::mt19937 rng(20261231);
    for (SCIDataType type : {SCI_DATATYPE_UINT8, SCI_DATATYPE_SINT8, SCI_DATATYPE_UINT16, SCI_DATATYPE_SINT16,
                             SCI_DATATYPE_FLOAT32})
        for (int mode = 0; mode <= 5; ++mode)
            for (uint16_t bands : {1, 3, 4})
                for (bool withRef : {false, true})
                    for (int round = 0; round < 6; ++round) {
                        SCOPED_TRACE(::testing::Message() << "type " << type << " mode " << mode << " bands "
                                                          << bands << " ref " << withRef << " round " << round);
                        const SCIPixel px = pixelOf(bands, type);
                        const auto pool = valuePool(type);
                        // The two windows are drawn separately, so source and destination usually
                        // differ in stride, offset and size, and either may be the smaller one.
                        const Window dw = randomWindow(rng), sw = randomWindow(rng);
                        SCISceneBuffer dst(px, dw.totalCols, dw.totalRows, dw.colOff, dw.rowOff, dw.cols, dw.rows,
                                           nullptr);
                        SCISceneBuffer src(px, sw.totalCols, sw.totalRows, sw.colOff, sw.rowOff, sw.cols, sw.rows,
                                           nullptr);
                        SCISceneBuffer expected(px, dw.totalCols, dw.totalRows, dw.colOff, dw.rowOff, dw.cols,
                                                dw.rows, nullptr);
                        fillRandom(dst, pool, rng);
                        fillRandom(src, pool, rng);
                        ASSERT_EQ(expected.copyFrom(dst), SC_STATUS_SUCCESS);
                        // copyFrom covers the window only; the rest of the planes too.
                        const auto dstBefore = snapshot(dst);
                        for (uint16_t b = 0; b < bands; ++b)
                            std::memcpy(expected.getTotalBandData(b), dstBefore[b].data(), dstBefore[b].size());
                        // Taken before both merges, because the model and the real code read the
                        // same source and neither may change it.
                        const auto srcBefore = snapshot(src);

                        SCIPixel ref = px;
                        std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
                        for (uint16_t b = 0; b < bands; ++b)
                            ref.getSample(b).setValue(pool[pick(rng)].data());
                        // The six rounds use 0.25, 0.5, 1, 4, 0.25 and 0.5. For one band that
                        // means thresholds of 64, 32, 16, 16, 64 and 32.
                        const double mag = std::vector<double>{0.25, 0.5, 1.0, 4.0}[size_t(round % 4)];

                        referenceMerge(mode, expected, src, withRef ? &ref : nullptr, mag);
                        ASSERT_EQ(dst.merge(mode, src, withRef ? &ref : nullptr, mag), SC_STATUS_SUCCESS);
                        // Compares bytes of the total planes, not numbers: this catches writes
                        // outside the overlap, and NaN samples can still match.
                        EXPECT_EQ(snapshot(dst), snapshot(expected));
                        EXPECT_EQ(snapshot(src), srcBefore);
                    }
}

// Mode 1 (whole pixel) and mode 5 (per band) agree on one band; the threshold is 16 per band
// divided by min(magnification, 1).
TEST(SCISceneBufferMergeTest, FuzzyRuleTable)
{
    struct Case {
        std::vector<uint8_t> src, dst;
        double mag;
        bool copied;
        const char* why;
    };
    const Case cases[] = {
        {{3}, {0}, 1, true, "rule 2: destination is no-data"},
        {{3}, {2}, 1, true, "rule 4: 4 < 16"},
        {{3}, {60}, 1, false, "9 neither > 16 nor > 2 x 3600"},
        {{5}, {60}, 1, true, "rule 3: 25 > 16"},
        {{0}, {0}, 1, false, "rule 1 wins over rule 2"},
        {{0}, {60}, 1, false, "rule 1"},
        {{5}, {60}, 4, true, "magnification above 1 counts as 1"},
        {{5}, {60}, 0.25, false, "T = 64: 25 is not enough"},
        {{9}, {60}, 0.25, true, "T = 64: 81 > 64"},
        {{60}, {61}, 1, true, "rule 3 before the destination is looked at: 3600 > 16"},
        {{4, 4, 0}, {7, 0, 0}, 1, false, "three bands, T = 48: 32 <= 48, 49 >= 48, 32 <= 98"},
        {{4, 4, 0}, {7, 0, 0}, 0.5, true, "three bands, T = 96: rule 4, 49 < 96"},
        {{5, 4, 0}, {4, 0, 0}, 1, true, "three bands, rule 4: 16 < 48"},
        {{1, 0, 0}, {30, 30, 0}, 1, false, "rule 6: 1 <= 2 x 1800"},
        {{7, 0, 0}, {4, 4, 0}, 1, true, "three bands, rule 3: 49 > 48"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const uint16_t nb = uint16_t(c.src.size());
        const SCIPixel px = pixelOf(nb, SCI_DATATYPE_UINT8);
        SCIPixel ref = px;
        // With a reference of 0, each squared distance is simply the sum of the squared samples:
        // 4, 4, 0 gives 32 and 7, 0, 0 gives 49.
        ref.setAllUint8(0);
        for (int mode : {1, 5}) {
            // Mode 5 can split a pixel, so the three-band rows do not apply to it. For 4, 4, 0
            // over 7, 0, 0 it would keep band 0, since 16 is not above 16 and 49 is not below it,
            // but copy band 1, whose destination equals the reference.
            if (mode == 5 && nb != 1)
                continue;
            SCISceneBuffer dst(px, 1, 1, nullptr), src(px, 1, 1, nullptr);
            for (uint16_t b = 0; b < nb; ++b) {
                put<uint8_t>(dst, b, 0, 0, c.dst[b]);
                put<uint8_t>(src, b, 0, 0, c.src[b]);
            }
            ASSERT_EQ(dst.merge(mode, src, &ref, c.mag), SC_STATUS_SUCCESS);
            for (uint16_t b = 0; b < nb; ++b)
                EXPECT_EQ(get<uint8_t>(dst, b, 0, 0), c.copied ? c.src[b] : c.dst[b]) << "mode " << mode;
        }
    }
}

TEST(SCISceneBufferMergeTest, ExactModeCopiesOnlyPixelsThatDifferFromTheReference)
{
    const SCIPixel rgb = pixelOf(3, SCI_DATATYPE_UINT8);
    SCIPixel ref = rgb;
    ref.setAllUint8(0);
    SCISceneBuffer src(rgb, 5, 1, nullptr), dst(rgb, 5, 1, nullptr);
    // Column 1 differs from the reference in its first band only, which is enough for the whole
    // pixel to pass.
    const uint8_t row[5][3] = {{0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {0, 0, 0}, {7, 7, 7}};
    for (uint32_t c = 0; c < 5; ++c)
        for (uint16_t b = 0; b < 3; ++b) {
            put<uint8_t>(src, b, c, 0, row[c][b]);
            put<uint8_t>(dst, b, c, 0, 9);
        }

    SCIRunMask mask;
    // A band of -1 on both sides asks for a mask over whole pixels instead of over one band.
    ASSERT_EQ(buildMergeMask(MERGE_MODE_EXACT, 1.0, dst, -1, src, -1, &ref, mask), SC_STATUS_SUCCESS);
    ASSERT_NE(mask.getRow(0), nullptr);
    ASSERT_EQ(mask.getRow(0)->getCount(), 2);
    // Runs include both their ends, so a single column has the same start and end.
    EXPECT_EQ(mask.getRow(0)->getRun(0).start, 1);
    EXPECT_EQ(mask.getRow(0)->getRun(0).end, 1);
    EXPECT_EQ(mask.getRow(0)->getRun(1).start, 4);
    EXPECT_EQ(mask.getRow(0)->getRun(1).end, 4);

    ASSERT_EQ(dst.merge(MERGE_MODE_EXACT, src, &ref, 1.0), SC_STATUS_SUCCESS);
    // Band 0 only: columns 1 and 4 take the source's 5 and 7, and the others keep the 9 they were
    // filled with.
    const uint8_t expected[5] = {9, 5, 9, 9, 7};
    for (uint32_t c = 0; c < 5; ++c)
        EXPECT_EQ(get<uint8_t>(dst, 0, c, 0), expected[c]) << c;
}

TEST(SCISceneBufferMergeTest, MinimumAndMaximumCompareWithTheDestinationPerBand)
{
    const SCIPixel gray16 = pixelOf(1, SCI_DATATYPE_UINT16);
    for (int mode : {MERGE_MODE_MINIMUM, MERGE_MODE_MAXIMUM}) {
        // No reference pixel needed: these modes always scan.
        SCISceneBuffer src(gray16, 2, 1, nullptr), dst(gray16, 2, 1, nullptr);
        // Column 0 has a source below the destination's 15 and column 1 has one above it, so each
        // mode copies exactly one of the two.
        put<uint16_t>(src, 0, 0, 0, 10);
        put<uint16_t>(src, 0, 1, 0, 20);
        put<uint16_t>(dst, 0, 0, 0, 15);
        put<uint16_t>(dst, 0, 1, 0, 15);
        ASSERT_EQ(dst.merge(mode, src, nullptr, 1.0), SC_STATUS_SUCCESS);
        EXPECT_EQ(get<uint16_t>(dst, 0, 0, 0), mode == MERGE_MODE_MINIMUM ? 10 : 15);
        EXPECT_EQ(get<uint16_t>(dst, 0, 1, 0), mode == MERGE_MODE_MINIMUM ? 15 : 20);
    }

    // Signed bytes compare as unsigned: -1 (0xFF) is not below 1. Signed 16-bit compares signed.
    const SCIPixel s8 = pixelOf(1, SCI_DATATYPE_SINT8);
    SCISceneBuffer src8(s8, 1, 1, nullptr), dst8(s8, 1, 1, nullptr);
    put<int8_t>(src8, 0, 0, 0, -1);
    put<int8_t>(dst8, 0, 0, 0, 1);
    ASSERT_EQ(dst8.merge(MERGE_MODE_MINIMUM, src8, nullptr, 1.0), SC_STATUS_SUCCESS);
    EXPECT_EQ(get<int8_t>(dst8, 0, 0, 0), 1);

    const SCIPixel s16 = pixelOf(1, SCI_DATATYPE_SINT16);
    SCISceneBuffer src16(s16, 1, 1, nullptr), dst16(s16, 1, 1, nullptr);
    put<int16_t>(src16, 0, 0, 0, -1);
    put<int16_t>(dst16, 0, 0, 0, 1);
    // The same numbers as for the bytes above, but here -1 keeps its sign, is below 1 and gets
    // copied.
    ASSERT_EQ(dst16.merge(MERGE_MODE_MINIMUM, src16, nullptr, 1.0), SC_STATUS_SUCCESS);
    EXPECT_EQ(get<int16_t>(dst16, 0, 0, 0), -1);
}

TEST(SCISceneBufferMergeTest, RefusalsLeaveTheDestinationUnchanged)
{
    struct Case {
        const char* what;
        SCIPixel dst, src;
        bool withRef;
        int mode;
        SCStatus status;
    };
    const SCIPixel u32 = pixelOf(1, SCI_DATATYPE_UINT32);
    // Each row has one reason to be refused. The colour space row passes no reference on purpose:
    // that path copies without scanning, so the buffers have to be compared before it is taken.
    const Case cases[] = {
        {"UINT32 in fuzzy mode with a reference", u32, u32, true, MERGE_MODE_FUZZY, SC_STATUS_OUT_OF_RANGE},
        {"UINT32 in minimum mode", u32, u32, false, MERGE_MODE_MINIMUM, SC_STATUS_OUT_OF_RANGE},
        {"FLOAT64 in band exact mode", pixelOf(3, SCI_DATATYPE_FLOAT64), pixelOf(3, SCI_DATATYPE_FLOAT64), true,
         MERGE_MODE_BAND_EXACT, SC_STATUS_OUT_OF_RANGE},
        {"mode 6 with a reference", pixelOf(1, SCI_DATATYPE_UINT8), pixelOf(1, SCI_DATATYPE_UINT8), true, 6,
         SC_STATUS_OUT_OF_RANGE},
        {"mode -1 with a reference", pixelOf(1, SCI_DATATYPE_UINT8), pixelOf(1, SCI_DATATYPE_UINT8), true, -1,
         SC_STATUS_OUT_OF_RANGE},
        {"RGB onto gray", pixelOf(1, SCI_DATATYPE_UINT8), pixelOf(3, SCI_DATATYPE_UINT8), false,
         MERGE_MODE_FUZZY, SCI_STATUS_MISMATCH_COLORSPACE},
        {"16-bit onto 8-bit", pixelOf(3, SCI_DATATYPE_UINT8), pixelOf(3, SCI_DATATYPE_UINT16), true,
         MERGE_MODE_EXACT, SCI_STATUS_MISMATCH_DATATYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCISceneBuffer dst(c.dst, 3, 2, nullptr), src(c.src, 3, 2, nullptr);
        for (uint16_t b = 0; b < src.getNumBands(); ++b)
            std::memset(src.getTotalBandData(b), 0x11, 6 * src.getBytesPerSample(b));
        SCIPixel ref = c.dst;  // all zero: every source sample differs from it
        // Status and bytes are both checked, because an error returned after some samples were
        // written would satisfy the status test alone.
        const auto before = snapshot(dst);
        EXPECT_EQ(dst.merge(c.mode, src, c.withRef ? &ref : nullptr, 1.0), c.status);
        EXPECT_EQ(snapshot(dst), before);
    }

    // Without a reference pixel the fuzzy and exact modes copy the whole overlap, and only it.
    const SCIPixel gray = pixelOf(1, SCI_DATATYPE_UINT8);
    for (int mode : {MERGE_MODE_EXACT, MERGE_MODE_FUZZY, MERGE_MODE_BAND_FUZZY}) {
        // The overlap is 2 columns by 3 rows: the destination is wider and the source is taller.
        // The zeros expected in columns 2 and 3 rely on a new buffer starting out zeroed.
        SCISceneBuffer dst(gray, 4, 3, nullptr), src(gray, 2, 5, nullptr);
        std::memset(src.getTotalBandData(0), 7, 10);
        ASSERT_EQ(dst.merge(mode, src, nullptr, 1.0), SC_STATUS_SUCCESS);
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(get<uint8_t>(dst, 0, c, r), c < 2 ? 7 : 0) << mode << " " << c << "," << r;
    }
}

// Bands of different types in one pixel: a per-band merge handles the bands in order and stops
// at the first it cannot scan, with the bands before it merged.
TEST(SCISceneBufferMergeTest, PerBandMergeStopsAtTheFirstUnsupportedBand)
{
    const SCISample samples[2] = {SCISample(SCI_BANDCOLOR_GRAY, SCI_DATATYPE_UINT8, nullptr),
                                  SCISample(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_UINT32, nullptr)};
    // The pixel has no common type, so each band takes its type from its entry in the samples
    // array.
    const SCIPixel mixed(SCI_COLORSPACE_MULTISPECTRAL, 2, SCI_DATATYPE_INVALID, samples);
    SCISceneBuffer dst(mixed, 2, 1, nullptr), src(mixed, 2, 1, nullptr);
    put<uint8_t>(src, 0, 0, 0, 4);
    put<uint32_t>(src, 1, 0, 0, 4);
    // Band 0 is merged first, as 4 is above 0, and then the UINT32 band is refused. After such an
    // error the destination may be partly merged, so a caller cannot take a failure to mean that
    // nothing changed.
    ASSERT_EQ(dst.merge(MERGE_MODE_MAXIMUM, src, nullptr, 1.0), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(get<uint8_t>(dst, 0, 0, 0), 4);
    EXPECT_EQ(get<uint32_t>(dst, 1, 0, 0), 0u);
}

// A band copy addresses both sides with one sample size, so bands of different types are
// refused instead of read with the wrong stride.
TEST(SCISceneBufferMergeTest, MaskedCopiesClipRunsAndRefuseMismatchedBands)
{
    const SCIPixel gray8 = pixelOf(1, SCI_DATATYPE_UINT8);
    const SCIPixel gray16 = pixelOf(1, SCI_DATATYPE_UINT16);
    SCIRunMask mask;
    ASSERT_EQ(mask.init(3), SC_STATUS_SUCCESS);
    SCIRunListBuilder builder;
    // The part from -4 to -1 has to be cut off; only column 0 lies inside the windows.
    builder.append(-4, 0);
    builder.append(2, 2);
    builder.append(3, 40);  // beyond both windows
    mask.setRow(0, builder.makeRunList());
    // Without this, the list for row 2 would also carry the three runs of row 0. The list already
    // given to the mask is a copy and is not affected.
    builder.clear();
    builder.append(1, 1);
    mask.setRow(2, builder.makeRunList());  // beyond the source's two rows

    SCISceneBuffer dst(gray8, 4, 3, nullptr);
    // The planes are 6 by 2 with the window starting at column 1, so the copy has to use different
    // strides for source and destination.
    SCISceneBuffer src(gray8, 6, 2, 1, 0, 4, 2, nullptr);
    std::memset(src.getTotalBandData(0), 9, 12);
    ASSERT_EQ(dst.copyFromMasked(src, mask), SC_STATUS_SUCCESS);
    // Column 1 lies between the runs and stays 0. Row 1 has no list, and row 2 has a run but no
    // source row, so both stay 0 as well.
    const uint8_t row0[4] = {9, 0, 9, 9};
    for (uint32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(get<uint8_t>(dst, 0, c, 0), row0[c]) << c;
        EXPECT_EQ(get<uint8_t>(dst, 0, c, 1), 0) << c;
        EXPECT_EQ(get<uint8_t>(dst, 0, c, 2), 0) << c;
    }

    SCISceneBuffer dst2(gray8, 4, 3, nullptr);
    ASSERT_EQ(dst2.copyBandFromMasked(0, src, 0, mask), SC_STATUS_SUCCESS);
    EXPECT_EQ(snapshot(dst2), snapshot(dst));

    SCISceneBuffer wide(gray16, 4, 3, nullptr);
    std::memset(wide.getTotalBandData(0), 0x22, 24);
    // The band copy reports differing types as out of range, the same status as for a band that
    // does not exist, while the whole-buffer copy below returns a data type mismatch.
    EXPECT_EQ(dst2.copyBandFromMasked(0, wide, 0, mask), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(dst2.copyBandFromMasked(1, src, 0, mask), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(snapshot(dst2), snapshot(dst));
    EXPECT_EQ(dst2.copyFromMasked(wide, mask), SCI_STATUS_MISMATCH_DATATYPE);
}

TEST(SCISceneBufferMergeTest, MaskBuildingRefusesMixedBandArgumentsAndShortReferences)
{
    const SCIPixel rgb = pixelOf(3, SCI_DATATYPE_UINT8);
    const SCIPixel gray = pixelOf(1, SCI_DATATYPE_UINT8);
    SCISceneBuffer a(rgb, 2, 2, nullptr), b(rgb, 2, 2, nullptr);
    SCIRunMask mask;
    // The band arguments must both be -1 or both name a band; one of each is refused. With three
    // bands the valid numbers are 0 to 2, so 3 is refused as well.
    EXPECT_EQ(buildMergeMask(MERGE_MODE_BAND_EXACT, 1, a, -1, b, 0, &rgb, mask), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(buildMergeMask(MERGE_MODE_BAND_EXACT, 1, a, 3, b, 3, &rgb, mask), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(buildMergeMask(MERGE_MODE_EXACT, 1, a, -1, b, -1, &gray, mask), SCI_STATUS_MISMATCH_NUMBANDS);
    // Band 2 is compared with sample 2 of the reference, which a one-band pixel does not have.
    // Minimum mode ignores the reference, so the same short pixel is accepted there.
    EXPECT_EQ(buildMergeMask(MERGE_MODE_BAND_EXACT, 1, a, 2, b, 2, &gray, mask), SCI_STATUS_MISMATCH_NUMBANDS);
    EXPECT_EQ(buildMergeMask(MERGE_MODE_MINIMUM, 1, a, 2, b, 2, &gray, mask), SC_STATUS_SUCCESS);
}

// A mask source that passes the columns [first, last] of every row, or fails.
class ColumnMaskSource : public SCIMaskSource {
public:
    ColumnMaskSource(int32_t first, int32_t last, SCStatus failure = 0) : m_first(first), m_last(last), m_failure(failure) {}
    SCStatus getShapeMask(const SCIScene& scene, SCIRunMask& mask) override
    {
        // Returns before the scene is recorded or the mask is touched, so a failing source leaves
        // both as they were.
        if (m_failure != 0)
            return m_failure;
        lastScene = scene;
        // The mask gets one row for each row of the scene, which ties its height to the scene and
        // not to a buffer.
        const SCStatus status = mask.init(uint32_t(scene.getNumRowsInt()));
        if (status != 0)
            return status;
        SCIRunListBuilder builder;
        for (uint32_t r = 0; r < mask.getNumRows(); ++r) {
            // Skipping this would let the runs pile up, and row 2 would hold the same run three
            // times.
            builder.clear();
            builder.append(m_first, m_last);
            mask.setRow(r, builder.makeRunList());
        }
        return 0;
    }
    // Keeps the scene of the last successful call, so a test can check that the merge passed its
    // scene on unchanged.
    SCIScene lastScene;

private:
    int32_t m_first, m_last;
    SCStatus m_failure;
};

TEST(SCISceneBufferMergeTest, MergeWithMaskCopiesOnlyInsideTheShape)
{
    const SCIPixel gray = pixelOf(1, SCI_DATATYPE_UINT8);
    SCIPixel ref = gray;
    ref.setAllUint8(0);
    const SCIScene scene(0, 0, 6, 2, 0.5);
    ColumnMaskSource shape(1, 3);

    struct Case {
        int mode;
        const SCIPixel* ref;
        uint8_t expected[6];
    };
    // Source 0 5 5 0 5 5 over destination 3: the shape keeps columns 1-3.
    const Case cases[] = {
        {MERGE_MODE_EXACT, &ref, {3, 5, 5, 3, 3, 3}},
        {MERGE_MODE_FUZZY, nullptr, {3, 5, 5, 0, 3, 3}},  // no reference: the whole shape
        {MERGE_MODE_MAXIMUM, nullptr, {3, 5, 5, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SCISceneBuffer dst(gray, 6, 2, nullptr), src(gray, 6, 2, nullptr);
        std::memset(dst.getTotalBandData(0), 3, 12);
        const uint8_t srcRow[6] = {0, 5, 5, 0, 5, 5};
        for (uint32_t r = 0; r < 2; ++r)
            for (uint32_t col = 0; col < 6; ++col)
                put<uint8_t>(src, 0, col, r, srcRow[col]);
        ASSERT_EQ(dst.mergeWithMask(c.mode, src, c.ref, shape, scene), SC_STATUS_SUCCESS);
        for (uint32_t r = 0; r < 2; ++r)
            for (uint32_t col = 0; col < 6; ++col)
                EXPECT_EQ(get<uint8_t>(dst, 0, col, r), c.expected[col]) << col << "," << r;
        EXPECT_EQ(shape.lastScene, scene);
    }

    // The failure code is an arbitrary number, which shows that the merge hands back the source's
    // own status and does not replace it. The source's 5 differs from the reference and would be
    // copied if the error were ignored.
    ColumnMaskSource failing(0, 0, 4711);
    SCISceneBuffer dst(gray, 6, 2, nullptr), src(gray, 6, 2, nullptr);
    std::memset(src.getTotalBandData(0), 5, 12);
    EXPECT_EQ(dst.mergeWithMask(MERGE_MODE_EXACT, src, &ref, failing, scene), 4711u);
    EXPECT_EQ(get<uint8_t>(dst, 0, 0, 0), 0);
}

}  // namespace
