#include "metadata/TIFFDirectory.h"

#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

bool hostIsBigEndian() {
    const uint16_t probe = 0x0102;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    return first == 0x01;
}

void reverse(uint8_t* p, size_t width) { std::reverse(p, p + width); }

// Reverses every element of `bytes` in place for a field of the other byte order. RATIONAL and
// SRATIONAL are two 32-bit halves, each reversed on its own; byte types stay as they are.
void swapElements(uint16_t type, uint8_t* bytes, uint64_t size) {
    size_t width;
    switch (type) {
    case TIFF_TYPE_SHORT:
    case TIFF_TYPE_SSHORT: width = 2; break;
    case TIFF_TYPE_LONG:
    case TIFF_TYPE_SLONG:
    case TIFF_TYPE_FLOAT:
    case TIFF_TYPE_RATIONAL:
    case TIFF_TYPE_SRATIONAL: width = 4; break;
    case TIFF_TYPE_DOUBLE: width = 8; break;
    default: return;
    }
    for (uint64_t at = 0; at + width <= size; at += width)
        reverse(bytes + at, width);
}

bool readExactly(SCIOStreamInf& stream, uint8_t* buffer, uint64_t size) {
    constexpr uint64_t kStep = 1u << 30;
    while (size > 0) {
        uint32_t n = uint32_t(size < kStep ? size : kStep);
        if (stream.read(buffer, n) != n)
            return false;
        buffer += n;
        size -= n;
    }
    return true;
}

bool read16(SCIOStreamInf& stream, bool swap, uint16_t& value) {
    uint8_t b[2];
    if (stream.read(b, 2) != 2)
        return false;
    if (swap)
        reverse(b, 2);
    std::memcpy(&value, b, 2);
    return true;
}

bool read32(SCIOStreamInf& stream, bool swap, uint32_t& value) {
    uint8_t b[4];
    if (stream.read(b, 4) != 4)
        return false;
    if (swap)
        reverse(b, 4);
    std::memcpy(&value, b, 4);
    return true;
}

} // namespace

uint32_t TIFFDirEntry::getTypeSize(uint16_t type) {
    switch (type) {
    case TIFF_TYPE_BYTE:
    case TIFF_TYPE_ASCII:
    case TIFF_TYPE_SBYTE:
    case TIFF_TYPE_UNDEFINED: return 1;
    case TIFF_TYPE_SHORT:
    case TIFF_TYPE_SSHORT: return 2;
    case TIFF_TYPE_LONG:
    case TIFF_TYPE_SLONG:
    case TIFF_TYPE_FLOAT: return 4;
    case TIFF_TYPE_RATIONAL:
    case TIFF_TYPE_SRATIONAL:
    case TIFF_TYPE_DOUBLE: return 8;
    default: return 0;
    }
}

TIFFDirEntry::TIFFDirEntry() : m_tag(0), m_type(0), m_count(0) {}

TIFFDirEntry::TIFFDirEntry(uint16_t tag, uint16_t type, uint32_t count, const void* values)
    : m_tag(tag), m_type(type), m_count(count) {
    const uint64_t size = uint64_t(count) * getTypeSize(type);
    try {
        m_values.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    } catch (const std::length_error&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
    if (values != nullptr && size > 0)
        std::memcpy(m_values.data(), values, size_t(size));
}

TIFFDirEntry::~TIFFDirEntry() = default;

SCStatus TIFFDirEntry::resize(uint32_t count) {
    try {
        m_values.resize(size_t(uint64_t(count) * getTypeSize(m_type)));
    } catch (const std::exception&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus TIFFDirEntry::read(SCIOStreamInf& stream, bool swap) {
    if (!read16(stream, swap, m_tag) || !read16(stream, swap, m_type) ||
        !read32(stream, swap, m_count))
        return SC_STATUS_TIFF_BAD_IFD_READ;
    m_values.clear();
    const int64_t valueField = stream.tell();
    if (valueField < 0)
        return SC_STATUS_TIFF_BAD_IFD_READ;
    const int64_t next = valueField + 4;
    // 64 bits: count x 8 passes 32 bits for hostile counts.
    const uint64_t size = uint64_t(m_count) * getTypeSize(m_type);

    if (size > 4) {
        uint32_t offset;
        if (!read32(stream, swap, offset))
            return SC_STATUS_TIFF_BAD_IFD_READ;
        // The values must lie inside the stream before any storage is made for them.
        const int64_t streamSize = getStreamSize(stream);
        if (streamSize < 0 || uint64_t(offset) + size > uint64_t(streamSize))
            return SC_STATUS_TIFF_BAD_IFD_READ;
        if (stream.seek(offset, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS)
            return SC_STATUS_TIFF_BAD_IFD_READ;
    }
    try {
        m_values.resize(size_t(size));
    } catch (const std::exception&) {
        return SC_STATUS_NO_MEMORY;
    }
    if (!readExactly(stream, m_values.data(), size))
        return SC_STATUS_TIFF_BAD_IFD_READ;
    if (swap)
        swapElements(m_type, m_values.data(), size);
    if (stream.seek(next, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS)
        return SC_STATUS_TIFF_BAD_IFD_READ;
    return SC_STATUS_SUCCESS;
}

TIFFDirectory::TIFFDirectory() = default;

TIFFDirectory::~TIFFDirectory() = default;

SCStatus TIFFDirectory::read(SCIOStreamInf& stream) {
    uint8_t order[2];
    if (stream.read(order, 2) != 2)
        return SC_STATUS_TIFF_BAD_IFD_READ;
    bool fileBigEndian;
    if (order[0] == 'I' && order[1] == 'I')
        fileBigEndian = false;
    else if (order[0] == 'M' && order[1] == 'M')
        fileBigEndian = true;
    else
        return SC_STATUS_FAILURE;
    const bool swap = fileBigEndian != hostIsBigEndian();
    uint16_t magic;
    if (!read16(stream, swap, magic))
        return SC_STATUS_TIFF_BAD_IFD_READ;
    if (magic != 42)
        return SC_STATUS_FAILURE;
    uint32_t offset;
    if (!read32(stream, swap, offset))
        return SC_STATUS_TIFF_BAD_IFD_READ;
    if (stream.seek(offset, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS) {
        // A stream that keeps no error for a failed seek must not turn it into success.
        SCStatus error = stream.getLastError();
        return error != SC_STATUS_SUCCESS ? error : SC_STATUS_TIFF_BAD_IFD_READ;
    }
    return readEntries(stream, swap);
}

SCStatus TIFFDirectory::readEntries(SCIOStreamInf& stream, bool swap) {
    uint16_t count;
    if (!read16(stream, swap, count))
        return SC_STATUS_TIFF_BAD_IFD_READ;
    const int64_t streamSize = getStreamSize(stream);
    if (streamSize < 0)
        return SC_STATUS_TIFF_BAD_IFD_READ;
    // The entries are gathered first and merged into the directory in one pass: inserting them
    // one by one costs a move of every later entry each time, which for the 65535 entries of a
    // directory in descending tag order is some 2 x 10^9 moves.
    std::vector<std::unique_ptr<TIFFDirEntry>> read;
    try {
        // Every entry takes 12 bytes of the stream.
        read.reserve(std::min<uint64_t>(count, uint64_t(streamSize) / 12));
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    // In a well-formed directory the out-of-line values of different entries occupy different
    // bytes, so together they fit the stream; entries that all point at one large block would
    // otherwise allocate up to 65535 times the stream's size.
    uint64_t outOfLine = 0;
    SCStatus status = SC_STATUS_SUCCESS;
    for (unsigned i = 0; i < count && status == SC_STATUS_SUCCESS; ++i) {
        std::unique_ptr<TIFFDirEntry> entry(new (std::nothrow) TIFFDirEntry());
        if (!entry) {
            status = SC_STATUS_NO_MEMORY;
            break;
        }
        status = entry->read(stream, swap);
        if (status != SC_STATUS_SUCCESS)
            break;
        if (entry->getStorageSize() > 4) {
            outOfLine += entry->getStorageSize();
            if (outOfLine > uint64_t(streamSize)) {
                status = SC_STATUS_TIFF_BAD_IFD_READ;
                break;
            }
        }
        try {
            read.push_back(std::move(entry));
        } catch (const std::bad_alloc&) {
            status = SC_STATUS_NO_MEMORY;
        }
    }
    // Entries read before a failure stay, as if each had been inserted on its own.
    const SCStatus merged = merge(read);
    return status != SC_STATUS_SUCCESS ? status : merged;
}

SCStatus TIFFDirectory::merge(std::vector<std::unique_ptr<TIFFDirEntry>>& added) {
    if (added.empty())
        return SC_STATUS_SUCCESS;
    // Stable: of entries with the same tag the one read last wins, as with insert().
    std::stable_sort(added.begin(), added.end(),
                     [](const std::unique_ptr<TIFFDirEntry>& a, const std::unique_ptr<TIFFDirEntry>& b) {
                         return a->getTag() < b->getTag();
                     });
    std::vector<std::unique_ptr<TIFFDirEntry>> result;
    try {
        result.reserve(m_entries.size() + added.size());
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    size_t old = 0;
    for (size_t i = 0; i < added.size(); ++i) {
        if (i + 1 < added.size() && added[i + 1]->getTag() == added[i]->getTag())
            continue; // replaced by a later entry of the same tag
        const uint16_t tag = added[i]->getTag();
        while (old < m_entries.size() && m_entries[old]->getTag() < tag)
            result.push_back(std::move(m_entries[old++]));
        if (old < m_entries.size() && m_entries[old]->getTag() == tag)
            ++old; // replaced
        result.push_back(std::move(added[i]));
    }
    while (old < m_entries.size())
        result.push_back(std::move(m_entries[old++]));
    m_entries.swap(result);
    return SC_STATUS_SUCCESS;
}

namespace {

struct TagLess {
    bool operator()(const std::unique_ptr<TIFFDirEntry>& entry, uint16_t tag) const {
        return entry->getTag() < tag;
    }
};

} // namespace

TIFFDirEntry* TIFFDirectory::find(uint16_t tag) {
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), tag, TagLess());
    return (it != m_entries.end() && (*it)->getTag() == tag) ? it->get() : nullptr;
}

const TIFFDirEntry* TIFFDirectory::find(uint16_t tag) const {
    return const_cast<TIFFDirectory*>(this)->find(tag);
}

SCStatus TIFFDirectory::insert(TIFFDirEntry* entry) {
    if (entry == nullptr)
        return SC_STATUS_FAILURE;
    std::unique_ptr<TIFFDirEntry> owned(entry);
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), entry->getTag(), TagLess());
    if (it != m_entries.end() && (*it)->getTag() == entry->getTag()) {
        *it = std::move(owned);
        return SC_STATUS_SUCCESS;
    }
    try {
        m_entries.insert(it, std::move(owned));
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}
