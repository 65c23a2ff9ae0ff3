// The pipelined wavelet decoder against the test-side reference synthesis: random coefficients
// in every subband (residuals included), coded by the test coder and served by a fake plane
// store, decoded on random rectangles at every level from enlargements to the coarsest, strip by
// strip, with and without a colour transform; plus the edge and failure cases of the front.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/SCLevelMath.h"
#include "sid/mg3/DecodeBase.h"
#include "sid/mg3/MG3DecoderTool.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3Status.h"
#include "sid/mg3/PipelinedWaveletDecoder.h"
#include "MG3TestImageSupport.h"

namespace {

using mg3test::header;

struct ImageCase {
    uint32_t width, height;
    uint8_t levels;
    uint16_t S;
    uint16_t bands;
    uint8_t colorTransform;
};

// Decodes rect at level d strip by strip (16-bit signed output) and returns the samples.
SCStatus decodeRect(DecodeBase& base, const MG3ImageInfo& info, const SCIRect& rect, int d, int stripHeight,
                    std::vector<int32_t>& out)
{
    const uint32_t w = uint32_t(ceilShiftRight(int32_t(info.getWidth()), d));
    const uint32_t h = uint32_t(ceilShiftRight(int32_t(info.getHeight()), d));
    std::unique_ptr<PipelinedWaveletDecoder> dec(PipelinedWaveletDecoder::create(
        rect, uint8_t(info.getNumLevels() - d), h, w, info.getNumBands(), int8_t(d), &base));
    if (!dec)
        return MG3_STATUS_BAD_ARGUMENT;
    dec->setSampleRange(-32768, 32767, 8);
    dec->setStripHeight(stripHeight);
    SCStatus st = dec->allocateRowBuffers();
    if (st == 0)
        st = dec->begin();
    const int64_t cols = rect.getNumCols();
    for (int32_t y = rect.y0; st == 0 && y <= rect.y1; y += stripHeight) {
        SCIRect rows = rect;
        rows.y0 = y;
        rows.y1 = std::min(rect.y1, y + stripHeight - 1);
        uint8_t* data = nullptr;
        st = dec->getRows(rows, &data);
        if (st != 0)
            break;
        const int16_t* s = reinterpret_cast<const int16_t*>(data);
        for (int64_t i = 0; i < rows.getNumRows() * cols * info.getNumBands(); ++i)
            out.push_back(s[i]);
    }
    (void)dec->release();
    base.dropCache();
    return st;
}

TEST(MG3PipelinedDecoder, EqualsTheReferenceOnRandomRectanglesAtEveryLevel)
{
    const ImageCase cases[] = {
        {37, 29, 2, 8, 1, 1},  {64, 48, 3, 16, 3, 4},  {23, 41, 3, 4, 3, 10},
        {50, 50, 1, 8, 2, 1},  {19, 7, 1, 4, 3, 13},   {33, 66, 4, 6, 1, 1},
        {12, 12, 0, 4, 1, 1},
    };
    std::mt19937 rng(131);
    for (const ImageCase& ic : cases) {
        SCOPED_TRACE(testing::Message() << ic.width << "x" << ic.height << " L" << int(ic.levels) << " S" << ic.S
                                        << " bands " << ic.bands << " ct " << int(ic.colorTransform));
        MG3ImageInfo info(header(ic.width, ic.height, ic.levels, ic.S, ic.bands, ic.colorTransform));
        std::vector<std::vector<MG3TestSubband>> bandSubbands;
        for (uint16_t b = 0; b < ic.bands; ++b) {
            auto sb = makeMG3Subbands(int32_t(ic.width), int32_t(ic.height), ic.levels);
            for (size_t s = 0; s < sb.size(); ++s)
                for (auto& v : sb[s].data)
                    v = rng() % 4 == 0 ? 0 : int64_t(rng() % 401) - 200 + (s == 0 ? 100 : 0);
            bandSubbands.push_back(std::move(sb));
        }
        MG3FakePlaneStoreClient client(ic.bands);
        mg3test::fillClient(client, info, bandSubbands, rng, true);
        DecodeBase base(&info, &client);

        for (int d = -2; d <= int(ic.levels); ++d) {
            std::vector<std::vector<int64_t>> ref(ic.bands);
            int32_t rw = 0, rh = 0;
            for (uint16_t b = 0; b < ic.bands; ++b)
                ref[b] = inverseMG353(bandSubbands[b], int32_t(ic.width), int32_t(ic.height), ic.levels, d, rw, rh);
            ASSERT_EQ(rw, ceilShiftRight(int32_t(ic.width), d));
            ASSERT_EQ(rh, ceilShiftRight(int32_t(ic.height), d));
            const bool refused = d < int(ic.levels) && (rw <= 2 || rh <= 2);
            for (int trial = 0; trial < 4; ++trial) {
                SCIRect r;
                if (trial == 0) {
                    r = SCIRect{0, 0, rw - 1, rh - 1};
                } else {
                    r.x0 = int32_t(rng() % uint32_t(rw));
                    r.x1 = r.x0 + int32_t(rng() % uint32_t(rw - r.x0));
                    r.y0 = int32_t(rng() % uint32_t(rh));
                    r.y1 = r.y0 + int32_t(rng() % uint32_t(rh - r.y0));
                }
                for (int strip : {1, 16, 64}) {
                    SCOPED_TRACE(testing::Message() << "level " << d << " rect " << r.x0 << "," << r.y0 << "-" << r.x1
                                                    << "," << r.y1 << " strip " << strip);
                    std::vector<int32_t> got;
                    const SCStatus st = decodeRect(base, info, r, d, strip, got);
                    if (refused) {
                        EXPECT_EQ(st, MG3_STATUS_BAD_ARGUMENT);
                        continue;
                    }
                    ASSERT_EQ(st, SC_STATUS_SUCCESS);
                    size_t i = 0;
                    for (int32_t y = r.y0; y <= r.y1; ++y)
                        for (int32_t x = r.x0; x <= r.x1; ++x)
                            for (uint16_t b = 0; b < ic.bands; ++b, ++i) {
                                const int64_t e = std::clamp<int64_t>(ref[b][size_t(y) * size_t(rw) + size_t(x)], -32768, 32767);
                                ASSERT_EQ(got[i], e) << "x " << x << " y " << y << " band " << b;
                            }
                }
            }
        }
    }
}

// A 3 x 3 image of one level worked out by hand: subband 0 [[100, 90], [80, 70]] plus its
// residual [[3, -1], [0, 2]], subband 2 (high across columns) [[5], [-3]], subband 3 (high
// across rows) [[-6, 7]] and subband 4 [[9]]. Down the columns first: column 0 is
// 103 - round4(-12) = 106, -6 + round2(106 + 83) = 88, 80 - round4(-12) = 83; column 1 is 1, 6,
// -7; column 2 is 85, 83, 68. Then along the rows: row 1 is 88 - round4(12) = 85,
// 6 + round2(85 + 80) = 88 (82.5 to even), 83 - 3 = 80. Along the rows first, row 1 would be
// 86, 90, 81. At the coarsest level the output is subband 0 plus subband 1.
TEST(MG3PipelinedDecoder, HandWorkedSynthesisRunsDownColumnsFirst)
{
    MG3ImageInfo info(header(3, 3, 1, 4, 1));
    std::vector<std::vector<MG3TestSubband>> bandSubbands(1, makeMG3Subbands(3, 3, 1));
    std::vector<MG3TestSubband>& sb = bandSubbands[0];
    sb[0].data = {100, 90, 80, 70};
    sb[1].data = {3, -1, 0, 2};
    sb[2].data = {5, -3};
    sb[3].data = {-6, 7};
    sb[4].data = {9};
    std::mt19937 rng(7);
    MG3FakePlaneStoreClient client(1);
    mg3test::fillClient(client, info, bandSubbands, rng, false);
    DecodeBase base(&info, &client);
    struct Case {
        int level;
        SCIRect rect;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {0, {0, 0, 2, 2}, {106, 97, 85, 85, 88, 80, 87, 73, 72}},
        {0, {1, 1, 2, 2}, {88, 80, 73, 72}},
        {1, {0, 0, 1, 1}, {103, 89, 80, 72}},
        // Magnification 2: one more level with zero details, down the columns first again
        // (row 1, column 1 is round2(96 + 92) of round2(106 + 85) and round2(97 + 88)); ties
        // go to even (round2(106 + 97) = 102) and the last row and column repeat the ones
        // before them.
        {-1, {0, 0, 5, 5}, {106, 102, 97, 91, 85, 85, 96, 94, 92, 87, 82, 82, 85, 86, 88, 84, 80, 80,
                            86, 83, 80, 78, 76, 76, 87, 80, 73, 72, 72, 72, 87, 80, 73, 72, 72, 72}},
        {-1, {2, 3, 4, 5}, {80, 78, 76, 73, 72, 72, 73, 72, 72}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " from " << c.rect.x0 << "," << c.rect.y0);
        for (int strip : {1, 16}) {
            std::vector<int32_t> got;
            ASSERT_EQ(decodeRect(base, info, c.rect, c.level, strip, got), SC_STATUS_SUCCESS);
            EXPECT_EQ(got, c.expected);
        }
    }
}

// At magnification 2 the decode reads exactly the subband rows a full-resolution decode reads,
// and never a subband beyond the image's own.
TEST(MG3PipelinedDecoder, EnlargementReadsOnlyTheImagesSubbands)
{
    MG3ImageInfo info(header(40, 40, 2, 8, 1));
    std::mt19937 rng(1);
    std::vector<std::vector<MG3TestSubband>> bandSubbands(1, makeMG3Subbands(40, 40, 2));
    for (auto& sb : bandSubbands[0])
        for (auto& v : sb.data)
            v = int64_t(rng() % 21) - 10;
    MG3FakePlaneStoreClient client(1);
    mg3test::fillClient(client, info, bandSubbands, rng, false);
    DecodeBase base(&info, &client);
    std::vector<int32_t> out;
    ASSERT_EQ(decodeRect(base, info, SCIRect{0, 0, 39, 39}, 0, 16, out), 0);
    auto full = client.getFetched();
    out.clear();
    const size_t before = client.getFetched().size();
    ASSERT_EQ(decodeRect(base, info, SCIRect{0, 0, 79, 79}, -1, 16, out), 0);
    std::vector<std::pair<uint8_t, uint32_t>> enlarged(client.getFetched().begin() + long(before), client.getFetched().end());
    std::sort(full.begin(), full.end());
    std::sort(enlarged.begin(), enlarged.end());
    EXPECT_EQ(enlarged, full);
}

TEST(MG3PipelinedDecoder, ClampsToTheSampleRangeWithinTheType)
{
    // One level, subband 0 (with its residual) carrying large values; the output of an 8-bit
    // image whose header range is 0..300 stays within 0..255 instead of wrapping.
    MG3ImageInfo info(header(8, 8, 0, 8, 1, 1, 5));
    std::vector<std::vector<MG3TestSubband>> bandSubbands(1, makeMG3Subbands(8, 8, 0));
    const int64_t values[8] = {-5, 0, 100, 255, 256, 299, 300, 1000};
    for (int i = 0; i < 64; ++i)
        bandSubbands[0][0].data[size_t(i)] = values[i % 8];
    MG3FakePlaneStoreClient client(1);
    std::mt19937 rng(2);
    mg3test::fillClient(client, info, bandSubbands, rng, false);
    DecodeBase base(&info, &client);
    struct Case {
        int32_t lo, hi, type;
        std::vector<int32_t> expect;
    };
    const Case cases[] = {
        {0, 300, 5, {0, 0, 100, 255, 255, 255, 255, 255}},
        {10, 200, 5, {10, 10, 100, 200, 200, 200, 200, 200}},
        {-40000, 40000, 8, {-5, 0, 100, 255, 256, 299, 300, 1000}},
        {0, 70000, 7, {0, 0, 100, 255, 256, 299, 300, 1000}},
        {-200, 200, 6, {-5, 0, 100, 127, 127, 127, 127, 127}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<PipelinedWaveletDecoder> dec(PipelinedWaveletDecoder::create(SCIRect{0, 0, 7, 0}, 0, 8, 8, 1, 0, &base));
        ASSERT_TRUE(dec);
        dec->setSampleRange(c.lo, c.hi, c.type);
        ASSERT_EQ(dec->allocateRowBuffers(), 0);
        ASSERT_EQ(dec->begin(), 0);
        uint8_t* data = nullptr;
        ASSERT_EQ(dec->getRows(SCIRect{0, 0, 7, 0}, &data), 0);
        for (int x = 0; x < 8; ++x) {
            int32_t v = c.type == 5 ? data[x] : c.type == 6 ? int8_t(data[x])
                      : c.type == 7 ? reinterpret_cast<uint16_t*>(data)[x] : reinterpret_cast<int16_t*>(data)[x];
            EXPECT_EQ(v, c.expect[size_t(x)]) << x;
        }
        base.dropCache();
    }
}

TEST(MG3PipelinedDecoder, RefusesWhatItCannotDecode)
{
    MG3ImageInfo info(header(20, 20, 2, 8, 1));
    MG3FakePlaneStoreClient client(1);
    DecodeBase base(&info, &client);
    // Outside the image, empty, no bands, a multi-level pipe 2 pixels wide.
    EXPECT_EQ(PipelinedWaveletDecoder::create(SCIRect{0, 0, 20, 5}, 2, 20, 20, 1, 0, &base), nullptr);
    EXPECT_EQ(PipelinedWaveletDecoder::create(SCIRect(), 2, 20, 20, 1, 0, &base), nullptr);
    EXPECT_EQ(PipelinedWaveletDecoder::create(SCIRect{0, 0, 5, 5}, 2, 20, 20, 0, 0, &base), nullptr);
    EXPECT_EQ(PipelinedWaveletDecoder::create(SCIRect{0, 0, 1, 1}, 1, 2, 2, 1, 1, &base), nullptr);
    std::unique_ptr<PipelinedWaveletDecoder> dec(PipelinedWaveletDecoder::create(SCIRect{0, 0, 9, 9}, 2, 20, 20, 1, 0, &base));
    ASSERT_TRUE(dec);
    dec->setSampleRange(0, 255, 9);
    ASSERT_EQ(dec->allocateRowBuffers(), 0);
    EXPECT_EQ(dec->begin(), MG3_STATUS_NOTREACHED);
    dec->setSampleRange(0, 255, 5);
    ASSERT_EQ(dec->begin(), 0);
    uint8_t* data = nullptr;
    // Rows out of order or beyond the rectangle.
    EXPECT_EQ(dec->getRows(SCIRect{0, 3, 9, 4}, &data), MG3_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(dec->getRows(SCIRect{0, 0, 9, 10}, &data), MG3_STATUS_BAD_ARGUMENT);
    ASSERT_EQ(dec->getRows(SCIRect{0, 0, 9, 4}, &data), 0);
    EXPECT_EQ(dec->getRows(SCIRect{0, 0, 9, 4}, &data), MG3_STATUS_BAD_ARGUMENT);
    // A plane-store failure comes back through the rows.
    client.setFailure(MG3_STATUS_READ_ERROR);
    base.dropCache();
    EXPECT_EQ(dec->getRows(SCIRect{0, 5, 9, 9}, &data), MG3_STATUS_READ_ERROR);
    // Planes that cannot be read fail the beginning of a decode, which decodes its first row.
    base.dropCache();
    dec.reset(PipelinedWaveletDecoder::create(SCIRect{0, 3, 9, 9}, 2, 20, 20, 1, 0, &base));
    ASSERT_TRUE(dec);
    dec->setSampleRange(0, 255, 5);
    ASSERT_EQ(dec->allocateRowBuffers(), 0);
    EXPECT_EQ(dec->begin(), MG3_STATUS_READ_ERROR);
}

}  // namespace

namespace {

TEST(MG3DecoderToolTypes, WidenDataTypeForRange)
{
    const struct {
        uint32_t type;
        int32_t maximum;
        uint32_t expect;
    } cases[] = {{5, 254, 5}, {5, 255, 7}, {5, 65534, 7}, {5, 65535, 9}, {7, 65535, 9},
                 {6, 126, 6}, {6, 127, 8}, {6, 32767, 10}, {8, 32766, 8}, {8, 40000, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(widenDataTypeForRange(c.type, c.maximum), c.expect) << c.type << " " << c.maximum;
}

}  // namespace

namespace {

// A decode fetches every subblock it needs exactly once, strip after strip: the whole image at
// full resolution reads all subblocks; at a reduced level only the subbands of the levels kept
// and the residual above them.
TEST(MG3PipelinedDecoder, FetchesEachSubblockOnce)
{
    MG3ImageInfo info(header(70, 52, 3, 8, 2));
    MG3FakePlaneStoreClient client(2);
    DecodeBase base(&info, &client);
    for (int d = 0; d <= 3; ++d) {
        SCOPED_TRACE(d);
        const int32_t w = ceilShiftRight(70, d), h = ceilShiftRight(52, d);
        const size_t before = client.getFetched().size();
        std::vector<int32_t> out;
        ASSERT_EQ(decodeRect(base, info, SCIRect{0, 0, w - 1, h - 1}, d, 16, out), 0);
        std::vector<std::pair<uint8_t, uint32_t>> fetched(client.getFetched().begin() + long(before),
                                                          client.getFetched().end());
        std::sort(fetched.begin(), fetched.end());
        EXPECT_EQ(std::adjacent_find(fetched.begin(), fetched.end()), fetched.end());
        const int lastSubband = d == 0 ? 4 * 3 : 4 * (3 - d) + 1;
        size_t expected = 0;
        for (int s = 0; s <= lastSubband; ++s)
            expected += size_t(info.getSubband(uint8_t(s)).rows) * info.getSubband(uint8_t(s)).columns;
        EXPECT_EQ(fetched.size(), expected);
    }
}

}  // namespace
