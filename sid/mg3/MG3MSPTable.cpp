/*
 * Remembers where the first present plane of a subblock lies, in two forms that trade memory
 * against reading. The full table stores an entry per subblock and answers a lookup by binary
 * search, without touching the reader. The partial table stores one position per row of subblocks
 * plus presence bits, and has the reader walk from that position to the subblock wanted. Inserts
 * come first in both; lookups then apply the same band and plane test to what was found.
 */
#include "sid/mg3/MG3MSPTable.h"

#include <algorithm>
#include <new>

#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PlaneReader.h"
#include "sid/mg3/MG3Status.h"

MG3MSPTable::~MG3MSPTable() = default;

// With a stored start at band 2, plane 3, a request for band 2, plane 2 fails, while band 2, plane
// 3 and band 3, plane 0 both pass.
bool MG3MSPTable::notAfter(uint16_t band, uint8_t plane, const MG3PlaneDesc& request)
{
    return band < request.band || (band == request.band && request.plane >= plane);
}

// The count array is not copied and every insert reads it, so it must stay alive until the last
// insert.
MG3FullMSPTable::MG3FullMSPTable(const MG3ImageInfo* info, uint8_t numSubbands, const uint32_t* subblockCounts,
                                 uint16_t numBands, uint8_t planesPerBand)
    : MG3MSPTable(info), m_numSubbands(numSubbands), m_subblockCounts(subblockCounts), m_numBands(numBands),
      m_planesPerBand(planesPerBand)
{
}

MG3FullMSPTable::~MG3FullMSPTable() = default;

SCStatus MG3FullMSPTable::insert(const MG3PlaneDesc& desc, const MG3PlanePosition& position)
{
    // The subband test comes first because it guards the index into the count array.
    if (desc.subband >= m_numSubbands || desc.subblock >= m_subblockCounts[desc.subband])
        return MG3_STATUS_BAD_ARGUMENT;
    try {
        if (m_subbands.empty())
            m_subbands.resize(m_numSubbands);
        SubbandEntries& subband = m_subbands[desc.subband];
        std::vector<Entry>& entries = subband.entries;
        // Only the sorted part is searched, so a repeat of a subblock still waiting in the
        // unsorted tail is appended here and dropped later by merge. The iterators die at
        // push_back, which is why the order is judged before it.
        const auto sortedEnd = entries.begin() + std::ptrdiff_t(subband.sorted);
        const auto at = std::lower_bound(entries.begin(), sortedEnd, desc.subblock,
                                         [](const Entry& e, uint32_t n) { return e.subblock < n; });
        if (at != sortedEnd && at->subblock == desc.subblock)
            return SC_STATUS_SUCCESS; // the first insert wins
        // After every sorted entry and none out of order before it: the common case.
        const bool inOrder = at == sortedEnd && subband.sorted == entries.size();
        entries.push_back(Entry{position.dataPosition, position.headerPosition, desc.subblock, desc.band, desc.plane});
        ++m_entryCount;
        if (inOrder) {
            ++subband.sorted;
        } else {
            // Once a tail exists, even a subblock higher than all sorted ones joins it. Inserting
            // 0, 1, 4, 2, 6 leaves 0, 1, 4 sorted and 2, 6 in the tail.
            m_pending = true;
            // Merged once the unsorted part is as large as the sorted one, so repeats cannot pile
            // up and every entry takes part in a logarithmic number of merges.
            if (entries.size() - subband.sorted >= std::max<size_t>(subband.sorted, 1024))
                merge(subband);
        }
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

void MG3FullMSPTable::merge(SubbandEntries& subband)
{
    std::vector<Entry>& entries = subband.entries;
    if (subband.sorted == entries.size())
        return;
    auto bySubblock = [](const Entry& a, const Entry& b) { return a.subblock < b.subblock; };
    const auto middle = entries.begin() + std::ptrdiff_t(subband.sorted);
    // Both steps are stable, so of the entries of one subblock the one inserted first comes first
    // and is the one kept.
    std::stable_sort(middle, entries.end(), bySubblock);
    std::inplace_merge(entries.begin(), middle, entries.end(), bySubblock);
    const auto last = std::unique(entries.begin(), entries.end(),
                                  [](const Entry& a, const Entry& b) { return a.subblock == b.subblock; });
    // The count rose for repeats in the tail too, so it is exact only after a merge. The removed
    // entries are counted before erase invalidates last.
    m_entryCount -= uint32_t(entries.end() - last);
    entries.erase(last, entries.end());
    subband.sorted = entries.size();
}

// Subbands already merged during insertion return at once from merge, so the flag may stay set
// without costing another sort.
void MG3FullMSPTable::finishInserts()
{
    if (!m_pending)
        return;
    for (SubbandEntries& subband : m_subbands)
        merge(subband);
    m_pending = false;
}

// Searches the whole vector, so the tail must have been merged before. A table without inserts has
// no subbands and gives null. The pointer holds only until the next insert or merge.
const MG3FullMSPTable::Entry* MG3FullMSPTable::find(uint8_t subband, uint32_t subblock) const
{
    if (subband >= m_subbands.size())
        return nullptr;
    const std::vector<Entry>& entries = m_subbands[subband].entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), subblock,
                               [](const Entry& e, uint32_t n) { return e.subblock < n; });
    return at != entries.end() && at->subblock == subblock ? &*at : nullptr;
}

SCStatus MG3FullMSPTable::lookup(const MG3PlaneDesc& request, MG3PlaneReader&, bool& found, MG3PlaneDesc& start,
                                 uint64_t& dataPosition, uint64_t& headerPosition)
{
    // On a miss only found is written; start and the positions keep the caller's values.
    found = false;
    finishInserts();
    const Entry* entry = find(request.subband, request.subblock);
    if (entry == nullptr || !notAfter(entry->band, entry->plane, request))
        return SC_STATUS_SUCCESS;
    found = true;
    start = MG3PlaneDesc(request.subblock, entry->band, request.subband, entry->plane);
    dataPosition = entry->dataPosition;
    headerPosition = entry->headerPosition;
    return SC_STATUS_SUCCESS;
}

// Unlike the full table, this one reads info during construction, so it must not be null.
MG3PartialMSPTable::MG3PartialMSPTable(const MG3ImageInfo* info)
    : MG3MSPTable(info), m_root(new std::unique_ptr<Level>[info->getNumSubbands()]),
      m_numSubbands(info->getNumSubbands())
{
}

MG3PartialMSPTable::~MG3PartialMSPTable() = default;

SCStatus MG3PartialMSPTable::insert(const MG3PlaneDesc& desc, const MG3PlanePosition& position)
{
    uint32_t row = 0, column = 0;
    if (desc.subband >= m_numSubbands || !m_info->getSubblockRowCol(desc.subband, desc.subblock, row, column))
        return MG3_STATUS_BAD_ARGUMENT;
    try {
        std::unique_ptr<Level>& level = m_root[desc.subband];
        if (!level)
            level.reset(new Level{desc.subband, m_info->getSubband(desc.subband).rows, {}});
        if (level->pages.size() <= row)
            level->pages.resize(size_t(row) + 1);
        std::unique_ptr<Page>& page = level->pages[row];
        // Only the first insert in a row sets the page's position, band and plane; later ones just
        // add their bit. The walk starts from this column, so the leftmost subblock has to be
        // entered first.
        if (!page)
            page.reset(new Page{position.dataPosition, position.headerPosition, uint16_t(column), desc.band,
                                desc.plane, {}});
        if (page->bits.size() <= column / 8)
            page->bits.resize(size_t(column / 8) + 1, 0);
        // Column 10 sets bit 2 of byte 1, the mask 4.
        page->bits[column / 8] = uint8_t(page->bits[column / 8] | (1u << (column % 8)));
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

// Changes nothing in the table: what a walk learns is kept in the reader. start and the positions
// may be overwritten even when found ends up false, so the caller must test found before using
// them.
SCStatus MG3PartialMSPTable::lookup(const MG3PlaneDesc& request, MG3PlaneReader& reader, bool& found,
                                    MG3PlaneDesc& start, uint64_t& dataPosition, uint64_t& headerPosition)
{
    found = false;
    MG3PartialLastHit* last = reader.getLastHit();
    if (last == nullptr)
        return MG3_STATUS_OUT_OF_MEMORY;
    uint32_t row = 0, column = 0;
    if (request.subband >= m_numSubbands || !m_root[request.subband] ||
        !m_info->getSubblockRowCol(request.subband, request.subblock, row, column))
        return SC_STATUS_SUCCESS;
    const Level& level = *m_root[request.subband];
    const Page* page = row < level.pages.size() ? level.pages[row].get() : nullptr;
    // A clear bit, or a column beyond the stored bytes, settles the miss here without walking any
    // headers.
    if (page == nullptr || column / 8 >= page->bits.size() || (page->bits[column / 8] & (1u << (column % 8))) == 0)
        return SC_STATUS_SUCCESS;

    const uint32_t columns = m_info->getSubband(request.subband).columns;
    // The page keeps only a column, so the subblock number is rebuilt: row 3 of 20 columns with
    // page column 2 gives 62.
    start = MG3PlaneDesc(row * columns + page->column, page->band, request.subband, page->plane);
    dataPosition = page->dataPosition;
    headerPosition = page->headerPosition;
    // A hit right of the request is no use as a starting point; the page's start then stands.
    if (last->valid && last->subband == request.subband && last->row == row && last->column <= column) {
        start = MG3PlaneDesc(last->subblock, last->band, last->subband, last->plane);
        dataPosition = last->dataPosition;
        headerPosition = last->headerPosition;
    }
    // The starting point is already the subblock wanted, so no walk is needed.
    if (start.subblock == request.subblock) {
        found = notAfter(start.band, start.plane, request);
        return SC_STATUS_SUCCESS;
    }

    MG3PlaneDesc result;
    uint64_t resultHeader = 0, resultData = 0;
    // The reader takes the header position before the data position, the reverse of this method's
    // own parameters.
    const SCStatus status =
        reader.findSubblockStart(start, headerPosition, dataPosition, request.subblock, result, resultHeader, resultData);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // Both positions zero mean the walk reached no subblock; the last hit stays as it was.
    if (resultHeader == 0 && resultData == 0)
        return SC_STATUS_SUCCESS;

    // The hit is stored under the row and column of the subblock reached, before it is compared
    // with the request. Even a result that does not answer this request can therefore shorten a
    // later walk in its row.
    uint32_t resultRow = 0, resultColumn = 0;
    (void)m_info->getSubblockRowCol(result.subband, result.subblock, resultRow, resultColumn);
    *last = MG3PartialLastHit{true,      result.subband, result.subblock, result.band, result.plane,
                              resultRow, resultColumn,   resultHeader,    resultData};
    if (result.subblock == request.subblock && notAfter(result.band, result.plane, request)) {
        found = true;
        start = result;
        dataPosition = resultData;
        headerPosition = resultHeader;
    }
    return SC_STATUS_SUCCESS;
}
