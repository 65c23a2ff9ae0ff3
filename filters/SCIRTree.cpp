/*
 * Indexes rectangles with integer payloads in a tree whose inner entries each carry the box
 * enclosing their child. An insertion first predicts which full nodes will split and allocates
 * their siblings, then descends the same path, splitting and refreshing boxes on the way back up,
 * so running out of memory leaves the tree as it was. Descent and splitting both judge boxes by
 * one size measure based on the squared diagonal. A search goes down only into entries whose boxes
 * meet the query and hands the matching leaf items to a callback, which can stop it through its
 * status.
 */
#include "filters/SCIRTree.h"

#include <new>

namespace {

using BBox = SCIRTree::BBox;

// Where a comparison is false, b's edge is taken, so a NaN edge in a is dropped while one in b is
// kept; the result depends on argument order.
BBox unite(const BBox& a, const BBox& b) noexcept
{
    return {a.xmin < b.xmin ? a.xmin : b.xmin, a.ymin < b.ymin ? a.ymin : b.ymin,
            a.xmax > b.xmax ? a.xmax : b.xmax, a.ymax > b.ymax ? a.ymax : b.ymax};
}

// Edges are inclusive: x ranges 0 to 1 and 1 to 2 overlap. A comparison with a NaN edge is false
// and so never rules a box out.
bool overlaps(const BBox& a, const BBox& b) noexcept
{
    return !(a.xmax < b.xmin || b.xmax < a.xmin || a.ymax < b.ymin || b.ymax < a.ymin);
}

}  // namespace

// The nodes one insertion may need, allocated before the tree is touched.
struct SCIRTree::NodePool {
    Node* nodes[64] = {};
    int32_t count = 0;

    // Returns null once empty, which splitNode would dereference; insert must therefore stock one
    // node per split.
    Node* take() noexcept { return count > 0 ? nodes[--count] : nullptr; }
    // Frees the nodes that were not taken, including those already allocated when a later
    // allocation fails.
    ~NodePool()
    {
        while (count > 0)
            delete nodes[--count];
    }
};

// Grows with the squared diagonal, not the area, so a flat box still has a size: 4 by 0 gives 16 x
// 0.78539825. The constant scales both sides of the comparisons here and does not change which box
// wins.
double SCIRTree::sphericalVolume(const BBox& b) noexcept
{
    const double dx = b.xmax - b.xmin;
    const double dy = b.ymax - b.ymin;
    return (dy * dy + dx * dx) * 0.78539825;
}

SCIRTree::SCIRTree()
{
    // The root exists from construction on, so the other methods dereference m_root without a null
    // check.
    m_root = new (std::nothrow) Node();
    if (!m_root)
        throw SCUtilException(SC_STATUS_NO_MEMORY);
}

SCIRTree::~SCIRTree()
{
    freeNode(m_root);
}

void SCIRTree::freeNode(Node* node) noexcept
{
    if (!node)
        return;
    // Only entries above leaf level own a child; a leaf's entries carry payloads.
    if (node->level > 0)
        for (int32_t i = 0; i < node->count; ++i)
            freeNode(node->entries[i].child);
    node->level = -1;
    delete node;
}

SCIRTree::BBox SCIRTree::getNodeBounds(const Node& node) noexcept
{
    // An empty node yields a point at the origin, so getBounds of an empty tree looks the same as
    // that of a single item there.
    if (node.count <= 0)
        return {0.0, 0.0, 0.0, 0.0};
    BBox b = node.entries[0].box;
    for (int32_t i = 1; i < node.count; ++i)
        b = unite(b, node.entries[i].box);
    return b;
}

SCIRTree::BBox SCIRTree::getBounds() const noexcept
{
    return getNodeBounds(*m_root);
}

// Picks the entry that grows least, then the smaller one, then the lower index. If 10 by 10 and 5
// by 5 entries both contain the box, both grow by 0 and the 5 by 5 one wins. Needs at least one
// entry.
int32_t SCIRTree::chooseSubtree(const Node& node, const BBox& box) noexcept
{
    int32_t best = 0;
    double bestVolume = sphericalVolume(node.entries[0].box);
    double bestEnlargement = sphericalVolume(unite(node.entries[0].box, box)) - bestVolume;
    for (int32_t i = 1; i < node.count; ++i) {
        const double volume = sphericalVolume(node.entries[i].box);
        const double enlargement = sphericalVolume(unite(node.entries[i].box, box)) - volume;
        if (enlargement < bestEnlargement || (enlargement == bestEnlargement && volume < bestVolume)) {
            best = i;
            bestVolume = volume;
            bestEnlargement = enlargement;
        }
    }
    return best;
}

// Equal boxes or payloads are not merged; each call adds an item.
SCStatus SCIRTree::insert(const BBox& box, int32_t payload)
{
    // Walk the path the insertion will take: the nodes that split are the full ones at its
    // bottom, and when the root is among them the tree grows a level. Each split takes one new
    // sibling, so all of them (and a new root) are allocated before anything changes.
    const Node* path[64];
    int32_t depth = 0;
    for (const Node* node = m_root;; node = node->entries[chooseSubtree(*node, box)].child) {
        path[depth++] = node;
        if (node->level <= 0 || depth == 64)
            break;
    }
    int32_t splits = 0;
    // Counting stops at the first node with room, because that node absorbs the sibling from
    // below. In a path of three with the leaf and its parent full but not the root, splits is 2
    // and no new root is needed.
    while (splits < depth && path[depth - 1 - splits]->count >= kMaxEntries)
        ++splits;

    NodePool pool;
    for (int32_t i = 0; i < splits; ++i) {
        pool.nodes[pool.count] = new (std::nothrow) Node();
        if (!pool.nodes[pool.count])
            throw SCUtilException(SC_STATUS_NO_MEMORY);
        ++pool.count;
    }
    Node* newRoot = nullptr;
    if (splits == depth) {
        newRoot = new (std::nothrow) Node();
        if (!newRoot)
            return SCI_STATUS_RTREE_ALLOCATION;
    }

    Entry entry;
    entry.box = box;
    entry.payload = payload;
    Entry sibling;
    // The descent makes the same choices as the walk above, since boxes change only on the way
    // back up. It returns true just when the root was full too, that is when splits equals depth,
    // so newRoot is not null in this branch.
    if (insertRecursive(*m_root, entry, pool, sibling)) {
        newRoot->level = m_root->level + 1;
        newRoot->count = 2;
        newRoot->entries[0].box = getNodeBounds(*m_root);
        newRoot->entries[0].child = m_root;
        newRoot->entries[1] = sibling;
        m_root = newRoot;
    } else {
        delete newRoot;
    }
    ++m_itemCount;
    return SC_STATUS_SUCCESS;
}

// Returns true when node itself split; sibling then describes the new node, which the caller must
// place one level up. On false, sibling is left untouched.
bool SCIRTree::insertRecursive(Node& node, const Entry& entry, NodePool& pool, Entry& sibling) noexcept
{
    if (node.level > 0) {
        const int32_t i = chooseSubtree(node, entry.box);
        Node& child = *node.entries[i].child;
        Entry childSibling;
        const bool childSplit = insertRecursive(child, entry, pool, childSibling);
        // The child's box is current before this node can split, so the split sees true boxes.
        node.entries[i].box = getNodeBounds(child);
        if (!childSplit)
            return false;
        if (node.count < kMaxEntries) {
            node.entries[node.count++] = childSibling;
            return false;
        }
        splitNode(node, childSibling, pool.take(), sibling);
        return true;
    }
    if (node.count < kMaxEntries) {
        node.entries[node.count++] = entry;
        return false;
    }
    splitNode(node, entry, pool.take(), sibling);
    return true;
}

void SCIRTree::splitNode(Node& node, const Entry& extra, Node* spare, Entry& sibling) noexcept
{
    constexpr int32_t kCandidates = kMaxEntries + 1;
    // The entries are copied out first because both groups are rebuilt in place, one of them over
    // node's own array.
    Entry candidates[kCandidates];
    for (int32_t k = 0; k < kMaxEntries; ++k)
        candidates[k] = node.entries[k];
    candidates[kMaxEntries] = extra;

    Node& other = *spare;
    // Siblings stay on the same level, which keeps the leaves at equal depth.
    other.level = node.level;
    other.count = 0;
    node.count = 0;

    double volumes[kCandidates];
    for (int32_t k = 0; k < kCandidates; ++k)
        volumes[k] = sphericalVolume(candidates[k].box);

    // Seeds: the pair that wastes most when put together. Starting from the first pair (not
    // from minus infinity) keeps a pair even when every waste is NaN.
    int32_t seed1 = 0, seed2 = 1;
    double bestWaste = sphericalVolume(unite(candidates[0].box, candidates[1].box)) - volumes[0] - volumes[1];
    for (int32_t i = 0; i < kCandidates; ++i)
        for (int32_t j = i + 1; j < kCandidates; ++j) {
            // Waste is the size of the union beyond the two boxes. Leaving out the constant, unit
            // squares starting at x = 0 and x = 9 give 101 - 2 - 2 = 97, adjacent ones 5 - 2 - 2 =
            // 1, so distant boxes become the seeds.
            const double waste = sphericalVolume(unite(candidates[i].box, candidates[j].box)) - volumes[i] - volumes[j];
            if (waste > bestWaste) {
                bestWaste = waste;
                seed1 = i;
                seed2 = j;
            }
        }

    bool assigned[kCandidates] = {};
    int32_t numAssigned = 2;
    assigned[seed1] = assigned[seed2] = true;
    node.entries[node.count++] = candidates[seed1];
    other.entries[other.count++] = candidates[seed2];
    BBox bounds1 = candidates[seed1].box, bounds2 = candidates[seed2].box;
    double volume1 = volumes[seed1], volume2 = volumes[seed2];

    // Stopping at kMaxSplit guarantees the other group at least kCandidates - kMaxSplit entries.
    while (numAssigned < kCandidates && node.count < kMaxSplit && other.count < kMaxSplit) {
        // Each round places the candidate with the strongest preference, the largest gap between
        // the two growths. Starting at 0 lets a candidate without preference still be chosen by
        // the equality branch.
        double best = 0.0;
        int32_t chosen = -1;
        int32_t group = 0;
        for (int32_t k = 0; k < kCandidates; ++k) {
            if (assigned[k])
                continue;
            const double d1 = sphericalVolume(unite(bounds1, candidates[k].box)) - volume1;
            const double d2 = sphericalVolume(unite(bounds2, candidates[k].box)) - volume2;
            if (d2 - d1 > best) {
                chosen = k;
                group = 1;
                best = d2 - d1;
            } else if (d1 - d2 > best) {
                chosen = k;
                group = 2;
                best = d1 - d2;
            } else if (d1 - d2 == best) {
                chosen = k;
                group = volume2 > volume1 ? 1 : (node.count < other.count ? 1 : 2);
            }
        }
        if (chosen < 0) {
            // Every score was NaN (boxes with infinite or NaN edges): no preference exists, so
            // the first unassigned candidate goes to the smaller group and the split still ends.
            for (chosen = 0; assigned[chosen]; ++chosen) {}
            group = node.count < other.count ? 1 : 2;
        }
        assigned[chosen] = true;
        ++numAssigned;
        if (group == 1) {
            node.entries[node.count++] = candidates[chosen];
            bounds1 = unite(bounds1, candidates[chosen].box);
            volume1 = sphericalVolume(bounds1);
        } else {
            other.entries[other.count++] = candidates[chosen];
            bounds2 = unite(bounds2, candidates[chosen].box);
            volume2 = sphericalVolume(bounds2);
        }
    }

    // One group is full: the rest go to the other.
    Node& rest = node.count < other.count ? node : other;
    for (int32_t k = 0; k < kCandidates; ++k)
        if (!assigned[k])
            rest.entries[rest.count++] = candidates[k];

    // Only the new node's box is reported; the caller recomputes the box of node, whose entries
    // have changed as well.
    sibling.box = getNodeBounds(other);
    sibling.child = &other;
}

// Items arrive in entry order, not payload order, so a caller needing an order must sort. The
// callback must not insert into this tree, since a split rewrites the entries being walked.
SCStatus SCIRTree::search(const BBox& box, SearchBBoxCallback& callback) const
{
    struct Walker {
        const BBox& box;
        SearchBBoxCallback& callback;
        SCStatus visit(const Node& node) const
        {
            for (int32_t i = 0; i < node.count; ++i) {
                const Entry& e = node.entries[i];
                if (!overlaps(box, e.box))
                    continue;
                SCStatus status;
                if (node.level > 0) {
                    status = visit(*e.child);
                } else {
                    // The part of the item inside the query. It has zero width or height when the
                    // two only touch, which lets the callback tell contact from real overlap.
                    const BBox cut = {box.xmin > e.box.xmin ? box.xmin : e.box.xmin,
                                      box.ymin > e.box.ymin ? box.ymin : e.box.ymin,
                                      box.xmax < e.box.xmax ? box.xmax : e.box.xmax,
                                      box.ymax < e.box.ymax ? box.ymax : e.box.ymax};
                    status = callback.onItem(e.payload, e.box, cut);
                }
                // A status other than success from the callback ends the walk at every level and
                // becomes the result of search.
                if (status != SC_STATUS_SUCCESS)
                    return status;
            }
            return SC_STATUS_SUCCESS;
        }
    };
    return Walker{box, callback}.visit(*m_root);
}
