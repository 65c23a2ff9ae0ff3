/*
 * Holds GeoTIFF keys in one vector ordered by id and converts it to and from the tags of a
 * TIFFDirectory. Incoming values pass through makeKey, which checks and copies them, so the list
 * never points into a caller's or a tag's memory. A single insert finds its place by binary
 * search, while batches and keys read from a directory are gathered first and handed to merge.
 * writeToTIFF walks the list once, collecting directory, doubles and text side by side before it
 * stores them as entries. Both the search and the merge depend on the id order.
 */
#include "metadata/GeoKeyList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "metadata/SCGeoTIFFTags.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/TIFFDirectory.h"

namespace {

// Key-directory header (GeoTIFF 1.0, 2.4): version, key revision, minor revision, key count.
constexpr uint16_t kKeyDirectoryVersion = 1;
constexpr uint16_t kKeyRevision = 1;
constexpr uint16_t kMinorRevision = 0;

// Reads element number index, not byte number: index 5 of uint16_t takes bytes 10 and 11. memcpy
// is used because a byte pointer promises no alignment for T. There is no bounds check, so the
// caller compares index with the entry's count first.
template <typename T>
T valueAt(const uint8_t* values, uint64_t index)
{
    T v;
    std::memcpy(&v, values + index * sizeof(T), sizeof(T));
    return v;
}

// Stores values as a new entry of dir; 8 when memory is short.
SCStatus putEntry(TIFFDirectory& dir, uint16_t tag, uint16_t type, uint32_t count, const void* values)
{
    // A bad_alloc from this new passes through to writeToTIFF, whose handler turns it into
    // SC_STATUS_NO_MEMORY.
    TIFFDirEntry* entry = new TIFFDirEntry(tag, type, count, values);
    return dir.insert(entry);
}

} // namespace

// The pointer leads into m_keys, so a later insert or readFromTIFF on this list can leave it
// dangling.
const GeoKey* GeoKeyList::find(uint16_t id) const
{
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), id,
                               [](const GeoKey& key, uint16_t wanted) { return key.id < wanted; });
    // lower_bound stops at the first id not below the wanted one, so equality must still be
    // tested: with ids 1024 and 2048, a search for 2000 lands on 2048 and yields null.
    return it != m_keys.end() && it->id == id ? &*it : nullptr;
}

// May leave key partly filled when it fails, so callers drop the key unless the status is success.
SCStatus GeoKeyList::makeKey(const GeoKeyInput& input, GeoKey& key)
{
    const uint16_t count = input.count;
    const void* values = input.values;
    // Null is accepted with a count of 0, which is how readFromTIFF hands over a DOUBLE key
    // without values. An ASCII key of count 0 is refused further down.
    if (count != 0 && values == nullptr) {
        return SC_STATUS_FAILURE;
    }
    key.id = input.id;
    key.type = input.type;
    key.count = count;
    switch (input.type) {
    case GEOKEY_TYPE_SHORT:
        key.shorts.resize(count);
        // memcpy must not be given null pointers even for zero bytes, and both pointers may be
        // null when count is 0.
        if (count != 0) {
            std::memcpy(key.shorts.data(), values, count * sizeof(uint16_t));
        }
        break;
    case GEOKEY_TYPE_DOUBLE:
        key.doubles.resize(count);
        if (count != 0) {
            std::memcpy(key.doubles.data(), values, count * sizeof(double));
        }
        break;
    case GEOKEY_TYPE_ASCII: {
        // The text with its terminating zero: a key without that byte is no text.
        const char* text = static_cast<const char*>(values);
        // The count is tested first because text[count - 1] would otherwise read before the text.
        if (count == 0 || text[count - 1] != '\0') {
            return SC_STATUS_FAILURE;
        }
        // The zero byte is stored too, so text.size() equals count; writeToTIFF later turns that
        // last byte into the separator.
        key.text.assign(text, text + count);
        break;
    }
    default:
        return SC_STATUS_FAILURE;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus GeoKeyList::insert(uint16_t id, uint16_t type, uint16_t count, const void* values)
{
    try {
        // The key is complete before the list is touched, so a refused key leaves an existing key
        // of the same id as it was.
        GeoKey key;
        const SCStatus status = makeKey(GeoKeyInput{id, type, count, values}, key);
        if (status != SC_STATUS_SUCCESS) {
            return status;
        }
        auto it = std::lower_bound(m_keys.begin(), m_keys.end(), id,
                                   [](const GeoKey& k, uint16_t wanted) { return k.id < wanted; });
        if (it != m_keys.end() && it->id == id) {
            *it = std::move(key);
        } else {
            // Inserting at the lower_bound position keeps the ids ascending.
            m_keys.insert(it, std::move(key));
        }
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus GeoKeyList::insert(const std::vector<GeoKeyInput>& inputs)
{
    std::vector<GeoKey> keys;
    SCStatus status = SC_STATUS_SUCCESS;
    try {
        keys.reserve(inputs.size());
        for (const GeoKeyInput& input : inputs) {
            GeoKey key;
            status = makeKey(input, key);
            if (status != SC_STATUS_SUCCESS) {
                // Leaves the loop rather than the method, so that the keys gathered so far still
                // reach merge.
                break;
            }
            keys.push_back(std::move(key));
        }
    } catch (const std::bad_alloc&) {
        // Unlike a refused key, a shortage of memory while gathering adds nothing to the list.
        return SC_STATUS_NO_MEMORY;
    }
    const SCStatus merged = merge(keys);
    return status != SC_STATUS_SUCCESS ? status : merged;
}

// Walks two sorted sequences in step. With 1024 and 2048 in the list and 2048 and 1025 given, the
// result is 1024, 1025 and the given 2048.
SCStatus GeoKeyList::merge(std::vector<GeoKey>& keys)
{
    if (keys.empty()) {
        return SC_STATUS_SUCCESS;
    }
    try {
        // Stable: of keys with the same id the one given last wins.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const GeoKey& a, const GeoKey& b) { return a.id < b.id; });
        std::vector<GeoKey> result;
        // The last allocation comes before the first key is moved out of m_keys. The reserved size
        // covers the case without duplicates, so no push_back below reallocates, and a bad_alloc
        // here leaves the list whole.
        result.reserve(m_keys.size() + keys.size());
        size_t old = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i + 1 < keys.size() && keys[i + 1].id == keys[i].id) {
                continue; // replaced by a later key of the same id
            }
            while (old < m_keys.size() && m_keys[old].id < keys[i].id) {
                result.push_back(std::move(m_keys[old++]));
            }
            if (old < m_keys.size() && m_keys[old].id == keys[i].id) {
                ++old; // replaced
            }
            result.push_back(std::move(keys[i]));
        }
        while (old < m_keys.size()) {
            result.push_back(std::move(m_keys[old++]));
        }
        // Until this swap m_keys holds moved-from keys, so nothing between the first move and here
        // may leave the method.
        m_keys.swap(result);
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus GeoKeyList::readFromTIFF(const TIFFDirectory& dir)
{
    const TIFFDirEntry* directory = findGeoTIFFEntry(dir, GEOTIFF_TAG_GEO_KEY_DIRECTORY);
    if (directory == nullptr) {
        return SC_STATUS_SUCCESS;
    }
    const uint64_t numShorts = directory->getCount();
    // The header alone takes four SHORTs; a shorter tag counts as holding no keys, not as an
    // error.
    if (numShorts < 4) {
        return SC_STATUS_SUCCESS;
    }
    const uint8_t* shorts = directory->getValues();
    // Whole four-SHORT entries that follow the header. A tag of 28 SHORTs has room for (28 - 4) /
    // 4 = 6 keys, so a header announcing 10 is cut to 6 and the loop stays inside the tag.
    const uint64_t present = (numShorts - 4) / 4;
    const uint64_t numKeys = std::min<uint64_t>(valueAt<uint16_t>(shorts, 3), present);

    // Either tag may be absent; that becomes a failure only when a key points into it.
    const TIFFDirEntry* doubles = findGeoTIFFEntry(dir, GEOTIFF_TAG_GEO_DOUBLE_PARAMS);
    const TIFFDirEntry* ascii = findGeoTIFFEntry(dir, GEOTIFF_TAG_GEO_ASCII_PARAMS);

    // The keys are gathered first and merged in one pass: inserting them one by one moves every
    // later key each time, which for 16383 keys in descending id order takes many seconds.
    std::vector<GeoKey> keys;
    SCStatus status = SC_STATUS_SUCCESS;
    try {
        keys.reserve(static_cast<size_t>(numKeys));
        for (uint64_t k = 0; k < numKeys && status == SC_STATUS_SUCCESS; ++k) {
            const uint64_t at = 4 + 4 * k;
            const uint16_t id = valueAt<uint16_t>(shorts, at);
            const uint16_t location = valueAt<uint16_t>(shorts, at + 1);
            const uint16_t count = valueAt<uint16_t>(shorts, at + 2);
            const uint16_t value = valueAt<uint16_t>(shorts, at + 3);
            GeoKey key;
            if (location == 0) {
                // The value itself is the key's one SHORT (GeoTIFF 1.0, 2.4).
                status = makeKey(GeoKeyInput{id, GEOKEY_TYPE_SHORT, 1, &value}, key);
            } else if (location == GEOTIFF_TAG_GEO_DOUBLE_PARAMS && doubles != nullptr) {
                // Every value must lie inside tag 34736.
                if (uint64_t(value) + count > doubles->getCount()) {
                    // The sum above is taken in 64 bits, so a large start index plus a large count
                    // cannot wrap round and pass the test.
                    status = SC_STATUS_FAILURE;
                    break;
                }
                const uint8_t* first =
                    count != 0 ? doubles->getValues() + uint64_t(value) * sizeof(double) : nullptr;
                status = makeKey(GeoKeyInput{id, GEOKEY_TYPE_DOUBLE, count, first}, key);
            } else if (location == GEOTIFF_TAG_GEO_ASCII_PARAMS && ascii != nullptr) {
                // The text, '|'-ended, must lie inside tag 34737; a text of no bytes has no end.
                if (count == 0 || uint64_t(value) + count > ascii->getCount()) {
                    status = SC_STATUS_FAILURE;
                    break;
                }
                // Works on a copy because the tag's bytes are read-only here and the separator has
                // to become a zero: "WGS 84|" with count 7 turns into "WGS 84" plus its
                // terminator, still 7 bytes.
                std::vector<char> text(ascii->getValues() + value, ascii->getValues() + value + count);
                text[count - 1] = '\0';
                status = makeKey(GeoKeyInput{id, GEOKEY_TYPE_ASCII, count, text.data()}, key);
            } else {
                status = SC_STATUS_FAILURE;
            }
            if (status == SC_STATUS_SUCCESS) {
                keys.push_back(std::move(key));
            }
        }
    } catch (const std::bad_alloc&) {
        // Records the shortage instead of returning, so the keys already gathered are still
        // merged.
        status = SC_STATUS_NO_MEMORY;
    }
    // Keys read before a failure stay.
    const SCStatus merged = merge(keys);
    // An error met while reading takes precedence over the result of the merge.
    return status != SC_STATUS_SUCCESS ? status : merged;
}

SCStatus GeoKeyList::writeToTIFF(TIFFDirectory& dir) const
{
    if (m_keys.empty()) {
        return SC_STATUS_SUCCESS;
    }
    // Every count, index and offset of the key directory is a SHORT.
    if (m_keys.size() > 0xFFFF) {
        return SC_STATUS_FAILURE;
    }
    try {
        std::vector<uint16_t> directory;
        std::vector<double> doubles;
        std::vector<char> ascii;
        directory.reserve(4 * (m_keys.size() + 1));
        directory.insert(directory.end(), {kKeyDirectoryVersion, kKeyRevision, kMinorRevision,
                                           static_cast<uint16_t>(m_keys.size())});
        for (const GeoKey& key : m_keys) {
            uint16_t location = 0;
            uint16_t value = 0;
            switch (key.type) {
            case GEOKEY_TYPE_SHORT:
                // location stays 0 for a SHORT key, which marks the value as lying in the entry
                // itself.
                value = key.shorts.empty() ? 0 : key.shorts[0];
                break;
            case GEOKEY_TYPE_DOUBLE:
                // Only the start index has to fit in 16 bits, so it is tested before the values
                // are appended; they may run past 65535.
                if (doubles.size() > 0xFFFF) {
                    return SC_STATUS_FAILURE;
                }
                location = GEOTIFF_TAG_GEO_DOUBLE_PARAMS;
                value = static_cast<uint16_t>(doubles.size());
                doubles.insert(doubles.end(), key.doubles.begin(), key.doubles.end());
                break;
            case GEOKEY_TYPE_ASCII:
                // The test for an empty text also protects the write to ascii.back() below, which
                // would otherwise change the last byte of the preceding key's text.
                if (ascii.size() > 0xFFFF || key.text.empty()) {
                    return SC_STATUS_FAILURE;
                }
                location = GEOTIFF_TAG_GEO_ASCII_PARAMS;
                value = static_cast<uint16_t>(ascii.size());
                ascii.insert(ascii.end(), key.text.begin(), key.text.end());
                // Overwrites the key's own terminator, so key.count stays right. Texts of counts 2
                // and 3 give "A|BC|", the second starting at index 2.
                ascii.back() = '|';
                break;
            default:
                return SC_STATUS_FAILURE;
            }
            // Entries come out in ascending id order, as GeoTIFF requires, because m_keys is
            // sorted.
            directory.insert(directory.end(), {key.id, location, key.count, value});
        }
        SCStatus status = putEntry(dir, GEOTIFF_TAG_GEO_KEY_DIRECTORY, TIFF_TYPE_SHORT,
                                   static_cast<uint32_t>(directory.size()), directory.data());
        if (status == SC_STATUS_SUCCESS && !doubles.empty()) {
            status = putEntry(dir, GEOTIFF_TAG_GEO_DOUBLE_PARAMS, TIFF_TYPE_DOUBLE,
                              static_cast<uint32_t>(doubles.size()), doubles.data());
        }
        if (status == SC_STATUS_SUCCESS && !ascii.empty()) {
            // One zero ends the whole tag after the last separator; it belongs to the tag's count
            // but to no key's count.
            ascii.push_back('\0');
            status = putEntry(dir, GEOTIFF_TAG_GEO_ASCII_PARAMS, TIFF_TYPE_ASCII,
                              static_cast<uint32_t>(ascii.size()), ascii.data());
        }
        return status;
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    }
}
