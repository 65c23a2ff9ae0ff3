#include "filters/SCIRTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <random>
#include <set>
#include <vector>

// Allocation failure on demand: the nothrow form of operator new (which the tree uses for its
// nodes) fails for the call that the countdown reaches. Replaces the library's form for this
// test binary; it forwards to the ordinary operator new so that delete matches.
namespace {
int g_nothrowNewCountdown = -1;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_nothrowNewCountdown >= 0 && g_nothrowNewCountdown-- == 0)
        return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Makes the nothrow allocation numbered n (0 = the next) fail while in scope.
struct FailingAllocation {
    explicit FailingAllocation(int n) { g_nothrowNewCountdown = n; }
    ~FailingAllocation() { g_nothrowNewCountdown = -1; }
};

using BBox = SCIRTree::BBox;

// Records every reported item; stops with stopStatus at call stopAt (-1 never).
struct Collector : SCIRTree::SearchBBoxCallback {
    std::vector<int32_t> payloads;
    std::vector<BBox> cuts;
    int stopAt = -1;
    SCStatus stopStatus = 0;
    SCStatus onItem(int32_t payload, const BBox&, const BBox& cut) override
    {
        payloads.push_back(payload);
        cuts.push_back(cut);
        return int(payloads.size()) - 1 == stopAt ? stopStatus : SC_STATUS_SUCCESS;
    }
};

bool sameBox(const BBox& a, const BBox& b)
{
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

bool overlapsClosed(const BBox& a, const BBox& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Checks the structure below node and appends its payloads. Returns the node's exact bounds.
// Every node keeps 1 to 10 entries (a non-root node at least 4, an inner root at least 2),
// children sit one level lower, and every entry box is exactly its child's bounds (not checked
// with checkBoxes false, for boxes with NaN edges).
BBox checkNode(const SCIRTree::Node& node, bool isRoot, std::vector<int32_t>& payloads, bool checkBoxes = true)
{
    EXPECT_LE(node.count, SCIRTree::kMaxEntries);
    if (!isRoot) {
        EXPECT_GE(node.count, SCIRTree::kMinSplit);
    } else if (node.level > 0) {
        EXPECT_GE(node.count, 2);
    }
    BBox bounds{};
    for (int32_t i = 0; i < node.count; ++i) {
        const SCIRTree::Entry& e = node.entries[i];
        if (node.level > 0) {
            EXPECT_EQ(e.child->level, node.level - 1);
            const BBox child = checkNode(*e.child, false, payloads, checkBoxes);
            EXPECT_TRUE(!checkBoxes || sameBox(child, e.box)) << "entry box is not its child's bounds";
        } else {
            payloads.push_back(e.payload);
        }
        if (i == 0)
            bounds = e.box;
        else
            bounds = {std::min(bounds.xmin, e.box.xmin), std::min(bounds.ymin, e.box.ymin),
                      std::max(bounds.xmax, e.box.xmax), std::max(bounds.ymax, e.box.ymax)};
    }
    return bounds;
}

std::vector<int32_t> sorted(std::vector<int32_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(SCIRTree, EmptyTreeReportsNothingAndZeroBounds)
{
    SCIRTree tree;
    Collector c;
    EXPECT_EQ(tree.search({-1e300, -1e300, 1e300, 1e300}, c), SC_STATUS_SUCCESS);
    EXPECT_TRUE(c.payloads.empty());
    EXPECT_TRUE(sameBox(tree.getBounds(), {0, 0, 0, 0}));
    EXPECT_EQ(tree.getItemCount(), 0);
}

TEST(SCIRTree, SphericalVolumeUsesTheStoredConstant)
{
    // 3-4-5 diagonal: 25 x 0.78539825, which differs from 25 x pi/4 in the 8th digit.
    EXPECT_EQ(SCIRTree::sphericalVolume({1, 2, 4, 6}), 25 * 0.78539825);
    EXPECT_EQ(SCIRTree::sphericalVolume({5, 5, 5, 5}), 0.0);
}

TEST(SCIRTree, TouchingBoxesOverlapWithDegenerateIntersection)
{
    SCIRTree tree;
    ASSERT_EQ(tree.insert({0, 0, 10, 10}, 7), SC_STATUS_SUCCESS);
    struct Case {
        const char* name;
        BBox query;
        bool found;
        BBox cut;
    };
    const Case cases[] = {
        {"right edge", {10, 2, 20, 5}, true, {10, 2, 10, 5}},
        {"top edge", {3, 10, 4, 30}, true, {3, 10, 4, 10}},
        {"corner", {-5, -5, 0, 0}, true, {0, 0, 0, 0}},
        {"inside", {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {"just right", {10.000001, 0, 20, 10}, false, {}},
        {"just below", {0, -3, 10, -1e-12}, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Collector c;
        ASSERT_EQ(tree.search(k.query, c), SC_STATUS_SUCCESS);
        ASSERT_EQ(c.payloads.size(), k.found ? 1u : 0u);
        if (k.found) {
            EXPECT_EQ(c.payloads[0], 7);
            EXPECT_TRUE(sameBox(c.cuts[0], k.cut));
        }
    }
}

TEST(SCIRTree, EleventhInsertSplitsTheRootLeaf)
{
    SCIRTree tree;
    for (int32_t i = 0; i < 11; ++i)
        ASSERT_EQ(tree.insert({double(i * 10), 0, double(i * 10 + 5), 5}, i), SC_STATUS_SUCCESS);
    const SCIRTree::Node& root = tree.getRoot();
    ASSERT_EQ(root.level, 1);
    ASSERT_EQ(root.count, 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(root.entries[i].child->level, 0);
        EXPECT_GE(root.entries[i].child->count, 4);
        EXPECT_LE(root.entries[i].child->count, 7);
    }
    EXPECT_EQ(root.entries[0].child->count + root.entries[1].child->count, 11);
    // Far-apart seeds: the two extreme boxes end up in different leaves.
    Collector c;
    ASSERT_EQ(tree.search({-1, -1, 200, 6}, c), SC_STATUS_SUCCESS);
    EXPECT_EQ(sorted(c.payloads), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(sameBox(tree.getBounds(), {0, 0, 105, 5}));
    EXPECT_EQ(tree.getItemCount(), 11);
}

TEST(SCIRTree, NonZeroCallbackStatusStopsTheSearch)
{
    SCIRTree tree;
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_EQ(tree.insert({double(i), 0, double(i) + 1, 1}, i), SC_STATUS_SUCCESS);
    for (int stopAt : {0, 5}) {
        SCOPED_TRACE(stopAt);
        Collector c;
        c.stopAt = stopAt;
        c.stopStatus = 4242;
        EXPECT_EQ(tree.search({0, 0, 40, 1}, c), 4242u);
        EXPECT_EQ(c.payloads.size(), size_t(stopAt) + 1);
    }
}

// 1,000 random boxes, a fifth of them degenerate (points, segments) and a tenth duplicates of
// earlier ones. After every insertion the structure holds exactly the items inserted; then
// random searches must return exactly the brute-force overlap sets.
TEST(SCIRTree, RandomBoxesMatchBruteForce)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> pos(0.0, 1000.0);
    std::uniform_real_distribution<double> size(0.0, 60.0);
    std::uniform_int_distribution<int> kind(0, 9);

    SCIRTree tree;
    std::vector<BBox> boxes;
    for (int32_t i = 0; i < 1000; ++i) {
        BBox b;
        const int k = kind(rng);
        if (k == 0 && !boxes.empty()) {
            b = boxes[std::uniform_int_distribution<size_t>(0, boxes.size() - 1)(rng)];
        } else {
            const double x = pos(rng), y = pos(rng);
            const double w = k == 1 ? 0.0 : size(rng);
            const double h = k == 2 ? 0.0 : size(rng);
            b = {x, y, x + w, y + h};
        }
        boxes.push_back(b);
        ASSERT_EQ(tree.insert(b, i), SC_STATUS_SUCCESS);

        std::vector<int32_t> payloads;
        checkNode(tree.getRoot(), true, payloads);
        ASSERT_EQ(payloads.size(), size_t(i) + 1) << "after insert " << i;
        ASSERT_EQ(tree.getItemCount(), i + 1);
        if (i % 97 == 0 || i == 999) {
            std::vector<int32_t> all(size_t(i) + 1);
            for (int32_t j = 0; j <= i; ++j)
                all[size_t(j)] = j;
            ASSERT_EQ(sorted(payloads), all) << "after insert " << i;
        }
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GE(tree.getRoot().level, 2) << "inner nodes should have split";

    for (int q = 0; q < 200; ++q) {
        const double x = pos(rng) - 50, y = pos(rng) - 50;
        const BBox query = q % 10 == 0 ? boxes[size_t(q)] : BBox{x, y, x + size(rng) * 3, y + size(rng) * 3};
        std::vector<int32_t> expected;
        for (int32_t j = 0; j < int32_t(boxes.size()); ++j)
            if (overlapsClosed(query, boxes[size_t(j)]))
                expected.push_back(j);
        Collector c;
        ASSERT_EQ(tree.search(query, c), SC_STATUS_SUCCESS);
        ASSERT_EQ(sorted(c.payloads), expected) << "query " << q;
        for (size_t r = 0; r < c.payloads.size(); ++r) {
            const BBox& b = boxes[size_t(c.payloads[r])];
            EXPECT_TRUE(sameBox(c.cuts[r], {std::max(b.xmin, query.xmin), std::max(b.ymin, query.ymin),
                                            std::min(b.xmax, query.xmax), std::min(b.ymax, query.ymax)}));
        }
    }
}

// Infinite and NaN edges make every split score NaN; the split must still place every entry.
TEST(SCIRTree, SplitsOfBoxesWithNaNScoresKeepEveryItem)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SCIRTree tree;
    for (int32_t i = 0; i < 60; ++i) {
        const BBox b = i % 2 ? BBox{-inf, -inf, inf, inf} : BBox{nan, nan, nan, nan};
        ASSERT_EQ(tree.insert(b, i), SC_STATUS_SUCCESS);
    }
    std::vector<int32_t> payloads;
    checkNode(tree.getRoot(), true, payloads, false);
    ASSERT_EQ(payloads.size(), 60u);
    EXPECT_EQ(sorted(payloads).back(), 59);
}

// Every node of an insertion is allocated before anything changes: a failure leaves the tree
// with all its items and a later insertion succeeds.
TEST(SCIRTree, AllocationFailureDuringSplitLosesNothing)
{
    SCIRTree tree;
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_EQ(tree.insert({double(i), 0, double(i) + 1, 1}, i), SC_STATUS_SUCCESS);

    auto allItems = [&] {
        Collector c;
        EXPECT_EQ(tree.search({-10, -10, 100, 10}, c), SC_STATUS_SUCCESS);
        return sorted(c.payloads);
    };
    const std::vector<int32_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

    {  // The sibling of the root leaf cannot be had: 8 is thrown.
        FailingAllocation fail(0);
        try {
            (void)tree.insert({20, 0, 21, 1}, 10);
            ADD_FAILURE() << "no exception";
        } catch (const SCUtilException& e) {
            EXPECT_EQ(e.getStatus(), SC_STATUS_NO_MEMORY);
        }
    }
    EXPECT_EQ(allItems(), ten);
    EXPECT_EQ(tree.getItemCount(), 10);
    EXPECT_EQ(tree.getRoot().level, 0);

    {  // The sibling is made but the new root is not: 50216.
        FailingAllocation fail(1);
        EXPECT_EQ(tree.insert({20, 0, 21, 1}, 10), SCI_STATUS_RTREE_ALLOCATION);
    }
    EXPECT_EQ(allItems(), ten);
    EXPECT_EQ(tree.getItemCount(), 10);

    ASSERT_EQ(tree.insert({20, 0, 21, 1}, 10), SC_STATUS_SUCCESS);
    std::vector<int32_t> payloads;
    checkNode(tree.getRoot(), true, payloads);
    EXPECT_EQ(payloads.size(), 11u);
    EXPECT_EQ(tree.getRoot().level, 1);
}

}  // namespace
