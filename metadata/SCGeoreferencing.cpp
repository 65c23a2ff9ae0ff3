// Georeferencing between metadata records, GeoTIFF tag sets and coordinates. The library work
// itself (libgeotiff, GDAL) happens in SCGeoTIFF.cpp and SCGeoGDAL.cpp.

#include "metadata/SCGeoreferencing.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "metadata/GeoKeyList.h"
#include "metadata/SCGeoTIFFTags.h"
#include "metadata/SCIMetadataAccessors.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataTags.h"
#include "metadata/TIFFDirectory.h"

namespace {

// Records whose names start with this prefix carry a key's value. The decimal key id follows the
// prefix directly, as in "GEOTIFF_NUM::1025::GTRasterTypeGeoKey".
constexpr char kNumPrefix[] = "GEOTIFF_NUM::";
// Records with this prefix carry the readable name of a key's value. The key's name follows,
// without an id, so keyIdOfRecordName cannot take an id from the prefix as it does for the numeric
// records.
constexpr char kCharPrefix[] = "GEOTIFF_CHAR::";
// sizeof counts the terminating zero, so 14 - 1 gives the 13 characters of the prefix. With the
// zero included, startsWith would match only a name equal to the bare prefix.
constexpr size_t kNumPrefixLength = sizeof(kNumPrefix) - 1;
constexpr size_t kCharPrefixLength = sizeof(kCharPrefix) - 1;

// GeoTIFF key ids (GeoTIFF 1.0, 6.2) that the records name.
constexpr uint16_t kGTModelTypeGeoKey = 1024;
constexpr uint16_t kProjectedCSTypeGeoKey = 3072;
constexpr uint16_t kPCSCitationGeoKey = 3073;
// The value of key 1025 for which model tags name a pixel's corner. With any other value both
// conversions leave the origin unshifted.
constexpr uint16_t kRasterPixelIsArea = 1;

// length must be the prefix's length without its zero. A text shorter than the prefix compares
// unequal at its own end, so nothing is read beyond it; text must not be null.
bool startsWith(const char* text, const char* prefix, size_t length)
{
    return std::strncmp(text, prefix, length) == 0;
}

// The key id a record name gives, or false. "GEOTIFF_NUM::" names carry the id as the decimal
// number after the prefix; names without digits there, or with a number above 65535, give none.
bool keyIdOfRecordName(const char* name, uint16_t& id)
{
    // Parsing stops at the first character that is not a digit and ignores the rest, so
    // "GEOTIFF_NUM::1025" and "GEOTIFF_NUM::1025::GTRasterTypeGeoKey" both give 1025. A name with
    // this prefix is decided here and never compared with the tag names below.
    if (startsWith(name, kNumPrefix, kNumPrefixLength)) {
        const char* digits = name + kNumPrefixLength;
        uint32_t value = 0;
        size_t n = 0;
        for (; digits[n] >= '0' && digits[n] <= '9'; ++n) {
            value = value * 10 + uint32_t(digits[n] - '0');
            // Testing after each digit keeps value from wrapping: it is at most 65535 before a
            // step, so at most 655359 after it. A test after the loop could let a long digit
            // string wrap round to a valid id.
            if (value > 0xFFFF) {
                return false;
            }
        }
        if (n == 0) {
            return false;
        }
        id = static_cast<uint16_t>(value);
        return true;
    }
    // Three keys can also be given by records under the names of their metadata tags. These must
    // match in full, and a tag without a name is passed over because strcmp must not be given
    // null.
    const char* modelType = getMetadataTagName(SCI_METADATA_TAG_GEO_MODELTYPEGEOKEY);
    const char* projectedCS = getMetadataTagName(SCI_METADATA_TAG_GEO_PROJECTEDCSTYPEGEOKEY);
    const char* citation = getMetadataTagName(SCI_METADATA_TAG_GEO_PCSCITATIONGEOKEY);
    if (modelType != nullptr && std::strcmp(name, modelType) == 0) {
        id = kGTModelTypeGeoKey;
        return true;
    }
    if (projectedCS != nullptr && std::strcmp(name, projectedCS) == 0) {
        id = kProjectedCSTypeGeoKey;
        return true;
    }
    if (citation != nullptr && std::strcmp(name, citation) == 0) {
        id = kPCSCitationGeoKey;
        return true;
    }
    return false;
}

// The raster type of the GeoTIFF records: "GEOTIFF_NUM::1025::GTRasterTypeGeoKey" wins over
// "GEOTIFF_NUM::1025"; pixel is area (1) without either.
uint16_t rasterTypeOf(const SCIMetadataDatabase& db)
{
    // The value is returned as stored, without a check that it is a known raster type; callers
    // only compare it with kRasterPixelIsArea.
    SCIMetadataReadAccessor reader(db);
    uint16_t value = 0;
    if (reader.getUInt16("GEOTIFF_NUM::1025::GTRasterTypeGeoKey", value) == SC_STATUS_SUCCESS) {
        return value;
    }
    if (reader.getUInt16("GEOTIFF_NUM::1025", value) == SC_STATUS_SUCCESS) {
        return value;
    }
    return kRasterPixelIsArea;
}

// Values of a DOUBLE GeoTIFF entry (host order, found and checked by findGeoTIFFEntry).
double doubleAt(const TIFFDirEntry& entry, uint32_t index)
{
    // Copied bytewise, because the entry's storage need not be aligned for a double. index must be
    // below the entry's count; it is not checked here.
    double v;
    std::memcpy(&v, entry.getValues() + uint64_t(index) * sizeof(double), sizeof(double));
    return v;
}

// The coordinate of a GeoTIFF directory's model tags, with the corner of pixel (0, 0) as its
// origin; false when the tags do not give one.
bool modelCoordinate(const TIFFDirectory& dir, double c[6])
{
    // A pixel scale with two non-zero values takes precedence over the transformation matrix. An
    // absent, short or zero scale falls through to the matrix, but a usable scale without a full
    // tiepoint ends in false and the matrix is not tried.
    const TIFFDirEntry* scale = findGeoTIFFEntry(dir, GEOTIFF_TAG_MODEL_PIXEL_SCALE);
    if (scale != nullptr && scale->getCount() >= 2 && doubleAt(*scale, 0) != 0.0 &&
        doubleAt(*scale, 1) != 0.0) {
        const TIFFDirEntry* tie = findGeoTIFFEntry(dir, GEOTIFF_TAG_MODEL_TIEPOINT);
        if (tie == nullptr || tie->getCount() < 6) {
            return false;
        }
        const double rx = doubleAt(*scale, 0);
        const double s1 = doubleAt(*scale, 1);
        // The row step always comes out negative, whichever sign the file stores: 10 and -10 both
        // give -10, so y falls as rows go down.
        const double ry = s1 < 0 ? s1 : -s1;
        // The tiepoint may lie on any pixel, so it is moved back to pixel (0, 0). With pixel (100,
        // 50) tied to (501000, 3999500) and steps 10 and -10, the origin is 501000 - 100 * 10 =
        // 500000 and 3999500 - 50 * -10 = 4000000.
        c[0] = doubleAt(*tie, 3) - doubleAt(*tie, 0) * rx;
        c[1] = doubleAt(*tie, 4) - doubleAt(*tie, 1) * ry;
        c[2] = rx;
        c[3] = ry;
        c[4] = 0.0;
        c[5] = 0.0;
        return true;
    }
    const TIFFDirEntry* matrix = findGeoTIFFEntry(dir, GEOTIFF_TAG_MODEL_TRANSFORMATION);
    if (matrix == nullptr || matrix->getCount() != 16) {
        return false;
    }
    // The matrix is stored by rows: x = m[0] * column + m[1] * row + m[3] and y = m[4] * column +
    // m[5] * row + m[7]. In c the two steps come before the two rotation terms, so m[5] goes to
    // c[3], m[1] to c[4] and m[4] to c[5]. metadataToGeoTIFF writes the same layout.
    c[0] = doubleAt(*matrix, 3);
    c[1] = doubleAt(*matrix, 7);
    c[2] = doubleAt(*matrix, 0);
    c[3] = doubleAt(*matrix, 5);
    c[4] = doubleAt(*matrix, 1);
    c[5] = doubleAt(*matrix, 4);
    return true;
}

// Writes the "GEOTIFF_NUM::" record of a key and, for a SHORT key of one value, the
// "GEOTIFF_CHAR::" record of its value's name.
SCStatus writeKeyRecords(SCIMetadataWriteAccessor& writer, const GeoKey& key)
{
    const std::string keyName = geoKeyName(key.id);
    // The 16 spare bytes cover the id of at most five digits, the second "::" and the terminating
    // zero, 8 bytes at most, so snprintf does not cut the name.
    std::vector<char> name(kNumPrefixLength + keyName.size() + 16);
    std::snprintf(name.data(), name.size(), "GEOTIFF_NUM::%d::%s", int(key.id), keyName.c_str());
    // Stays a failure for a key type that the switch does not know.
    SCStatus status = SC_STATUS_FAILURE;
    switch (key.type) {
    case GEOKEY_TYPE_SHORT:
        status = writer.setUInt16Vector(name.data(), key.shorts.data(), key.count);
        break;
    case GEOKEY_TYPE_DOUBLE:
        status = writer.setFloat64Vector(name.data(), key.doubles.data(), key.count);
        break;
    case GEOKEY_TYPE_ASCII:
        status = writer.setASCII(name.data(), key.text.data());
        break;
    default:
        break;
    }
    if (status != SC_STATUS_SUCCESS || key.type != GEOKEY_TYPE_SHORT || key.count != 1) {
        return status;
    }
    // geoKeyName and geoValueName each take coordSysMutex for themselves and return copies, so the
    // mutex is not held while records are written. Either name may be empty, and the record is
    // written all the same.
    const std::string valueName = geoValueName(key.id, key.shorts[0]);
    std::vector<char> charName(kCharPrefixLength + keyName.size() + 1);
    std::snprintf(charName.data(), charName.size(), "GEOTIFF_CHAR::%s", keyName.c_str());
    return writer.setASCII(charName.data(), valueName.c_str());
}

// The key that a record gives (by its type), as insert arguments that point into the record;
// 1 for a type no key holds.
SCStatus keyOfRecord(uint16_t id, const SCIMetadataEntry& entry, GeoKeyInput& key)
{
    const uint64_t elements = entry.getNumElements();
    switch (entry.getDataType()) {
    case SCI_METADATA_DATATYPE_UINT16:
        // A key's count is 16 bits wide. Without this limit 65536 elements would be narrowed to a
        // count of 0.
        if (elements > 0xFFFF) {
            return SC_STATUS_FAILURE;
        }
        key = GeoKeyInput{id, GEOKEY_TYPE_SHORT, static_cast<uint16_t>(elements), entry.getData()};
        return SC_STATUS_SUCCESS;
    case SCI_METADATA_DATATYPE_FLOAT64:
        if (elements > 0xFFFF) {
            return SC_STATUS_FAILURE;
        }
        key = GeoKeyInput{id, GEOKEY_TYPE_DOUBLE, static_cast<uint16_t>(elements), entry.getData()};
        return SC_STATUS_SUCCESS;
    case SCI_METADATA_DATATYPE_ASCII: {
        const char* const* texts = entry.getTexts();
        // Only the first text of the record becomes the key's value; a record without one is
        // refused.
        if (elements == 0 || texts == nullptr || texts[0] == nullptr) {
            return SC_STATUS_FAILURE;
        }
        // The count of an ASCII key includes the terminating zero, so the longest text that fits
        // has 65534 characters.
        const size_t length = std::strlen(texts[0]) + 1;
        if (length > 0xFFFF) {
            return SC_STATUS_FAILURE;
        }
        key = GeoKeyInput{id, GEOKEY_TYPE_ASCII, static_cast<uint16_t>(length), texts[0]};
        return SC_STATUS_SUCCESS;
    }
    default:
        return SC_STATUS_FAILURE;
    }
}

// Allocating the entry may throw, so callers need a handler, as metadataToGeoTIFF has around its
// whole body.
SCStatus putDoubles(TIFFDirectory& dir, uint16_t tag, const double* values, uint32_t count)
{
    return dir.insert(new TIFFDirEntry(tag, TIFF_TYPE_DOUBLE, count, values));
}

} // namespace

// Only name prefixes are looked at, so true does not promise that the records form a usable key
// set; getWKTFromGeoTIFFRecords may still leave the text null. Entries that cannot be fetched are
// skipped.
bool hasGeoTIFFRecords(const SCIMetadataDatabase& db)
{
    for (uint32_t i = 0; i < db.getCount(); ++i) {
        const SCIMetadataEntry* entry = nullptr;
        if (db.getByIndex(i, entry) == SC_STATUS_SUCCESS && entry != nullptr &&
            (startsWith(entry->getName(), kNumPrefix, kNumPrefixLength) ||
             startsWith(entry->getName(), kCharPrefix, kCharPrefixLength))) {
            return true;
        }
    }
    return false;
}

// One of the three tags is enough here, while getWKTFromEPSGTags needs all three to read. A true
// result is therefore a reason to try, not a promise of a text.
bool hasEPSGTags(const SCIMetadataDatabase& db)
{
    return db.hasByTagNumber(SCI_METADATA_TAG_GEO_PROJECTEDCSTYPEGEOKEY) ||
           db.hasByTagNumber(SCI_METADATA_TAG_GEO_HORIZONTAL_DATUM) ||
           db.hasByTagNumber(SCI_METADATA_TAG_IMAGE_HORIZONTAL_UNITS);
}

// Either of two sets will do: projection name plus units, or the complete projection record. A
// record that lacks even one tag of the list does not count.
bool hasIMGProjectionTags(const SCIMetadataDatabase& db)
{
    if (db.hasByTagNumber(SCI_METADATA_TAG_IMG_PROJECTION_NAME) &&
        db.hasByTagNumber(SCI_METADATA_TAG_IMG_HORIZONTAL_UNITS)) {
        return true;
    }
    static constexpr int32_t kRecordTags[] = {
        SCI_METADATA_TAG_IMG_PROJECTION_TYPE,
        SCI_METADATA_TAG_IMG_PROJECTION_NUMBER,
        SCI_METADATA_TAG_IMG_PROJECTION_ZONE,
        SCI_METADATA_TAG_IMG_PROJECTION_PARAMETERS,
        SCI_METADATA_TAG_IMG_SPHEROID_NAME,
        SCI_METADATA_TAG_IMG_SPHEROID_SEMI_MAJOR_AXIS,
        SCI_METADATA_TAG_IMG_SPHEROID_SEMI_MINOR_AXIS,
        SCI_METADATA_TAG_IMG_SPHEROID_ECCENTRICITY_SQUARED,
        SCI_METADATA_TAG_IMG_SPHEROID_RADIUS,
    };
    for (int32_t tag : kRecordTags) {
        if (!db.hasByTagNumber(tag)) {
            return false;
        }
    }
    return true;
}

// Fills dir in a fixed order: model tags from the coordinate, then keys from the records, then
// keys from the WKT, which replace record keys of the same id. On failure dir keeps whatever
// earlier steps stored, so callers should discard it unless the status is success.
SCStatus metadataToGeoTIFF(const SCIMetadataDatabase& db, TIFFDirectory& dir)
{
    try {
        SCIMetadataReadAccessor reader(db);
        SCIGeoCoord coord;
        // A database without a readable coordinate is no error: the model tags are left out and
        // the keys are still written.
        if (reader.getGeoCoord(coord) == SC_STATUS_SUCCESS) {
            double x = coord.getX();
            double y = coord.getY();
            const double rx = coord.getXRes();
            const double ry = coord.getYRes();
            const double sx = coord.getXRot();
            const double sy = coord.getYRot();
            if (rasterTypeOf(db) == kRasterPixelIsArea) {
                // The coordinate names the centre of pixel (0, 0), an area raster's model tags
                // its corner: half a pixel back along both grid directions.
                x -= (rx + sx) / 2;
                // For steps 10 and -10 without rotation, the centre (500005, 3999995) becomes the
                // corner (500000, 4000000); y grows because ry is negative. geoTIFFToMetadata adds
                // the same halves back, so the two must change together.
                y -= (sy + ry) / 2;
            }
            SCStatus status;
            // Scale and tiepoint cannot express rotation, so one non-zero rotation term calls for
            // the full matrix.
            if (sx != 0.0 || sy != 0.0) {
                const double matrix[16] = {rx, sx, 0, x, sy, ry, 0, y, 0, 0, 0, 0, 0, 0, 0, 1};
                status = putDoubles(dir, GEOTIFF_TAG_MODEL_TRANSFORMATION, matrix, 16);
            } else {
                // The scale tag holds the row step with its sign turned: ry = -10 is stored as 10,
                // and modelCoordinate makes it negative again on reading. The tiepoint below ties
                // pixel (0, 0) to the origin, so no offset is needed there.
                const double scale[3] = {rx, -ry, 0};
                const double tie[6] = {0, 0, 0, x, y, 0};
                status = putDoubles(dir, GEOTIFF_TAG_MODEL_PIXEL_SCALE, scale, 3);
                // Both tags are needed, since modelCoordinate rejects a scale without a tiepoint.
                if (status == SC_STATUS_SUCCESS) {
                    status = putDoubles(dir, GEOTIFF_TAG_MODEL_TIEPOINT, tie, 6);
                }
            }
            if (status != SC_STATUS_SUCCESS) {
                return status;
            }
        }

        // The keys of the records in database order (a later record of an id wins), merged into
        // the list at once: a file may bring tens of thousands of them.
        std::vector<GeoKeyInput> inputs;
        // Holds the first failure of keyOfRecord and ends the loop. A record that names a key but
        // cannot be turned into one fails the whole conversion, whereas records that name no key
        // are passed over.
        SCStatus refused = SC_STATUS_SUCCESS;
        for (uint32_t i = 0; i < db.getCount() && refused == SC_STATUS_SUCCESS; ++i) {
            const SCIMetadataEntry* entry = nullptr;
            if (db.getByIndex(i, entry) != SC_STATUS_SUCCESS || entry == nullptr) {
                continue;
            }
            uint16_t id = 0;
            if (!keyIdOfRecordName(entry->getName(), id)) {
                continue;
            }
            GeoKeyInput input{};
            refused = keyOfRecord(id, *entry, input);
            if (refused == SC_STATUS_SUCCESS) {
                inputs.push_back(input);
            }
        }
        GeoKeyList keys;
        // The inputs point into the records of db, so db must stay unchanged until this call has
        // taken them.
        const SCStatus inserted = keys.insert(inputs);
        if (refused != SC_STATUS_SUCCESS) {
            return refused;
        }
        if (inserted != SC_STATUS_SUCCESS) {
            return inserted;
        }
        // Without keys nothing is written, which spares dir an empty key directory.
        if (keys.getNumKeys() != 0) {
            const SCStatus status = keys.writeToTIFF(dir);
            if (status != SC_STATUS_SUCCESS) {
                return status;
            }
        }

        const char* wkt = nullptr;
        // This has to follow writeToTIFF: wktToGeoTIFF reads the keys already in dir and merges
        // its own into them. A missing WKT is fine, but one that cannot be converted fails the
        // call.
        if (reader.getASCIIByTagNumber(SCI_METADATA_TAG_IMAGE_WKT, wkt) == SC_STATUS_SUCCESS &&
            wkt != nullptr) {
            return wktToGeoTIFF(wkt, dir);
        }
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

// Writes key records first and the coordinate last. Records already written stay in db when a
// later step fails.
SCStatus geoTIFFToMetadata(const TIFFDirectory& dir, SCIMetadataDatabase& db)
{
    try {
        GeoKeyList keys;
        SCStatus status = keys.readFromTIFF(dir);
        if (status != SC_STATUS_SUCCESS) {
            return status;
        }
        SCIMetadataWriteAccessor writer(db);
        for (const GeoKey& key : keys.getKeys()) {
            status = writeKeyRecords(writer, key);
            if (status != SC_STATUS_SUCCESS) {
                return status;
            }
        }

        double c[6];
        // Tags that give no coordinate are not an error; the key records alone are a valid result.
        if (!modelCoordinate(dir, c)) {
            return SC_STATUS_SUCCESS;
        }
        // The raster type is read back from db, so the key records must have been written by now.
        // Before that loop, a pixel-is-point file would be taken for an area raster and shifted by
        // half a pixel.
        if (rasterTypeOf(db) == kRasterPixelIsArea) {
            // Model tags of an area raster name the corner of pixel (0, 0); the coordinate names
            // its centre, half a pixel on along both grid directions.
            c[0] += (c[2] + c[4]) / 2;
            // For steps 10 and -10 without rotation, the corner (500000, 4000000) becomes the
            // centre (500005, 3999995).
            c[1] += (c[5] + c[3]) / 2;
        }
        // The conversion's status is dropped on purpose: if it fails, text stays null and the
        // coordinate is stored without a WKT.
        char* text = nullptr;
        (void)geoTIFFToWKT(dir, text);
        // geoTIFFToWKT leaves the buffer to its caller; holding it here frees it even if building
        // or storing the coordinate throws.
        std::unique_ptr<char[]> wkt(text);
        const SCIGeoCoord coord(c[0], c[1], c[2], c[3], c[4], c[5], wkt.get());
        return writer.setGeoCoord(coord);
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

// Builds a temporary directory from the records and converts that, so it follows the same rules as
// writing a file: one record refused by metadataToGeoTIFF means no text. Failures show only as a
// null wkt; otherwise the caller owns the array and frees it with delete[].
void getWKTFromGeoTIFFRecords(const SCIMetadataDatabase& db, char*& wkt)
{
    wkt = nullptr;
    try {
        TIFFDirectory dir;
        if (metadataToGeoTIFF(db, dir) == SC_STATUS_SUCCESS) {
            (void)geoTIFFToWKT(dir, wkt);
        }
    } catch (const SCUtilException&) {
        // no text
    } catch (const std::bad_alloc&) {
        // no text
    }
}

void getWKTFromEPSGTags(const SCIMetadataDatabase& db, char*& wkt)
{
    wkt = nullptr;
    SCIMetadataReadAccessor reader(db);
    uint16_t code = 0;
    uint16_t datum = 0;
    uint16_t units = 0;
    // Datum and units must be readable, but their values play no further part: the projected
    // system's code alone selects the WKT.
    if (reader.getProjectedCSTypeGeoKey(code) != SC_STATUS_SUCCESS ||
        reader.getHorizontalDatum(datum) != SC_STATUS_SUCCESS ||
        reader.getHorizontalUnits(units) != SC_STATUS_SUCCESS) {
        return;
    }
    (void)epsgToWKT(code, wkt);
}

void getWKTFromIMGTags(const SCIMetadataDatabase& db, char*& wkt)
{
    // Cleared before anything else, so a caller's old pointer is overwritten, not freed. The
    // caller must not pass in a buffer it still owns.
    wkt = nullptr;
    SCIMetadataReadAccessor reader(db);
    // Tags that do not read leave their fields as constructed; no single one of them ends the
    // attempt.
    IMGMapInfo mapInfo;
    (void)reader.getASCIIByTagNumber(SCI_METADATA_TAG_IMG_PROJECTION_NAME, mapInfo.projectionName);
    (void)reader.getASCIIByTagNumber(SCI_METADATA_TAG_IMG_HORIZONTAL_UNITS, mapInfo.unitsName);

    IMGProjectionRecord record;
    // The record exists with its tag; a type that does not read as a text is not "Internal".
    const bool haveRecord = db.hasByTagNumber(SCI_METADATA_TAG_IMG_PROJECTION_TYPE);
    // The type tag decides whether a record is passed on at all. Without it imgProjectionToWKT
    // gets null and has only the projection and units names to work with.
    if (haveRecord) {
        const char* type = nullptr;
        (void)reader.getASCIIByTagNumber(SCI_METADATA_TAG_IMG_PROJECTION_TYPE, type);
        record.internal = type != nullptr && std::strcmp(type, "Internal") == 0 ? 1 : 0;
        (void)reader.getUInt16ByTagNumber(SCI_METADATA_TAG_IMG_PROJECTION_NUMBER, record.number);
        record.name = mapInfo.projectionName;
        uint16_t zone = 0;
        if (reader.getUInt16ByTagNumber(SCI_METADATA_TAG_IMG_PROJECTION_ZONE, zone) == SC_STATUS_SUCCESS) {
            record.zone = zone;
        }
        const double* params = nullptr;
        uint32_t count = 0;
        if (reader.getFloat64VectorByTagNumber(SCI_METADATA_TAG_IMG_PROJECTION_PARAMETERS, params,
                                               count) == SC_STATUS_SUCCESS &&
            params != nullptr) {
            // At most 15 parameters are taken: a list of 20 gives its first 15, and a list of 6
            // leaves the other nine as constructed.
            for (uint32_t i = 0; i < count && i < 15; ++i) {
                record.params[i] = params[i];
            }
        }
        (void)reader.getASCIIByTagNumber(SCI_METADATA_TAG_IMG_SPHEROID_NAME, record.spheroid.name);
        (void)reader.getFloat64ByTagNumber(SCI_METADATA_TAG_IMG_SPHEROID_SEMI_MAJOR_AXIS,
                                           record.spheroid.semiMajorAxis);
        (void)reader.getFloat64ByTagNumber(SCI_METADATA_TAG_IMG_SPHEROID_SEMI_MINOR_AXIS,
                                           record.spheroid.semiMinorAxis);
        (void)reader.getFloat64ByTagNumber(SCI_METADATA_TAG_IMG_SPHEROID_ECCENTRICITY_SQUARED,
                                           record.spheroid.eccentricitySquared);
        (void)reader.getFloat64ByTagNumber(SCI_METADATA_TAG_IMG_SPHEROID_RADIUS, record.spheroid.radius);
    }
    (void)imgProjectionToWKT(haveRecord ? &record : nullptr, &mapInfo, wkt);
}

// Reads the coordinate and, if it has no WKT of its own, tries to derive one from other records.
// Only a failure of readMetadata is returned as an error; found tells whether there is a
// coordinate, not whether it has a WKT.
SCStatus getGeoCoordFromMetadata(const SCIMetadataDatabase& db, SCIGeoCoord& coord, bool& found)
{
    found = false;
    bool have = false;
    const SCStatus status = coord.readMetadata(db, have);
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    if (!have) {
        return SC_STATUS_SUCCESS;
    }
    found = true;
    if (coord.getWKT() != nullptr) {
        return SC_STATUS_SUCCESS;
    }
    // The sources are tried in order of precedence: GeoTIFF records, EPSG tags, IMG tags. Each
    // helper starts by setting wkt to null, so the null tests also keep a later one from dropping,
    // and leaking, a text already found.
    char* wkt = nullptr;
    if (hasGeoTIFFRecords(db)) {
        getWKTFromGeoTIFFRecords(db, wkt);
    }
    if (wkt == nullptr && hasEPSGTags(db)) {
        getWKTFromEPSGTags(db, wkt);
    }
    if (wkt == nullptr && hasIMGProjectionTags(db)) {
        getWKTFromIMGTags(db, wkt);
    }
    // Takes ownership only after the last helper has run, since the helpers write to the raw
    // pointer.
    std::unique_ptr<char[]> text(wkt);
    if (text) {
        try {
            coord.setWKT(text.get());
        } catch (const SCUtilException&) {
            // Georeferencing never fails an open: the coordinate stays without WKT.
        }
    }
    return SC_STATUS_SUCCESS;
}
