#include "core/SCIPixelLookupTable.h"

#include <cstring>
#include <new>
#include <stdexcept>

SCIPixelLookupTable::SCIPixelLookupTable(const SCIPixel& pixel, uint32_t numEntries)
    : SCIPixel(pixel), m_numEntries(numEntries) {
    const SCStatus status = allocateTable(nullptr);
    if (status != SC_STATUS_SUCCESS) throw SCUtilException(status);
}

SCIPixelLookupTable::SCIPixelLookupTable(const SCIPixelLookupTable& other)
    : SCIPixel(other), m_numEntries(other.m_numEntries) {
    const SCStatus status = allocateTable(other.getTableData());
    if (status != SC_STATUS_SUCCESS) throw SCUtilException(status);
}

SCIPixelLookupTable& SCIPixelLookupTable::operator=(const SCIPixelLookupTable& other) {
    if (this == &other) return *this;
    std::vector<unsigned char> table;
    try {
        table = other.m_table;
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
    SCIPixel::operator=(other);
    m_numEntries = other.m_numEntries;
    m_table.swap(table);
    return *this;
}

SCIPixelLookupTable::~SCIPixelLookupTable() = default;

SCStatus SCIPixelLookupTable::allocateTable(const void* data) noexcept {
    // At most 2^32 entries of 65535 bands of 16 bytes: the product fits in 64 bits.
    const uint64_t size = static_cast<uint64_t>(m_numEntries) * getNumBytes();
    if (size > m_table.max_size()) return SC_STATUS_NO_MEMORY;
    try {
        m_table.assign(static_cast<size_t>(size), 0);
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    } catch (const std::length_error&) {
        return SC_STATUS_NO_MEMORY;
    }
    if (data && size > 0) std::memcpy(m_table.data(), data, static_cast<size_t>(size));
    return SC_STATUS_SUCCESS;
}

void SCIPixelLookupTable::setTableData(const void* data) noexcept {
    if (!data || m_table.empty()) return;
    std::memcpy(m_table.data(), data, m_table.size());
}
