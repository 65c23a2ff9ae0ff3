#include "core/SCIRunMask.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------------------
// SCIRunList

static_assert(sizeof(SCIRunList) == 8 && alignof(SCIRunList) == 8, "the pairs follow the header aligned");

SCIRunList* SCIRunList::create(const Run* runs, int32_t count)
{
    if (count <= 0)
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    const size_t bytes = sizeof(SCIRunList) + size_t(count) * sizeof(Run);
    void* block = ::operator new(bytes, std::nothrow);
    if (block == nullptr)
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    SCIRunList* list = new (block) SCIRunList(count);
    std::memcpy(static_cast<unsigned char*>(block) + sizeof(SCIRunList), runs, size_t(count) * sizeof(Run));
    return list;
}

void SCIRunList::operator delete(void* p) noexcept
{
    ::operator delete(p);
}

int32_t SCIRunList::lowerBound(int32_t col) const noexcept
{
    // Runs ascend without overlap, so their ends ascend too.
    const Run* first = std::lower_bound(begin(), end(), col,
                                        [](const Run& run, int32_t c) { return run.end < c; });
    return int32_t(first - begin());
}

// ---------------------------------------------------------------------------------------------
// SCIRunMask

SCIRunMask::~SCIRunMask()
{
    freeRows();
}

void SCIRunMask::freeRows() noexcept
{
    for (uint32_t r = 0; r < m_numRows; ++r)
        delete m_rows[r];
    delete[] m_rows;
    m_rows = nullptr;
    m_numRows = 0;
}

SCStatus SCIRunMask::init(uint32_t numRows) noexcept
{
    freeRows();
    if (numRows >= MAX_ROWS)
        return SC_STATUS_NO_MEMORY;
    if (numRows == 0)
        return SC_STATUS_SUCCESS;
    m_rows = new (std::nothrow) SCIRunList*[numRows]();
    if (m_rows == nullptr)
        return SC_STATUS_NO_MEMORY;
    m_numRows = numRows;
    return SC_STATUS_SUCCESS;
}

const SCIRunList* SCIRunMask::getRow(uint32_t row) const noexcept
{
    return row < m_numRows ? m_rows[row] : nullptr;
}

void SCIRunMask::setRow(uint32_t row, SCIRunList* list) noexcept
{
    if (row >= m_numRows) {
        delete list;
        return;
    }
    delete m_rows[row];
    m_rows[row] = list;
}

SCStatus SCIRunMask::intersect(const SCIRunMask& a, const SCIRunMask& b) noexcept
{
    try {
        // Built aside first, so that a or b may be this mask.
        SCIRunMask result;
        const uint32_t rows = std::max(a.m_numRows, b.m_numRows);
        const uint32_t common = std::min(a.m_numRows, b.m_numRows);
        const SCStatus status = result.init(rows);
        if (status != SC_STATUS_SUCCESS) {
            freeRows();
            return status;
        }
        SCIRunListBuilder builder;
        for (uint32_t r = 0; r < common; ++r) {
            const SCIRunList* la = a.m_rows[r];
            const SCIRunList* lb = b.m_rows[r];
            if (la == nullptr || lb == nullptr)
                continue;
            builder.clear();
            builder.appendIntersection(*la, *lb);
            result.setRow(r, builder.makeRunList());
        }
        freeRows();
        std::swap(m_numRows, result.m_numRows);
        std::swap(m_rows, result.m_rows);
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        freeRows();
        return e.getStatus();
    } catch (...) {
        freeRows();
        return SC_STATUS_NO_MEMORY;
    }
}

// ---------------------------------------------------------------------------------------------
// SCIRunListBuilder

SCIRunListBuilder::SCIRunListBuilder()
{
    m_runs = static_cast<SCIRunList::Run*>(std::malloc(size_t(GROWTH_RUNS) * sizeof(SCIRunList::Run)));
    if (m_runs == nullptr)
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    m_capacity = GROWTH_RUNS;
}

SCIRunListBuilder::~SCIRunListBuilder()
{
    std::free(m_runs);
}

void SCIRunListBuilder::append(int32_t start, int32_t end)
{
    if (m_count == m_capacity) {
        // The needed count rounded up to a multiple of the growth step. A row holds at most
        // one run per column, so the count stays far below the int32 range.
        const int64_t needed = int64_t(m_count) + 1;
        const int64_t capacity = (needed + GROWTH_RUNS - 1) / GROWTH_RUNS * GROWTH_RUNS;
        if (capacity > INT32_MAX / int64_t(sizeof(SCIRunList::Run)))
            throw SCUtilException(SC_STATUS_NO_MEMORY);
        void* grown = std::realloc(m_runs, size_t(capacity) * sizeof(SCIRunList::Run));
        if (grown == nullptr)
            throw SCUtilException(SC_STATUS_NO_MEMORY);
        m_runs = static_cast<SCIRunList::Run*>(grown);
        m_capacity = int32_t(capacity);
    }
    m_runs[m_count].start = start;
    m_runs[m_count].end = end;
    ++m_count;
}

void SCIRunListBuilder::appendIntersection(const SCIRunList& a, const SCIRunList& b)
{
    int32_t i = 0;
    int32_t j = 0;
    while (i < a.getCount() && j < b.getCount()) {
        const SCIRunList::Run& ra = a.getRun(i);
        const SCIRunList::Run& rb = b.getRun(j);
        const int32_t lo = std::max(ra.start, rb.start);
        const int32_t hi = std::min(ra.end, rb.end);
        if (hi >= lo)
            append(lo, hi);
        // The run that ends first cannot meet anything further in the other list.
        if (ra.end == hi)
            ++i;
        if (rb.end == hi)
            ++j;
    }
}

SCIRunList* SCIRunListBuilder::makeRunList() const
{
    if (m_count == 0)
        return nullptr;
    return SCIRunList::create(m_runs, m_count);
}

// ---------------------------------------------------------------------------------------------
// SCIMaskSource

SCIMaskSource::~SCIMaskSource() = default;
