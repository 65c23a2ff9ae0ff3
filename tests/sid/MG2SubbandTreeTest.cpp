// MG2 subband trees: shape, numbering and weights, the strip-to-strip carry-over of coefficient
// rows, synthesis, and the output conversion.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/SCIImageStage.h"
#include "core/SCIPixel.h"
#include "core/SCISceneBuffer.h"
#include "sid/mg2/MG2Decoder.h"
#include "sid/mg2/MG2Status.h"
#include "sid/mg2/MG2Subband.h"
#include "support/ThrownStatus.h"

namespace {

// Gathers the leaves in the walker's order, which the numbering test holds equal to the subband
// index. The pointers belong to the tree, so they must not be used after the tree is destroyed or
// synthesized, since synthesis drops the children.
std::vector<MG2Subband*> leaves(MG2Subband& root)
{
    std::vector<MG2Subband*> out;
    for (MG2SubbandWalker w(root); w.get(); w.next())
        out.push_back(w.get());
    return out;
}

// A coefficient of subband `index` at subband sample (x, y), the same whichever tree holds it.
float coefficient(int32_t index, uint32_t plane, int32_t x, int32_t y)
{
    // Low-pass samples sit near 100 and differ by plane: plane 1 at (2, 1) gives 100 + 1 + 0.25 x
    // (17 % 11) = 102.5. The steps are quarters, which a float holds exactly, so the tests may
    // compare with ==.
    if (index == 0)
        return 100.0f + float(plane) + 0.25f * float((x * 7 + y * 3) % 11);
    // For the non-negative positions used here the result lies in -4 to 4 in steps of a half.
    // Subband 1, plane 0 at (1, 0) gives ((13 + 3) % 17 - 8) x 0.5 = 4. The index is part of the
    // sum so that a mix-up of subbands shows as a wrong value.
    return float(((x * 13 + y * 5 + index * 3 + int32_t(plane)) % 17) - 8) * 0.5f;
}

// Gives every leaf without planes (or all with `all`) its samples from coefficient().
void fillLeaves(MG2Subband& root, bool all)
{
    for (MG2Subband* leaf : leaves(root)) {
        // An empty rectangle has no samples to fill. Without `all`, leaves that already have
        // planes keep their contents.
        if (isRectEmpty(leaf->getRect()) || (!all && leaf->hasPlanes()))
            continue;
        leaf->ensurePlanes();
        const SCIRect& r = leaf->getRect();
        // Planes are stored row by row from the corner of the leaf's own rectangle, while
        // coefficient() takes absolute subband positions. Two trees over different strips
        // therefore agree on the samples they share.
        for (uint32_t p = 0; p < leaf->getNumPlanes(); ++p)
            for (int32_t y = r.y0; y <= r.y1; ++y)
                for (int32_t x = r.x0; x <= r.x1; ++x)
                    leaf->getPlane(p)[size_t(y - r.y0) * size_t(leaf->getWidth()) + size_t(x - r.x0)] =
                        coefficient(leaf->getSubbandIndex(), p, x, y);
    }
}

}  // namespace

TEST(MG2SubbandTree, NumbersLeavesInFileOrderAndSizesSubbands)
{
    const uint32_t L = 3;
    struct Case {
        int32_t level;
        size_t numLeaves;
    };
    // A tree has one low-pass leaf plus three high-pass leaves per level between its root and L,
    // that is 1 + 3 x (L - level): 10 at level 0, 7 at level 1, 1 at level 3 and 13 at level -1.
    for (const Case& c : {Case{0, 10}, Case{1, 7}, Case{3, 1}, Case{-1, 13}}) {
        SCOPED_TRACE(c.level);
        // Reduced sizes round up: at level 3, (199 >> 3) + 1 = 25. A negative level doubles the
        // size per step, so level -1 gives 400. Rectangles include their last column and row,
        // hence the size - 1 below.
        const int32_t size = c.level < 0 ? 200 << -c.level : ((200 - 1) >> c.level) + 1;
        auto root = MG2Subband::buildTree(200, 120, 1, L, SCIRect{0, 0, size - 1, 0}, c.level);
        std::vector<MG2Subband*> all = leaves(*root);
        ASSERT_EQ(all.size(), c.numLeaves);
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i]->getSubbandIndex(), int32_t(i));
            // Leaf 0 is the coarsest low-pass band; then three high-pass bands per level, coarsest
            // level first, in the order [1][0], [0][1], [1][1].
            const int32_t level = i == 0 ? int32_t(L) : int32_t(L) - int32_t((i - 1) / 3);
            EXPECT_EQ(all[i]->getLevel(), level) << i;
            // Leaf 0 is left out because it is not one of the three high-pass kinds; at level 3 it
            // is the root itself.
            if (i > 0) {
                MG2Subband* parent = all[i]->getParent();
                const int kinds[3][2] = {{1, 0}, {0, 1}, {1, 1}};
                const int* k = kinds[(i - 1) % 3];
                EXPECT_EQ(parent->getChild(k[0], k[1]), all[i]) << i;
                const int32_t pw = parent->getSubbandWidth(), ph = parent->getSubbandHeight();
                // The first child index selects the horizontal half and the second the vertical
                // one. The low-pass half takes the extra sample of an odd length, so 25 would
                // split into 13 and 12.
                EXPECT_EQ(all[i]->getSubbandWidth(), k[0] ? pw / 2 : (pw + 1) / 2);
                EXPECT_EQ(all[i]->getSubbandHeight(), k[1] ? ph / 2 : (ph + 1) / 2);
            }
        }
        // The coarsest band of a 200 x 120 image with 3 levels: 25 x 15.
        EXPECT_EQ(all[0]->getSubbandWidth(), 25);
        EXPECT_EQ(all[0]->getSubbandHeight(), 15);
    }
}

// A root at level n weighs w to the power n, and each child multiplies its parent's weight by K
// for a low-pass direction and by 1/K for a high-pass one. As w is about K x K, the [0][0] child
// of a level 1 root weighs about what a level 2 root does.
TEST(MG2SubbandTree, Weights)
{
    const float w = 1.3215904f;
    auto root = MG2Subband::buildTree(64, 64, 1, 3, SCIRect{0, 0, 31, 31}, 1);
    EXPECT_EQ(root->getWeight(), w);
    // The comparisons are exact, so the arithmetic matters: the products are formed in double,
    // horizontal factor first and vertical factor second, and rounded to float once at the end.
    // Another order or float intermediates could change the last bit.
    const double K = double(1.1496044f), invK = 0.8698644206960049;
    EXPECT_EQ(root->getChild(0, 0)->getWeight(), float(K * (K * double(w))));
    EXPECT_EQ(root->getChild(1, 0)->getWeight(), float(K * (invK * double(w))));
    EXPECT_EQ(root->getChild(0, 1)->getWeight(), float(invK * (K * double(w))));
    EXPECT_EQ(root->getChild(1, 1)->getWeight(), float(invK * (invK * double(w))));
    auto magnified = MG2Subband::buildTree(64, 64, 1, 3, SCIRect{0, 0, 255, 3}, -2);
    // Level -2 is the reciprocal of w x w, about 0.573, computed with a single division.
    EXPECT_EQ(magnified->getWeight(), 1.0f / (w * w));
    EXPECT_EQ(MG2Subband::buildTree(64, 64, 1, 3, SCIRect{0, 0, 7, 7}, 3)->getWeight(), w * w * w);
}

TEST(MG2SubbandTree, RefusesRectanglesOutsideAndLevelsBeyondTheImage)
{
    struct Case {
        SCIRect rect;
        int32_t level;
        SCStatus status;
    };
    // At level 0 the last valid column is 63, and at level 1 the last valid row is 31, so 64 and
    // 32 are one too far. An inverted rectangle is refused as well. The level 4 rectangle would
    // fit a 4 x 4 image, so there the level alone is at fault. Level -1 doubles the image to 128 x
    // 128, which makes 127 valid.
    const Case cases[] = {
        {SCIRect{0, 0, 64, 0}, 0, MG2_STATUS_NODE_RECT},   {SCIRect{-1, 0, 3, 0}, 0, MG2_STATUS_NODE_RECT},
        {SCIRect{0, 0, 31, 32}, 1, MG2_STATUS_NODE_RECT},  {SCIRect{3, 0, 2, 0}, 0, MG2_STATUS_NODE_RECT},
        {SCIRect{0, 0, 3, 3}, 4, MG2_STATUS_NODE_LEVEL},   {SCIRect{0, 0, 127, 127}, -1, SC_STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x0 << "," << c.rect.y0 << " " << c.rect.x1 << "," << c.rect.y1
                                        << " level " << c.level);
        EXPECT_EQ(statusOf([&] { (void)MG2Subband::buildTree(64, 64, 1, 3, c.rect, c.level); }), c.status);
    }
}

// The flow of consecutive strips: the next strip's tree gets the rows it shares with the current
// one from the overlap tree and decodes only the remainder; every leaf then holds exactly the
// coefficients a tree of its own would have.
TEST(MG2SubbandTree, OverlapAndRemainderCoverEveryRowOnce)
{
    // Columns 3 to 80 leave a margin on both sides, so the leaves do not simply start at column 0.
    // With 77 rows, strips of 5 and 16 end in a shorter one, which the min() below clips to the
    // image.
    const uint32_t W = 90, H = 77, L = 3;
    for (int32_t stripHeight : {1, 5, 16}) {
        SCOPED_TRACE(stripHeight);
        auto current = MG2Subband::buildTree(W, H, 2, L, SCIRect{3, 0, 80, stripHeight - 1}, 0);
        fillLeaves(*current, true);
        for (int32_t y0 = stripHeight; y0 < int32_t(H); y0 += stripHeight) {
            const SCIRect strip{3, y0, 80, std::min<int32_t>(y0 + stripHeight - 1, H - 1)};
            auto next = MG2Subband::buildTree(W, H, 2, L, strip, 0);
            // The order is fixed: the overlap is worked out from both strips, and the remainder is
            // what the next tree needs beyond that overlap.
            auto overlap = MG2Subband::makeOverlapTree(*current, *next);
            ASSERT_NE(overlap, nullptr);
            auto remainder = MG2Subband::makeRemainderTree(*next, *overlap);
            // Decoding the remainder: only rows below the overlap.
            for (MG2Subband* leaf : leaves(*remainder))
                if (!isRectEmpty(leaf->getRect()))
                    leaf->ensurePlanes();
            // `all` must be true here: the loop above has already given these leaves planes, and
            // they would otherwise be skipped and keep no test coefficients.
            fillLeaves(*remainder, true);
            // Neither tree need cover a leaf alone, so both merges are required before the leaves
            // of the next tree are complete.
            next->mergeFrom(*remainder);
            next->mergeFrom(*overlap);
            for (MG2Subband* leaf : leaves(*next)) {
                ASSERT_TRUE(leaf->hasPlanes());
                const SCIRect& r = leaf->getRect();
                for (uint32_t p = 0; p < 2; ++p)
                    for (int32_t y = r.y0; y <= r.y1; ++y)
                        for (int32_t x = r.x0; x <= r.x1; ++x)
                            ASSERT_EQ(leaf->getPlane(p)[size_t(y - r.y0) * size_t(leaf->getWidth()) + size_t(x - r.x0)],
                                      coefficient(leaf->getSubbandIndex(), p, x, y))
                                << "subband " << leaf->getSubbandIndex() << " at " << x << "," << y;
            }
            // The merged tree becomes the source of the following overlap, so a wrong row carried
            // over here would also surface in later strips.
            current = std::move(next);
        }
    }
}

// The refusals cover three properties that trees must share: number of planes, depth, and
// rectangles that fit together. Here `shallow` has 4 leaves where `a` has 7, and `farAway` starts
// 32 rows below the end of `a`.
TEST(MG2SubbandTree, MismatchedTreesAreRefused)
{
    auto a = MG2Subband::buildTree(64, 64, 1, 2, SCIRect{0, 0, 63, 15}, 0);
    auto b = MG2Subband::buildTree(64, 64, 1, 2, SCIRect{0, 16, 63, 31}, 0);
    auto shallow = MG2Subband::buildTree(64, 64, 1, 1, SCIRect{0, 16, 63, 31}, 0);
    auto twoBands = MG2Subband::buildTree(64, 64, 2, 2, SCIRect{0, 16, 63, 31}, 0);
    auto farAway = MG2Subband::buildTree(64, 64, 1, 2, SCIRect{0, 48, 63, 63}, 0);
    fillLeaves(*a, true);
    EXPECT_EQ(statusOf([&] { (void)MG2Subband::makeOverlapTree(*a, *twoBands); }), MG2_STATUS_OVERLAP_PLANES);
    EXPECT_EQ(statusOf([&] { (void)MG2Subband::makeOverlapTree(*a, *shallow); }), MG2_STATUS_OVERLAP_SHAPE);
    // Strips that are not neighbours share no rows at the finest high-pass subbands.
    EXPECT_EQ(statusOf([&] { (void)MG2Subband::makeOverlapTree(*a, *farAway); }), MG2_STATUS_TREE_RECT);
    auto overlap = MG2Subband::makeOverlapTree(*a, *b);
    ASSERT_NE(overlap, nullptr);
    EXPECT_EQ(statusOf([&] { (void)MG2Subband::makeRemainderTree(*twoBands, *overlap); }), MG2_STATUS_REMAINDER_PLANES);
    EXPECT_EQ(statusOf([&] { (void)MG2Subband::makeRemainderTree(*shallow, *overlap); }), MG2_STATUS_REMAINDER_SHAPE);
    // The overlap belongs to b's rows: it does not start a's first row.
    EXPECT_EQ(statusOf([&] { (void)MG2Subband::makeRemainderTree(*a, *overlap); }), MG2_STATUS_TREE_RECT);
    EXPECT_EQ(statusOf([&] { shallow->mergeFrom(*a); }), MG2_STATUS_MERGE_SHAPE);
    // The depth and planes match here; the overlap's rows lie outside the rectangles of `farAway`.
    EXPECT_EQ(statusOf([&] { farAway->mergeFrom(*overlap); }), MG2_STATUS_MERGE_RECT);
}

// Synthesis of a tree is the same whether the image is one strip or many: the decoder's bitwise
// strip invariance rests on this.
TEST(MG2SubbandTree, StripWiseSynthesisEqualsWholeSynthesis)
{
    const uint32_t W = 45, H = 38, L = 3;
    for (int32_t level : {0, 1, -1}) {
        SCOPED_TRACE(level);
        const int32_t wl = level < 0 ? int32_t(W) << -level : int32_t(((W - 1) >> level) + 1);
        const int32_t hl = level < 0 ? int32_t(H) << -level : int32_t(((H - 1) >> level) + 1);
        auto whole = MG2Subband::buildTree(W, H, 1, L, SCIRect{0, 0, wl - 1, hl - 1}, level);
        fillLeaves(*whole, true);
        whole->synthesize(nullptr);
        // Strips of 7 rows start on odd and even rows in turn (0, 7, 14), and strips of 1 make
        // each output row depend on coefficients gathered for it alone.
        for (int32_t stripHeight : {1, 7}) {
            for (int32_t y0 = 0; y0 < hl; y0 += stripHeight) {
                const SCIRect strip{2, y0, wl - 3, std::min(y0 + stripHeight - 1, hl - 1)};
                auto tree = MG2Subband::buildTree(W, H, 1, L, strip, level);
                fillLeaves(*tree, true);
                tree->synthesize(nullptr);
                // Synthesis leaves its result in the root's own planes and removes the subbands
                // below it.
                EXPECT_FALSE(tree->hasChildren());
                // Strip rows start at column 2, hence the + 2 into the whole image, whose rows are
                // wl samples apart. memcmp compares bits, so even 0.0 against -0.0 would fail.
                for (int32_t y = strip.y0; y <= strip.y1; ++y)
                    ASSERT_EQ(std::memcmp(tree->getPlane(0) + size_t(y - y0) * size_t(tree->getWidth()),
                                          whole->getPlane(0) + size_t(y) * size_t(wl) + 2,
                                          size_t(tree->getWidth()) * sizeof(float)),
                              0)
                        << "row " << y << " strips of " << stripHeight;
            }
        }
    }
}

namespace {

class CountingInterrupt : public SCIInterruptDelegate {
public:
    explicit CountingInterrupt(int stopAfter) : m_left(stopAfter) {}
    // The first stopAfter calls return 0 and later ones return 1. With 10, the tenth call brings
    // the counter to 0 and the eleventh to -1, which asks to stop.
    SCStatus checkInterrupt() override { return --m_left < 0 ? 1 : 0; }

private:
    int m_left;
};

}  // namespace

// Synthesis has to poll the delegate at least eleven times on this 64 x 64 tree for the stop to
// arrive, and it reports the stop by throwing its own status, not the delegate's 1.
TEST(MG2SubbandTree, InterruptDuringSynthesis)
{
    auto tree = MG2Subband::buildTree(64, 64, 1, 2, SCIRect{0, 0, 63, 63}, 0);
    fillLeaves(*tree, true);
    CountingInterrupt interrupt(10);
    EXPECT_EQ(statusOf([&] { tree->synthesize(&interrupt); }), MG2_STATUS_INTERRUPT);
}

namespace {

// A buffer of one data type over `bands` planes of w x h samples.
struct OutputBuffer {
    OutputBuffer(SCIColorSpace space, uint16_t bands, SCIDataType type, uint32_t w, uint32_t h)
        : pixel(space, bands, type, nullptr), buffer(pixel, w, h, nullptr)
    {
    }
    template <class T>
    T at(uint16_t band, uint32_t x, uint32_t y) const
    {
        // T must match the data type the buffer was built with, as nothing here checks it. Rows
        // are spaced by the buffer's total column count.
        return static_cast<const T*>(buffer.getBandData(band))[size_t(y) * buffer.getTotalNumCols() + x];
    }
    // Declared before `buffer`, which is constructed from it; members are initialized in
    // declaration order.
    SCIPixel pixel;
    SCISceneBuffer buffer;
};

// Builds a one-row array with one plane per inner vector. The first vector sets the width, so the
// list must not be empty and the others must not be longer.
Array2D planesOf(const std::vector<std::vector<float>>& values)
{
    Array2D a(uint32_t(values.size()), int32_t(values[0].size()), 1);
    for (size_t p = 0; p < values.size(); ++p)
        std::copy(values[p].begin(), values[p].end(), a.getPlane(uint32_t(p)));
    return a;
}

}  // namespace

TEST(MG2DecoderOutput, GreyClampsAndRounds)
{
    Array2D planes = planesOf({{-3.0f, 0.49f, 0.5f, 254.49f, 254.5f, 70000.0f, NAN, 3e38f}});
    OutputBuffer b8(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, 8, 1);
    ASSERT_EQ(MG2Decoder::writeOutput(b8.buffer, 1, 8, 1, planes), SC_STATUS_SUCCESS);
    // Rounding adds 0.5 and cuts off the fraction: 0.49 becomes 0.99 and then 0, while 254.5
    // becomes 255. Negative values and NaN come out as 0, large values as 255.
    const uint8_t e8[8] = {0, 0, 1, 254, 255, 255, 0, 255};
    for (uint32_t x = 0; x < 8; ++x)
        EXPECT_EQ(b8.at<uint8_t>(0, x, 0), e8[x]) << x;
    OutputBuffer b16(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT16, 8, 1);
    ASSERT_EQ(MG2Decoder::writeOutput(b16.buffer, 1, 8, 1, planes), SC_STATUS_SUCCESS);
    const uint16_t e16[8] = {0, 0, 1, 254, 255, 65535, 0, 65535};
    for (uint32_t x = 0; x < 8; ++x)
        EXPECT_EQ(b16.at<uint16_t>(0, x, 0), e16[x]) << x;
    OutputBuffer bf(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_FLOAT32, 8, 1);
    ASSERT_EQ(MG2Decoder::writeOutput(bf.buffer, 1, 8, 1, planes), SC_STATUS_SUCCESS);
    // Float output keeps the added 0.5 and the fraction. It is still held at 0 from below, and NaN
    // gives 0, but there is no upper limit at 255 or 65535.
    const float ef[8] = {0.0f, 0.99f, 1.0f, 254.99f, 255.0f, 70000.5f, 0.0f, 3e38f};
    for (uint32_t x = 0; x < 8; ++x)
        EXPECT_FLOAT_EQ(bf.at<float>(0, x, 0), ef[x]) << x;
}

TEST(MG2DecoderOutput, ColourConversions)
{
    // Y = 100, I = Q = 0 is grey 100; a saturated I and Q give the formula's values.
    Array2D yiq = planesOf({{100.0f, 120.0f}, {0.0f, 20.0f}, {0.0f, -10.0f}});
    OutputBuffer rgb(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, 2, 1);
    ASSERT_EQ(MG2Decoder::writeOutput(rgb.buffer, 3, 2, 1, yiq), SC_STATUS_SUCCESS);
    for (uint16_t b = 0; b < 3; ++b)
        EXPECT_EQ(rgb.at<uint8_t>(b, 0, 0), 100);
    // With I = 20 and Q = -10 the sums are about 133.08, 120.73 and 81.38, cut to 133, 120 and 81.
    // Q is negative, so the signs of its terms are reversed here.
    EXPECT_EQ(rgb.at<uint8_t>(0, 1, 0), uint8_t(120 + 0.94521606 * 20 - 0.63271606 * 10 + 0.5));
    EXPECT_EQ(rgb.at<uint8_t>(1, 1, 0), uint8_t(120 - 0.28935185 * 20 + 0.6018519 * 10 + 0.5));
    EXPECT_EQ(rgb.at<uint8_t>(2, 1, 0), uint8_t(120 - 1.099537 * 20 - 1.712963 * 10 + 0.5));

    // CMYK: Y = 255 with no black is paper white (all zeros); Y = 100 with black 60 moves the
    // common part into K.
    Array2D yiqk = planesOf({{255.0f, 100.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 60.0f}});
    OutputBuffer cmyk(SCI_COLORSPACE_CMYK, 4, SCI_DATATYPE_UINT8, 2, 1);
    ASSERT_EQ(MG2Decoder::writeOutput(cmyk.buffer, 4, 2, 1, yiqk), SC_STATUS_SUCCESS);
    for (uint16_t b = 0; b < 4; ++b)
        EXPECT_EQ(cmyk.at<uint8_t>(b, 0, 0), 0) << b;
    // c = m = y = 2 x (255 - 100) = 310, k = 60, g = 250: bands 60, 60, 60 and 250.
    for (uint16_t b = 0; b < 3; ++b)
        EXPECT_EQ(cmyk.at<uint8_t>(b, 1, 0), 60) << b;
    EXPECT_EQ(cmyk.at<uint8_t>(3, 1, 0), 250);

    // Float output is accepted for grey, but the CMYK conversion refuses it.
    OutputBuffer cmykFloat(SCI_COLORSPACE_CMYK, 4, SCI_DATATYPE_FLOAT32, 2, 1);
    EXPECT_EQ(MG2Decoder::writeOutput(cmykFloat.buffer, 4, 2, 1, yiqk), MG2_STATUS_BAD_COLOR_CONVERSION);
    // Data types the decoder does not write fail instead of leaving the buffer untouched.
    OutputBuffer signed16(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_SINT16, 2, 1);
    EXPECT_EQ(MG2Decoder::writeOutput(signed16.buffer, 1, 2, 1, yiq), SCI_STATUS_UNSUPPORTED_DATATYPE);
    // A window too small for the strip is refused rather than overrun.
    OutputBuffer small(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, 1, 1);
    EXPECT_EQ(MG2Decoder::writeOutput(small.buffer, 3, 2, 1, yiq), SCI_STATUS_INVALID_ARGUMENT);
}

TEST(MG2Array2D, PlaneHandOverAndCopies)
{
    Array2D a(2, 3, 2);
    // With rows of 3 samples, index 4 is column 1 of row 1.
    a.getPlane(1)[4] = 9.0f;
    EXPECT_EQ(statusOf([&] { (void)a.takePlane(2); }), MG2_STATUS_ARRAY_PLANE);
    Array2D one = a.takePlane(1);
    // Taking a plane moves it out and leaves an empty slot, which putPlane() fills again below.
    EXPECT_EQ(a.getPlane(1), nullptr);
    EXPECT_EQ(one.getPlane(0)[4], 9.0f);
    Array2D wrongSize(1, 2, 2);
    EXPECT_EQ(statusOf([&] { a.putPlane(1, std::move(wrongSize)); }), MG2_STATUS_PUT_PLANE);
    a.putPlane(1, std::move(one));
    EXPECT_EQ(a.getPlane(1)[4], 9.0f);

    Array2D target(2, 5, 4);
    // Offset 3 plus width 3 exceeds the target's 5 columns. Both refused copies must leave the
    // source's planes in place, because the valid copy further down still needs them.
    EXPECT_EQ(statusOf([&] { a.copyInto(target, 3, 0); }), MG2_STATUS_COPY_FIT);
    Array2D threePlanes(3, 5, 4);
    EXPECT_EQ(statusOf([&] { a.copyInto(threePlanes, 0, 0); }), MG2_STATUS_COPY_PLANES);
    a.copyInto(target, 2, 1);
    // The sample at (1, 1) moves by (2, 1) to (3, 2), index 2 x 5 + 3 = 13.
    EXPECT_EQ(target.getPlane(1)[(1 + 1) * 5 + 2 + 1], 9.0f);
    EXPECT_FALSE(a.hasPlanes());  // the copy frees the source's planes
}
