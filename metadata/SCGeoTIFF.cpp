// The libgeotiff side of georeferencing: the in-memory tag callbacks and the GeoTIFF <-> WKT
// conversions. libgeotiff's private header (needed for TIFFMethod, _GTIFcalloc and
// GTIFNewWithMethods) redefines GDAL's memory functions, so no GDAL header may be included here
// (see SCGeoBridge.h); GDAL's two GeoTIFF translators are exported without a header.

#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include <geo_normalize.h>
#include <geo_tiffp.h>
#include <geotiff.h>

#include "core/SCMutex.h"
#include "metadata/GeoKeyList.h"
#include "metadata/SCGeoBridge.h"
#include "metadata/SCGeoTIFFTags.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/TIFFDirectory.h"

extern "C" char* GTIFGetOGISDefn(GTIF*, GTIFDefn*);
extern "C" int GTIFSetFromOGISDefn(GTIF*, const char*);

const TIFFDirEntry* findGeoTIFFEntry(const TIFFDirectory& dir, uint16_t tag)
{
    uint16_t wanted = 0;
    switch (tag) {
    case GEOTIFF_TAG_MODEL_PIXEL_SCALE:
    case GEOTIFF_TAG_MODEL_TIEPOINT:
    case GEOTIFF_TAG_MODEL_TRANSFORMATION:
    case GEOTIFF_TAG_GEO_DOUBLE_PARAMS:
        wanted = TIFF_TYPE_DOUBLE;
        break;
    case GEOTIFF_TAG_GEO_KEY_DIRECTORY:
        wanted = TIFF_TYPE_SHORT;
        break;
    case GEOTIFF_TAG_GEO_ASCII_PARAMS:
        wanted = TIFF_TYPE_ASCII;
        break;
    default:
        return nullptr;
    }
    const TIFFDirEntry* entry = dir.find(tag);
    if (entry == nullptr || entry->getType() != wanted) {
        return nullptr;
    }
    const uint64_t bytes = uint64_t(entry->getCount()) * TIFFDirEntry::getTypeSize(wanted);
    if (entry->getStorageSize() < bytes || (bytes != 0 && entry->getValues() == nullptr)) {
        return nullptr;
    }
    return entry;
}

int geoTIFFTagType(const TIFFDirectory&, uint16_t tag)
{
    switch (tag) {
    case GEOTIFF_TAG_MODEL_PIXEL_SCALE:
    case GEOTIFF_TAG_MODEL_TIEPOINT:
    case GEOTIFF_TAG_MODEL_TRANSFORMATION:
    case GEOTIFF_TAG_GEO_DOUBLE_PARAMS:
        return TYPE_DOUBLE;
    case GEOTIFF_TAG_GEO_KEY_DIRECTORY:
        return TYPE_SHORT;
    case GEOTIFF_TAG_GEO_ASCII_PARAMS:
        return TYPE_ASCII;
    default:
        return TYPE_UNKNOWN;
    }
}

int geoTIFFTagGet(const TIFFDirectory& dir, uint16_t tag, int* count, void** values)
{
    const TIFFDirEntry* entry = findGeoTIFFEntry(dir, tag);
    // libgeotiff counts in int.
    if (entry == nullptr || entry->getCount() > uint32_t(INT_MAX / 8)) {
        return 0;
    }
    const uint64_t bytes = uint64_t(entry->getCount()) * TIFFDirEntry::getTypeSize(entry->getType());
    const bool ascii = entry->getType() == TIFF_TYPE_ASCII;
    // One spare zero byte ends an ASCII copy even when the file's text lacks its own.
    void* copy = _GTIFcalloc(static_cast<gsize_t>(bytes + (ascii ? 1 : 0) + (bytes == 0 ? 1 : 0)));
    if (copy == nullptr) {
        return 0;
    }
    if (bytes != 0) {
        std::memcpy(copy, entry->getValues(), bytes);
    }
    if (tag == GEOTIFF_TAG_GEO_KEY_DIRECTORY && entry->getCount() >= 4) {
        // libgeotiff sizes its key table by the header's key count and would read keys past the
        // values present (uninitialised memory) when a file claims more: it is told only of the
        // keys that are there, as our own reader counts them.
        uint16_t* shorts = static_cast<uint16_t*>(copy);
        const uint32_t present = (entry->getCount() - 4) / 4;
        if (shorts[3] > present) {
            shorts[3] = static_cast<uint16_t>(present);
        }
    }
    *count = static_cast<int>(entry->getCount());
    *values = copy;
    return 1;
}

int geoTIFFTagSet(TIFFDirectory& dir, uint16_t tag, int count, const void* values)
{
    uint16_t type = 0;
    uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    switch (tag) {
    case GEOTIFF_TAG_MODEL_PIXEL_SCALE:
    case GEOTIFF_TAG_MODEL_TIEPOINT:
    case GEOTIFF_TAG_MODEL_TRANSFORMATION:
    case GEOTIFF_TAG_GEO_DOUBLE_PARAMS:
        type = TIFF_TYPE_DOUBLE;
        break;
    case GEOTIFF_TAG_GEO_KEY_DIRECTORY:
        type = TIFF_TYPE_SHORT;
        break;
    case GEOTIFF_TAG_GEO_ASCII_PARAMS:
        // libgeotiff passes count 0 for its ASCII tag: the text's own length counts.
        type = TIFF_TYPE_ASCII;
        if (values == nullptr) {
            return 0;
        }
        n = static_cast<uint32_t>(std::strlen(static_cast<const char*>(values)) + 1);
        break;
    default:
        return 0;
    }
    if (n != 0 && values == nullptr) {
        return 0;
    }
    try {
        TIFFDirEntry* entry = new TIFFDirEntry(tag, type, n, values);
        return dir.insert(entry) == SC_STATUS_SUCCESS ? 1 : 0;
    } catch (const SCUtilException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void freeGeoTIFFBuffer(void* buffer)
{
    _GTIFFree(buffer);
}

namespace {

// The TIFFMethod thunks: libgeotiff's TIFF handle is the TIFFDirectory.
int tagGetThunk(tiff_t* tif, pinfo_t tag, int* count, void* value)
{
    return geoTIFFTagGet(*reinterpret_cast<const TIFFDirectory*>(tif), tag, count,
                         static_cast<void**>(value));
}

int tagSetThunk(tiff_t* tif, pinfo_t tag, int count, void* value)
{
    return geoTIFFTagSet(*reinterpret_cast<TIFFDirectory*>(tif), tag, count, value);
}

tagtype_t tagTypeThunk(tiff_t* tif, pinfo_t tag)
{
    return static_cast<tagtype_t>(geoTIFFTagType(*reinterpret_cast<const TIFFDirectory*>(tif), tag));
}

// libgeotiff reports malformed keys of hostile files as warnings on stderr; they are ordinary
// input here, answered with status codes.
void quietGeoTIFFErrors(GTIF*, int, const char*, ...) {}

// A libgeotiff handle over a directory, freed on every path.
class GTIFHandle {
public:
    explicit GTIFHandle(const TIFFDirectory& dir)
    {
        TIFFMethod methods;
        methods.get = tagGetThunk;
        methods.set = tagSetThunk;
        methods.type = tagTypeThunk;
        m_gtif = GTIFNewWithMethodsEx(const_cast<TIFFDirectory*>(&dir), &methods, quietGeoTIFFErrors, nullptr);
    }
    ~GTIFHandle()
    {
        if (m_gtif != nullptr) {
            GTIFFree(m_gtif);
        }
    }
    GTIFHandle(const GTIFHandle&) = delete;
    GTIFHandle& operator=(const GTIFHandle&) = delete;
    GTIF* get() const { return m_gtif; }

private:
    GTIF* m_gtif = nullptr;
};

} // namespace

std::string geoKeyName(uint16_t keyId)
{
    SCMutexGuard lock(coordSysMutex);
    if (!lock.isLocked()) {
        return std::string();
    }
    const char* name = GTIFKeyName(static_cast<geokey_t>(keyId));
    return name != nullptr ? std::string(name) : std::string();
}

std::string geoValueName(uint16_t keyId, int value)
{
    SCMutexGuard lock(coordSysMutex);
    if (!lock.isLocked()) {
        return std::string();
    }
    const char* name = GTIFValueName(static_cast<geokey_t>(keyId), value);
    return name != nullptr ? std::string(name) : std::string();
}

namespace {

// The key directory of dir rewritten by our own writer: libgeotiff mishandles key directories
// that are inconsistent or that give a key another type than it expects (reads of uninitialised
// memory, a use after free when such a key is replaced, leaks), so it is only ever handed
// directories whose keys went through GeoKeyList. 1 when dir's keys do not read.
SCStatus canonicalKeys(const TIFFDirectory& dir, TIFFDirectory& out)
{
    GeoKeyList keys;
    const SCStatus status = keys.readFromTIFF(dir);
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    return keys.writeToTIFF(out);
}

} // namespace

SCStatus geoTIFFToWKT(const TIFFDirectory& dir, char*& wkt)
{
    wkt = nullptr;
    const SCStatus gdalData = checkGDALData();
    if (gdalData != SC_STATUS_SUCCESS) {
        return gdalData;
    }
    TIFFDirectory keys;
    const SCStatus canonical = canonicalKeys(dir, keys);
    if (canonical != SC_STATUS_SUCCESS) {
        return canonical == SC_STATUS_NO_MEMORY ? canonical : SC_STATUS_FAILURE;
    }
    // libgeotiff reads the key directory when the handle is made; that too runs under the
    // mutex, with every other call into libgeotiff and GDAL.
    SCMutexGuard lock(coordSysMutex);
    if (!lock.isLocked()) {
        return lock.getStatus();
    }
    SCGDALQuietErrors quiet;
    GTIFHandle gtif(keys);
    if (gtif.get() == nullptr) {
        return SC_STATUS_FAILURE;
    }
    GTIFDefn defn;
    std::memset(&defn, 0, sizeof(defn));
    SCStatus status = SC_STATUS_FAILURE;
    if (GTIFGetDefn(gtif.get(), &defn)) {
        char* text = GTIFGetOGISDefn(gtif.get(), &defn);
        if (text != nullptr) {
            if (text[0] != '\0') {
                wkt = copyToNewText(text);
                status = wkt != nullptr ? SC_STATUS_SUCCESS : SC_STATUS_NO_MEMORY;
            }
            freeGDALText(text);
        }
    }
    return status;
}

SCStatus wktToGeoTIFF(const char* wkt, TIFFDirectory& dir)
{
    const SCStatus gdalData = checkGDALData();
    if (gdalData != SC_STATUS_SUCCESS) {
        return gdalData;
    }
    if (wkt == nullptr) {
        return SC_STATUS_FAILURE;
    }
    // libgeotiff writes the keys of the system into an empty directory (see canonicalKeys);
    // they are then merged into dir's keys, replacing keys of the same id.
    TIFFDirectory described;
    {
        SCMutexGuard lock(coordSysMutex);
        if (!lock.isLocked()) {
            return lock.getStatus();
        }
        SCGDALQuietErrors quiet;
        GTIFHandle gtif(described);
        if (gtif.get() == nullptr || !GTIFSetFromOGISDefn(gtif.get(), wkt) || !GTIFWriteKeys(gtif.get())) {
            return SC_STATUS_FAILURE;
        }
    }
    GeoKeyList merged;
    GeoKeyList added;
    if (merged.readFromTIFF(dir) != SC_STATUS_SUCCESS || added.readFromTIFF(described) != SC_STATUS_SUCCESS) {
        return SC_STATUS_FAILURE;
    }
    std::vector<GeoKeyInput> inputs;
    try {
        inputs.reserve(added.getKeys().size());
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    for (const GeoKey& key : added.getKeys()) {
        const void* values = key.type == GEOKEY_TYPE_SHORT    ? static_cast<const void*>(key.shorts.data())
                             : key.type == GEOKEY_TYPE_DOUBLE ? static_cast<const void*>(key.doubles.data())
                                                              : static_cast<const void*>(key.text.data());
        inputs.push_back(GeoKeyInput{key.id, key.type, key.count, values});
    }
    const SCStatus status = merged.insert(inputs);
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    return merged.writeToTIFF(dir) == SC_STATUS_SUCCESS ? SC_STATUS_SUCCESS : SC_STATUS_FAILURE;
}
