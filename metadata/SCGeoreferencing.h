#pragma once
// Georeferencing: turns the coordinate-system descriptions that image files carry (GeoTIFF keys,
// EPSG codes, IMG projection parameters) into an SCIGeoCoord with WKT, and converts between
// GeoTIFF tag sets and metadata records.
//
// All GDAL and libgeotiff work runs while the process-wide coordSysMutex is held; the EPSG and
// IMG conversions also set LC_NUMERIC to "C" for their duration and restore it before they
// release the mutex, on every path. Every conversion first checks that GDAL_DATA names an
// existing directory (checkGDALData) and returns SC_STATUS_GEO_GDAL_DATA_NOT_SET otherwise.
//
// Texts handed out through `char*& wkt` are new[] arrays owned by the caller (delete[]); on any
// result other than a text, wkt is left null.

#include <cstdint>

#include "core/SCUtilException.h"

class SCIMetadataDatabase;
class SCIGeoCoord;
class SCMutex;
class TIFFDirectory;

// An EPSG projected-system code that GDAL cannot turn into a valid WKT ("invalid DOQ metadata").
constexpr SCStatus SC_STATUS_GEO_INVALID_DOQ_METADATA = 51305;
// GDAL_DATA is unset or does not name a directory ("GDAL_DATA not set").
constexpr SCStatus SC_STATUS_GEO_GDAL_DATA_NOT_SET = 51306;

// GeoTIFF tag numbers (GeoTIFF 1.0, section 2.4).
constexpr uint16_t GEOTIFF_TAG_MODEL_PIXEL_SCALE = 33550;   // 3 doubles
constexpr uint16_t GEOTIFF_TAG_MODEL_TIEPOINT = 33922;      // 6 doubles per tie point
constexpr uint16_t GEOTIFF_TAG_MODEL_TRANSFORMATION = 34264; // 16 doubles, row-major 4 x 4
constexpr uint16_t GEOTIFF_TAG_GEO_KEY_DIRECTORY = 34735;   // SHORT
constexpr uint16_t GEOTIFF_TAG_GEO_DOUBLE_PARAMS = 34736;   // DOUBLE
constexpr uint16_t GEOTIFF_TAG_GEO_ASCII_PARAMS = 34737;    // ASCII, each text ended by '|'

// Spheroid of an IMG projection record (the IMG::SPHEROID: tags). Texts are borrowed from the
// metadata database the record was filled from.
struct IMGSpheroid {
    const char* name = nullptr;
    double semiMajorAxis = 0.0;
    double semiMinorAxis = 0.0;
    double eccentricitySquared = 0.0;
    double radius = 0.0;
};

// Projection record of the IMG:: tags. A tag that cannot be read leaves its field zero/null.
// Angles among the parameters are in radians.
struct IMGProjectionRecord {
    int32_t internal = 0;           // 1 when IMG::PROJECTION:TYPE is exactly "Internal"
    uint16_t number = 0;            // IMG::PROJECTION:NUMBER
    const char* name = nullptr;     // IMG::PROJECTION:NAME (borrowed)
    int32_t zone = 0;               // IMG::PROJECTION:ZONE
    double params[15] = {};         // first 15 values of IMG::PROJECTION:PARAMETERS, rest 0
    IMGSpheroid spheroid;
};

// Map information of the IMG:: tags (texts borrowed).
struct IMGMapInfo {
    const char* projectionName = nullptr; // IMG::PROJECTION:NAME
    const char* unitsName = nullptr;      // IMG::HORIZONTAL_UNITS
};

// Reads the coordinate from the IMAGE:: tags and, when it has no WKT yet, derives one from the
// GeoTIFF records, then the EPSG tags, then the IMG projection tags (the first text wins). found
// tells whether the IMAGE:: tags held a coordinate; without one the result is 0 with found false.
// Only a failure of the IMAGE:: tag read is returned: a conversion that fails or yields nothing
// leaves the coordinate without WKT.
[[nodiscard]] SCStatus getGeoCoordFromMetadata(const SCIMetadataDatabase& db, SCIGeoCoord& coord,
                                               bool& found);

// Adds the GeoTIFF key records ("GEOTIFF_NUM::<id>::<name>", "GEOTIFF_CHAR::<name>") of a
// GeoTIFF directory (a GeoJP2 payload) and the IMAGE:: coordinate tags derived from its model
// tags. A directory without usable model tags adds the key records only (and returns 0).
[[nodiscard]] SCStatus geoTIFFToMetadata(const TIFFDirectory& dir, SCIMetadataDatabase& db);

// Fills dir with the GeoTIFF tags that describe the coordinate, the GeoTIFF key records and
// IMAGE::WKT of db. 1 for a key record of an unsupported type, 8 for memory.
[[nodiscard]] SCStatus metadataToGeoTIFF(const SCIMetadataDatabase& db, TIFFDirectory& dir);

// WKT of the GeoTIFF keys of dir: 0 with a text, 1 without, 8, or 51306.
[[nodiscard]] SCStatus geoTIFFToWKT(const TIFFDirectory& dir, char*& wkt);

// Adds the GeoTIFF key tags describing wkt to dir: 0, 1 (not convertible), or 51306.
[[nodiscard]] SCStatus wktToGeoTIFF(const char* wkt, TIFFDirectory& dir);

// Whether db holds some record of each kind (see getGeoCoordFromMetadata for the order).
bool hasGeoTIFFRecords(const SCIMetadataDatabase& db);
bool hasEPSGTags(const SCIMetadataDatabase& db);
bool hasIMGProjectionTags(const SCIMetadataDatabase& db);

// The three roads to a WKT text; wkt is a new[] text, or null when the road yields none.
void getWKTFromGeoTIFFRecords(const SCIMetadataDatabase& db, char*& wkt);
void getWKTFromEPSGTags(const SCIMetadataDatabase& db, char*& wkt);
void getWKTFromIMGTags(const SCIMetadataDatabase& db, char*& wkt);

// WKT of an EPSG coordinate-system code: 0 with a text, 51305 without, 8, 3100, or 51306.
[[nodiscard]] SCStatus epsgToWKT(uint16_t code, char*& wkt);

// WKT of an IMG projection (record may be null: a local system named by the map info).
// 0 with a text, 1 without, 8, 3100, or 51306.
[[nodiscard]] SCStatus imgProjectionToWKT(const IMGProjectionRecord* record, const IMGMapInfo* mapInfo,
                                          char*& wkt);

// 0 when GDAL_DATA (as GDAL's configuration sees it) names an existing directory, else 51306.
[[nodiscard]] SCStatus checkGDALData();

// The process-wide mutex that serialises all coordinate-system work.
SCMutex& getCoordSysMutex();
