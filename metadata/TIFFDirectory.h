#pragma once
// The first image file directory of a TIFF file (TIFF 6.0, section 2), held in memory. GeoJP2
// boxes carry a minimal TIFF file whose directory holds the GeoTIFF tags; the georeferencing
// conversions also build directories of their own and exchange them with libgeotiff.

#include "core/SCUtilException.h"

#include <cstdint>
#include <memory>
#include <vector>

class SCIOStreamInf;

// "bad TIFF IFD read": a short read, a failed seek or a size beyond the stream inside a directory.
constexpr SCStatus SC_STATUS_TIFF_BAD_IFD_READ = 51301;

// TIFF 6.0 field types.
enum TIFFFieldType : uint16_t {
    TIFF_TYPE_BYTE = 1,
    TIFF_TYPE_ASCII = 2,
    TIFF_TYPE_SHORT = 3,
    TIFF_TYPE_LONG = 4,
    TIFF_TYPE_RATIONAL = 5,
    TIFF_TYPE_SBYTE = 6,
    TIFF_TYPE_UNDEFINED = 7,
    TIFF_TYPE_SSHORT = 8,
    TIFF_TYPE_SLONG = 9,
    TIFF_TYPE_SRATIONAL = 10,
    TIFF_TYPE_FLOAT = 11,
    TIFF_TYPE_DOUBLE = 12,
};

// One directory entry: tag, field type, count and the values, held in host byte order.
class TIFFDirEntry {
public:
    // Bytes per value of a field type (1, 2, 4 or 8); 0 for a type TIFF 6.0 does not define.
    static uint32_t getTypeSize(uint16_t type);

    TIFFDirEntry();
    // Storage for count values of the type (none for count 0), with `values` (count values in host
    // order) copied when given. Throws SCUtilException(8) when memory is short.
    TIFFDirEntry(uint16_t tag, uint16_t type, uint32_t count, const void* values);
    ~TIFFDirEntry();
    TIFFDirEntry(const TIFFDirEntry&) = delete;
    TIFFDirEntry& operator=(const TIFFDirEntry&) = delete;

    // Reads one 12-byte entry at the stream's position and its values (inline, or at the offset
    // the entry gives, counted from the stream's first byte), reversing each element when `swap`.
    // Leaves the stream just past the entry. 51301 for a short read, a failed seek, or values that
    // would reach past the end of the stream (checked before anything is allocated); 8 for memory.
    [[nodiscard]] SCStatus read(SCIOStreamInf& stream, bool swap);
    // Reallocates the storage for count values, keeping what fits; the caller sets the count.
    // 8 when memory is short (the old storage stays).
    [[nodiscard]] SCStatus resize(uint32_t count);

    uint16_t getTag() const { return m_tag; }
    uint16_t getType() const { return m_type; }
    uint32_t getCount() const { return m_count; }
    void setCount(uint32_t count) { m_count = count; }
    // count x type size bytes in host order (null when empty).
    uint8_t* getValues() { return m_values.empty() ? nullptr : m_values.data(); }
    const uint8_t* getValues() const { return m_values.empty() ? nullptr : m_values.data(); }
    // Bytes of storage held (count x type size after read or construction).
    uint64_t getStorageSize() const { return m_values.size(); }

private:
    uint16_t m_tag;
    uint16_t m_type;
    uint32_t m_count;
    std::vector<uint8_t> m_values;
};

// The entries of one directory, sorted by ascending tag, no tag twice.
class TIFFDirectory {
public:
    TIFFDirectory();
    ~TIFFDirectory();
    TIFFDirectory(const TIFFDirectory&) = delete;
    TIFFDirectory& operator=(const TIFFDirectory&) = delete;

    // Reads the first directory of the TIFF file that starts at the stream's first byte (the
    // stream is positioned there). 1 for a byte order other than "II"/"MM" or a magic other than
    // 42; 51301 for a short read or failed seek; 8 for memory. Entries read before a failure stay.
    [[nodiscard]] SCStatus read(SCIOStreamInf& stream);
    // Reads a directory (entry count, then the entries) at the stream's position.
    [[nodiscard]] SCStatus readEntries(SCIOStreamInf& stream, bool swap);

    TIFFDirEntry* find(uint16_t tag);
    const TIFFDirEntry* find(uint16_t tag) const;
    // Takes ownership of the entry and keeps the tag order; an entry of the same tag is replaced
    // and freed. 0, or 8 when memory is short (the entry is then freed).
    [[nodiscard]] SCStatus insert(TIFFDirEntry* entry);

    size_t getNumEntries() const { return m_entries.size(); }
    // The entry at `index` in tag order.
    const TIFFDirEntry* getEntry(size_t index) const { return m_entries[index].get(); }
    TIFFDirEntry* getEntry(size_t index) { return m_entries[index].get(); }

private:
    // Moves the entries into the directory (tag order kept, the last of one tag wins and
    // replaces an entry of that tag); 8 when memory is short (nothing moved).
    [[nodiscard]] SCStatus merge(std::vector<std::unique_ptr<TIFFDirEntry>>& added);

    std::vector<std::unique_ptr<TIFFDirEntry>> m_entries;
};
