// Pipe and subband orders of the subblocks of an MG3 image, checked against the test side's own
// enumerations (support/MG3SubblockOrders) over many geometries, and the iterators over them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3SubblockIter.h"
#include "sid/mg3/MG3SubblockOrdering.h"
#include "support/MG3SubblockOrders.h"
#include "support/MG3TestImage.h"

namespace {

// Width comes first here, while mg3PipeOrder and OrderingPipe::create take S, levels, height and
// width, so the calls below pass the fields in another order than they are declared.
struct Geometry {
    uint32_t width, height;
    uint8_t levels;
    uint16_t S;
};

std::string name(const Geometry& g)
{
    return std::to_string(g.width) + "x" + std::to_string(g.height) + " L" + std::to_string(g.levels) + " S" +
           std::to_string(g.S);
}

// Returns 94 geometries: 13 picked by hand, among them 1 x 1 images, images without levels and
// very narrow ones, and 3 x 3 x 3 x 3 = 81 small combinations.
std::vector<Geometry> geometries()
{
    std::vector<Geometry> out = {{24, 32, 2, 4}, {1, 1, 0, 2}, {1, 1, 3, 2}, {5, 3, 0, 2}, {64, 64, 3, 8},
                                 {63, 65, 3, 8}, {100, 37, 4, 4}, {37, 100, 4, 4}, {17, 9, 1, 2},
                                 {300, 200, 5, 6}, {2, 1000, 6, 4}, {1000, 3, 2, 2}, {129, 257, 7, 16}};
    for (uint32_t w : {7u, 31u, 48u})
        for (uint32_t h : {5u, 33u, 40u})
            for (uint8_t L : {1, 2, 3})
                for (uint16_t S : {2, 4, 6})
                    out.push_back({w, h, L, S});
    return out;
}

TEST(MG3PipeOrder, SmallImageListsLevelRowsAsTheyComplete)
{
    // 24 x 32, two levels, S = 4: level 2 subbands are 12 x 16 (3 x 4 subblocks), level 1 and
    // subband 0 are 6 x 8 (2 x 2).
    std::vector<MG3TestSubblock> expected;
    // Appends one subblock row of each given subband in turn, columns running fastest.
    auto levelRow = [&](std::vector<uint8_t> subbands, uint32_t row, uint32_t columns) {
        for (uint8_t s : subbands)
            for (uint32_t c = 0; c < columns; ++c)
                expected.push_back({s, row, c});
    };
    levelRow({5, 6, 7, 8}, 0, 3);
    levelRow({5, 6, 7, 8}, 1, 3);
    levelRow({0, 1, 2, 3, 4}, 0, 2);
    levelRow({5, 6, 7, 8}, 2, 3);
    levelRow({5, 6, 7, 8}, 3, 3);
    levelRow({0, 1, 2, 3, 4}, 1, 2);
    // Checks the model itself against the list written by hand, since the tests below take its
    // output as the truth.
    EXPECT_EQ(mg3PipeOrder(4, 2, 32, 24), expected);

    std::unique_ptr<OrderingPipe> ordering(OrderingPipe::create(4, 2, 32, 24));
    ASSERT_TRUE(ordering);
    ASSERT_EQ(ordering->getSubblockCount(), expected.size());
    for (size_t p = 0; p < expected.size(); ++p)
        EXPECT_EQ(ordering->positionOf(expected[p].subband, expected[p].row, expected[p].column), p) << p;
}

TEST(MG3PipeOrder, PositionsAndLookupsMatchTheModelOverManyGeometries)
{
    for (const Geometry& g : geometries()) {
        SCOPED_TRACE(name(g));
        const auto order = mg3PipeOrder(g.S, g.levels, g.height, g.width);
        std::unique_ptr<OrderingPipe> ordering(OrderingPipe::create(g.S, g.levels, g.height, g.width));
        ASSERT_TRUE(ordering);
        // The counts must agree before the loops, which use model positions as arguments to the
        // ordering.
        ASSERT_EQ(ordering->getSubblockCount(), order.size());
        for (size_t p = 0; p < order.size(); ++p)
            ASSERT_EQ(ordering->positionOf(order[p].subband, order[p].row, order[p].column), p) << p;
        // Forward, then backward and strided, so that the lookup cache is missed as well as hit.
        std::vector<size_t> positions;
        for (size_t p = 0; p < order.size(); ++p)
            positions.push_back(p);
        // The decrement sits in the condition because p is unsigned: the loop runs from size - 1
        // down to 0 and stops without wrapping.
        for (size_t p = order.size(); p-- > 0;)
            positions.push_back(p);
        // The remainder keeps any product within the order. Positions may repeat, since each
        // lookup is compared with order[p] alone.
        for (size_t p = 0; p < order.size(); p += 7)
            positions.push_back((p * 2654435761u) % order.size());
        for (size_t p : positions) {
            MG3TestSubblock got{0, 0, 0};
            ASSERT_TRUE(ordering->subblockAt(p, got.subband, got.row, got.column)) << p;
            ASSERT_EQ(got, order[p]) << p;
        }
        uint8_t s;
        uint32_t r, c;
        // The first position past the end is refused.
        EXPECT_FALSE(ordering->subblockAt(order.size(), s, r, c));
        // Subbands are numbered 0 to 4 x levels, so this is the first number out of range; for two
        // levels it is 9. The answer is all ones, not a position.
        EXPECT_EQ(ordering->positionOf(uint8_t(4 * g.levels + 1), 0, 0), ~uint64_t(0));
    }
}

TEST(MG3PipeOrder, PartialRowsComeLastAndNoLevelsIsRaster)
{
    // 20 x 10 at S = 4 with one level: subbands 10 x 5 high and 5 high, so every subband ends
    // in a partial row; they follow all full rows, subband by subband.
    const auto order = mg3PipeOrder(4, 1, 10, 20);
    std::unique_ptr<OrderingPipe> ordering(OrderingPipe::create(4, 1, 10, 20));
    ASSERT_TRUE(ordering);
    // The total count stands for "none found yet", so that the loop records only the first
    // subblock of row 1.
    size_t firstPartial = order.size();
    for (size_t p = 0; p < order.size(); ++p)
        if (order[p].row == 1 && firstPartial == order.size())
            firstPartial = p;
    for (size_t p = firstPartial; p < order.size(); ++p)
        EXPECT_EQ(order[p].row, 1u);
    // Five subbands of 3 columns give 15 subblocks in full rows, so the partial rows take
    // positions 15 to 29.
    EXPECT_EQ(ordering->positionOf(0, 1, 0), firstPartial);
    EXPECT_EQ(ordering->positionOf(4, 1, 2), order.size() - 1);

    std::unique_ptr<OrderingPipe> raster(OrderingPipe::create(2, 0, 5, 7));
    ASSERT_TRUE(raster);
    // 7 x 5 at S = 2 makes 4 columns and 3 rows, hence row 2, column 1 is at 2 x 4 + 1 = 9.
    EXPECT_EQ(raster->positionOf(0, 2, 1), 2u * 4 + 1);
}

TEST(MG3PipeOrder, RefusesGeometriesItCannotNumber)
{
    // A subblock size of 0 cannot divide a subband into rows and columns.
    EXPECT_EQ(OrderingPipe::create(0, 2, 10, 10), nullptr);
    // With 64 levels the last subband would be number 256, which does not fit the uint8_t that
    // positionOf takes.
    EXPECT_EQ(OrderingPipe::create(2, 64, 10, 10), nullptr);
}

// Collects what the iterator visits from its reset on, in steps of the given count. The iterator
// yields an index within the current subband, which info turns into row and column, so it must
// have been initialised with the same info.
std::vector<MG3TestSubblock> walk(MG3SubblockIter& iter, const MG3ImageInfo& info, uint64_t step)
{
    std::vector<MG3TestSubblock> out;
    for (uint32_t n = iter.reset(); !iter.atEnd(); n = iter.advance(step)) {
        uint32_t row = 0, column = 0;
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a vector.
        EXPECT_TRUE(info.getSubblockRowCol(iter.getSubband(), n, row, column));
        out.push_back({iter.getSubband(), row, column});
    }
    EXPECT_EQ(iter.getSubblock(), MG3SubblockIter::kEnd);
    return out;
}

TEST(MG3SubblockIter, IteratorsVisitTheirOrderAndAdvanceByCounts)
{
    for (const Geometry& g : geometries()) {
        SCOPED_TRACE(name(g));
        const MG3ImageInfo info = mg3TestImageInfo(g.width, g.height, g.levels, g.S);
        struct Kind {
            uint8_t byte;
            std::vector<MG3TestSubblock> order;
        };
        // Ordering byte 1 is compared with the pipe order and 5 with the subband order.
        for (const Kind& kind : {Kind{1, mg3PipeOrder(g.S, g.levels, g.height, g.width)},
                                 Kind{5, mg3SubbandOrder(g.S, g.levels, g.height, g.width)}}) {
            SCOPED_TRACE(int(kind.byte));
            std::unique_ptr<MG3SubblockIter> iter(createSubblockIter(kind.byte));
            ASSERT_TRUE(iter);
            ASSERT_TRUE(iter->init(&info));
            // One iterator serves all the walks; each begins with a reset.
            EXPECT_EQ(walk(*iter, info, 1), kind.order);
            for (uint64_t step : {3ull, 17ull}) {
                std::vector<MG3TestSubblock> strided;
                for (size_t p = 0; p < kind.order.size(); p += step)
                    strided.push_back(kind.order[p]);
                EXPECT_EQ(walk(*iter, info, step), strided);
            }
            // Counts beyond the end, up to the largest, end the walk and stay there.
            iter->reset();
            // From position 0, advancing by the full count lands exactly one past the last
            // subblock.
            EXPECT_EQ(iter->advance(kind.order.size()), MG3SubblockIter::kEnd);
            iter->reset();
            EXPECT_EQ(iter->advance(~uint64_t(0)), MG3SubblockIter::kEnd);
            // A position kept as a plain sum would wrap from the largest value to 0 here and start
            // the walk again.
            EXPECT_EQ(iter->advance(1), MG3SubblockIter::kEnd);
            EXPECT_EQ(iter->getSubband(), MG3SubblockIter::kEndSubband);
        }
    }
}

TEST(MG3SubblockIter, SubbandOrderSkipsEmptySubbands)
{
    // One column wide: every horizontally high-pass subband is empty.
    const MG3ImageInfo info = mg3TestImageInfo(1, 9, 2, 2);
    std::unique_ptr<MG3SubblockIter> iter(createSubblockIter(5));
    ASSERT_TRUE(iter && iter->init(&info));
    std::vector<uint8_t> subbands;
    // Only neighbouring repeats are dropped, so a subband visited in two separate runs would be
    // listed twice and fail the comparison.
    for (iter->reset(); !iter->atEnd(); iter->advance(1))
        if (subbands.empty() || subbands.back() != iter->getSubband())
            subbands.push_back(iter->getSubband());
    // The inner parentheses keep the macro from splitting its arguments at the commas in the
    // braces.
    EXPECT_EQ(subbands, (std::vector<uint8_t>{0, 1, 3, 5, 7}));
}

TEST(MG3SubblockIter, OnlyOrderingBytesOneAndFiveHaveIterators)
{
    // The counter is an int because a uint8_t could never reach 256 and end the loop.
    for (int kind = 0; kind < 256; ++kind) {
        std::unique_ptr<MG3SubblockIter> iter(createSubblockIter(uint8_t(kind)));
        EXPECT_EQ(iter != nullptr, kind == 1 || kind == 5) << kind;
    }
}

} // namespace
