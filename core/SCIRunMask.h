#pragma once
// Run masks: for each row of a buffer window, the sorted runs of columns that a merge copies.

#include <cstddef>
#include <cstdint>

#include "core/SCUtilException.h"

class SCIScene;

// One row's runs in one allocation: a count of at least 1 followed by that many inclusive
// (start, end) column pairs. Runs ascend and do not overlap. Runs found by a scan are maximal,
// so they never touch; runs of an intersection may. A row without runs has no list at all.
//
// Made only by create (or a builder) and freed with delete.
// The class is 8-byte aligned and 8 bytes long, so the pairs that follow it are aligned too.
class alignas(8) SCIRunList {
public:
    struct Run {
        int32_t start;  // first column, inclusive
        int32_t end;    // last column, inclusive
    };

    // A new list holding copies of runs[0..count). count must be at least 1. Throws
    // SCUtilException(8) when memory is short or count is not positive.
    static SCIRunList* create(const Run* runs, int32_t count);

    int32_t getCount() const noexcept { return m_count; }
    const Run& getRun(int32_t i) const noexcept { return runs()[i]; }
    const Run* begin() const noexcept { return runs(); }
    const Run* end() const noexcept { return runs() + m_count; }

    // Index of the first run whose end is at col or later; getCount() when there is none.
    int32_t lowerBound(int32_t col) const noexcept;

    static void operator delete(void* p) noexcept;

private:
    explicit SCIRunList(int32_t count) noexcept : m_count(count) {}
    SCIRunList(const SCIRunList&) = delete;
    SCIRunList& operator=(const SCIRunList&) = delete;

    // The pairs follow the header in the same block.
    const Run* runs() const noexcept
    {
        return reinterpret_cast<const Run*>(reinterpret_cast<const unsigned char*>(this) + sizeof(SCIRunList));
    }

    int32_t m_count;
};

// A mask of numRows rows, each an owned SCIRunList or null (no runs). A new mask has no rows.
class SCIRunMask {
public:
    // Rows at or above this count are refused by init.
    static constexpr uint32_t MAX_ROWS = 1u << 30;

    SCIRunMask() noexcept = default;
    ~SCIRunMask();
    SCIRunMask(const SCIRunMask&) = delete;
    SCIRunMask& operator=(const SCIRunMask&) = delete;

    // Frees the old rows and makes numRows empty rows. 8 when the row array cannot be
    // allocated or numRows is MAX_ROWS or more (the mask then has no rows).
    [[nodiscard]] SCStatus init(uint32_t numRows) noexcept;

    uint32_t getNumRows() const noexcept { return m_numRows; }
    // The row's list, or null when it has none or row is not below getNumRows().
    const SCIRunList* getRow(uint32_t row) const noexcept;
    // Takes ownership of list: frees the row's old list and keeps list. A null list clears
    // the row. A list for a row outside the mask is freed.
    void setRow(uint32_t row, SCIRunList* list) noexcept;

    // Makes this mask the row-wise intersection of a and b: max(a, b) rows, of which those at
    // and beyond min(a, b) rows are empty. a or b may be this mask itself. 8 when memory is
    // short (this mask then has no rows).
    [[nodiscard]] SCStatus intersect(const SCIRunMask& a, const SCIRunMask& b) noexcept;

private:
    void freeRows() noexcept;

    uint32_t m_numRows = 0;
    SCIRunList** m_rows = nullptr;
};

// Collects the runs of one row. The block starts with room for 256 runs; when a run would not
// fit, it is reallocated to the needed count rounded up to a multiple of 256, so a builder
// reused for every row of a scan rarely allocates. Growth failures throw SCUtilException(8).
class SCIRunListBuilder {
public:
    static constexpr int32_t GROWTH_RUNS = 256;

    // Throws SCUtilException(8) when the first block cannot be allocated.
    SCIRunListBuilder();
    ~SCIRunListBuilder();
    SCIRunListBuilder(const SCIRunListBuilder&) = delete;
    SCIRunListBuilder& operator=(const SCIRunListBuilder&) = delete;

    // Forgets the collected runs; the block is kept.
    void clear() noexcept { m_count = 0; }
    // Appends [start, end]; the caller keeps the runs ascending.
    void append(int32_t start, int32_t end);
    // Appends the intersection of two lists, run by run.
    void appendIntersection(const SCIRunList& a, const SCIRunList& b);
    // A new list of the collected runs (the caller owns it), or null when there are none.
    SCIRunList* makeRunList() const;

    int32_t getCount() const noexcept { return m_count; }
    // Room of the block, in runs.
    int32_t getCapacity() const noexcept { return m_capacity; }

private:
    SCIRunList::Run* m_runs = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// Supplier of a shape mask: which pixels of a scene belong to the image at all. A stage
// offers one through SCIImageStage::getMaskSource; merges then copy only inside its runs.
class SCIMaskSource {
public:
    virtual ~SCIMaskSource();
    // Fills mask with one row per whole-pixel row of scene, columns counted from the scene's
    // first column. A failure status is passed up by the merge unchanged.
    [[nodiscard]] virtual SCStatus getShapeMask(const SCIScene& scene, SCIRunMask& mask) = 0;
};
