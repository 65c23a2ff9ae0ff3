#pragma once
// The subband trees of the MG2 decoder. A tree holds, for one rectangle of the image at a decode
// level, exactly the coefficients of every subband between that level and the coarsest one that
// the wavelet synthesis of the rectangle needs. Each node covers one subband at one level; a node
// that is split has four children indexed [x high][y high]: [0][0] the low-pass subband one level
// coarser (split again until the image's last level), the other three high-pass subbands (leaves).
//
// Leaves are numbered in walk order (MG2SubbandWalker): the coarsest low-pass subband is 0, then
// the three high-pass subbands of every level from the coarsest to the finest in the order
// [1][0], [0][1], [1][1]; these are the subband slots of the file index. Levels finer than the
// image's (a decode at a magnification above 1) get numbers beyond the file's subbands and stay
// zero.

#include <cstdint>
#include <memory>

#include "core/SCIRect.h"
#include "sid/mg2/MG2Array2D.h"

class MG2DBInfo;
class MG2TileCache;
class SCIInterruptDelegate;

class MG2Subband : public Array2D {
public:
    ~MG2Subband() override;

    // The tree of rect (inclusive, in coordinates of the image at `level`, a negative level
    // magnifying) over an image of width x height samples at level 0 with numBands planes and
    // numLevels levels. Throws 8008 for a node rectangle that is empty or leaves its subband,
    // 8009 for a level beyond numLevels.
    static std::unique_ptr<MG2Subband> buildTree(uint32_t width, uint32_t height, uint32_t numBands,
                                                 uint32_t numLevels, const SCIRect& rect, int32_t level);

    int32_t getSubbandIndex() const noexcept { return m_subbandIndex; }
    int32_t getSubbandWidth() const noexcept { return m_subbandWidth; }
    int32_t getSubbandHeight() const noexcept { return m_subbandHeight; }
    int32_t getLevel() const noexcept { return m_level; }
    float getWeight() const noexcept { return m_weight; }
    uint32_t getNumBands() const noexcept { return m_numBands; }
    // The samples the node holds, in its subband's coordinates.
    const SCIRect& getRect() const noexcept { return m_rect; }
    bool hasChildren() const noexcept { return m_children[0][0] != nullptr; }
    MG2Subband* getChild(int xHigh, int yHigh) const noexcept { return m_children[xHigh][yHigh].get(); }
    MG2Subband* getParent() const noexcept { return m_parent; }

    // A tree of the shape of a and b whose rectangles are the rows a and b share (the trees of
    // two consecutive strips), the leaves holding a's samples of them. Null when the coarsest
    // leaf has nothing in common. Throws 8012 (plane counts differ), 8013 (shapes differ), 8014
    // (a leaf below the root without common rows).
    static std::unique_ptr<MG2Subband> makeOverlapTree(const MG2Subband& a, const MG2Subband& overlap);
    // A tree of a's shape whose rectangles are the rows of a below those of c (an overlap tree
    // of a), empty where c reaches a's last row. Throws 8015 (plane counts differ), 8016 (shapes
    // differ), 8014 (c's rectangle does not start a's columns and first row inside a).
    static std::unique_ptr<MG2Subband> makeRemainderTree(const MG2Subband& a, const MG2Subband& c);
    // Copies every leaf's samples of source (a tree of the same shape whose leaf rectangles are
    // rows of this tree's) into this tree, giving leaves zero planes first where they have none.
    // Throws 8011 (shapes differ), 8023 (a source rectangle outside its target).
    void mergeFrom(const MG2Subband& source);

    // Synthesises the tree bottom-up; afterwards only this node holds samples (its children are
    // gone). Throws 8024-8028 for children that do not line up, 8040 when the interrupt delegate
    // asks to stop (polled after every column).
    void synthesize(SCIInterruptDelegate* interrupt);
    // The inverse 9/7 transform of this node's four children into its planes.
    void synthesizeNode(SCIInterruptDelegate* interrupt);

    // Decodes this leaf's coefficients from the file (zeros where the file has none), level
    // being the level of the whole decode. Throws the statuses of block and tile decoding.
    void decodeLeaf(MG2DBInfo& index, int32_t decodeLevel, MG2TileCache& cache, SCIInterruptDelegate* interrupt);

    // Zero planes of the rectangle's size when the node has none.
    void ensurePlanes();

private:
    MG2Subband() = default;
    static std::unique_ptr<MG2Subband> buildNode(MG2Subband* parent, int64_t width, int64_t height, uint32_t numBands,
                                                 uint32_t numLevels, const SCIRect& rect, int32_t level, float weight,
                                                 bool leaf);
    std::unique_ptr<MG2Subband> cloneShape(MG2Subband* parent) const;
    static std::unique_ptr<MG2Subband> overlapNode(const MG2Subband& a, const MG2Subband& b, MG2Subband* parent);
    static std::unique_ptr<MG2Subband> remainderNode(const MG2Subband& a, const MG2Subband& c, MG2Subband* parent);

    int32_t m_subbandIndex = 0;
    int32_t m_subbandWidth = 0;
    int32_t m_subbandHeight = 0;
    float m_weight = 1.0f;
    SCIRect m_rect;
    int32_t m_level = 0;
    uint32_t m_numBands = 0;
    std::unique_ptr<MG2Subband> m_children[2][2];
    MG2Subband* m_parent = nullptr;
};

// Visits the leaves of a tree in subband order.
class MG2SubbandWalker {
public:
    explicit MG2SubbandWalker(MG2Subband& root) noexcept;
    // The current leaf, null when the walk is over.
    MG2Subband* get() const noexcept { return m_current; }
    void next() noexcept;

private:
    MG2Subband* m_root;
    MG2Subband* m_current;
};

// The tree of rect at absolute level `level` over the index's image.
std::unique_ptr<MG2Subband> buildMG2SubbandTree(const MG2DBInfo& index, const SCIRect& rect, int32_t level);

// decodeLeaf for every leaf of the tree in walk order.
void decodeMG2Tree(MG2Subband& root, MG2DBInfo& index, int32_t decodeLevel, MG2TileCache& cache,
                   SCIInterruptDelegate* interrupt);
