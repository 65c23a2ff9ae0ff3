#pragma once
// An in-memory R-tree of axis-aligned rectangles with an int32 payload each: the index through
// which the mosaic finds the tiles under a ground rectangle.

#include <cstdint>

#include "core/SCUtilException.h"

constexpr SCStatus SCI_STATUS_RTREE_ALLOCATION = 50216;  // "memory allocation failed"

// Insertion descends by least enlargement, splits full nodes quadratically and grows a new
// root when the root splits. Enlargement and waste are measured by the spherical volume of a
// box (sphericalVolume), not by its area, so that degenerate (zero-width) boxes still count.
//
// Built once, searched often: items are never removed; the destructor frees every node. Not
// reference-counted; one thread at a time.
class SCIRTree {
public:
    // A closed rectangle: touching edges and corners count as overlap.
    struct BBox {
        double xmin;
        double ymin;
        double xmax;
        double ymax;
    };

    // Fixed fan-out; a split leaves at least kMinSplit and at most kMaxSplit entries in each of
    // the two nodes (11 candidates: once one group has 7, the other gets the remaining 4).
    static constexpr int32_t kMaxEntries = 10;
    static constexpr int32_t kMinSplit = 4;
    static constexpr int32_t kMaxSplit = 7;

    struct Node;
    // A child (owned) in an inner node, a payload in a leaf.
    struct Entry {
        BBox box;
        union {
            Node* child;
            int32_t payload;
        };
    };
    struct Node {
        int32_t level = 0;  // 0 leaf, n: children at level n - 1
        int32_t count = 0;  // entries in use
        Entry entries[kMaxEntries];
    };

    // Called for every leaf entry that overlaps the searched box, with the entry's payload, its
    // box and the intersection of the two boxes (max of the minima, min of the maxima). A
    // non-zero status stops the search, which returns it.
    class SearchBBoxCallback {
    public:
        virtual ~SearchBBoxCallback() = default;
        [[nodiscard]] virtual SCStatus onItem(int32_t payload, const BBox& box, const BBox& intersection) = 0;
    };

    // An empty root leaf. Throws SCUtilException(8) when it cannot be allocated.
    SCIRTree();
    ~SCIRTree();
    SCIRTree(const SCIRTree&) = delete;
    SCIRTree& operator=(const SCIRTree&) = delete;

    // Adds one item. Returns 0, or 50216 when a new root cannot be allocated; throws
    // SCUtilException(8) when a split sibling cannot be allocated. Every node an insertion
    // needs is allocated before any node is changed, so a failed insertion leaves the tree as
    // it was.
    [[nodiscard]] SCStatus insert(const BBox& box, int32_t payload);

    // Calls back for every item whose box overlaps box, entries in slot order, depth first.
    // Returns 0, or the first non-zero status of the callback. The tree is not changed.
    [[nodiscard]] SCStatus search(const BBox& box, SearchBBoxCallback& callback) const;

    // Union of all item boxes; (0, 0, 0, 0) for an empty tree.
    BBox getBounds() const noexcept;

    // Successful insertions.
    int32_t getItemCount() const noexcept { return m_itemCount; }
    // The root node (never null), for callers that walk the structure.
    const Node& getRoot() const noexcept { return *m_root; }

    // ((ymax - ymin)^2 + (xmax - xmin)^2) x 0.78539825: pi/4 times the squared diagonal, with
    // the constant held as this short decimal so that tie-breaking is reproducible.
    static double sphericalVolume(const BBox& b) noexcept;

private:
    struct NodePool;

    static void freeNode(Node* node) noexcept;
    static BBox getNodeBounds(const Node& node) noexcept;
    static int32_t chooseSubtree(const Node& node, const BBox& box) noexcept;
    static bool insertRecursive(Node& node, const Entry& entry, NodePool& pool, Entry& sibling) noexcept;
    static void splitNode(Node& node, const Entry& extra, Node* spare, Entry& sibling) noexcept;

    Node* m_root = nullptr;
    int32_t m_itemCount = 0;
};
