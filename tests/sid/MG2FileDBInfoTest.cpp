/*
 * Checks the MG2 index: the rectangle and interval helpers, the cell grid built from block
 * rectangles, and the loading of block sets with their bands and tiles. MG2Writer describes an
 * image, build() turns it into an MG2File that holds the bytes and the offsets of their fields,
 * and readMG2Index reads those bytes into an OpenedIndex with a status, an index and a stream.
 * Malformed input is made by patching the bytes at those recorded offsets. Tests that load block
 * sets call openStream() first, because the index read closes the stream unless told to keep it
 * open. loadBlockSet reports through its owns flag whether the caller has to free the set, which
 * depends on the caching the index was read with.
 */
#include "sid/mg2/MG2FileDBInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "sid/mg2/MG2BlockIterator.h"
#include "sid/mg2/MG2BlockSet.h"
#include "sid/mg2/MG2Status.h"
#include "sid/mg2/MG2SubbandInfo.h"
#include "MG2TestUtil.h"

namespace {

// Gives the corners in the order x0, y0, x1, y1, both ends inclusive, so that a rectangle can be
// compared with a literal and reads well in a failure message.
std::string str(const SCIRect& r)
{
    return "(" + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," + std::to_string(r.x1) +
           "," + std::to_string(r.y1) + ")";
}

// A writer whose one-level image has its low-pass subband cut into the given blocks, each
// with data for every band.
MG2Writer blocksInLowPass(const std::vector<SCIRect>& rects, uint32_t bands = 1)
{
    // One level makes four subbands, and index 0 is the low-pass one. The rectangles need not fit
    // the 8 x 8 samples a 16 x 16 image has there: the grid test goes to column 9 and row 11 and
    // the index still reads.
    MG2Writer w(16, 16, 1, bands);
    // The writer starts with a block of its own, which would otherwise come before the given ones
    // and shift their numbers.
    w.subbands[0].blocks.clear();
    for (const SCIRect& r : rects) {
        MG2WriterBlock block;
        block.rect = r;
        block.bands.assign(bands, MG2WriterBand());
        w.subbands[0].blocks.push_back(block);
    }
    return w;
}

TEST(MG2Geometry, ChildRegion)
{
    // size is the parent's extent. A low-pass child of n samples has (n + 1) / 2 and a high-pass
    // one n / 2, so 99 gives 50 and 49. For 20..40 the low child starts at ceil(10 - 1.5) = 9 and
    // ends at floor(20 + 1.5) = 21; the high child starts at ceil(10 - 2.5) = 8. The five-sample
    // minimum counts from the start before clipping: a start of -1 gives an end of 3, and the clip
    // then leaves only four samples.
    struct Case {
        SCIRect parent;
        int32_t size;
        bool high;
        int32_t start, end;
    };
    // The same range on both axes; a low-pass child needs p/2 - 1.5 .. p/2 + 1.5, a high-pass
    // one p/2 - 2.5 .. p/2 + 1.5, at least five samples, clipped to the child.
    const Case cases[] = {
        {{0, 0, 0, 0}, 8, false, 0, 3},    // ceil(-3/2) = -1, clipped to 0; five samples reach 3
        {{0, 0, 0, 0}, 8, true, 0, 2},     // ceil(-5/2) = -2; high child of 8 has 4 samples
        {{6, 6, 7, 7}, 8, false, 2, 3},
        {{6, 6, 7, 7}, 8, true, 1, 3},
        {{1, 1, 1, 1}, 100, false, 0, 3},        // start -1: five samples end at 3
        {{1, 1, 1, 1}, 100, true, 0, 2},         // start -2: five samples end at 2
        {{2, 2, 2, 2}, 100, true, 0, 3},         // ceil(-3/2) is -1, not -2: the end is 3
        {{20, 20, 40, 40}, 100, false, 9, 21},
        {{20, 20, 40, 40}, 100, true, 8, 21},
        {{0, 0, 98, 98}, 99, true, 0, 48},       // high child of 99 has 49 samples
        {{0, 0, 98, 98}, 99, false, 0, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.parent) + " size " + std::to_string(c.size) + (c.high ? " high" : " low"));
        SCIRect out;
        getChildRegion(out, c.parent, c.size, c.size, c.high, c.high);
        EXPECT_EQ(out.x0, c.start);
        EXPECT_EQ(out.x1, c.end);
        EXPECT_EQ(out.y0, c.start);
        EXPECT_EQ(out.y1, c.end);
    }
    // The axes are independent.
    SCIRect out;
    // Columns take parent range 0..0 as a low-pass child and give 0..3, while rows take 6..7 as a
    // high-pass child and give 1..3. A swap of the two flags or of the axes would change the
    // string.
    getChildRegion(out, SCIRect{0, 6, 0, 7}, 8, 8, false, true);
    EXPECT_EQ(str(out), "(0,1,3,3)");
}

TEST(MG2Geometry, InsertSortedUnique)
{
    // result is the whole array expected afterwards: a value already there leaves it as it was,
    // and a new one goes in at its sorted place.
    struct Case {
        std::vector<uint32_t> array;
        uint32_t value;
        std::vector<uint32_t> result;
    };
    const Case cases[] = {
        {{}, 7, {7}},
        {{2, 5, 9}, 12, {2, 5, 9, 12}},   // above the last
        {{2, 5, 9}, 9, {2, 5, 9}},        // equal to the last
        {{2, 5, 9}, 1, {1, 2, 5, 9}},     // below the first
        {{2, 5, 9}, 2, {2, 5, 9}},        // equal to the first
        {{2, 5, 9}, 5, {2, 5, 9}},
        {{2, 5, 9}, 6, {2, 5, 6, 9}},
        {{2, 5, 9}, 3, {2, 3, 5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<uint32_t> array = c.array;
        // The insertion works in place, so the vector needs one slot more than the count passed
        // in. The filler is a value no case expects: it is overwritten when something is inserted
        // at the end or shifted up, and lies beyond the returned count when the value was a
        // duplicate.
        array.push_back(0xDEAD);   // room for one more
        const uint32_t count = insertSortedUnique(uint32_t(c.array.size()), array.data(), c.value);
        // Cuts the array to the returned count. A count one too high after a duplicate would leave
        // the filler in and fail the comparison.
        array.resize(count);
        EXPECT_EQ(array, c.result);
    }
}

TEST(MG2Geometry, FindInterval)
{
    // Five boundaries bound four half-open intervals, so 4 belongs to interval 1 and 9 still does.
    // Values before the first boundary give 0, and those at or past the last one give 3, the last
    // interval, instead of an index past the end.
    const uint32_t b[] = {0, 4, 10, 11, 20};
    const std::pair<int64_t, uint32_t> cases[] = {
        {-5, 0}, {0, 0}, {3, 0}, {4, 1}, {9, 1}, {10, 2}, {11, 3}, {19, 3}, {20, 3}, {1000, 3},
    };
    for (const auto& [value, interval] : cases)
        EXPECT_EQ(findInterval(4, b, value), interval) << value;
    // With a single interval there is nothing to search: 7 lies past its end at 4 and still gets
    // 0.
    EXPECT_EQ(findInterval(1, b, 7), 0u);
}

TEST(MG2Geometry, ImageRectAtLevel)
{
    struct Case {
        int32_t level;
        const char* rect;
    };
    // Extents round up when reduced: at level 3 the 100 columns become (99 >> 3) + 1 = 13, so x1
    // is 12. Level 40 exceeds the width of a 32-bit shift and has to end at one sample, not at
    // whatever such a shift would yield.
    const OpenedIndex plain = readMG2Index(MG2Writer(100, 50, 3, 1).build().vector());
    ASSERT_EQ(plain.status, 0u);
    const Case cases[] = {
        {-2, "(0,0,399,199)"}, {-1, "(0,0,199,99)"}, {0, "(0,0,99,49)"},
        {1, "(0,0,49,24)"},    {3, "(0,0,12,6)"},    {40, "(0,0,0,0)"},
    };
    for (const Case& c : cases) {
        SCIRect r;
        ASSERT_EQ(plain.index->getImageRectAtLevel(c.level, r), 0u) << c.level;
        EXPECT_EQ(str(r), c.rect) << c.level;
    }

    // A region (10, 4)-(29, 13) at level 1 of a 64 x 32 image: level 0 of the presented image
    // is level 1 of the encoded one, and the region never passes the image at any level.
    MG2Writer w(64, 32, 3, 1);
    w.region = SCIRect{10, 4, 29, 13};
    w.levelOffset = 1;
    const OpenedIndex cut = readMG2Index(w.build().vector());
    ASSERT_EQ(cut.status, 0u);
    // Start and extent are reduced separately. At level 2 the region's 20 columns become (19 >> 2)
    // + 1 = 5 and its start 10 >> 2 = 2, which gives 2..6; shifting the right edge 29 by itself
    // would give 7. At level -1 the 20 columns double to 40 from column 20, so they end at 59.
    const Case regionCases[] = {
        {0, "(10,4,29,13)"}, {1, "(5,2,14,6)"}, {2, "(2,1,6,3)"}, {-1, "(20,8,59,27)"},
    };
    for (const Case& c : regionCases) {
        SCIRect r;
        ASSERT_EQ(cut.index->getImageRectAtLevel(c.level, r), 0u) << c.level;
        EXPECT_EQ(str(r), c.rect) << c.level;
    }
}

TEST(MG2Geometry, LargestMagnificationsFailOnlyPastThirtyTwoBits)
{
    // The bound is that of a signed 32-bit extent. 100 << 20 is about 105 million and fits, while
    // 100 * 2^25 is about 3.36 billion and does not; the 50 rows would still fit there, so one
    // axis is enough to fail the call.
    const OpenedIndex small = readMG2Index(MG2Writer(100, 50, 3, 1).build().vector());
    ASSERT_EQ(small.status, 0u);
    uint32_t w = 0, h = 0;
    ASSERT_EQ(small.index->getDimsAtLevel(-20, w, h), 0u);
    EXPECT_EQ(w, 100u << 20);
    EXPECT_EQ(h, 50u << 20);
    EXPECT_EQ(small.index->getDimsAtLevel(-25, w, h), SC_STATUS_OUT_OF_RANGE);
    // INT32_MIN has no positive counterpart in 32 bits, so a shift count cannot be had by plain
    // negation; the call has to refuse it like other levels that are too large.
    EXPECT_EQ(small.index->getDimsAtLevel(INT32_MIN, w, h), SC_STATUS_OUT_OF_RANGE);
    ASSERT_EQ(small.index->getDimsAtLevel(INT32_MAX, w, h), 0u);
    EXPECT_EQ(w, 1u);

    // A power of two meets the bound exactly: 4096 is 2^12, so level -18 gives 2^30 columns, which
    // pass, and one level more gives 2^31, which do not.
    const OpenedIndex wide = readMG2Index(MG2Writer(4096, 8, 3, 1).build().vector());
    ASSERT_EQ(wide.status, 0u);
    ASSERT_EQ(wide.index->getDimsAtLevel(-18, w, h), 0u);
    EXPECT_EQ(w, 1u << 30);
    EXPECT_EQ(wide.index->getDimsAtLevel(-19, w, h), SC_STATUS_OUT_OF_RANGE);   // 2^31 columns
}

TEST(MG2Geometry, SceneRectMovesIntoFullImageTermsAndStaysInside)
{
    // Presented at level 0 is a region of 20 x 10 samples, taken from level 1 of the encoded
    // image. Scene rectangles count from the region's corner and not from the image's.
    MG2Writer w(64, 32, 3, 1);
    w.region = SCIRect{10, 4, 29, 13};
    w.levelOffset = 1;
    const OpenedIndex opened = readMG2Index(w.build().vector());
    ASSERT_EQ(opened.status, 0u);
    struct Case {
        SCIRect scene;
        int32_t level;
        SCStatus status;
        const char* out;
        int32_t outLevel;
    };
    // A scene rectangle is moved by the region's corner at its level, and the level offset is
    // added to the level. At level 1 the corner (10,4) becomes (5,2), so columns 3..5 of row 2
    // turn into columns 8..10 of row 4, at encoded level 2. Level -40 fails on its range, a
    // different status from a rectangle that leaves the region.
    const Case cases[] = {
        {{0, 0, 19, 9}, 0, 0, "(10,4,29,13)", 1},
        {{3, 2, 5, 2}, 1, 0, "(8,4,10,4)", 2},
        {{0, 0, 20, 9}, 0, MG2_STATUS_SCENE_OUTSIDE, "", 0},   // one column beyond
        {{0, 0, 19, 10}, 0, MG2_STATUS_SCENE_OUTSIDE, "", 0},
        {{-1, 0, 5, 5}, 0, MG2_STATUS_SCENE_OUTSIDE, "", 0},
        {{0, 1, -1, 0}, 0, MG2_STATUS_SCENE_OUTSIDE, "", 0},   // empty
        {{0, 0, 39, 19}, -1, 0, "(20,8,59,27)", 0},
        {{0, 0, 0, 0}, -40, SC_STATUS_OUT_OF_RANGE, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.scene) + " at " + std::to_string(c.level));
        SCIRect out;
        // A value that no case expects, so a successful call that leaves the level unset is
        // noticed.
        int32_t outLevel = 99;
        ASSERT_EQ(opened.index->getSceneRect(c.scene, c.level, out, outLevel), c.status);
        if (c.status == 0) {
            EXPECT_EQ(str(out), c.out);
            EXPECT_EQ(outLevel, c.outLevel);
        }
    }
}

TEST(MG2Index, GridFromBlockRectangles)
{
    // Two blocks share x0 = 0 (one column); 0..3 and 4..9 abut (one boundary at 4, not two).
    // A gap row 6..7 has no block.
    const OpenedIndex opened = readMG2Index(
        blocksInLowPass({{0, 0, 3, 5}, {4, 0, 9, 5}, {0, 8, 3, 11}, {4, 8, 9, 11}}).build().vector());
    ASSERT_EQ(opened.status, 0u);
    const MG2SubbandInfo* sb = opened.index->getSubband(0);
    ASSERT_NE(sb, nullptr);
    EXPECT_EQ(sb->getNumBlocks(), 4u);
    // A block adds x0 and x1 + 1 to the column boundaries: 0 and 4 from the left blocks, 4 and 10
    // from the right ones, with the repeated 4 kept once. Rows work the same way, and the gap 6..7
    // becomes a cell row of its own between boundaries 6 and 8.
    EXPECT_EQ(sb->getColBoundaries(), (std::vector<uint32_t>{0, 4, 10}));
    EXPECT_EQ(sb->getRowBoundaries(), (std::vector<uint32_t>{0, 6, 8, 12}));
    EXPECT_EQ(str(sb->getBoundingRect()), "(0,0,9,11)");

    struct Cell {
        uint32_t row, col;
        bool found;
        uint32_t block;
    };
    // Row 1 is the gap, inside the grid but empty. Cells (3,0) and (0,2) lie just past the three
    // rows and two columns, where the lookup has to fail without reading beyond the grid.
    const Cell cells[] = {{0, 0, true, 0}, {0, 1, true, 1}, {1, 0, false, 0}, {1, 1, false, 0},
                          {2, 0, true, 2}, {2, 1, true, 3}, {3, 0, false, 0}, {0, 2, false, 0}};
    for (const Cell& c : cells) {
        uint32_t block = 99;
        EXPECT_EQ(sb->lookupBlock(c.row, c.col, block), c.found) << c.row << "," << c.col;
        if (c.found) {
            EXPECT_EQ(block, c.block) << c.row << "," << c.col;
            // findBlock is the inverse of lookupBlock, so the cell it gives for the block has to
            // be the one the lookup began with.
            uint32_t row = 99, col = 99;
            ASSERT_TRUE(sb->findBlock(block, row, col));
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(col, c.col);
        }
    }

    uint32_t row = 0, col = 0;
    // Blocks are numbered 0 to 3, so 4 is the first number without a cell.
    EXPECT_FALSE(sb->findBlock(4, row, col));

    // r0..r1 and c0..c1 are inclusive cell indices.
    struct Range {
        SCIRect rect;
        bool found;
        uint32_t r0, r1, c0, c1;
    };
    // A range may take in empty cells: rows 5..6 and columns 3..4 touch cell rows 0 and 1, the
    // second being the gap. A rectangle wholly right of or below the blocks has to be reported as
    // not found; clamping it as findInterval does would wrongly place it in the last cell.
    const Range ranges[] = {
        {{0, 0, 0, 0}, true, 0, 0, 0, 0},
        {{3, 5, 4, 6}, true, 0, 1, 0, 1},
        {{5, 9, 100, 100}, true, 2, 2, 1, 1},   // the last cells reach only to 9 and 11
        {{10, 0, 20, 3}, false, 0, 0, 0, 0},    // right of every block
        {{0, 12, 3, 20}, false, 0, 0, 0, 0},    // below every block
        {{0, 1, -1, 0}, false, 0, 0, 0, 0},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(str(r.rect));
        uint32_t r0 = 0, r1 = 0, c0 = 0, c1 = 0;
        ASSERT_EQ(sb->getGridRange(r.rect, r0, r1, c0, c1), r.found);
        if (r.found) {
            EXPECT_EQ(r0, r.r0);
            EXPECT_EQ(r1, r.r1);
            EXPECT_EQ(c0, r.c0);
            EXPECT_EQ(c1, r.c1);
        }
    }
}

TEST(MG2Index, SubbandsWithoutOffsetOrBlocksHaveNoInfo)
{
    // Two ways for a subband to hold nothing: subband 1 is marked as not present, and subband 2 is
    // present with a block count of zero.
    MG2Writer w(16, 16, 2, 1);
    w.subbands[1].present = false;
    w.subbands[2].blocks.clear();
    const OpenedIndex opened = readMG2Index(w.build().vector());
    ASSERT_EQ(opened.status, 0u);
    // Two levels give 3 * 2 + 1 = 7 subbands. The count includes the two without info, and the
    // others keep their own indices instead of closing up.
    ASSERT_EQ(opened.index->getNumSubbands(), 7u);
    EXPECT_EQ(opened.index->getSubband(1), nullptr);
    EXPECT_EQ(opened.index->getSubband(2), nullptr);
    // 7 is one past the last subband and gives null like a missing one, so a caller cannot tell
    // the two apart by the pointer.
    EXPECT_EQ(opened.index->getSubband(7), nullptr);
    for (uint32_t i : {0u, 3u, 4u, 5u, 6u}) {
        ASSERT_NE(opened.index->getSubband(i), nullptr) << i;
        EXPECT_EQ(opened.index->getSubband(i)->getSubbandIndex(), int32_t(i));
    }
}

// The blocks an iterator visits for rect, in order, with their band-0 tile counts.
std::vector<uint32_t> visit(MG2SubbandInfo& sb, const SCIRect& rect, SCStatus& status)
{
    // The end of the iteration is a null block set with status 0, while a failed load ends the
    // loop with another status. Callers check status to tell a short list from an error.
    std::vector<uint32_t> blocks;
    MG2BlockIterator it(sb);
    for (status = it.reset(rect); status == 0 && it.getBlockSet(); status = it.next())
        blocks.push_back(it.getBlockSet()->getBlockNumber());
    return blocks;
}

TEST(MG2Index, IteratorVisitsTheBlocksThatMeetARectangleRowByRow)
{
    // The blocks are written out of spatial order, so that their numbers differ from the order of
    // their cells. Block 1 is top left, 2 top right, 3 bottom left and 0 bottom right, which makes
    // a row by row visit 1, 2, 3, 0.
    MG2Writer w = blocksInLowPass({{4, 8, 9, 11}, {0, 0, 3, 5}, {4, 0, 9, 5}, {0, 8, 3, 11}});
    const OpenedIndex opened = readMG2Index(w.build().vector());
    ASSERT_EQ(opened.status, 0u);
    ASSERT_EQ(opened.index->openStream(), 0u);
    MG2SubbandInfo& sb = *opened.index->getSubband(0);
    // Starts as a failure, so the later check for 0 shows that visit set it.
    SCStatus status = 1;
    EXPECT_EQ(visit(sb, {0, 0, 9, 11}, status), (std::vector<uint32_t>{1, 2, 3, 0}));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(visit(sb, {5, 7, 9, 8}, status), (std::vector<uint32_t>{0}));   // gap row, then block 0
    EXPECT_EQ(visit(sb, {0, 6, 9, 7}, status), (std::vector<uint32_t>{}));    // the gap alone
    EXPECT_EQ(visit(sb, {20, 20, 30, 30}, status), (std::vector<uint32_t>{}));
    EXPECT_EQ(status, 0u);
}

TEST(MG2Index, BandHeadersAndTileLengths)
{
    // Block 1 stores nothing: block 0's last band ends where block 2 begins. Band 1 of block 0
    // is absent: band 0 ends at band 2.
    MG2Writer w = blocksInLowPass({{0, 0, 4, 4}, {5, 0, 9, 4}, {10, 0, 14, 4}}, 3);
    // Two codes of length 2 and one of length 3 match the three symbols. Tiles of 3 x 2 over a 5 x
    // 5 block make two columns and three rows, hence the six tiles.
    MG2WriterBand band;
    band.codeCounts = {{0, 2, 1}};
    band.symbols = {7, 8, 9};
    band.step = 0.375f;
    band.tileWidth = 3;
    band.tileHeight = 2;
    // Tile t is 2 + t bytes long, so no two lengths agree and a tile taken from the wrong table
    // entry shows. Once the first byte is set to FF below, each tile begins with the marker FF A3.
    for (int t = 0; t < 6; ++t)
        band.tiles.push_back(std::vector<uint8_t>(size_t(2 + t), uint8_t(0xA3)));
    for (auto& tile : band.tiles)
        tile[0] = 0xFF;
    std::vector<MG2WriterBlock>& blocks = w.subbands[0].blocks;
    blocks[0].bands = {band, std::nullopt, band};
    blocks[1].bands = {std::nullopt, std::nullopt, std::nullopt};
    blocks[2].bands = {band, band, band};
    const MG2File file = w.build();
    const OpenedIndex opened = readMG2Index(file.vector());
    ASSERT_EQ(opened.status, 0u);
    ASSERT_EQ(opened.index->openStream(), 0u);
    MG2SubbandInfo& sb = *opened.index->getSubband(0);

    struct Check {
        uint32_t block, band;
    };
    // The four bands differ in what follows them: an absent band, a block that stores nothing, a
    // band in the same block, and the end of the subband's last block. The last tile's length of 7
    // comes out right only if the band's end was found correctly.
    for (const Check& c : {Check{0, 0}, Check{0, 2}, Check{2, 0}, Check{2, 2}}) {
        SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.band));
        MG2BlockSet* set = nullptr;
        bool owns = false;
        ASSERT_EQ(sb.loadBlockSet(c.block, set, owns), 0u);
        // The set is freed here only if it was handed over; one kept by the index must not be
        // deleted by the caller. b points into the set and is used only while the holder lives.
        std::unique_ptr<MG2BlockSet> holder(owns ? set : nullptr);
        ASSERT_TRUE(owns);
        EXPECT_EQ(str(set->getRect()), c.block == 0 ? "(0,0,4,4)" : "(10,0,14,4)");
        MG2Band* b = set->getBand(c.band);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->isSkipped());
        EXPECT_EQ(std::vector<uint8_t>(b->getCodeCounts(), b->getCodeCounts() + 4),
                  (std::vector<uint8_t>{0, 2, 1, 0}));
        EXPECT_EQ(std::vector<uint8_t>(b->getSymbols(), b->getSymbols() + b->getNumSymbols()),
                  band.symbols);
        EXPECT_EQ(b->getStep(), 0.375f);
        uint32_t tw = 0, th = 0;
        b->getTileSize(tw, th);
        EXPECT_EQ(tw, 3u);
        EXPECT_EQ(th, 2u);
        ASSERT_EQ(b->getNumTiles(), 6u);   // ceil(5 / 2) x ceil(5 / 3)
        for (uint32_t t = 0; t < 6; ++t) {
            EXPECT_EQ(b->getTileLength(t), 2 + t) << t;
            const uint8_t* data = nullptr;
            ASSERT_EQ(b->readTile(t, data), 0u);
            EXPECT_EQ(std::memcmp(data, band.tiles[t].data(), band.tiles[t].size()), 0) << t;
        }
        // Past the last tile the length is 0 and a read fails, so asking for a length alone does
        // not report the bad index.
        EXPECT_EQ(b->getTileLength(6), 0u);
        const uint8_t* data = nullptr;
        EXPECT_EQ(b->readTile(6, data), SC_STATUS_OUT_OF_RANGE);
        if (c.block == 0) {
            EXPECT_EQ(set->getBand(1), nullptr);
        }
    }
}

TEST(MG2Index, LastTileOfTheFileReadsWithFFLookAhead)
{
    // Zero levels leave one subband, so the band's only tile is also the last thing in the file
    // and no stored bytes follow it.
    MG2Writer w(8, 8, 0, 1);
    MG2WriterBand band;
    band.tiles = {{0xFF, 0xA3, 0x12, 0x34}};
    w.setAllBands(band);
    const MG2File file = w.build();
    const OpenedIndex opened = readMG2Index(file.vector());
    ASSERT_EQ(opened.status, 0u);
    ASSERT_EQ(opened.index->openStream(), 0u);
    MG2BlockSet* set = nullptr;
    bool owns = false;
    ASSERT_EQ(opened.index->getSubband(0)->loadBlockSet(0, set, owns), 0u);
    // Takes the set without looking at owns, which holds because this index does not cache; with
    // caching the set would be freed twice.
    std::unique_ptr<MG2BlockSet> holder(set);
    const uint8_t* data = nullptr;
    ASSERT_EQ(set->getBand(0)->readTile(0, data), 0u);
    // Reads two bytes beyond the four-byte tile. readTile has to provide them as FF, so that a
    // decoder looking ahead at the end of the file finds defined bytes.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 6),
              (std::vector<uint8_t>{0xFF, 0xA3, 0x12, 0x34, 0xFF, 0xFF}));
}

TEST(MG2Index, HighMemoryUsageKeepsBlockSets)
{
    const std::vector<uint8_t> bytes = MG2Writer(8, 8, 0, 1).setAllBands(MG2WriterBand()).build().vector();
    for (bool cache : {false, true}) {
        SCOPED_TRACE(cache);
        const OpenedIndex opened = readMG2Index(bytes, cache);
        ASSERT_EQ(opened.status, 0u);
        ASSERT_EQ(opened.index->openStream(), 0u);
        MG2SubbandInfo& sb = *opened.index->getSubband(0);
        MG2BlockSet *first = nullptr, *second = nullptr;
        bool ownsFirst = false, ownsSecond = false;
        ASSERT_EQ(sb.loadBlockSet(0, first, ownsFirst), 0u);
        // The first set stays alive during the second load. Were it freed before, the second could
        // land at the same address and the pointers would compare equal without caching.
        std::unique_ptr<MG2BlockSet> holdFirst(ownsFirst ? first : nullptr);
        ASSERT_EQ(sb.loadBlockSet(0, second, ownsSecond), 0u);
        std::unique_ptr<MG2BlockSet> holdSecond(ownsSecond ? second : nullptr);
        EXPECT_EQ(ownsFirst, !cache);
        EXPECT_EQ(ownsSecond, !cache);
        EXPECT_EQ(first == second, cache);
        // The block number is checked whether or not sets are kept. first can be reused as output
        // here, since the holder already has the earlier pointer.
        EXPECT_EQ(sb.loadBlockSet(1, first, ownsFirst), SC_STATUS_OUT_OF_RANGE);
    }
}

// Hostile block tables that name one large band from many blocks. Within a subband a band
// must lie beyond every earlier one; across subbands the kept block sets hold no more band
// bytes than the file has, the rest being handed to the caller as with per-use loading.
TEST(MG2Index, BandDataNamedTwiceIsNotLoadedOrKeptTwice)
{
    MG2WriterBand big;
    big.tileWidth = 1;
    big.tileHeight = 1;   // 4096 tiles in a 64 x 64 block
    // Loads the listed (subband, block) pairs in turn from one index and records each status. A
    // set counts as kept if it came back without ownership; owned ones are freed at the end of
    // their pass, before the next load.
    const auto loadAll = [](const std::vector<uint8_t>& bytes, bool cache,
                            const std::vector<std::pair<uint32_t, uint32_t>>& blocks,
                            std::vector<SCStatus>& statuses, std::vector<bool>& kept) {
        const OpenedIndex opened = readMG2Index(bytes, cache);
        ASSERT_EQ(opened.status, 0u);
        ASSERT_EQ(opened.index->openStream(), 0u);
        for (const auto& [subband, block] : blocks) {
            MG2BlockSet* set = nullptr;
            bool owns = false;
            statuses.push_back(opened.index->getSubband(subband)->loadBlockSet(block, set, owns));
            std::unique_ptr<MG2BlockSet> held(owns ? set : nullptr);
            kept.push_back(set != nullptr && !owns);
            if (set != nullptr)
                EXPECT_EQ(set->getBand(0)->getNumTiles(), 4096u);
        }
    };

    // One subband: even blocks name block 0's band, odd ones the next subband, so that every
    // even block's band would end where block 0's does.
    std::vector<SCIRect> rects;
    for (int32_t i = 0; i < 8; ++i)
        rects.push_back(SCIRect{64 * i, 0, 64 * i + 63, 63});
    MG2Writer w = blocksInLowPass(rects);
    std::vector<MG2WriterBlock>& blocks = w.subbands[0].blocks;
    blocks[0].bands = {big};
    for (size_t i = 1; i < blocks.size(); ++i)
        blocks[i].bands = {std::nullopt};
    MG2File file = w.build();
    // a is where block 0's band really lies, so patching block 0 changes nothing. b is the start
    // of the next subband, which bounds the bands of this one.
    const size_t a = file.subbands[0].blocks[0].bands[0].offset, b = file.subbands[1].offset;
    for (size_t i = 0; i < blocks.size(); ++i)
        file.bytes.patchU32(file.subbands[0].blocks[i].recordOffset, uint32_t(i % 2 ? b : a));
    for (bool cache : {false, true}) {
        SCOPED_TRACE(cache);
        std::vector<SCStatus> statuses;
        std::vector<bool> kept;
        // Blocks 2 and 4 name data already claimed by block 0 and fail. Block 0 loads again at the
        // end, which shows that the refusals did not harm it and that naming the same block twice
        // is no conflict.
        loadAll(file.vector(), cache, {{0, 0}, {0, 2}, {0, 4}, {0, 0}}, statuses, kept);
        EXPECT_EQ(statuses, (std::vector<SCStatus>{0, MG2_STATUS_READ_ERROR, MG2_STATUS_READ_ERROR, 0}));
        EXPECT_EQ(kept, (std::vector<bool>{cache, false, false, cache}));
    }

    // Every subband's one block names the band of subband 0: each subband is sound on its own.
    MG2Writer across(16, 16, 1, 1);
    for (MG2WriterSubband& subband : across.subbands) {
        subband.blocks.resize(1);
        // The blocks are much larger than the 16 x 16 image, to give room for the 4096 tiles.
        subband.blocks[0].rect = SCIRect{0, 0, 63, 63};
        subband.blocks[0].bands = {std::nullopt};
    }
    across.subbands[0].blocks[0].bands = {big};
    MG2File shared = across.build();
    const uint32_t band = uint32_t(shared.subbands[0].blocks[0].bands[0].offset);
    for (uint32_t i = 1; i < 4; ++i)
        shared.bytes.patchU32(shared.subbands[i].blocks[0].recordOffset, band);
    for (bool cache : {false, true}) {
        SCOPED_TRACE(cache);
        std::vector<SCStatus> statuses;
        std::vector<bool> kept;
        // All five loads succeed. With caching, subband 0's set is kept, and a second set of the
        // same size would take the kept bytes past the file's size, so subbands 1 to 3 go to the
        // caller. The fifth load finds subband 0's set still kept.
        loadAll(shared.vector(), cache, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 0}}, statuses, kept);
        EXPECT_EQ(statuses, (std::vector<SCStatus>(5, 0)));
        // Subband 0's band alone spans most of the file.
        EXPECT_EQ(kept, (std::vector<bool>{cache, false, false, false, cache}));
    }
}

TEST(MG2Index, StreamIsClosedAfterTheReadUnlessKeptOpen)
{
    const std::vector<uint8_t> bytes = MG2Writer(8, 8, 1, 1).build().vector();
    for (bool keepOpen : {false, true}) {
        const OpenedIndex opened = readMG2Index(bytes, false, keepOpen);
        ASSERT_EQ(opened.status, 0u);
        EXPECT_EQ(opened.stream->isOpen(), keepOpen);
    }
    const OpenedIndex opened = readMG2Index(bytes);
    ASSERT_EQ(opened.status, 0u);
    // The clone has to carry the subbands that were already read: 3 * 1 + 1 = 4 for one level.
    const std::unique_ptr<MG2DBInfo> copy = opened.index->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getNumSubbands(), 4u);
    EXPECT_NE(copy->getSubband(0), nullptr);
}

// Malformed files built by patching one field of a good file; the index read or the loading
// of the band data refuses them.
TEST(MG2Index, MalformedFilesAreRefused)
{
    MG2Writer base = blocksInLowPass({{0, 0, 7, 7}, {8, 0, 15, 7}});
    MG2WriterBand band;
    band.tileWidth = 4;
    band.tileHeight = 8;
    base.subbands[0].blocks[0].bands = {band};
    base.subbands[0].blocks[1].bands = {band};
    const MG2File good = base.build();
    const MG2SubbandLayout& sb = good.subbands[0];
    const MG2BandLayout& b0 = sb.blocks[0].bands[0];
    // The tile width and height are the two 32-bit fields just before the tile table.
    const size_t tw = b0.tileTableOffset - 8;
    // A block record begins with the offset of its band data, followed by x0, y0, x1 and y1, four
    // bytes each. So rect + 8 is x1, and all ones there mean -1, which lies left of x0.
    const size_t rect = sb.blocks[0].recordOffset + 4;

    // An offset of 0 stands for no patch. Damage in the headers and block tables is found by the
    // index read; damage in a band is found only when its block is loaded, so those cases expect
    // the index read to succeed.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        SCStatus index;   // status of the index read
        SCStatus load;    // then of loading block 0
    };
    // Tiles of 4 x 8 split an 8 x 8 block in two, so the table has entries 0 and 1. Width 1 would
    // ask for eight entries, more than the band has room for. Setting entry 1 to entry 0 plus 1
    // leaves tile 0 a single byte, and setting it to the band's end minus 1 leaves tile 1 a single
    // byte, each too short for the two-byte marker.
    const Case cases[] = {
        {"good", 0, 0, 0, 0},
        {"levels above 31", MG2File::LEVELS, 32, MG2_STATUS_READ_ERROR, 0},
        {"width 0", MG2File::WIDTH, 0, MG2_STATUS_READ_ERROR, 0},
        {"height 2^31", MG2File::HEIGHT, 0x80000000u, MG2_STATUS_READ_ERROR, 0},
        {"subband offset past the file", good.subbandOffsetsOffset, 0x7FFFFFF0u, MG2_STATUS_READ_ERROR, 0},
        {"subband marker", sb.offset, 0xFFAB0000u, MG2_STATUS_BAD_MARKER, 0},
        {"block count past the subband", sb.offset + 4, 1000, MG2_STATUS_READ_ERROR, 0},
        {"block count 2^32 - 1", sb.offset + 4, 0xFFFFFFFFu, MG2_STATUS_READ_ERROR, 0},
        {"band count 2^32 - 1", MG2File::BANDS, 0xFFFFFFFFu, MG2_STATUS_READ_ERROR, 0},
        {"empty block", rect + 8, 0xFFFFFFFFu, MG2_STATUS_READ_ERROR, 0},
        {"negative block x0", rect, 0x80000000u, MG2_STATUS_READ_ERROR, 0},
        {"band marker", b0.offset, 0xFFAB0000u, 0, MG2_STATUS_BAD_MARKER},
        {"tile width 0", tw, 0, 0, MG2_STATUS_READ_ERROR},
        {"tile height 0", tw + 4, 0, 0, MG2_STATUS_READ_ERROR},
        {"tile width 1: the tile table passes the band", tw, 1, 0, MG2_STATUS_READ_ERROR},
        {"band data offset past the file", sb.blocks[0].recordOffset, 0x7FFFFFF0u, 0, MG2_STATUS_READ_ERROR},
        {"tile offsets decrease", b0.tileTableOffset + 4, uint32_t(b0.tileOffsets[0] - 1), 0, MG2_STATUS_READ_ERROR},
        {"a tile without room for its marker", b0.tileTableOffset + 4, uint32_t(b0.tileOffsets[0] + 1), 0, MG2_STATUS_READ_ERROR},
        {"last tile past the band", b0.tileTableOffset + 4, uint32_t(b0.end - 1), 0, MG2_STATUS_READ_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that patches do not add up.
        MG2File file = good;
        if (c.at != 0)
            file.bytes.patchU32(c.at, c.value);
        const OpenedIndex opened = readMG2Index(file.vector());
        ASSERT_EQ(opened.status, c.index);
        if (c.index != 0)
            continue;
        ASSERT_EQ(opened.index->openStream(), 0u);
        MG2BlockSet* set = nullptr;
        bool owns = false;
        EXPECT_EQ(opened.index->getSubband(0)->loadBlockSet(0, set, owns), c.load);
        if (owns)
            delete set;
    }
}

// A subband header cut short by the end of the file: the marker decides before the length.
TEST(MG2Index, SubbandHeaderCutShortByTheEndOfTheFile)
{
    const MG2File good = blocksInLowPass({{0, 0, 7, 7}}).build();
    // A header is eight bytes: the marker FF AC, two more bytes and a 32-bit block count. One byte
    // is too few to judge the marker and is a read error; from two bytes on a wrong marker is
    // reported even though the rest is missing. The full eight bytes with a count of 0 are
    // accepted.
    const std::pair<std::vector<uint8_t>, SCStatus> cases[] = {
        {{0xFF}, MG2_STATUS_READ_ERROR},
        {{0xFF, 0xAB}, MG2_STATUS_BAD_MARKER},
        {{0x00, 0xAC, 0x00}, MG2_STATUS_BAD_MARKER},
        {{0xFF, 0xAC, 0x00}, MG2_STATUS_READ_ERROR},
        {{0xFF, 0xAC, 0x00, 0x00, 0x00, 0x00, 0x00}, MG2_STATUS_READ_ERROR},
        {{0xFF, 0xAC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const auto& [tail, status] : cases) {
        SCOPED_TRACE(tail.size());
        MG2File file = good;
        // The last subband's header moves to the end of the file.
        file.bytes.patchU32(file.subbandOffsetsOffset + 4 * 3, uint32_t(file.bytes.size()));
        // The offset was patched to the size before this append, so it points at the first of
        // these bytes.
        file.bytes.bytes(tail);
        EXPECT_EQ(readMG2Index(file.vector()).status, status);
    }
}

// Scattered blocks whose cells would grow with the square of their number are refused.
TEST(MG2Index, ScatteredBlocksAreRefused)
{
    // No two of the 40 blocks share a boundary, so each axis gets 80 boundaries and 79 intervals,
    // which makes 6241 cells for 40 blocks.
    std::vector<SCIRect> diagonal;
    for (int32_t i = 0; i < 40; ++i)
        diagonal.push_back(SCIRect{3 * i, 3 * i, 3 * i, 3 * i});
    EXPECT_EQ(readMG2Index(blocksInLowPass(diagonal).build().vector()).status, MG2_STATUS_READ_ERROR);

    // Also 40 blocks with gaps, but in shared rows and columns: 9 intervals across and 15 down
    // make 135 cells, which is accepted. Together the two cases show that the cells are limited,
    // not the blocks or the gaps.
    std::vector<SCIRect> grid;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 5; ++x)
            grid.push_back(SCIRect{3 * x, 3 * y, 3 * x + 1, 3 * y + 1});   // gaps between all
    EXPECT_EQ(readMG2Index(blocksInLowPass(grid).build().vector()).status, 0u);
}

}  // namespace
