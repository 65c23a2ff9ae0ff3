#pragma once
// Typed access to metadata records by tag number or name, and the image properties that the
// IMAGE:: tags describe (pixel type, background and no-data pixels, lookup table, dynamic
// range, geo coordinate).

#include <cstdint>

#include "core/SCUtilException.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataStatus.h"
#include "metadata/SCIMetadataTags.h"

class SCIPixel;
class SCIPixelLookupTable;
class SCIGeoCoord;

// Reads records of a database it does not own. Every getter looks the record up (absent:
// 50503, nothing written), checks its data type (else 50021) and its shape (a scalar getter
// given another shape: 50507), then copies the value out. Outputs are written only on
// success unless stated otherwise.
class SCIMetadataReadAccessor {
public:
    explicit SCIMetadataReadAccessor(const SCIMetadataDatabase& database) noexcept
        : m_database(&database) {}

    const SCIMetadataDatabase& getDatabase() const noexcept { return *m_database; }

    // uint16 scalars (type 3).
    [[nodiscard]] SCStatus getUInt16(const char* name, uint16_t& value) const;
    [[nodiscard]] SCStatus getUInt16ByTagNumber(int32_t tagNumber, uint16_t& value) const;
    // uint32 scalar (type 5).
    [[nodiscard]] SCStatus getUInt32ByTagNumber(int32_t tagNumber, uint32_t& value) const;
    // float64 scalar (type 10).
    [[nodiscard]] SCStatus getFloat64(const char* name, double& value) const;
    [[nodiscard]] SCStatus getFloat64ByTagNumber(int32_t tagNumber, double& value) const;
    // float64 vector (type 10): the record's data and element count, valid while the record
    // lives. A record that is not a vector gives null, 0 and 50507.
    [[nodiscard]] SCStatus getFloat64VectorByTagNumber(int32_t tagNumber, const double*& data,
                                                       uint32_t& count) const;
    // The first text of an ASCII record (type 11), valid while the record lives; 50507 when
    // the record holds no text.
    [[nodiscard]] SCStatus getASCII(const char* name, const char*& text) const;
    [[nodiscard]] SCStatus getASCIIByTagNumber(int32_t tagNumber, const char*& text) const;

    // IMAGE::INPUT_NAME (102, one text) and IMAGE::INPUT_FILE_SIZE (106, float64 scalar).
    [[nodiscard]] SCStatus getInputName(const char*& text) const;
    [[nodiscard]] SCStatus getInputFileSize(double& size) const;
    // GEO::ProjectedCSTypeGeoKey (203), GEO::HORIZONTAL_DATUM (201) and
    // IMAGE::HORIZONTAL_UNITS (131), uint16 scalars.
    [[nodiscard]] SCStatus getProjectedCSTypeGeoKey(uint16_t& value) const;
    [[nodiscard]] SCStatus getHorizontalDatum(uint16_t& value) const;
    [[nodiscard]] SCStatus getHorizontalUnits(uint16_t& value) const;

    // Refines pixel (in and out) from IMAGE::COLOR_SCHEME (uint32), IMAGE::DATA_TYPE (uint32),
    // IMAGE::BITS_PER_SAMPLE (uint16) and the dynamic-range window: the pixel becomes a new
    // pixel of the mapped colour space and data type with the same band count and default
    // samples, whose precision comes from the bits per sample (not for float32) or else from
    // the window. Unknown scheme or type codes leave the colour space or type as they were.
    // Any failing read returns its status at once (pixel untouched).
    [[nodiscard]] SCStatus getPixelProps(SCIPixel& pixel) const;

    // Fill the sample values of pixel (a copy of the image's pixel type) from the background
    // record IMAGE::DEFAULT_DATA_VALUE (for uint8 images without it, IMAGE::NO_DATA_VALUE) or
    // the no-data record IMAGE::TRANSPARENT_DATA_VALUE. The record must be a vector (50507);
    // band i takes the next sample-size bytes of the record's data as a value of its own type,
    // for the first min(elements, bands) bands. 50021 when the record holds fewer bytes than
    // that, or texts; 50503 when the tag is absent, which callers take as no such pixel.
    [[nodiscard]] SCStatus getBackgroundPixel(SCIPixel& pixel) const;
    [[nodiscard]] SCStatus getNoDataPixel(SCIPixel& pixel) const;

    // The lookup table of IMAGE::INPUT_LUT, {bands, entries} of the pixel's sample type, as a
    // new table owned by the caller; null and 0 when the tag is absent. 50028 unless the record
    // has exactly two dimensions, a band count of 1 to 65535 and the pixel's data type; 8 when
    // the table cannot be allocated.
    [[nodiscard]] SCStatus getPixelLookupTable(const SCIPixel& pixel,
                                               SCIPixelLookupTable*& table) const;

    // min = (2 * level - window + 1) / 2 and max = min + window - 1 from the float64 scalars
    // IMAGE::DYNAMIC_RANGE_WINDOW and IMAGE::DYNAMIC_RANGE_LEVEL.
    [[nodiscard]] SCStatus getDynamicRangeValues(double& min, double& max) const;
    // Stores the range into every sample of min and max by the sample's data type: integers
    // truncated toward zero (NaN 0, values beyond the 64-bit range clamped) and narrowed to the
    // type's width, floats as they are; 50001 for RAW64, RAW128 or unknown sample types.
    [[nodiscard]] SCStatus getDynamicRange(SCIPixel& min, SCIPixel& max) const;

    // The coordinate of the IMAGE:: geo tags: origin (IMAGE::XY_ORIGIN, float64 vector of 2:
    // 50503 absent, 50021 another type, 50028 another count), resolutions (a y resolution of
    // either sign reads back negative; a resolution of 0 reads back 1), rotations only when
    // both rotation tags exist, and the text of IMAGE::WKT when it holds one (else, also for a
    // WKT record of another type or without element, the coordinate keeps its WKT).
    // Nothing is changed on failure.
    [[nodiscard]] SCStatus getGeoCoord(SCIGeoCoord& coord) const;

private:
    // Looks the record up and checks type (and, for scalars, shape).
    [[nodiscard]] SCStatus getScalarRecord(const char* name, int32_t type,
                                           const SCIMetadataEntry*& entry) const;
    [[nodiscard]] SCStatus getPixelFromRecord(int32_t tagNumber, SCIPixel& pixel) const;

    const SCIMetadataDatabase* m_database;
};

// Reads and writes records of a database it does not own. Every setter first removes a
// record of the same name (ignoring that removal's status) and then adds the new record,
// returning the add status (8 when memory is short; a tag number without a name: 50503).
class SCIMetadataWriteAccessor : public SCIMetadataReadAccessor {
public:
    explicit SCIMetadataWriteAccessor(SCIMetadataDatabase& database) noexcept
        : SCIMetadataReadAccessor(database), m_writable(&database) {}

    SCIMetadataDatabase& getWritableDatabase() const noexcept { return *m_writable; }

    // Scalar and vector records of any type (data as SCIMetadataEntry takes it).
    [[nodiscard]] SCStatus setScalar(const char* name, int32_t type, const void* data);
    [[nodiscard]] SCStatus setScalarByTagNumber(int32_t tagNumber, int32_t type, const void* data);
    [[nodiscard]] SCStatus setVector(const char* name, int32_t type, const void* data,
                                     uint32_t count);
    [[nodiscard]] SCStatus setVectorByTagNumber(int32_t tagNumber, int32_t type, const void* data,
                                                uint32_t count);
    [[nodiscard]] SCStatus setUInt16Vector(const char* name, const uint16_t* data, uint32_t count);
    [[nodiscard]] SCStatus setFloat64Vector(const char* name, const double* data, uint32_t count);
    [[nodiscard]] SCStatus setFloat64ByTagNumber(int32_t tagNumber, double value);
    // One-text records (a null text is stored as an empty text).
    [[nodiscard]] SCStatus setASCII(const char* name, const char* text);
    [[nodiscard]] SCStatus setASCIIByTagNumber(int32_t tagNumber, const char* text);
    [[nodiscard]] SCStatus setInputName(const char* text);
    [[nodiscard]] SCStatus setInputFileSize(double size);

    // Writes the coordinate as IMAGE::XY_ORIGIN {x, y}, IMAGE::X_RESOLUTION, IMAGE::Y_RESOLUTION
    // (the y resolution negated, so a north-up image stores a positive value), the two
    // rotation tags when either rotation is non-zero (when both are zero, rotation tags left
    // from an earlier coordinate are removed), and IMAGE::WKT when the coordinate has a text.
    // Stops at the first failing step.
    [[nodiscard]] SCStatus setGeoCoord(const SCIGeoCoord& coord);

    // Removal groups: each tag is removed only when present; every present tag is removed and
    // the first failing removal's status is returned.
    [[nodiscard]] SCStatus removeGeoCoordTags();         // 124, 126, 127, 129, 135, 137
    [[nodiscard]] SCStatus removePixelPropsTags();       // 116, 133, 130
    [[nodiscard]] SCStatus removeDynamicRangeTags();     // 107, 108
    [[nodiscard]] SCStatus removeBackgroundPixelTags();  // 119, 103
    [[nodiscard]] SCStatus removeNoDataPixelTags();      // 120
    // 113, 114, pixel props, dynamic range, 104, background, no-data, geo, in this order.
    [[nodiscard]] SCStatus removeImagePropertyTags();

private:
    // Removes a record of the entry's name (status ignored) and adds the entry.
    [[nodiscard]] SCStatus replace(const SCIMetadataEntry& entry);

    SCIMetadataDatabase* m_writable;
};
