#include "core/SCIRunMask.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Runs = std::vector<std::pair<int32_t, int32_t>>;

SCIRunList* makeList(const Runs& runs)
{
    SCIRunListBuilder builder;
    for (const auto& r : runs)
        builder.append(r.first, r.second);
    return builder.makeRunList();
}

Runs runsOf(const SCIRunList* list)
{
    Runs out;
    if (list != nullptr)
        for (const SCIRunList::Run& r : *list)
            out.emplace_back(r.start, r.end);
    return out;
}

TEST(SCIRunMaskTest, IntersectionClipsRunsRowByRowAndPadsToTheLongerMask)
{
    SCIRunMask a, b;
    ASSERT_EQ(a.init(3), SC_STATUS_SUCCESS);
    ASSERT_EQ(b.init(5), SC_STATUS_SUCCESS);
    a.setRow(0, makeList({{0, 9}, {20, 29}}));
    b.setRow(0, makeList({{5, 24}}));
    // A run of one list that spans several of the other's, and runs that only touch.
    a.setRow(1, makeList({{0, 3}, {4, 4}, {8, 12}}));
    b.setRow(1, makeList({{2, 9}}));
    a.setRow(2, makeList({{0, 4}}));  // b's row 2 is empty
    b.setRow(3, makeList({{0, 100}}));
    b.setRow(4, makeList({{0, 100}}));

    SCIRunMask m;
    ASSERT_EQ(m.intersect(a, b), SC_STATUS_SUCCESS);
    ASSERT_EQ(m.getNumRows(), 5u);
    EXPECT_EQ(runsOf(m.getRow(0)), (Runs{{5, 9}, {20, 24}}));
    EXPECT_EQ(runsOf(m.getRow(1)), (Runs{{2, 3}, {4, 4}, {8, 9}}));
    EXPECT_EQ(m.getRow(2), nullptr);
    EXPECT_EQ(m.getRow(3), nullptr);  // beyond a's rows
    EXPECT_EQ(m.getRow(4), nullptr);

    // In place, as the merge does it: b becomes a and b.
    ASSERT_EQ(b.intersect(a, b), SC_STATUS_SUCCESS);
    EXPECT_EQ(runsOf(b.getRow(0)), (Runs{{5, 9}, {20, 24}}));
    EXPECT_EQ(b.getNumRows(), 5u);
}

TEST(SCIRunMaskTest, BuilderGrowsInStepsOf256AndListsAreExactCopies)
{
    SCIRunListBuilder builder;
    EXPECT_EQ(builder.getCapacity(), 256);
    EXPECT_EQ(builder.makeRunList(), nullptr);  // no runs, no list

    // A row of 300 runs, as alternating pass and fail columns give.
    for (int32_t i = 0; i < 300; ++i)
        builder.append(2 * i, 2 * i);
    EXPECT_EQ(builder.getCapacity(), 512);
    SCIRunList* list = builder.makeRunList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 300);
    EXPECT_EQ(list->getRun(299).start, 598);

    // Cleared for the next row, the grown block is kept.
    builder.clear();
    builder.append(1, 2);
    EXPECT_EQ(builder.getCapacity(), 512);
    EXPECT_EQ(runsOf(std::unique_ptr<SCIRunList>(builder.makeRunList()).get()), (Runs{{1, 2}}));

    // lowerBound: the first run whose end is at the column or later.
    EXPECT_EQ(list->lowerBound(-5), 0);
    EXPECT_EQ(list->lowerBound(0), 0);
    EXPECT_EQ(list->lowerBound(1), 1);
    EXPECT_EQ(list->lowerBound(598), 299);
    EXPECT_EQ(list->lowerBound(599), 300);
    delete list;
}

TEST(SCIRunMaskTest, RowsOutsideTheMaskAndOversizedMasks)
{
    SCIRunMask m;
    EXPECT_EQ(m.getNumRows(), 0u);
    EXPECT_EQ(m.getRow(0), nullptr);
    ASSERT_EQ(m.init(2), SC_STATUS_SUCCESS);
    m.setRow(7, makeList({{0, 1}}));  // freed, not stored
    m.setRow(1, makeList({{0, 1}}));
    m.setRow(1, makeList({{3, 4}}));  // replaces and frees the old list
    EXPECT_EQ(runsOf(m.getRow(1)), (Runs{{3, 4}}));
    m.setRow(1, nullptr);
    EXPECT_EQ(m.getRow(1), nullptr);

    EXPECT_EQ(m.init(SCIRunMask::MAX_ROWS), SC_STATUS_NO_MEMORY);
    EXPECT_EQ(m.getNumRows(), 0u);
}

}  // namespace
