// Subblock decoding through DecodeBase against the test-side bit-plane coder: lossless and
// truncated planes (the half-step dither), raw and arithmetic planes mixed, the plane
// bookkeeping (gaps, plane 0), regions that cut subblocks, and the failure paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "sid/mg3/DecodeBase.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3Status.h"
#include "sid/mg3/SubblockDecode.h"
#include "support/MG3MQEncoder.h"
#include "support/MG3SubblockEncoder.h"
#include "MG3TestImageSupport.h"

namespace {

using mg3test::header;

std::vector<std::vector<int32_t>> randomCoefficients(std::mt19937& rng, int bands, int count, int32_t range,
                                                     int zeroPercent)
{
    std::vector<std::vector<int32_t>> c(static_cast<size_t>(bands), std::vector<int32_t>(static_cast<size_t>(count)));
    for (auto& band : c)
        for (auto& v : band)
            v = int(rng() % 100) < zeroPercent ? 0 : int32_t(rng() % uint32_t(2 * range + 1)) - range;
    return c;
}

// The value a truncated coefficient decodes to: the magnitude's bits down to plane last, moved
// half a step of that plane away from zero, one less at even raster positions.
int32_t expectedTruncated(int32_t v, int last, int rasterIndex)
{
    if (last >= 31)
        return v;
    const int64_t mag = v < 0 ? -int64_t(v) : v;
    const int64_t keep = mag & ~((int64_t(1) << (31 - last)) - 1);
    if (keep == 0)
        return 0;
    const int64_t half = int64_t(1) << (30 - last);
    const int64_t m = keep + half - (rasterIndex % 2 == 0 ? 1 : 0);
    return int32_t(v < 0 ? -m : m);
}

struct CodingCase {
    const char* name;
    int subband;
    int width, height;     // image size; one level, S chosen so the subband is one subblock
    int32_t range;
    int lastPlane;
    int rawEvery;          // every n-th plane raw (0: none)
};

TEST(MG3SubblockDecode, DecodesWhatTheTestCoderWrote)
{
    const CodingCase cases[] = {
        {"ll lossless", 0, 16, 16, 1000, 31, 0},
        {"hl lossless", 2, 16, 16, 1000, 31, 0},
        {"lh lossless odd", 3, 15, 13, 5000, 31, 0},
        {"hh lossless", 4, 16, 16, 70000, 31, 0},
        {"residual raw", 1, 16, 16, 1000, 31, 1},
        {"mixed raw and coded", 4, 14, 16, 1 << 20, 31, 3},
        {"truncated at 20", 2, 16, 16, 1 << 16, 20, 0},
        {"truncated at 25 odd width", 0, 15, 15, 5000, 25, 2},
        {"truncated at 28 raw", 3, 16, 15, 3000, 28, 1},
    };
    std::mt19937 rng(132);
    for (const CodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        MG3ImageInfo info(header(uint32_t(c.width), uint32_t(c.height), 1, 16, 3));
        const MG3SubbandInfo& sb = info.getSubband(uint8_t(c.subband));
        ASSERT_EQ(sb.rows, 1);
        ASSERT_EQ(sb.columns, 1);
        const int w = int(sb.width), h = int(sb.height);
        const auto coef = randomCoefficients(rng, 3, w * h, c.range, 40);
        MG3SubblockCoding coding;
        coding.lastPlane = c.lastPlane;
        for (int p = 1; c.rawEvery && p < 32; ++p)
            if (p % c.rawEvery == 0)
                coding.rawPlanes.push_back(p);
        MG3FakePlaneStoreClient client(3);
        client.setPlanes(uint8_t(c.subband), 0, encodeMG3Subblock(coef, w, h, c.subband, coding));
        DecodeBase base(&info, &client);
        std::vector<int32_t> out(size_t(3) * w * h, 12345);
        int32_t* bands[3] = {out.data(), out.data() + w * h, out.data() + 2 * w * h};
        SCIRect region{0, 0, w - 1, h - 1};
        ASSERT_EQ(base.decodeSubbandRegion(bands, uint8_t(c.subband), region), SC_STATUS_SUCCESS);
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < w * h; ++i)
                ASSERT_EQ(bands[b][i], expectedTruncated(coef[size_t(b)][size_t(i)], c.lastPlane, i))
                    << "band " << b << " index " << i;
    }
}

// A gap ends a band's planes (the planes after it are not decoded); a band without planes is 0;
// a present plane-0 record is never decoded into the sign bit.
TEST(MG3SubblockDecode, PlaneBookkeeping)
{
    MG3ImageInfo info(header(8, 8, 0, 8, 2));
    std::mt19937 rng(7);
    const auto coef = randomCoefficients(rng, 2, 64, 1 << 26, 20);
    MG3TestSubblockPlanes planes = encodeMG3Subblock(coef, 8, 8, 0, {{}, 31, true});
    // Band 0: drop plane 6, so planes 1..5 decode and the rest is ignored (last = 5).
    planes[6] = MG3TestPlane{};
    // Band 1: no planes at all, but a stray plane-0 record with bytes.
    for (int p = 0; p < 32; ++p)
        planes[32 + size_t(p)] = MG3TestPlane{};
    planes[32].present = true;
    planes[32].raw = true;
    planes[32].bytes.assign(8, 0xFF);
    MG3FakePlaneStoreClient client(2);
    client.setPlanes(0, 0, planes);
    DecodeBase base(&info, &client);
    std::vector<int32_t> out(128, 99);
    int32_t* bands[2] = {out.data(), out.data() + 64};
    ASSERT_EQ(base.decodeSubbandRegion(bands, 0, SCIRect{0, 0, 7, 7}), SC_STATUS_SUCCESS);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(bands[0][i], expectedTruncated(coef[0][size_t(i)], 5, i)) << i;
        EXPECT_EQ(bands[1][i], 0) << i;
    }
}

// An arithmetic plane cut short decodes its remaining decisions from 1 bits and a raw plane cut
// short reads 0 bits: both end normally, and the coefficients before the cut are intact.
TEST(MG3SubblockDecode, CutShortPlanesEndNormally)
{
    MG3ImageInfo info(header(8, 8, 0, 8, 1));
    std::mt19937 rng(8);
    const auto coef = randomCoefficients(rng, 1, 64, 200, 0);
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        MG3SubblockCoding coding;
        if (raw)
            for (int p = 1; p < 32; ++p)
                coding.rawPlanes.push_back(p);
        MG3TestSubblockPlanes planes = encodeMG3Subblock(coef, 8, 8, 0, coding);
        int lastPresent = 0;
        for (int p = 1; p < 32; ++p)
            if (planes[size_t(p)].present)
                lastPresent = p;
        planes[size_t(lastPresent)].bytes.resize(planes[size_t(lastPresent)].bytes.size() / 3);
        MG3FakePlaneStoreClient client(1);
        client.setPlanes(0, 0, planes);
        DecodeBase base(&info, &client);
        std::vector<int32_t> out(64);
        int32_t* bands[1] = {out.data()};
        ASSERT_EQ(base.decodeSubbandRegion(bands, 0, SCIRect{0, 0, 7, 7}), SC_STATUS_SUCCESS);
        // All but the last plane are whole: every value is within one unit of the original.
        for (int i = 0; i < 64; ++i)
            EXPECT_LE(std::abs(int64_t(out[size_t(i)]) - coef[0][size_t(i)]), 1) << i;
    }
}

// A region that cuts through subblocks gets only its part of each (through the temporary
// block), equal to the crop of the whole subband; subblocks outside the region are not fetched.
TEST(MG3SubblockDecode, RegionsCutSubblocks)
{
    MG3ImageInfo info(header(40, 36, 1, 8, 2));
    std::mt19937 rng(9);
    const uint8_t s = 4; // 20 x 18: 3 x 3 subblocks of at most 8
    const MG3SubbandInfo& sb = info.getSubband(s);
    std::vector<std::vector<MG3TestSubband>> bandSubbands(2, makeMG3Subbands(40, 36, 1));
    for (auto& band : bandSubbands)
        for (auto& v : band[s].data)
            v = int64_t(rng() % 601) - 300;
    MG3FakePlaneStoreClient client(2);
    mg3test::fillClient(client, info, bandSubbands, rng, true);
    DecodeBase base(&info, &client);

    const SCIRect regions[] = {{0, 0, int32_t(sb.width) - 1, int32_t(sb.height) - 1}, {3, 5, 12, 9}, {9, 9, 9, 9},
                               {8, 0, 15, 7}, {15, 2, 19, 17}};
    for (const SCIRect& r : regions) {
        SCOPED_TRACE(testing::Message() << r.x0 << "," << r.y0 << "-" << r.x1 << "," << r.y1);
        const int64_t w = r.getNumCols(), h = r.getNumRows();
        std::vector<int32_t> out(size_t(2 * w * h), -1);
        int32_t* bands[2] = {out.data(), out.data() + w * h};
        const int before = client.getFetchCount();
        ASSERT_EQ(base.decodeRegion(s, bands, int32_t(w), r), SC_STATUS_SUCCESS);
        const int64_t blocks = (r.x1 / 8 - r.x0 / 8 + 1) * (r.y1 / 8 - r.y0 / 8 + 1);
        EXPECT_EQ(client.getFetchCount() - before, blocks);
        for (int b = 0; b < 2; ++b)
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x)
                    ASSERT_EQ(bands[b][y * w + x], bandSubbands[size_t(b)][s].at(int32_t(r.x0 + x), int32_t(r.y0 + y)));
    }
}

// Raw planes spelled out bit by bit, worked out by hand from the neighbour rules: one band of
// subband 0, coefficients in raster order c0 c1 c2 / c3 c4 c5 (column 3, when the subblock is 4
// wide, lies outside the coded window).
//   plane 29 (mask 4): c0 1,0 -> +4 (sign context (0,0), xor 0); c1 1,1 -> -4 (left +: xor 0);
//     c2 1,1 -> +4 (left -: xor 1); c3 0 (above +); c4 1,0 -> -4 (above -: xor 1); c5 0:
//     1011110100 -> BD 00.
//   plane 30 (mask 2): refinements c0 1, c1 0, c2 1, c4 1; c3 1,1 -> +2 (right -, above +:
//     xor 1); c5 1,0 -> -2 (left -, above +: xor 1): 10111110 -> BE.
// Magnitudes then move half a step of the last plane away from zero, one less at even raster
// indices of the subblock (y x width + x).
TEST(MG3SubblockDecode, HandWrittenRawPlanes)
{
    struct Case {
        const char* name;
        uint16_t width;    // the subblock's width; the window is always columns 0..2
        bool withPlane30;
        std::vector<int32_t> expected; // row by row, the whole subblock
    };
    const Case cases[] = {
        // last 30: half 1, 0 at even indices.
        {"3 wide, planes 29 and 30", 3, true, {6, -5, 6, 3, -6, -3}},
        // Width 4 moves the second row's parity by one column; column 3 stays 0.
        {"4 wide, window of 3 columns", 4, true, {6, -5, 6, 0, 2, -7, -2, 0}},
        // last 29: half 2, 1 at even indices; c3 and c5 never became significant.
        {"3 wide, plane 29 only", 3, false, {5, -6, 5, 0, -5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubblockGeometry g;
        g.numBands = 1;
        g.subband = 0;
        g.width = c.width;
        g.height = 2;
        g.x0 = 0;
        g.x1 = 2;
        g.y0 = 0;
        g.y1 = 1;
        uint8_t plane29[] = {0xBD, 0x00};
        uint8_t plane30[] = {0xBE};
        MG3PlaneRecord records[32];
        records[29].data = plane29;
        records[29].length = 2;
        records[29].flags = MG3PlaneRecord::kPresent | MG3PlaneRecord::kRaw;
        if (c.withPlane30) {
            records[30].data = plane30;
            records[30].length = 1;
            records[30].flags = MG3PlaneRecord::kPresent | MG3PlaneRecord::kRaw;
        }
        std::vector<int32_t> out(size_t(c.width) * 2, 12345);
        int32_t* band = out.data();
        SubblockDecode decoder(g);
        decoder.decode(records, &band, c.width);
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(decoder.getFirstPlane(0), 29);
        EXPECT_EQ(decoder.getLastPlane(0), c.withPlane30 ? 30 : 29);
        for (MG3PlaneRecord& r : records)
            r.data = nullptr; // the bytes are the test's
    }
}

// Arithmetic-coded planes from decisions chosen by hand, each in the context the neighbour rules
// give it, coded by the test MQ encoder (contexts at the subblock's initial states, carried from
// plane to plane). One band of a 3 x 3 subblock, coefficients named (x, y).
//   HH subband 4, planes 30 and 31: (1,1) becomes +2 in plane 30 (zero context 0, sign 9);
//     (2,1) then sees its left neighbour (HH context 1) and becomes -2 (sign 12 with xor 0);
//     (0,2), (1,2), (2,2) see diagonals (3, 4, 4). Plane 31: (0,0) -1 from its diagonal (3);
//     (1,0) sees H, V and D (5); (2,0) +1 (4; sign 10 with xor 1); (0,1) H and V (2); first
//     refinements of (1,1) and (2,1) (15); (2,2) -1 (4; sign 10, xor 1).
//   LL subband 0, raw plane 30 then arithmetic plane 31: the raw plane makes (1,1) +2 and marks
//     no diagonals, so (0,0), (2,0), (0,2) and (2,2) keep context 0 in plane 31; (0,0) +1,
//     (1,0) and (0,1) see H and V (7), (1,1) refines with a diagonal neighbour (15), (2,1) 5,
//     (1,2) 3, (2,2) -1.
TEST(MG3SubblockDecode, HandChosenContextsOfArithmeticPlanes)
{
    struct Plane {
        int number;
        std::vector<uint8_t> raw;                // raw bits, when not empty
        std::vector<std::pair<int, int>> coded;  // (decision, context) in coding order
    };
    struct Case {
        const char* name;
        uint8_t subband;
        std::vector<Plane> planes;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"HH, two arithmetic planes", 4,
         {{30, {}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 9}, {1, 1}, {1, 12}, {0, 3}, {0, 4}, {0, 4}}},
          {31, {}, {{1, 3}, {1, 9}, {0, 5}, {1, 4}, {1, 10}, {0, 2}, {1, 15}, {0, 15}, {0, 3}, {0, 4}, {1, 4}, {0, 10}}}},
         {-1, 0, 1, 0, 3, -2, 0, 0, -1}},
        {"LL, raw then arithmetic", 0,
         {{30, {0x08, 0x00}, {}},
          {31, {}, {{1, 0}, {0, 9}, {0, 7}, {0, 0}, {0, 7}, {0, 15}, {0, 5}, {0, 0}, {0, 3}, {1, 0}, {1, 9}}}},
         {1, 0, 0, 0, 2, 0, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SubblockGeometry g;
        g.numBands = 1;
        g.subband = c.subband;
        g.width = g.height = 3;
        g.x0 = g.y0 = 0;
        g.x1 = g.y1 = 2;
        MG3MQEncoder mq;
        mq.setSubblockInitialStates();
        std::vector<std::vector<uint8_t>> bytes;
        MG3PlaneRecord records[32];
        for (const Plane& p : c.planes) {
            if (p.raw.empty()) {
                mq.restart();
                for (const auto& [bit, context] : p.coded)
                    mq.encode(bit, context);
                bytes.push_back(mq.finish());
            } else {
                bytes.push_back(p.raw);
            }
        }
        for (size_t i = 0; i < c.planes.size(); ++i) {
            MG3PlaneRecord& r = records[c.planes[i].number];
            r.data = bytes[i].data();
            r.length = uint32_t(bytes[i].size());
            r.flags = MG3PlaneRecord::kPresent | (c.planes[i].raw.empty() ? 0 : MG3PlaneRecord::kRaw);
        }
        std::vector<int32_t> out(9, 12345);
        int32_t* band = out.data();
        SubblockDecode decoder(g);
        decoder.decode(records, &band, 3);
        EXPECT_EQ(out, c.expected);
        for (MG3PlaneRecord& r : records)
            r.data = nullptr; // the bytes are the test's
    }
}

TEST(MG3SubblockDecode, FailuresAndRefusals)
{
    MG3ImageInfo info(header(40, 36, 1, 8, 1));
    MG3FakePlaneStoreClient client(1);
    DecodeBase base(&info, &client);
    int32_t* rows[1] = {nullptr};
    // Subband rows outside the subband, inverted columns, a subband that does not exist.
    EXPECT_EQ(base.getSubbandRows(rows, 1, 4, 18, 0, 3), MG3_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(base.getSubbandRows(rows, 1, 4, 0, 0, 20), MG3_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(base.getSubbandRows(rows, 1, 4, 0, 5, 4), MG3_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(base.getSubbandRows(rows, 1, 4, 0, -1, 4), MG3_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(base.getSubbandRows(rows, 1, 5, 0, 0, 1), MG3_STATUS_BAD_ARGUMENT);
    // Without planes every coefficient is 0.
    ASSERT_EQ(base.getSubbandRows(rows, 1, 4, 17, 0, 19), SC_STATUS_SUCCESS);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(rows[0][x], 0);
    // The client's failure comes back unchanged, also through the strip cache.
    base.dropCache();
    client.setFailure(MG3_STATUS_READ_ERROR);
    EXPECT_EQ(base.getSubbandRows(rows, 1, 0, 0, 0, 9), MG3_STATUS_READ_ERROR);
    std::vector<int32_t> out(100);
    int32_t* bands[1] = {out.data()};
    EXPECT_EQ(base.decodeSubbandRegion(bands, 0, SCIRect{0, 0, 9, 9}), MG3_STATUS_READ_ERROR);
}

}  // namespace
