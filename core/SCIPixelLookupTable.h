#pragma once
// A pixel type with a table of entries: the lookup table a file's metadata supplies.

#include <cstdint>
#include <vector>

#include "core/SCIPixel.h"

// Owns its table; copies are deep. The table holds numEntries pixels of getNumBytes() bytes
// each (numEntries * numBands * the data type's size for a uniform pixel), zero-filled when
// made; its layout is the one of the metadata record that fills it. Constructors throw
// SCUtilException(8) when memory is short.
class SCIPixelLookupTable : public SCIPixel {
public:
    SCIPixelLookupTable(const SCIPixel& pixel, uint32_t numEntries);
    SCIPixelLookupTable(const SCIPixelLookupTable& other);
    SCIPixelLookupTable& operator=(const SCIPixelLookupTable& other);
    ~SCIPixelLookupTable() override;

    uint32_t getNumEntries() const noexcept { return m_numEntries; }
    // Size of the table in bytes.
    uint64_t getTableSize() const noexcept { return m_table.size(); }
    // The table bytes; null when the table is empty.
    const void* getTableData() const noexcept { return m_table.empty() ? nullptr : m_table.data(); }
    void* getTableData() noexcept { return m_table.empty() ? nullptr : m_table.data(); }

    // Copies getTableSize() bytes from data; nothing when data is null or the table empty.
    void setTableData(const void* data) noexcept;

private:
    // Allocates the zero-filled table and copies data into it when given: 0, or 8.
    [[nodiscard]] SCStatus allocateTable(const void* data) noexcept;

    uint32_t m_numEntries;
    std::vector<unsigned char> m_table;
};
