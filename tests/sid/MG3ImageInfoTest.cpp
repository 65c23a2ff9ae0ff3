// MG3 image geometry against a brute-force reference that splits the pixel grid into even and
// odd positions level by level and assigns every coefficient to its subblock, and the level
// scaling helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3LevelScaling.h"
#include "sid/mg3/MG3Status.h"
#include "support/MG3TestImage.h"

namespace {

// Image 7 with samples of data type 5.
MG3ImageHeaderValues header(uint32_t w, uint32_t h, uint8_t levels, uint16_t S, uint16_t bands = 3)
{
    MG3ImageHeaderValues v = mg3TestHeader(w, h, levels, S, bands);
    v.imageId = 7;
    v.dataType = 5;
    return v;
}

// Sizes are held in 64 bits so that products such as width times height, and sizes shifted up for
// negative levels, are computed without wrapping.
struct Size {
    uint64_t w, h;
};

// Counts the even and odd positions of a run of n positions.
uint64_t evens(uint64_t n)
{
    // Positions start at 0, so the result is n halved and rounded up: 5 gives 3 (0, 2, 4), 1 gives
    // 1 and 0 gives 0. Callers get the odd count by subtracting this from n.
    uint64_t c = 0;
    for (uint64_t i = 0; i < n; i += 2)
        ++c;
    return c;
}

// Subband sizes by splitting the grid: per level, columns at even positions go to the low-pass
// side, odd ones to the high-pass side, likewise rows.
std::vector<Size> referenceSubbands(uint64_t w, uint64_t h, int L)
{
    // Entry 0 is the final low-pass image and level n owns entries 4n - 3 to 4n. The loop starts
    // at level L, which splits the full image, so the largest subbands have the highest numbers.
    // For 24 x 32 with two levels, entries 5 to 8 are 12 x 16, and entries 0 to 4 are 6 x 8.
    std::vector<Size> sb(4 * L + 1);
    for (int n = L; n >= 1; --n) {
        uint64_t lw = evens(w), hw = w - lw, lh = evens(h), hh = h - lh;
        sb[4 * n - 3] = {lw, lh}; // low across columns, low across rows
        sb[4 * n - 2] = {hw, lh}; // high across columns
        sb[4 * n - 1] = {lw, hh}; // high across rows
        sb[4 * n] = {hw, hh};
        // The low-pass size becomes the input of the next level down. This must come after the
        // four entries are stored, because the high-pass sizes are what remains of the old width
        // and height.
        w = lw;
        h = lh;
    }
    sb[0] = {w, h};
    return sb;
}

struct RefSubblock {
    // Corners are inclusive. The start values lie beyond any real coordinate on the opposite side,
    // so the first coefficient that falls into the block sets all four.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = -1, y1 = -1;
    uint64_t count = 0;
};

// Every coefficient of a w x h subband assigned to subblock (x / S, y / S), numbered row by row
// over the grid of subblocks that occur.
std::map<uint64_t, RefSubblock> referenceSubblocks(uint64_t w, uint64_t h, uint64_t S, uint64_t& cols)
{
    // The column count has to be complete before numbering starts, since a block's number is its
    // row times cols plus its column. A width of 6 with S = 4 gives 5 / 4 + 1 = 2 columns. A
    // subband of width 0 gives 0 columns and an empty map.
    cols = 0;
    for (uint64_t x = 0; x < w; ++x)
        cols = std::max(cols, x / S + 1);
    std::map<uint64_t, RefSubblock> blocks;
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            RefSubblock& b = blocks[(y / S) * cols + x / S];
            b.x0 = std::min<int64_t>(b.x0, x);
            b.y0 = std::min<int64_t>(b.y0, y);
            b.x1 = std::max<int64_t>(b.x1, x);
            b.y1 = std::max<int64_t>(b.y1, y);
            ++b.count;
        }
    return blocks;
}

struct GeometryCase {
    uint32_t w, h;
    uint8_t L;
    uint16_t S;
};

// The small sizes matter as much as the large ones: 1 x 1 with three levels leaves high-pass
// subbands with no coefficients, and 1 x 7 and 7 x 1 do so in one direction. The list also has a
// subblock size that is not a power of two (6), sizes that leave narrow last columns, and 64 x 64
// with S = 64, where each subband fits in one subblock.
const GeometryCase kGeometryCases[] = {
    {1, 1, 0, 2},    {1, 1, 3, 4},    {1, 7, 2, 2},   {7, 1, 2, 2},    {2, 2, 1, 2},
    {3, 5, 1, 4},    {24, 32, 2, 4},  {33, 17, 3, 6}, {100, 75, 5, 16}, {257, 3, 4, 8},
    {64, 64, 6, 64}, {5, 9, 0, 2},    {65, 33, 2, 2},
};

std::string name(const GeometryCase& c)
{
    // std::to_string promotes the 8-bit level count to int, so it prints as a number; streaming a
    // uint8_t would print a character.
    return std::to_string(c.w) + "x" + std::to_string(c.h) + " L" + std::to_string(c.L) + " S" +
           std::to_string(c.S);
}

TEST(MG3ImageInfo, SubbandsAndSubblocksMatchTheSplitGrid)
{
    for (const GeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(name(c));
        MG3ImageInfo info(header(c.w, c.h, c.L, c.S));
        ASSERT_EQ(info.getNumSubbands(), 4 * c.L + 1);
        std::vector<Size> ref = referenceSubbands(c.w, c.h, c.L);
        uint64_t total = 0;
        for (uint8_t s = 0; s < info.getNumSubbands(); ++s) {
            SCOPED_TRACE("subband " + std::to_string(s));
            const MG3SubbandInfo& sb = info.getSubband(s);
            // Sizes and columns are asserted rather than expected, because the subblock checks
            // that follow use reference numbers that only make sense for a matching grid.
            ASSERT_EQ(sb.width, ref[s].w);
            ASSERT_EQ(sb.height, ref[s].h);
            uint64_t cols = 0;
            std::map<uint64_t, RefSubblock> blocks = referenceSubblocks(ref[s].w, ref[s].h, c.S, cols);
            ASSERT_EQ(sb.columns, cols);
            // The product is compared, so an empty subband must give 0 here: with height 0 the
            // column count can still be positive, and then rows has to be 0.
            ASSERT_EQ(uint64_t(sb.rows) * sb.columns, blocks.size());
            uint64_t covered = 0;
            for (const auto& [number, b] : blocks) {
                uint32_t row, col, bw, bh;
                // The number is turned into row and column and back again, which ties the two
                // conversions to the same row-by-row order as the reference map.
                ASSERT_TRUE(info.getSubblockRowCol(s, uint32_t(number), row, col));
                EXPECT_EQ(info.getSubblockIndex(s, row, col), number);
                EXPECT_EQ(uint64_t(col) * c.S, uint64_t(b.x0));
                EXPECT_EQ(uint64_t(row) * c.S, uint64_t(b.y0));
                SCIRect r;
                ASSERT_TRUE(info.getSubblockRect(s, uint32_t(number), r));
                EXPECT_EQ(r.x0, b.x0);
                EXPECT_EQ(r.y0, b.y0);
                EXPECT_EQ(r.x1, b.x1);
                EXPECT_EQ(r.y1, b.y1);
                ASSERT_TRUE(info.getSubblockSize(s, uint32_t(number), bw, bh));
                // Rectangle corners are inclusive, hence the + 1: columns 4 to 5 make a width of
                // 2.
                EXPECT_EQ(uint64_t(bw), uint64_t(b.x1 - b.x0 + 1));
                EXPECT_EQ(uint64_t(bh), uint64_t(b.y1 - b.y0 + 1));
                covered += uint64_t(bw) * bh;
            }
            // The subblocks tile the subband: every coefficient in exactly one of them.
            EXPECT_EQ(covered, ref[s].w * ref[s].h);
            total += blocks.size();
            // One past the last subblock does not exist.
            SCIRect r;
            // For an empty subband the number tried here is 0, so even the first subblock must be
            // refused. After the refusal r has to read as empty, with x1 below x0.
            EXPECT_FALSE(info.getSubblockRect(s, uint32_t(blocks.size()), r));
            EXPECT_LT(r.x1, r.x0);
        }
        EXPECT_EQ(info.getTotalSubblocks(), total);
    }
}

TEST(MG3ImageInfo, TwoLevelExampleOf24By32)
{
    // Four subbands of 12 x 16 hold 3 x 4 = 12 subblocks each, and five of 6 x 8 hold 2 x 2 = 4
    // each, so the total is 48 + 20 = 68.
    MG3ImageInfo info(header(24, 32, 2, 4));
    for (uint8_t s = 5; s <= 8; ++s) {
        EXPECT_EQ(info.getSubband(s).width, 12u);
        EXPECT_EQ(info.getSubband(s).height, 16u);
        EXPECT_EQ(info.getSubband(s).columns, 3u);
        EXPECT_EQ(info.getSubband(s).rows, 4u);
    }
    for (uint8_t s = 0; s <= 4; ++s) {
        EXPECT_EQ(info.getSubband(s).width, 6u);
        EXPECT_EQ(info.getSubband(s).height, 8u);
        EXPECT_EQ(info.getSubband(s).columns, 2u);
        EXPECT_EQ(info.getSubband(s).rows, 2u);
    }
    EXPECT_EQ(info.getTotalSubblocks(), 68u);
    // The last column of subband 0 is narrower: 6 = 4 + 2.
    uint32_t w, h;
    // Number 3 in a grid two columns wide is row 1, column 1. Its width is the 2 left over from 6,
    // while its height stays 4 because 8 divides evenly.
    ASSERT_TRUE(info.getSubblockSize(0, 3, w, h));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 4u);
}

TEST(MG3ImageInfo, WholeImageAtEveryLevel)
{
    for (const GeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(name(c));
        MG3ImageInfo info(header(c.w, c.h, c.L, c.S));
        std::vector<Size> ref = referenceSubbands(c.w, c.h, c.L);
        // Negative levels enlarge by powers of two, level 0 is the image itself and positive
        // levels shrink it, down to the smallest low-pass image at level L. The second argument of
        // getLevelRect applies the level offset and the third asks for the cropped form.
        for (int level = -2; level <= c.L; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            SCIRect r;
            ASSERT_EQ(info.getLevelRect(level, true, false, r), 0u);
            EXPECT_EQ(r.x0, 0);
            EXPECT_EQ(r.y0, 0);
            // The reference entry for a positive level is the low-low one of the split that
            // produced it. For 24 x 32 with two levels, level 1 reads entry 5 (12 x 16) and level
            // 2 reads entry 1 (6 x 8).
            uint64_t w = c.w, h = c.h;
            if (level < 0) {
                w <<= -level;
                h <<= -level;
            } else if (level > 0) {
                // The image at level l is the low-pass input of level L - l + 1.
                w = ref[4 * (c.L - level) + 1].w;
                h = ref[4 * (c.L - level) + 1].h;
            }
            EXPECT_EQ(uint64_t(r.getNumCols()), w);
            EXPECT_EQ(uint64_t(r.getNumRows()), h);
            // The cropped form of an uncropped image is the same.
            SCIRect rc;
            ASSERT_EQ(info.getLevelRect(level, false, true, rc), 0u);
            EXPECT_EQ(rc.x1, r.x1);
            EXPECT_EQ(rc.y1, r.y1);
        }
    }
}

TEST(MG3ImageInfo, CropWindowAtLevels)
{
    MG3ImageInfo info(header(100, 60, 3, 4));
    SCIRect crop{11, 5, 40, 30}; // 30 x 26
    ASSERT_EQ(info.setCropRect(crop), 0u);
    EXPECT_TRUE(info.isCropped());
    // Origin and size are scaled separately, and the far corner follows from them as origin + size
    // - 1. Shifting the far corner directly would differ: at level 2, 40 >> 2 is 10, but the
    // expected x1 is 2 + 8 - 1 = 9.
    struct Case {
        int level;
        SCIRect expected;
    } cases[] = {
        {0, {11, 5, 40, 30}},
        {1, {5, 2, 19, 14}},   // origin floor(11 / 2), size ceil(30 / 2)
        {2, {2, 1, 9, 7}},     // size ceil(30 / 4) = 8, ceil(26 / 4) = 7
        {-1, {22, 10, 81, 61}},
        {-2, {44, 20, 163, 123}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        SCIRect r;
        ASSERT_EQ(info.getLevelRect(c.level, false, true, r), 0u);
        EXPECT_EQ(r.x0, c.expected.x0);
        EXPECT_EQ(r.y0, c.expected.y0);
        EXPECT_EQ(r.x1, c.expected.x1);
        EXPECT_EQ(r.y1, c.expected.y1);
    }
}

TEST(MG3ImageInfo, LevelOffsetShiftsTheScalingLevel)
{
    MG3ImageInfo info(header(100, 60, 3, 4));
    // A level offset alone makes the image count as cropped, although the window still covers all
    // of it.
    ASSERT_EQ(info.setCropLevel(1), 0u);
    EXPECT_TRUE(info.isCropped());
    SCIRect r;
    // With the offset: the whole image at level 1 + 1.
    ASSERT_EQ(info.getLevelRect(1, true, false, r), 0u);
    // Level 1 plus offset 1 divides by 4, so 100 x 60 becomes 25 x 15; without the offset the same
    // call divides by 2.
    EXPECT_EQ(r.getNumCols(), 25);
    EXPECT_EQ(r.getNumRows(), 15);
    ASSERT_EQ(info.getLevelRect(1, false, false, r), 0u);
    EXPECT_EQ(r.getNumCols(), 50);
    // Test level -1 + 1 = 0 is not negative: no clip; scaling level 0 gives the full size.
    ASSERT_EQ(info.getLevelRect(-1, true, false, r), 0u);
    EXPECT_EQ(r.getNumCols(), 100);
    // Cropped without the offset at level 0: test level -1 clips x1 to the size at level 0.
    ASSERT_EQ(info.getLevelRect(0, false, true, r), 0u);
    EXPECT_EQ(r.x1, 99);
    EXPECT_EQ(r.y1, 59);
}

TEST(MG3ImageInfo, LevelRectOverflowIsRefused)
{
    // The large, even subblock size keeps the column count within what the header check accepts:
    // 2^29 columns in steps of 65534 make 8193 subblock columns.
    MG3ImageInfo info(header(1u << 29, 8, 0, 65534));
    SCIRect r;
    // Doubling 2^29 gives 2^30 columns, which fits. Level -2 would give 2^31, one more than
    // INT32_MAX.
    EXPECT_EQ(info.getLevelRect(-1, false, false, r), 0u);
    EXPECT_EQ(r.x1, (1 << 30) - 1);
    EXPECT_EQ(info.getLevelRect(-2, false, false, r), MG3_STATUS_INTEGER_OVERFLOW);
    // The negation of INT32_MIN does not fit in 32 bits, so this level checks that the extreme
    // input ends in the overflow status as well. At the other extreme a size rounds up, so it
    // stops at 1 column and never reaches 0.
    EXPECT_EQ(info.getLevelRect(INT32_MIN, true, false, r), MG3_STATUS_INTEGER_OVERFLOW);
    EXPECT_EQ(info.getLevelRect(INT32_MAX, true, true, r), 0u);
    EXPECT_EQ(r.getNumCols(), 1);
}

TEST(MG3ImageInfo, HeaderValuesThatCannotBeLaidOutAreRefused)
{
    // Most limits are tried from both sides. The subblock grid may have at most 65535 columns or
    // rows: 131070 / 2 is just allowed, and one more pixel makes 65536. With one level, a height
    // of 262143 splits into 131072 even and 131071 odd rows, and both need 65536 subblock rows.
    struct Case {
        const char* what;
        void (*change)(MG3ImageHeaderValues&);
        SCStatus expected;
    } cases[] = {
        {"valid", [](MG3ImageHeaderValues&) {}, 0},
        {"odd subblock size", [](MG3ImageHeaderValues& v) { v.subblockSize = 5; }, 2001},
        {"subblock size 0", [](MG3ImageHeaderValues& v) { v.subblockSize = 0; }, 2001},
        {"subblock size 1", [](MG3ImageHeaderValues& v) { v.subblockSize = 1; }, 2001},
        {"subblock size 2", [](MG3ImageHeaderValues& v) { v.subblockSize = 2; }, 0},
        {"31 levels", [](MG3ImageHeaderValues& v) { v.numLevels = 31; }, 0},
        {"32 levels", [](MG3ImageHeaderValues& v) { v.numLevels = 32; }, 2001},
        {"255 levels", [](MG3ImageHeaderValues& v) { v.numLevels = 255; }, 2001},
        {"no band", [](MG3ImageHeaderValues& v) { v.numBands = 0; }, 2001},
        {"31 planes", [](MG3ImageHeaderValues& v) { v.planesPerBand = 31; }, 2001},
        {"33 planes", [](MG3ImageHeaderValues& v) { v.planesPerBand = 33; }, 2001},
        {"width 0", [](MG3ImageHeaderValues& v) { v.width = 0; }, 2001},
        {"height 0", [](MG3ImageHeaderValues& v) { v.height = 0; }, 2001},
        {"width 2^31", [](MG3ImageHeaderValues& v) { v.width = 0x80000000u; }, 2001},
        {"height 2^31", [](MG3ImageHeaderValues& v) { v.height = 0x80000000u; }, 2001},
        {"65535 subblock columns", [](MG3ImageHeaderValues& v) { v.width = 131070; v.numLevels = 0; v.subblockSize = 2; }, 0},
        {"65536 subblock columns", [](MG3ImageHeaderValues& v) { v.width = 131071; v.numLevels = 0; v.subblockSize = 2; }, 2001},
        {"65536 subblock rows of a residual", [](MG3ImageHeaderValues& v) { v.height = 262143; v.numLevels = 1; v.subblockSize = 2; }, 2001},
        {"transform 4 over 2 bands", [](MG3ImageHeaderValues& v) { v.colorTransform = 4; v.numBands = 2; }, 2001},
        {"transform 13 over 1 band", [](MG3ImageHeaderValues& v) { v.colorTransform = 13; v.numBands = 1; }, 2001},
        {"transform 7 over 3 bands", [](MG3ImageHeaderValues& v) { v.colorTransform = 7; v.numBands = 3; }, 0},
        {"no transform over 1 band", [](MG3ImageHeaderValues& v) { v.colorTransform = 1; v.numBands = 1; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh valid header per case keeps the changes from adding up, so a refusal comes from
        // the one change named.
        MG3ImageHeaderValues v = header(40, 30, 2, 8);
        c.change(v);
        EXPECT_EQ(MG3ImageInfo::checkHeaderValues(v), c.expected);
        // The constructor has no return value, so it must report the same status as
        // checkHeaderValues by throwing.
        if (c.expected != 0) {
            try {
                MG3ImageInfo info(v);
                ADD_FAILURE() << "constructed";
            } catch (const SCUtilException& e) {
                EXPECT_EQ(e.getStatus(), c.expected);
            }
        }
    }
}

TEST(MG3ImageInfo, CropSettersCheckTheWindowAndLevel)
{
    MG3ImageInfo info(header(40, 30, 2, 8));
    EXPECT_FALSE(info.isCropped());
    EXPECT_EQ(info.getCropRect().x1, 39);
    EXPECT_EQ(info.getCropRect().y1, 29);
    // The whole image at level 0 is not cropped; at level 1 it is.
    ASSERT_EQ(info.setCropRect({0, 0, 39, 29}), 0u);
    EXPECT_FALSE(info.isCropped());
    ASSERT_EQ(info.setCropLevel(1), 0u);
    EXPECT_TRUE(info.isCropped());
    ASSERT_EQ(info.setCropLevel(0), 0u);
    EXPECT_FALSE(info.isCropped());
    // The offset may equal the number of levels, here 2, but not exceed it. The refused 3 leaves
    // the earlier 2 in place.
    ASSERT_EQ(info.setCropLevel(2), 0u);
    EXPECT_EQ(info.setCropLevel(3), MG3_STATUS_FORMAT_ERROR);
    EXPECT_EQ(info.getLevelOffset(), 2);
    // The offset goes back to 0 because the isCropped checks below must depend on the window
    // alone.
    ASSERT_EQ(info.setCropLevel(0), 0u);

    // Each window breaks a bound by one: a far corner past column 39 or row 29, a negative origin,
    // or a far corner just before the origin, which would mean zero columns or rows.
    const SCIRect refused[] = {{0, 0, 40, 29}, {0, 0, 39, 30}, {-1, 0, 10, 10}, {0, -1, 10, 10},
                               {5, 0, 4, 10},  {0, 5, 10, 4},  {0, 0, -1, 0}};
    for (const SCIRect& r : refused) {
        SCOPED_TRACE(std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) +
                     "," + std::to_string(r.y1));
        EXPECT_EQ(info.setCropRect(r), MG3_STATUS_FORMAT_ERROR);
        // A refused window must not be stored in part; the full window set earlier stays in force.
        EXPECT_EQ(info.getCropRect().x1, 39);
        EXPECT_FALSE(info.isCropped());
    }
    // A single pixel in the last corner is the smallest window, and its inclusive corners are
    // equal.
    ASSERT_EQ(info.setCropRect({39, 29, 39, 29}), 0u);
    EXPECT_TRUE(info.isCropped());
}

TEST(MG3ImageInfo, CopiesAreEqualAndIndependent)
{
    MG3ImageInfo info(header(33, 17, 3, 6));
    ASSERT_EQ(info.setCropRect({1, 2, 30, 16}), 0u);
    info.setShortValues(true);
    info.setPlanesetOrdering(1);
    info.setPlaneLayout(2);
    EXPECT_EQ(info.getPrecision(), 8);

    MG3ImageInfo copy(info);
    EXPECT_TRUE(copy.equals(info));
    EXPECT_EQ(copy.getTotalSubblocks(), info.getTotalSubblocks());
    // The copy owns its subband table, so the addresses differ while the contents agree.
    EXPECT_NE(&copy.getSubband(0), &info.getSubband(0));
    EXPECT_EQ(copy.getSubband(12).columns, info.getSubband(12).columns);

    copy.setPlaneLayout(0);
    EXPECT_FALSE(copy.equals(info));

    // The target starts with one level and 5 subbands, so assignment has to replace its table with
    // the 13 of a three-level image rather than just copy the header values.
    MG3ImageInfo other(header(8, 8, 1, 2));
    EXPECT_FALSE(other.equals(info));
    other = info;
    EXPECT_TRUE(other.equals(info));
    EXPECT_EQ(other.getNumSubbands(), 13);
    EXPECT_EQ(other.getSubband(12).width, info.getSubband(12).width);

    MG3ImageHeaderValues v = header(33, 17, 3, 6);
    v.infoByte1 = 9;
    MG3ImageInfo changed(v);
    // The setters are repeated with the values used for info, which leaves the header byte as the
    // field under test and shows that equals also looks at header values.
    ASSERT_EQ(changed.setCropRect({1, 2, 30, 16}), 0u);
    changed.setShortValues(true);
    changed.setPlanesetOrdering(1);
    changed.setPlaneLayout(2);
    EXPECT_FALSE(changed.equals(info));
}

TEST(MG3LevelScaling, SizePairs)
{
    const int32_t size[2] = {101, 7};
    int32_t out[2] = {0, 0};
    // Positive shifts divide and round up, so 101 / 4 becomes 26 and 7 / 4 becomes 2. Negative
    // shifts multiply, here by 8.
    ASSERT_EQ(scaleSizePair(size, 2, out), 0u);
    EXPECT_EQ(out[0], 26);
    EXPECT_EQ(out[1], 2);
    ASSERT_EQ(scaleSizePair(size, -3, out), 0u);
    EXPECT_EQ(out[0], 808);
    EXPECT_EQ(out[1], 56);

    const int32_t big[2] = {1 << 30, 1};
    // The value -5 marks the output as untouched: on overflow nothing may be written to the first
    // entry.
    out[0] = out[1] = -5;
    EXPECT_EQ(scaleSizePair(big, -1, out), MG3_STATUS_INTEGER_OVERFLOW);
    EXPECT_EQ(out[0], -5);
    // Twice 2^30 - 1 is 2^31 - 2, the largest doubled size that fits. The next pair overflows in
    // its second entry alone, so both entries have to be checked.
    const int32_t justFits[2] = {(1 << 30) - 1, 1};
    ASSERT_EQ(scaleSizePair(justFits, -1, out), 0u);
    EXPECT_EQ(out[0], INT32_MAX - 1);
    const int32_t second[2] = {1, 1 << 29};
    EXPECT_EQ(scaleSizePair(second, -2, out), MG3_STATUS_INTEGER_OVERFLOW);
}

TEST(MG3LevelScaling, Rectangles)
{
    // The limit applies to the resulting coordinates, not to the size. Columns 0 to 2^30 - 1
    // double to 2^31 columns, which is accepted because the last one is INT32_MAX, whereas
    // scaleSizePair refuses the same size. For the negative origin, -3 >> 1 is -2 and 8 columns
    // halve to 4, giving x1 = 1.
    struct Case {
        SCIRect in;
        int8_t shift;
        SCStatus status;
        SCIRect out;
    } cases[] = {
        {{3, 4, 9, 9}, 0, 0, {3, 4, 9, 9}},
        {{1, 1, 2, 2}, 1, 0, {0, 0, 0, 0}},       // origin rounded down, size ceil(2 / 2)
        {{1, 1, 3, 4}, 1, 0, {0, 0, 1, 1}},       // sizes 3 and 4 halve to 2 and 2
        {{1, 1, 2, 2}, -2, 0, {4, 4, 11, 11}},
        {{-3, -1, 4, 0}, 1, 0, {-2, -1, 1, -1}},  // arithmetic shift of negative origins
        {{0, 0, 99, 99}, 7, 0, {0, 0, 0, 0}},
        {{0, 0, (1 << 29) - 1, 0}, -1, 0, {0, 0, (1 << 30) - 1, 1}},
        {{0, 0, (1 << 30) - 1, 0}, -1, 0, {0, 0, INT32_MAX, 1}},
        {{0, 0, 1 << 30, 0}, -1, MG3_STATUS_INTEGER_OVERFLOW, {}},
        {{1 << 30, 0, 1 << 30, 0}, -1, MG3_STATUS_INTEGER_OVERFLOW, {}},
        {{1, 0, 1, 0}, -100, MG3_STATUS_INTEGER_OVERFLOW, {}},
        {{0, 0, 0, 0}, -100, MG3_STATUS_INTEGER_OVERFLOW, {}}, // the origin stays 0, the size does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.x0) + "," + std::to_string(c.in.x1) + " shift " +
                     std::to_string(c.shift));
        SCIRect out{7, 7, 7, 7};
        SCStatus status = scaleRectByLevel(c.in, c.shift, out);
        ASSERT_EQ(status, c.status);
        // On refusal the output must keep its earlier 7, and the expected rectangle in the table
        // is not compared.
        if (status != 0) {
            EXPECT_EQ(out.x0, 7);
            continue;
        }
        EXPECT_EQ(out.x0, c.out.x0);
        EXPECT_EQ(out.y0, c.out.y0);
        EXPECT_EQ(out.x1, c.out.x1);
        EXPECT_EQ(out.y1, c.out.y1);
    }
}

TEST(MG3LevelScaling, WithinOuter)
{
    const SCIRect outer{10, 10, 50, 40};
    SCIRect out{7, 7, 7, 7};
    // Each of these four rectangles crosses one side of outer by a single position, in the order
    // left, right, top, bottom. All return 1 and leave out unchanged; outer itself counts as
    // inside.
    EXPECT_EQ(scaleRectWithin({9, 10, 20, 20}, 1, outer, out), 1u);
    EXPECT_EQ(scaleRectWithin({10, 10, 51, 20}, 1, outer, out), 1u);
    EXPECT_EQ(scaleRectWithin({10, 9, 20, 20}, 1, outer, out), 1u);
    EXPECT_EQ(scaleRectWithin({10, 10, 20, 41}, 1, outer, out), 1u);
    EXPECT_EQ(out.x0, 7);
    ASSERT_EQ(scaleRectWithin(outer, 1, outer, out), 0u);
    EXPECT_EQ(out.x0, 5);
    EXPECT_EQ(out.x1, 25); // 41 columns halve to 21
    EXPECT_EQ(out.y1, 20); // 31 rows halve to 16
}

}  // namespace
