#pragma once
// The GeoTIFF keys of one directory (GeoTIFF 1.0, section 2.4): a list sorted by key id without
// duplicates, read from and written to the key-directory tags of a TIFFDirectory.

#include <cstdint>
#include <vector>

#include "core/SCUtilException.h"

class TIFFDirectory;

// TIFF field types a GeoTIFF key can hold (TIFF 6.0).
constexpr uint16_t GEOKEY_TYPE_ASCII = 2;
constexpr uint16_t GEOKEY_TYPE_SHORT = 3;
constexpr uint16_t GEOKEY_TYPE_DOUBLE = 12;

// One key: its id, the TIFF field type of its values and their count. The values sit in the
// member of the key's type: count SHORTs, count DOUBLEs, or count bytes of ASCII text whose
// last byte is the terminating zero.
struct GeoKey {
    uint16_t id = 0;
    uint16_t type = 0;
    uint16_t count = 0;
    std::vector<uint16_t> shorts;
    std::vector<double> doubles;
    std::vector<char> text;
};

// The arguments of one GeoKeyList::insert, for adding many keys at once.
struct GeoKeyInput {
    uint16_t id;
    uint16_t type;
    uint16_t count;
    const void* values;
};

class GeoKeyList {
public:
    // Adds a key, or replaces the key of the same id. values holds count elements of type
    // (ASCII: count bytes, the last a zero byte). 1 for another type or an ASCII key whose
    // count is 0 or whose last byte is not zero; 8 for memory.
    [[nodiscard]] SCStatus insert(uint16_t id, uint16_t type, uint16_t count, const void* values);
    // Adds the keys as one insert() after another would (a later key replaces an earlier one of
    // the same id), in one merge instead of one move of the later keys per key. On a key that
    // insert() refuses, the keys before it are added and its status is returned.
    [[nodiscard]] SCStatus insert(const std::vector<GeoKeyInput>& keys);

    // Reads the keys of tags 34735 (SHORT), 34736 (DOUBLE) and 34737 (ASCII). Without a usable
    // 34735 the list stays empty (0). 1 for a key whose location is unknown or missing, or whose
    // values lie outside the tag they point into; 8 for memory. Keys read before a failure stay.
    [[nodiscard]] SCStatus readFromTIFF(const TIFFDirectory& dir);

    // Writes tag 34735 and, as needed, 34736 and 34737 into dir (nothing when the list is
    // empty). 1 when the keys do not fit the 16-bit fields of the key directory; 8 for memory.
    [[nodiscard]] SCStatus writeToTIFF(TIFFDirectory& dir) const;

    uint16_t getNumKeys() const { return static_cast<uint16_t>(m_keys.size()); }
    const std::vector<GeoKey>& getKeys() const { return m_keys; }
    const GeoKey* find(uint16_t id) const;

private:
    // The key of insert()'s arguments, with insert()'s statuses. Throws std::bad_alloc.
    static SCStatus makeKey(const GeoKeyInput& input, GeoKey& key);
    // Merges keys (in the order they were given, moved from) into the list; 8 for memory
    // (nothing merged).
    SCStatus merge(std::vector<GeoKey>& keys);

    std::vector<GeoKey> m_keys; // sorted by id, unique
};
