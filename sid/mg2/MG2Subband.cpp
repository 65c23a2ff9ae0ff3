/*
 * Builds the tree of wavelet coefficients that one image rectangle needs, fills its leaves from
 * the file and turns them back into samples. buildTree works out rectangles and weights from the
 * root down and numbers the leaves; decodeMG2Tree then walks the leaves, each decoding the tiles
 * it overlaps. synthesize comes last, since it frees the children whose samples it has used. For
 * neighbouring strips, makeOverlapTree keeps the rows shared with the earlier tree,
 * makeRemainderTree describes the rows below them, and mergeFrom can copy both into one tree.
 * Failures are thrown as SCUtilException with a status code.
 */
#include "sid/mg2/MG2Subband.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "core/SCIImageStage.h"
#include "sid/mg2/MG2BlockIterator.h"
#include "sid/mg2/MG2BlockSet.h"
#include "sid/mg2/MG2Dequantizer.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2HuffmanDecoder.h"
#include "sid/mg2/MG2Status.h"
#include "sid/mg2/MG2Synthesis.h"
#include "sid/mg2/MG2TileDecoder.h"

namespace {

// Weight of a level-0 node's subband and the per-level factor of the high and low children.
constexpr float kLevelWeight = 1.3215904f;
// An axis contributes kK when low-pass and its reciprocal kInvK when high-pass. The low-low child
// therefore weighs about 1.1496044^2 = 1.32159 times its parent, which is kLevelWeight, the two
// mixed children the same as the parent, and the high-high child about 0.757 times.
constexpr float kK = 1.1496044f;
constexpr double kInvK = 0.8698644206960049;
// Base of the decode level's share of the quantisation step.
constexpr double kStepBase = 1.5133281569763917;

// The children in walk order, as [x high][y high].
constexpr int kChildOrder[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// A null delegate means the work cannot be interrupted. Anything but success from the delegate
// counts as a request to stop, and the exception unwinds the whole decode or synthesis.
void pollInterrupt(SCIInterruptDelegate* interrupt)
{
    if (interrupt && interrupt->checkInterrupt() != SC_STATUS_SUCCESS)
        throw SCUtilException(MG2_STATUS_INTERRUPT);
}

// Multiplies in base^(2^i) for every set bit i of the exponent: 5 is binary 101, so the result is
// base * base^4. Exponent 0 gives 1.
double powerBySquaring(double base, uint32_t exponent) noexcept
{
    double result = 1.0;
    while (exponent) {
        if (exponent & 1)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// The decode level's factor of every step: 1 / 1.5133281569763917^level, in single precision.
float levelStepFactor(int32_t level) noexcept
{
    // Widened before the negation, because INT32_MIN has no positive counterpart in 32 bits.
    const uint32_t magnitude = level < 0 ? uint32_t(-int64_t(level)) : uint32_t(level);
    const double power = powerBySquaring(kStepBase, magnitude);
    // The power is rounded to float before the reciprocal is taken, and that rounding is part of
    // the result. Level 1 gives about 0.6608, level 2 about 0.4367, and level -1 about 1.5133.
    const float p = float(level < 0 ? 1.0 / power : power);
    return float(1.0 / double(p));
}

// Compares only whether both nodes are split. The callers recurse through the children, so whole
// trees are compared one node at a time.
bool sameShape(const MG2Subband& a, const MG2Subband& b) noexcept { return a.hasChildren() == b.hasChildren(); }

}  // namespace

MG2Subband::~MG2Subband() = default;

// Finds the size and weight of the root's level by stepping from level 0, then lets buildNode
// split downwards. The size must follow the same rounding as the splits, or the root would not
// match the subbands in the file.
std::unique_ptr<MG2Subband> MG2Subband::buildTree(uint32_t width, uint32_t height, uint32_t numBands,
                                                  uint32_t numLevels, const SCIRect& rect, int32_t level)
{
    if (level > 0 && uint32_t(level) > numLevels)
        throw SCUtilException(MG2_STATUS_NODE_LEVEL);
    int64_t w = width, h = height;
    float weight = 1.0f;
    if (level < 0) {
        // A 32-bit size shifted by at most 31 still fits in int64_t; buildNode then refuses
        // results above INT32_MAX.
        if (level < -31)
            throw SCUtilException(MG2_STATUS_NODE_RECT);
        w <<= -level;
        h <<= -level;
        float power = 1.0f;
        for (int32_t i = 0; i < -level; ++i)
            power *= kLevelWeight;
        // Magnified levels weigh less than 1: level -1 gives 1 / 1.3215904, about 0.757.
        weight = 1.0f / power;
    } else {
        for (int32_t i = 0; i < level; ++i) {
            // Rounds up because the low-pass half takes the odd sample: a width of 5 becomes 3,
            // then 2.
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            weight *= kLevelWeight;
        }
    }
    std::unique_ptr<MG2Subband> root = buildNode(nullptr, w, h, numBands, numLevels, rect, level, weight, false);
    // The numbers are the slots decodeLeaf looks up in the file index, so they must follow walk
    // order exactly. Two levels below the root give 7 leaves: 0 to 3 at the coarsest level, 4 to 6
    // at the next finer one. Inner nodes keep 0.
    int32_t index = 0;
    for (MG2SubbandWalker walk(*root); walk.get(); walk.next())
        walk.get()->m_subbandIndex = index++;
    return root;
}

// Creates one node and, unless it is a leaf, its four children with the rectangles getChildRegion
// derives from this one. The parent owns its children; m_parent is only a back pointer. An
// exception at any depth releases what was built so far.
std::unique_ptr<MG2Subband> MG2Subband::buildNode(MG2Subband* parent, int64_t width, int64_t height,
                                                  uint32_t numBands, uint32_t numLevels, const SCIRect& rect,
                                                  int32_t level, float weight, bool leaf)
{
    // Rectangles are inclusive, so x1 may be at most width - 1. The check runs for every node, so
    // a child region that comes out empty fails here as well.
    if (width > INT32_MAX || height > INT32_MAX || rect.x0 < 0 || rect.y0 < 0 || rect.x1 >= width ||
        rect.y1 >= height || isRectEmpty(rect))
        throw SCUtilException(MG2_STATUS_NODE_RECT);
    if (level > 0 && uint32_t(level) > numLevels)
        throw SCUtilException(MG2_STATUS_NODE_LEVEL);
    std::unique_ptr<MG2Subband> node(new MG2Subband());
    node->m_subbandWidth = int32_t(width);
    node->m_subbandHeight = int32_t(height);
    node->m_numBands = numBands;
    node->m_rect = rect;
    node->m_level = level;
    node->m_weight = weight;
    node->m_parent = parent;
    // A root already at the last level is a leaf itself, giving a tree of one node. Negative
    // levels are always split, since the comparison with numLevels applies from level 0 on.
    if (leaf || (level >= 0 && uint32_t(level) == numLevels))
        return node;
    for (const auto& c : kChildOrder) {
        const int xHigh = c[0], yHigh = c[1];
        SCIRect childRect;
        getChildRegion(childRect, rect, int32_t(width), int32_t(height), xHigh != 0, yHigh != 0);
        // The low half gets the extra sample of an odd size: 5 splits into 3 low and 2 high.
        const int64_t childWidth = xHigh ? width / 2 : (width + 1) / 2;
        const int64_t childHeight = yHigh ? height / 2 : (height + 1) / 2;
        const double xw = (xHigh ? kInvK : double(kK)) * double(weight);
        const float childWeight = float((yHigh ? kInvK : double(kK)) * xw);
        // High-pass subbands are leaves; the low-pass one is split again down to the last level.
        node->m_children[xHigh][yHigh] = buildNode(node.get(), childWidth, childHeight, numBands, numLevels, childRect,
                                                   level + 1, childWeight, xHigh || yHigh);
    }
    return node;
}

// Copies what identifies the subband, but neither rectangle, samples nor children; the caller has
// to set those.
std::unique_ptr<MG2Subband> MG2Subband::cloneShape(MG2Subband* parent) const
{
    std::unique_ptr<MG2Subband> n(new MG2Subband());
    n->m_subbandIndex = m_subbandIndex;
    n->m_subbandWidth = m_subbandWidth;
    n->m_subbandHeight = m_subbandHeight;
    n->m_weight = m_weight;
    n->m_level = m_level;
    n->m_numBands = m_numBands;
    n->m_parent = parent;
    return n;
}

// Keeps samples that already have the right plane count and size, so it can be called repeatedly
// without losing data. An empty rectangle gets no planes.
void MG2Subband::ensurePlanes()
{
    if (isRectEmpty(m_rect))
        return;
    const int32_t w = int32_t(m_rect.getNumCols()), h = int32_t(m_rect.getNumRows());
    if (getNumPlanes() == m_numBands && hasPlanes() && getWidth() == w && getHeight() == h)
        return;
    allocatePlanes(m_numBands, w, h);
}

// Intersects the rectangles of two trees node by node and copies a's samples at the leaves. Inner
// nodes get a rectangle but no samples.
std::unique_ptr<MG2Subband> MG2Subband::overlapNode(const MG2Subband& a, const MG2Subband& b, MG2Subband* parent)
{
    if (a.m_numBands != b.m_numBands)
        throw SCUtilException(MG2_STATUS_OVERLAP_PLANES);
    if (!sameShape(a, b))
        throw SCUtilException(MG2_STATUS_OVERLAP_SHAPE);
    std::unique_ptr<MG2Subband> n = a.cloneShape(parent);
    SCIRect r{std::max(a.m_rect.x0, b.m_rect.x0), std::max(a.m_rect.y0, b.m_rect.y0), std::min(a.m_rect.x1, b.m_rect.x1),
              std::min(a.m_rect.y1, b.m_rect.y1)};
    if (isRectEmpty(r)) {
        // Only a leaf below the root must share something; an inner node or a lone root may end up
        // with an empty rectangle.
        if (!a.hasChildren() && parent)
            throw SCUtilException(MG2_STATUS_TREE_RECT);
        r = SCIRect();
    }
    n->m_rect = r;
    if (!a.hasChildren()) {
        if (!isRectEmpty(r)) {
            n->ensurePlanes();
            if (a.hasPlanes() && a.getNumPlanes() == n->getNumPlanes()) {
                // Rows are copied one at a time because a's rows may be wider than the shared
                // part. If a holds rows 10 to 19 and b rows 16 to 27, rows 16 to 19 are shared and
                // copying starts at row 6 of a's plane.
                const size_t w = size_t(r.getNumCols());
                for (uint32_t p = 0; p < a.getNumPlanes(); ++p)
                    for (int32_t y = r.y0; y <= r.y1; ++y)
                        std::memcpy(n->getPlane(p) + size_t(y - r.y0) * w,
                                    a.getPlane(p) + size_t(y - a.m_rect.y0) * size_t(a.getWidth()) +
                                        size_t(r.x0 - a.m_rect.x0),
                                    w * sizeof(float));
            }
        }
        return n;
    }
    for (const auto& c : kChildOrder)
        n->m_children[c[0]][c[1]] = overlapNode(*a.m_children[c[0]][c[1]], *b.m_children[c[0]][c[1]], n.get());
    return n;
}

// A leaf below the root with nothing in common has already thrown in overlapNode, so null comes
// back only when the root itself is a leaf.
std::unique_ptr<MG2Subband> MG2Subband::makeOverlapTree(const MG2Subband& a, const MG2Subband& b)
{
    std::unique_ptr<MG2Subband> root = overlapNode(a, b, nullptr);
    const MG2Subband* leaf = root.get();
    while (leaf->hasChildren())
        leaf = leaf->m_children[0][0].get();
    if (isRectEmpty(leaf->m_rect))
        return nullptr;
    return root;
}

// Produces rectangles only: the leaves have no planes until decodeLeaf or ensurePlanes gives them
// some.
std::unique_ptr<MG2Subband> MG2Subband::remainderNode(const MG2Subband& a, const MG2Subband& c, MG2Subband* parent)
{
    if (a.m_numBands != c.m_numBands)
        throw SCUtilException(MG2_STATUS_REMAINDER_PLANES);
    if (!sameShape(a, c))
        throw SCUtilException(MG2_STATUS_REMAINDER_SHAPE);
    std::unique_ptr<MG2Subband> n = a.cloneShape(parent);
    const bool cEmpty = isRectEmpty(c.m_rect);
    // What is left of a is a single rectangle only if c starts at a's first row and spans the same
    // columns, so any other position is refused.
    if (!cEmpty && (c.m_rect.x0 != a.m_rect.x0 || c.m_rect.x1 != a.m_rect.x1 || c.m_rect.y0 != a.m_rect.y0 ||
                    c.m_rect.y1 > a.m_rect.y1))
        throw SCUtilException(MG2_STATUS_TREE_RECT);
    // With a on rows 16 to 27 and c on rows 16 to 19, rows 20 to 27 remain. An empty c gives an
    // empty remainder, not the whole of a; decodeLeaf and mergeFrom skip empty leaves.
    if (cEmpty || c.m_rect.y1 == a.m_rect.y1)
        n->m_rect = SCIRect();
    else
        n->m_rect = SCIRect{a.m_rect.x0, c.m_rect.y1 + 1, a.m_rect.x1, a.m_rect.y1};
    if (a.hasChildren())
        for (const auto& k : kChildOrder)
            n->m_children[k[0]][k[1]] = remainderNode(*a.m_children[k[0]][k[1]], *c.m_children[k[0]][k[1]], n.get());
    return n;
}

std::unique_ptr<MG2Subband> MG2Subband::makeRemainderTree(const MG2Subband& a, const MG2Subband& c)
{
    return remainderNode(a, c, nullptr);
}

// Descends both trees together and copies at the leaves only, so inner nodes of the target stay
// without samples. Rows that no merged source covers keep what they held, or zero if the planes
// are new.
void MG2Subband::mergeFrom(const MG2Subband& source)
{
    if (!sameShape(*this, source))
        throw SCUtilException(MG2_STATUS_MERGE_SHAPE);
    if (hasChildren()) {
        for (const auto& c : kChildOrder)
            m_children[c[0]][c[1]]->mergeFrom(*source.m_children[c[0]][c[1]]);
        return;
    }
    const SCIRect& s = source.m_rect;
    if (isRectEmpty(s))
        return;
    const bool inside = s.x0 == m_rect.x0 && s.x1 == m_rect.x1 && s.y0 >= m_rect.y0 && s.y1 <= m_rect.y1;
    if (!inside) {
        // A source of exactly (0, 0, 0, 0) is tolerated, but nothing is copied outside the target.
        if (s.x0 == 0 && s.y0 == 0 && s.x1 == 0 && s.y1 == 0)
            return;
        throw SCUtilException(MG2_STATUS_MERGE_RECT);
    }
    // Comes before the test of the source's planes, so the target leaf ends up with planes even if
    // the source has no samples.
    ensurePlanes();
    if (!source.hasPlanes())
        return;
    if (source.getNumPlanes() != getNumPlanes())
        throw SCUtilException(MG2_STATUS_COPY_PLANES);
    if (source.getWidth() != getWidth() || source.getHeight() != int32_t(s.getNumRows()))
        throw SCUtilException(MG2_STATUS_COPY_FIT);
    // Both sides have the same width, so the rows are contiguous and one copy per plane is enough.
    // Source rows 20 to 27 go into a target that starts at row 16 from its row 4 on.
    const size_t w = size_t(getWidth());
    for (uint32_t p = 0; p < getNumPlanes(); ++p)
        std::memcpy(getPlane(p) + size_t(s.y0 - m_rect.y0) * w, source.getPlane(p),
                    w * size_t(source.getHeight()) * sizeof(float));
}

// The children must be complete before their parent can be computed, hence the recursion first.
// Releasing them right after keeps just one level's result alive on the way up; the node then
// counts as a leaf, so a second call does nothing.
void MG2Subband::synthesize(SCIInterruptDelegate* interrupt)
{
    if (!hasChildren())
        return;
    for (const auto& c : kChildOrder)
        m_children[c[0]][c[1]]->synthesize(interrupt);
    synthesizeNode(interrupt);
    for (const auto& c : kChildOrder)
        m_children[c[0]][c[1]].reset();
}

// Undoes the split in two passes: vertically, ll with lh into the left half and hl with hh into
// the right half, then horizontally, joining both halves line by line. The children are left in
// place; synthesize removes them.
void MG2Subband::synthesizeNode(SCIInterruptDelegate* interrupt)
{
    if (!hasChildren())
        return;
    MG2Subband& ll = *m_children[0][0];
    MG2Subband& lh = *m_children[0][1];
    MG2Subband& hl = *m_children[1][0];
    MG2Subband& hh = *m_children[1][1];
    // Leaves that were never decoded or merged take part as zeros.
    for (MG2Subband* c : {&ll, &lh, &hl, &hh})
        c->ensurePlanes();
    // The vertical pass pairs ll with lh and hl with hh column by column, so each pair must cover
    // the same columns. Their row ranges may differ.
    if (ll.m_rect.x0 != lh.m_rect.x0 || ll.m_rect.x1 != lh.m_rect.x1)
        throw SCUtilException(MG2_STATUS_SYNTH_LEFT_COLUMNS);
    if (ll.getWidth() != lh.getWidth())
        throw SCUtilException(MG2_STATUS_SYNTH_LEFT_ROWS);
    if (hl.m_rect.x0 != hh.m_rect.x0 || hl.m_rect.x1 != hh.m_rect.x1)
        throw SCUtilException(MG2_STATUS_SYNTH_RIGHT_COLUMNS);
    if (hl.getWidth() != hh.getWidth())
        throw SCUtilException(MG2_STATUS_SYNTH_RIGHT_ROWS);
    for (MG2Subband* c : {&ll, &lh, &hl, &hh})
        if (c->getNumPlanes() != m_numBands || !c->hasPlanes())
            throw SCUtilException(MG2_STATUS_COPY_PLANES);

    const int32_t w = int32_t(m_rect.getNumCols()), h = int32_t(m_rect.getNumRows());
    const int32_t leftW = ll.getWidth(), rightW = hl.getWidth();
    // The halves, row-major: the node's rows over the low-x and the high-x columns.
    thread_local std::vector<float> left, right;
    // The buffers belong to the thread and only grow, so later nodes and planes reuse them. Their
    // size can exceed the current need; rows are addressed by leftW and rightW, not by the buffer
    // size.
    if (left.size() < size_t(leftW) * size_t(h))
        left.resize(size_t(leftW) * size_t(h));
    if (right.size() < size_t(rightW) * size_t(h))
        right.resize(size_t(rightW) * size_t(h));
    // The output is built apart from the node and moved in at the end, so an interrupt leaves the
    // node's own planes as they were.
    Array2D result;
    result.allocatePlanes(m_numBands, w, h, false);
    for (uint32_t p = 0; p < m_numBands; ++p) {
        synthesize97Columns(left.data(), leftW, m_rect.y0, m_rect.y1, ll.getPlane(p), ll.getWidth(), lh.getPlane(p),
                            lh.getWidth(), leftW, ll.m_subbandHeight, lh.m_subbandHeight);
        // One poll per column, made after the whole half has been transformed.
        for (int32_t c = 0; c < leftW; ++c)
            pollInterrupt(interrupt);
        synthesize97Columns(right.data(), rightW, m_rect.y0, m_rect.y1, hl.getPlane(p), hl.getWidth(), hh.getPlane(p),
                            hh.getWidth(), rightW, hl.m_subbandHeight, hh.m_subbandHeight);
        for (int32_t c = 0; c < rightW; ++c)
            pollInterrupt(interrupt);
        float* out = result.getPlane(p);
        for (int32_t r = 0; r < h; ++r)
            synthesize97Line(out + size_t(r) * size_t(w), m_rect.x0, m_rect.x1, left.data() + size_t(r) * size_t(leftW),
                             right.data() + size_t(r) * size_t(rightW), 1, ll.m_subbandWidth, hl.m_subbandWidth);
    }
    // Replaces the sample planes alone; rectangle, weight, level and links of the node stay.
    static_cast<Array2D&>(*this) = std::move(result);
}

// Goes through the blocks that meet the rectangle, then their bands, then the tiles. Each tile is
// entropy decoded, dequantised and copied to its place in the band's plane.
void MG2Subband::decodeLeaf(MG2DBInfo& index, int32_t decodeLevel, MG2TileCache& cache,
                            SCIInterruptDelegate* interrupt)
{
    if (isRectEmpty(m_rect))
        return;
    // Replaces any samples the leaf held, so rows kept from an earlier strip have to be merged in
    // after decoding, not before.
    allocatePlanes(m_numBands, int32_t(m_rect.getNumCols()), int32_t(m_rect.getNumRows()));
    // Subbands finer than the file's have numbers past its last one; their planes simply stay
    // zero.
    if (m_subbandIndex < 0 || uint32_t(m_subbandIndex) >= index.getNumSubbands())
        return;
    MG2SubbandInfo* info = index.getSubband(uint32_t(m_subbandIndex));
    if (!info)
        return;

    const float step0 = levelStepFactor(decodeLevel);
    MG2BlockIterator blocks(*info);
    SCStatus status = blocks.reset(m_rect);
    if (status != SC_STATUS_SUCCESS)
        throw SCUtilException(status);
    MG2HuffmanDecoder huffman;
    std::vector<int32_t> quantised;
    std::vector<float> values;
    while (blocks.getBlockSet()) {
        const MG2BlockSet& set = *blocks.getBlockSet();
        const SCIRect& blockRect = set.getRect();
        const int32_t blockNumber = int32_t(set.getBlockNumber());
        const uint32_t numBands = std::min(m_numBands, set.getNumBands());
        for (uint32_t b = 0; b < numBands; ++b) {
            MG2Band* band = set.getBand(b);
            // A band without data leaves its part of the plane at zero.
            if (!band || band->isSkipped())
                continue;
            // Code tables belong to one band of one block, so the decoder is rebuilt before that
            // band's first tile.
            status = huffman.build(band->getCodeCounts(), band->getSymbols(), band->getNumSymbols());
            if (status != SC_STATUS_SUCCESS)
                throw SCUtilException(status);
            // Dividing by the node's weight gives each subband its own step: with equal step0 and
            // band step, a high-high leaf of weight 0.757 gets a step about 1.32 times that of a
            // leaf of weight 1.
            const float step = float(double(step0) / double(m_weight) * double(band->getStep()));
            uint32_t tileWidth = 0, tileHeight = 0;
            band->getTileSize(tileWidth, tileHeight);
            if (tileWidth == 0 || tileHeight == 0)
                throw SCUtilException(MG2_STATUS_READ_ERROR);
            // Rounded up, as the last column and row of tiles may be cut off by the block's edge.
            // A block 256 wide with tiles of 64 has 4 columns; if columns 100 to 200 are needed,
            // only tile columns 1 to 3 are visited.
            const int64_t tileCols = (blockRect.getNumCols() + tileWidth - 1) / tileWidth;
            const int64_t tileRows = (blockRect.getNumRows() + tileHeight - 1) / tileHeight;
            // Only the tiles that meet the node's rectangle; numbering counts the others too.
            SCIRect need = intersectRects(blockRect, m_rect);
            if (isRectEmpty(need))
                continue;
            const int64_t firstCol = (int64_t(need.x0) - blockRect.x0) / tileWidth;
            const int64_t lastCol = (int64_t(need.x1) - blockRect.x0) / tileWidth;
            const int64_t firstRow = (int64_t(need.y0) - blockRect.y0) / tileHeight;
            const int64_t lastRow = (int64_t(need.y1) - blockRect.y0) / tileHeight;
            // Dithering applies to the first band alone, and only if the index asks for it.
            const uint8_t* dither = (index.getDither() && b == 0) ? info->getDitherOffsets() : nullptr;
            for (int64_t tr = firstRow; tr <= lastRow; ++tr)
                for (int64_t tc = firstCol; tc <= lastCol; ++tc) {
                    // Tiles are numbered row by row over the whole block: with 4 columns, row 2
                    // and column 1 give tile 9.
                    const int64_t t = tr * tileCols + tc;
                    if (tr >= tileRows || tc >= tileCols || t >= int64_t(band->getNumTiles()))
                        throw SCUtilException(MG2_STATUS_READ_ERROR);
                    SCIRect tile;
                    tile.x0 = int32_t(blockRect.x0 + tc * tileWidth);
                    tile.y0 = int32_t(blockRect.y0 + tr * tileHeight);
                    tile.x1 = int32_t(std::min<int64_t>(int64_t(tile.x0) + tileWidth - 1, blockRect.x1));
                    tile.y1 = int32_t(std::min<int64_t>(int64_t(tile.y0) + tileHeight - 1, blockRect.y1));
                    SCIRect e = intersectRects(tile, m_rect);
                    if (isRectEmpty(e))
                        continue;
                    const uint8_t* data = nullptr;
                    status = band->readTile(uint32_t(t), data);
                    if (status != SC_STATUS_SUCCESS)
                        throw SCUtilException(status);
                    const size_t size = size_t(band->getTileLength(uint32_t(t))) + 2;
                    const size_t ew = size_t(e.getNumCols()), eh = size_t(e.getNumRows());
                    // Sized for the wanted part e of the tile, not the full tile, and cleared
                    // because the buffer still holds the previous tile's values.
                    quantised.assign(ew * eh, 0);
                    values.resize(ew * eh);
                    pollInterrupt(interrupt);
                    // The cache is keyed by band, block, subband and tile. State left by an
                    // earlier decode of the same tile is passed in, or null if there is none, and
                    // the state that comes out is stored under the same key for the next strip.
                    MG2TileCacheEntry* entry = cache.find(int32_t(b), blockNumber, m_subbandIndex, int32_t(t));
                    std::unique_ptr<MG2TileResumeState> next = decodeMG2Tile(
                        huffman, data, size, quantised.data(), tile, e, entry ? entry->state.get() : nullptr);
                    cache.update(entry, int32_t(b), blockNumber, m_subbandIndex, int32_t(t), std::move(next));
                    pollInterrupt(interrupt);
                    MG2Dequantizer(e, dither).dequantize(values.data(), quantised.data(), step);
                    float* plane = getPlane(b);
                    const size_t stride = size_t(getWidth());
                    // Rows of e are packed in values but lie a full node width apart in the plane,
                    // so they are copied one by one.
                    for (size_t y = 0; y < eh; ++y)
                        std::memcpy(plane + (size_t(e.y0 - m_rect.y0) + y) * stride + size_t(e.x0 - m_rect.x0),
                                    values.data() + y * ew, ew * sizeof(float));
                }
        }
        // A block that fails to load, the first or a later one, ends the strip.
        status = blocks.next();
        if (status != SC_STATUS_SUCCESS)
            throw SCUtilException(status);
    }
}

// Starts at the deepest low-pass leaf, which is subband 0. A root without children is its own only
// leaf.
MG2SubbandWalker::MG2SubbandWalker(MG2Subband& root) noexcept : m_root(&root), m_current(&root)
{
    while (m_current->hasChildren())
        m_current = m_current->getChild(0, 0);
}

// Climbs until a node has a later sibling, then descends to the first leaf below it. The walk
// reads the live links, so the tree must not be synthesised during it. Reaching the root ends the
// walk, and further calls leave it ended.
void MG2SubbandWalker::next() noexcept
{
    MG2Subband* node = m_current;
    while (node && node != m_root) {
        MG2Subband* parent = node->getParent();
        int at = 0;
        while (at < 4 && parent->getChild(kChildOrder[at][0], kChildOrder[at][1]) != node)
            ++at;
        if (at + 1 < 4) {
            node = parent->getChild(kChildOrder[at + 1][0], kChildOrder[at + 1][1]);
            while (node->hasChildren())
                node = node->getChild(0, 0);
            m_current = node;
            return;
        }
        node = parent;
    }
    m_current = nullptr;
}

std::unique_ptr<MG2Subband> buildMG2SubbandTree(const MG2DBInfo& index, const SCIRect& rect, int32_t level)
{
    return MG2Subband::buildTree(index.getWidth(), index.getHeight(), index.getNumBands(), index.getNumLevels(), rect,
                                 level);
}

// Subbands are decoded from the coarsest to the finest. An exception stops the walk and leaves the
// leaves before it filled.
void decodeMG2Tree(MG2Subband& root, MG2DBInfo& index, int32_t decodeLevel, MG2TileCache& cache,
                   SCIInterruptDelegate* interrupt)
{
    for (MG2SubbandWalker walk(root); walk.get(); walk.next())
        walk.get()->decodeLeaf(index, decodeLevel, cache, interrupt);
}
