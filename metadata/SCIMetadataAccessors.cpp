/*
 * Translates between typed metadata records and the values the imaging code works with: scalars,
 * texts, pixels, lookup tables, dynamic ranges and the geo coordinate. The read side finds a
 * record by name or tag number, checks its type and shape, and only then hands its value out, so a
 * wrong record becomes a status and not a misread value. The write side builds a record and passes
 * it through replace, which drops the record of the same name before it adds the new one. Both
 * sides work on the database held by the accessor and keep no other state here. Exceptions from
 * building pixels, tables and records are turned into status codes.
 */
#include "metadata/SCIMetadataAccessors.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/SCIGeoCoord.h"
#include "core/SCIPixel.h"
#include "core/SCIPixelLookupTable.h"
#include "core/SCNumeric.h"

namespace {

// IMAGE::COLOR_SCHEME codes to colour spaces; false for codes without one.
bool mapColorScheme(uint32_t scheme, SCIColorSpace& space) {
    // An unknown code leaves space untouched. getPixelProps relies on this: it ignores the result
    // and so keeps the colour space the pixel already had.
    switch (scheme) {
        case 0: space = SCI_COLORSPACE_RGB; return true;
        case 2: space = SCI_COLORSPACE_CMYK; return true;
        case 3: space = SCI_COLORSPACE_GRAYSCALE; return true;
        case 10: space = SCI_COLORSPACE_MULTISPECTRAL; return true;
        case 11: space = SCI_COLORSPACE_GRAYSCALE | SCI_COLORSPACE_ALPHA_FLAG; return true;
        case 12:
            space = SCI_COLORSPACE_GRAYSCALE | SCI_COLORSPACE_ALPHA_FLAG |
                    SCI_COLORSPACE_PREMULTIPLIED_FLAG;
            return true;
        case 13: space = SCI_COLORSPACE_RGB | SCI_COLORSPACE_ALPHA_FLAG; return true;
        case 14:
            space = SCI_COLORSPACE_RGB | SCI_COLORSPACE_ALPHA_FLAG | SCI_COLORSPACE_PREMULTIPLIED_FLAG;
            return true;
        case 15: space = SCI_COLORSPACE_CMYK | SCI_COLORSPACE_ALPHA_FLAG; return true;
        case 16:
            space = SCI_COLORSPACE_CMYK | SCI_COLORSPACE_ALPHA_FLAG | SCI_COLORSPACE_PREMULTIPLIED_FLAG;
            return true;
        default: return false;
    }
}

// IMAGE::DATA_TYPE codes to sample types; false for codes without one.
bool mapImageDataType(uint32_t code, SCIDataType& type) {
    // As with the colour schemes, an unknown code leaves type as the caller set it.
    switch (code) {
        case 0: type = SCI_DATATYPE_UINT8; return true;
        case 1: type = SCI_DATATYPE_FLOAT32; return true;
        case 2: type = SCI_DATATYPE_UINT16; return true;
        case 10: type = SCI_DATATYPE_SINT8; return true;
        case 11: type = SCI_DATATYPE_SINT16; return true;
        case 12: type = SCI_DATATYPE_SINT32; return true;
        case 13: type = SCI_DATATYPE_SINT64; return true;
        case 14: type = SCI_DATATYPE_UINT32; return true;
        case 15: type = SCI_DATATYPE_UINT64; return true;
        case 16: type = SCI_DATATYPE_FLOAT64; return true;
        default: return false;
    }
}

// Number of significant bits of v (0 for 0).
uint32_t significantBits(uint32_t v) {
    // Each shift drops the lowest bit until nothing is left: 255 takes 8 rounds and 256 takes 9.
    uint32_t bits = 0;
    while (v) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

// Stores value into a sample by the sample's data type. Integers are truncated toward zero
// through a signed 64-bit value (NaN 0, values beyond the 64-bit range clamped, where a plain
// conversion would be undefined) and narrowed to the type's width.
SCStatus storeSampleValue(SCISample& sample, double value) {
    // Both floating-point cases below use value itself, so fractions and large magnitudes are not
    // lost to this integer.
    const int64_t i = saturateToInt64(value);
    // The unsigned copy keeps the two's complement bits, so one narrowing serves the signed and
    // the unsigned type of each width. For 8 bits, -1.0 is stored as 0xFF, which reads as -1 or
    // 255 depending on the type, and 300.0 keeps its low byte, 44.
    const uint64_t u = static_cast<uint64_t>(i);
    unsigned char bytes[8] = {};
    switch (sample.getDataType()) {
        case SCI_DATATYPE_UINT8:
        case SCI_DATATYPE_SINT8: {
            // Copying from a variable of the exact width puts the right bytes at the start of the
            // buffer on little-endian and big-endian machines alike. Copying the first byte of u
            // would not.
            const uint8_t v = static_cast<uint8_t>(u);
            std::memcpy(bytes, &v, sizeof v);
            break;
        }
        case SCI_DATATYPE_UINT16:
        case SCI_DATATYPE_SINT16: {
            const uint16_t v = static_cast<uint16_t>(u);
            std::memcpy(bytes, &v, sizeof v);
            break;
        }
        case SCI_DATATYPE_UINT32:
        case SCI_DATATYPE_SINT32: {
            const uint32_t v = static_cast<uint32_t>(u);
            std::memcpy(bytes, &v, sizeof v);
            break;
        }
        case SCI_DATATYPE_UINT64:
        case SCI_DATATYPE_SINT64:
            std::memcpy(bytes, &u, sizeof u);
            break;
        case SCI_DATATYPE_FLOAT32: {
            const float v = static_cast<float>(value);
            std::memcpy(bytes, &v, sizeof v);
            break;
        }
        case SCI_DATATYPE_FLOAT64:
            std::memcpy(bytes, &value, sizeof value);
            break;
        default:
            // This is the only failure, and it depends on the sample type alone, not on the value.
            // getDynamicRange uses that to test the types before it stores anything.
            return SC_STATUS_METADATA_UNSUPPORTED_DATATYPE;
    }
    sample.setValue(bytes);
    return SC_STATUS_SUCCESS;
}

}  // namespace

// ---- Read accessor ----

SCStatus SCIMetadataReadAccessor::getScalarRecord(const char* name, int32_t type,
                                                  const SCIMetadataEntry*& entry) const {
    // The search uses a local pointer so that entry is assigned only when all checks have passed.
    // A wrong type is reported ahead of a wrong shape.
    const SCIMetadataEntry* found = nullptr;
    const SCStatus status = m_database->get(name, found);
    if (status != SC_STATUS_SUCCESS) return status;
    if (found->getDataType() != type) return SC_STATUS_METADATA_DATATYPE_MISMATCH;
    if (!found->isScalar()) return SC_STATUS_METADATA_BAD_FORMAT;
    entry = found;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataReadAccessor::getUInt16(const char* name, uint16_t& value) const {
    const SCIMetadataEntry* entry = nullptr;
    const SCStatus status = getScalarRecord(name, SCI_METADATA_DATATYPE_UINT16, entry);
    // The value is copied only on success, so on failure the caller's variable keeps what it held.
    // The type must match exactly: a UINT32 record is refused even if its number would fit. memcpy
    // needs no alignment of the record's bytes.
    if (status == SC_STATUS_SUCCESS) std::memcpy(&value, entry->getScalarData(), sizeof value);
    return status;
}

SCStatus SCIMetadataReadAccessor::getUInt16ByTagNumber(int32_t tagNumber, uint16_t& value) const {
    // The tag number is first turned into its name, so access by number and by name reach the same
    // record through the same checks.
    return getUInt16(getMetadataTagName(tagNumber), value);
}

SCStatus SCIMetadataReadAccessor::getUInt32ByTagNumber(int32_t tagNumber, uint32_t& value) const {
    const SCIMetadataEntry* entry = nullptr;
    const SCStatus status =
        getScalarRecord(getMetadataTagName(tagNumber), SCI_METADATA_DATATYPE_UINT32, entry);
    if (status == SC_STATUS_SUCCESS) std::memcpy(&value, entry->getScalarData(), sizeof value);
    return status;
}

SCStatus SCIMetadataReadAccessor::getFloat64(const char* name, double& value) const {
    const SCIMetadataEntry* entry = nullptr;
    const SCStatus status = getScalarRecord(name, SCI_METADATA_DATATYPE_FLOAT64, entry);
    if (status == SC_STATUS_SUCCESS) std::memcpy(&value, entry->getScalarData(), sizeof value);
    return status;
}

SCStatus SCIMetadataReadAccessor::getFloat64ByTagNumber(int32_t tagNumber, double& value) const {
    return getFloat64(getMetadataTagName(tagNumber), value);
}

SCStatus SCIMetadataReadAccessor::getFloat64VectorByTagNumber(int32_t tagNumber,
                                                              const double*& data,
                                                              uint32_t& count) const {
    // Hands out the pointer it gets from the entry without copying the elements, so the caller
    // must not free it and should not use it after the record is replaced or removed.
    const SCIMetadataEntry* entry = nullptr;
    const SCStatus status = m_database->getByTagNumber(tagNumber, entry);
    if (status != SC_STATUS_SUCCESS) return status;
    if (entry->getDataType() != SCI_METADATA_DATATYPE_FLOAT64)
        return SC_STATUS_METADATA_DATATYPE_MISMATCH;
    // A record of the right type but not a vector clears both outputs. The two earlier failures
    // leave them untouched, so a caller has to go by the status and not by a null pointer.
    if (!entry->isVector()) {
        data = nullptr;
        count = 0;
        return SC_STATUS_METADATA_BAD_FORMAT;
    }
    uint32_t n = 0;
    data = static_cast<const double*>(entry->getVectorData(n));
    count = n;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataReadAccessor::getASCII(const char* name, const char*& text) const {
    const SCIMetadataEntry* entry = nullptr;
    const SCStatus status = m_database->get(name, entry);
    if (status != SC_STATUS_SUCCESS) return status;
    if (entry->getDataType() != SCI_METADATA_DATATYPE_ASCII)
        return SC_STATUS_METADATA_DATATYPE_MISMATCH;
    // A record of no element has no first text to hand out.
    if (entry->getNumElements() == 0) return SC_STATUS_METADATA_BAD_FORMAT;
    // Only the first text is returned, and a record of several texts is accepted as well. The text
    // is not copied here, so it is not the caller's to free.
    text = entry->getTexts()[0];
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataReadAccessor::getASCIIByTagNumber(int32_t tagNumber, const char*& text) const {
    return getASCII(getMetadataTagName(tagNumber), text);
}

SCStatus SCIMetadataReadAccessor::getInputName(const char*& text) const {
    return getASCIIByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME, text);
}

SCStatus SCIMetadataReadAccessor::getInputFileSize(double& size) const {
    return getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_FILE_SIZE, size);
}

SCStatus SCIMetadataReadAccessor::getProjectedCSTypeGeoKey(uint16_t& value) const {
    return getUInt16ByTagNumber(SCI_METADATA_TAG_GEO_PROJECTEDCSTYPEGEOKEY, value);
}

SCStatus SCIMetadataReadAccessor::getHorizontalDatum(uint16_t& value) const {
    return getUInt16ByTagNumber(SCI_METADATA_TAG_GEO_HORIZONTAL_DATUM, value);
}

SCStatus SCIMetadataReadAccessor::getHorizontalUnits(uint16_t& value) const {
    return getUInt16ByTagNumber(SCI_METADATA_TAG_IMAGE_HORIZONTAL_UNITS, value);
}

// Rebuilds the pixel from the IMAGE:: tags for colour scheme, data type and precision. Each tag is
// optional and the pixel's own properties stand in for a missing one, while a tag that is present
// but cannot be read ends the call with its status. The number of bands always comes from the
// pixel passed in.
SCStatus SCIMetadataReadAccessor::getPixelProps(SCIPixel& pixel) const {
    SCIColorSpace space = pixel.getColorSpace();
    SCIDataType type = pixel.getDataType();
    SCStatus status;

    if (m_database->hasByTagNumber(SCI_METADATA_TAG_IMAGE_COLOR_SCHEME)) {
        uint32_t scheme = 0;
        status = getUInt32ByTagNumber(SCI_METADATA_TAG_IMAGE_COLOR_SCHEME, scheme);
        if (status != SC_STATUS_SUCCESS) return status;
        // The result is ignored on purpose: a scheme without a colour space keeps the one taken
        // from the pixel above.
        mapColorScheme(scheme, space);
    }
    if (m_database->hasByTagNumber(SCI_METADATA_TAG_IMAGE_DATA_TYPE)) {
        uint32_t code = 0;
        status = getUInt32ByTagNumber(SCI_METADATA_TAG_IMAGE_DATA_TYPE, code);
        if (status != SC_STATUS_SUCCESS) return status;
        mapImageDataType(code, type);
    }

    uint32_t precision = 0;  // 0: keep the default precision of the samples
    // An explicit bit count takes precedence over the dynamic range. The type tested is the one
    // just read from the tags, so a FLOAT32 image skips its bit count and goes on to the second
    // branch, which needs both range tags.
    if (type != SCI_DATATYPE_FLOAT32 &&
        m_database->hasByTagNumber(SCI_METADATA_TAG_IMAGE_BITS_PER_SAMPLE)) {
        uint16_t bits = 0;
        status = getUInt16ByTagNumber(SCI_METADATA_TAG_IMAGE_BITS_PER_SAMPLE, bits);
        if (status != SC_STATUS_SUCCESS) return status;
        precision = bits;
    } else if (m_database->hasByTagNumber(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW) &&
               m_database->hasByTagNumber(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL)) {
        double window = 0;
        status = getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, window);
        if (status != SC_STATUS_SUCCESS) return status;
        // The level does not enter the precision; it is read so that an unreadable level record is
        // reported here.
        double level = 0;
        status = getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL, level);
        if (status != SC_STATUS_SUCCESS) return status;
        // The window as a 32-bit integer; the values a window spans need the bits of w - 1.
        const uint32_t w = static_cast<uint32_t>(saturateToInt64(window));
        // A window of 256 gives w - 1 = 255 and a precision of 8, and a window of 4096 gives 12. A
        // window of 1 gives 0 bits, which keeps the default precision.
        precision = significantBits(w - 1u);
    }

    try {
        SCIPixel result(space, pixel.getNumBands(), type, nullptr);
        if (precision != 0) {
            // The same precision is set on every band, since the tags hold one value for the whole
            // pixel.
            for (uint16_t i = 0; i < result.getNumBands(); ++i)
                result.getSample(i).setPrecision(precision);
        }
        // The caller's pixel is assigned only after the new one is complete, so an exception while
        // building it leaves the old pixel in place.
        pixel = result;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

// Fills the samples of a pixel from the elements of a vector record, one element per band. The
// pixel's sample types decide how the bytes are read, so it must already have the image's type,
// for instance from getPixelProps. All checks come before the first store, and a refused record
// changes no sample.
SCStatus SCIMetadataReadAccessor::getPixelFromRecord(int32_t tagNumber, SCIPixel& pixel) const {
    const SCIMetadataEntry* entry = nullptr;
    const SCStatus status = m_database->getByTagNumber(tagNumber, entry);
    if (status != SC_STATUS_SUCCESS) return status;
    uint32_t count = 0;
    const auto* data = static_cast<const unsigned char*>(entry->getVectorData(count));
    if (!entry->isVector()) return SC_STATUS_METADATA_BAD_FORMAT;
    // The record's bytes are taken as values of the samples' own types. A record of texts, or
    // one whose elements are narrower than the samples, does not hold the bytes that would be
    // read; it is refused rather than read past its end.
    if (entry->getDataType() == SCI_METADATA_DATATYPE_ASCII) return SC_STATUS_METADATA_DATATYPE_MISMATCH;
    // The shorter of the two sides limits the copy. A record of one element sets only the first
    // band of a three-band pixel and the others keep their values; surplus elements are ignored.
    const uint32_t bands = count < pixel.getNumBands() ? count : pixel.getNumBands();
    uint64_t needed = 0;
    // Sums the widths of the samples that will be written. Three UINT16 bands need 6 bytes, so a
    // record of three UINT8 elements, with 3 bytes, is refused below.
    for (uint16_t i = 0; i < bands; ++i) needed += pixel.getSample(i).getNumBytes();
    if (needed > entry->getDataSize()) return SC_STATUS_METADATA_DATATYPE_MISMATCH;

    size_t offset = 0;
    for (uint16_t i = 0; i < bands; ++i) {
        SCISample& sample = pixel.getSample(i);
        sample.setValue(data + offset);
        // The offset advances by the width of the sample just written, so samples are read back to
        // back.
        offset += sample.getNumBytes();
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataReadAccessor::getBackgroundPixel(SCIPixel& pixel) const {
    int32_t tag = SCI_METADATA_TAG_IMAGE_DEFAULT_DATA_VALUE;
    // Only 8-bit pixels fall back to the second tag, and only when the first is absent. A first
    // tag that is present but unusable returns its failure instead of trying the other.
    if (pixel.getDataType() == SCI_DATATYPE_UINT8 && !m_database->hasByTagNumber(tag))
        tag = SCI_METADATA_TAG_IMAGE_NO_DATA_VALUE;
    return getPixelFromRecord(tag, pixel);
}

SCStatus SCIMetadataReadAccessor::getNoDataPixel(SCIPixel& pixel) const {
    // The value comes from the transparent-data tag. The tag with NO_DATA in its name is read by
    // getBackgroundPixel instead, so take care not to swap them.
    return getPixelFromRecord(SCI_METADATA_TAG_IMAGE_TRANSPARENT_DATA_VALUE, pixel);
}

// Builds a lookup table from the two-dimensional input table record, whose first dimension is the
// bands and the second the entries per band. Success with a null table means that no such record
// was found, so callers must test the pointer too. A table that is returned belongs to the caller.
SCStatus SCIMetadataReadAccessor::getPixelLookupTable(const SCIPixel& pixel,
                                                      SCIPixelLookupTable*& table) const {
    table = nullptr;
    const SCIMetadataEntry* entry = nullptr;
    if (m_database->getByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_LUT, entry) != SC_STATUS_SUCCESS)
        return SC_STATUS_SUCCESS;
    uint32_t numDims = 0;
    const uint32_t* dims = nullptr;
    const void* data = entry->getArrayData(numDims, dims);
    // The dimension count must be checked before dims is indexed, because both of its elements are
    // used below.
    if (numDims != 2) return SC_STATUS_METADATA_FORMAT_ERROR;
    // The table must have the sample type of the pixel; values are not converted. The test for the
    // invalid type is needed because a pixel of invalid type would otherwise match an unmapped
    // record type.
    const SCIDataType type = mapMetadataDataType(entry->getDataType());
    if (type != pixel.getDataType() || type == SCI_DATATYPE_INVALID)
        return SC_STATUS_METADATA_FORMAT_ERROR;
    // A pixel has 1 to 65535 bands.
    if (dims[0] == 0 || dims[0] > 0xFFFF) return SC_STATUS_METADATA_FORMAT_ERROR;
    const uint16_t bands = static_cast<uint16_t>(dims[0]);
    const uint32_t entries = dims[1];

    SCIColorSpace space = pixel.getColorSpace();
    // With equal band counts the table takes the pixel's colour space. Otherwise the space is
    // chosen by count: a one-band pixel with a three-band table gives RGB, and two bands or more
    // than four give multispectral.
    if (bands != pixel.getNumBands()) {
        switch (bands) {
            case 1: space = SCI_COLORSPACE_GRAYSCALE; break;
            case 3: space = SCI_COLORSPACE_RGB; break;
            case 4: space = SCI_COLORSPACE_CMYK; break;
            default: space = SCI_COLORSPACE_MULTISPECTRAL; break;
        }
    }
    try {
        SCIPixel tablePixel(space, bands, type, nullptr);
        // The smart pointer frees the table if the size check below fails or a later call throws;
        // release passes it to the caller only at the end.
        std::unique_ptr<SCIPixelLookupTable> made(new SCIPixelLookupTable(tablePixel, entries));
        // The record holds exactly bands x entries elements of the table's sample size.
        if (made->getTableSize() != entry->getDataSize()) return SC_STATUS_METADATA_FORMAT_ERROR;
        // The size has to be verified before this call, which gets only a pointer and no length.
        // Three bands of 256 UINT16 entries make 3 * 256 * 2 = 1536 bytes.
        made->setTableData(data);
        table = made.release();
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

// Converts window and level, the width and centre of the range, to its lowest and highest value.
// Both tags are needed, and the outputs are written only when both have been read.
SCStatus SCIMetadataReadAccessor::getDynamicRangeValues(double& min, double& max) const {
    double window = 0;
    SCStatus status = getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW, window);
    if (status != SC_STATUS_SUCCESS) return status;
    double level = 0;
    status = getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL, level);
    if (status != SC_STATUS_SUCCESS) return status;
    // The range includes both ends, hence the + 1 here and the - 1 below. A window of 256 with
    // level 127.5 gives min = (255 - 256 + 1) / 2 = 0 and max = 0 + 256 - 1 = 255.
    min = (2.0 * level - window + 1.0) / 2.0;
    max = min + window - 1.0;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataReadAccessor::getDynamicRange(SCIPixel& min, SCIPixel& max) const {
    double low = 0, high = 0;
    SCStatus status = getDynamicRangeValues(low, high);
    if (status != SC_STATUS_SUCCESS) return status;
    // Check every sample type before storing anything, so that a failure changes nothing.
    for (SCIPixel* pixel : {&min, &max}) {
        for (uint16_t i = 0; i < pixel->getNumBands(); ++i) {
            // The trial store goes to a copy of the sample, so the caller's pixels are not written
            // while their types are tested.
            SCISample probe(pixel->getSample(i));
            status = storeSampleValue(probe, 0.0);
            if (status != SC_STATUS_SUCCESS) return status;
        }
    }
    // Each band gets the same limit. Integer samples drop the fraction: window 100 and level 50
    // give 0.5 and 99.5, stored as 0 and 99. The results can be ignored because every type passed
    // the loop above.
    for (uint16_t i = 0; i < min.getNumBands(); ++i) (void)storeSampleValue(min.getSample(i), low);
    for (uint16_t i = 0; i < max.getNumBands(); ++i) (void)storeSampleValue(max.getSample(i), high);
    return SC_STATUS_SUCCESS;
}

// Reads the coordinate that setGeoCoord writes. Origin and both resolutions are required, while
// rotation and WKT are optional. A missing required tag passes its status up, which
// SCIGeoCoord::readMetadata turns into "no coordinate" when it is the not-found status.
SCStatus SCIMetadataReadAccessor::getGeoCoord(SCIGeoCoord& coord) const {
    const SCIMetadataEntry* origin = nullptr;
    SCStatus status = m_database->getByTagNumber(SCI_METADATA_TAG_IMAGE_XY_ORIGIN, origin);
    if (status != SC_STATUS_SUCCESS) return status;
    if (origin->getDataType() != SCI_METADATA_DATATYPE_FLOAT64)
        return SC_STATUS_METADATA_DATATYPE_MISMATCH;
    uint32_t count = 0;
    const auto* xy = static_cast<const double*>(origin->getVectorData(count));
    // Exactly two elements are required, x and then y, since both are read at the end without
    // another check.
    if (!origin->isVector() || count != 2) return SC_STATUS_METADATA_FORMAT_ERROR;

    double xRes = 0, yRes = 0;
    status = getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_X_RESOLUTION, xRes);
    if (status != SC_STATUS_SUCCESS) return status;
    status = getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_Y_RESOLUTION, yRes);
    if (status != SC_STATUS_SUCCESS) return status;
    // The stored y resolution is positive for north-up images; either sign reads back as a
    // step of rows going down the ground.
    yRes = std::fabs(yRes);
    // A zero resolution would put all columns or rows on one spot, so it is replaced by one ground
    // unit per pixel.
    if (xRes == 0.0) xRes = 1.0;
    if (yRes == 0.0) yRes = 1.0;

    double xRot = 0, yRot = 0;
    // Rotation counts only as a pair. If just one of the tags is present it is ignored and both
    // angles stay 0.
    if (m_database->hasByTagNumber(SCI_METADATA_TAG_IMAGE_X_ROTATION) &&
        m_database->hasByTagNumber(SCI_METADATA_TAG_IMAGE_Y_ROTATION)) {
        status = getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_X_ROTATION, xRot);
        if (status != SC_STATUS_SUCCESS) return status;
        status = getFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_Y_ROTATION, yRot);
        if (status != SC_STATUS_SUCCESS) return status;
    }

    // A WKT record that holds no text (another type, or no element) names no coordinate
    // system: the coordinate keeps the one it had, and the georeferencing of the readers may
    // still find one. Georeferencing never fails an image's open.
    const char* wkt = nullptr;
    // The status is deliberately dropped and the pointer reset, so that every kind of unreadable
    // text is handled like a missing one.
    if (getASCIIByTagNumber(SCI_METADATA_TAG_IMAGE_WKT, wkt) != SC_STATUS_SUCCESS) wkt = nullptr;

    try {
        // Set the text first: it is the only step that can fail.
        if (wkt) coord.setWKT(wkt);
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    // A y resolution stored as 2.0 or as -2.0 arrives here as 2.0 and is set as -2.0. Setting the
    // numbers after the text means a failed setWKT leaves the old position and resolution as they
    // were.
    coord.set(xy[0], xy[1], xRes, -yRes, xRot, yRot);
    return SC_STATUS_SUCCESS;
}

// ---- Write accessor ----

SCStatus SCIMetadataWriteAccessor::replace(const SCIMetadataEntry& entry) {
    (void)m_writable->remove(entry.getName());
    // By now a record of the same name is gone. Having none to remove is normal on a first write,
    // so that result is dropped and only the result of add is returned.
    return m_writable->add(entry);
}

namespace {

// Builds a record and hands it to the setter; a record that cannot be built returns the
// status it throws (8, or 50503 for a tag number without a name).
template <typename Make, typename Use>
SCStatus withEntry(Make make, Use use) {
    // The try block spans both steps, so an exception thrown while the record is added is turned
    // into a status as well. The entry is a local object that lives only until use returns.
    try {
        const SCIMetadataEntry entry = make();
        return use(entry);
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

}  // namespace

// data points to the value itself for numeric types, but to an array of text pointers for ASCII,
// as setASCII shows.
SCStatus SCIMetadataWriteAccessor::setScalar(const char* name, int32_t type, const void* data) {
    return withEntry([&] { return SCIMetadataEntry(name, type, data); },
                     [&](const SCIMetadataEntry& e) { return replace(e); });
}

// The record is built from the tag number, and replace then works with the name the record
// reports. A value written by number therefore replaces one written earlier under the same name.
SCStatus SCIMetadataWriteAccessor::setScalarByTagNumber(int32_t tagNumber, int32_t type,
                                                        const void* data) {
    return withEntry([&] { return SCIMetadataEntry(tagNumber, type, data); },
                     [&](const SCIMetadataEntry& e) { return replace(e); });
}

// count is the number of elements, not of bytes, and the array at data must hold that many values
// of the given type.
SCStatus SCIMetadataWriteAccessor::setVector(const char* name, int32_t type, const void* data,
                                             uint32_t count) {
    return withEntry([&] { return SCIMetadataEntry(name, type, data, count); },
                     [&](const SCIMetadataEntry& e) { return replace(e); });
}

SCStatus SCIMetadataWriteAccessor::setVectorByTagNumber(int32_t tagNumber, int32_t type,
                                                        const void* data, uint32_t count) {
    return withEntry([&] { return SCIMetadataEntry(tagNumber, type, data, count); },
                     [&](const SCIMetadataEntry& e) { return replace(e); });
}

SCStatus SCIMetadataWriteAccessor::setUInt16Vector(const char* name, const uint16_t* data,
                                                   uint32_t count) {
    return setVector(name, SCI_METADATA_DATATYPE_UINT16, data, count);
}

SCStatus SCIMetadataWriteAccessor::setFloat64Vector(const char* name, const double* data,
                                                    uint32_t count) {
    return setVector(name, SCI_METADATA_DATATYPE_FLOAT64, data, count);
}

SCStatus SCIMetadataWriteAccessor::setFloat64ByTagNumber(int32_t tagNumber, double value) {
    return setScalarByTagNumber(tagNumber, SCI_METADATA_DATATYPE_FLOAT64, &value);
}

SCStatus SCIMetadataWriteAccessor::setASCII(const char* name, const char* text) {
    // Even a single text is passed as an array of pointers. Handing over text directly would make
    // its characters be taken for a pointer.
    const char* texts[1] = {text};
    return setScalar(name, SCI_METADATA_DATATYPE_ASCII, texts);
}

SCStatus SCIMetadataWriteAccessor::setASCIIByTagNumber(int32_t tagNumber, const char* text) {
    const char* texts[1] = {text};
    return setScalarByTagNumber(tagNumber, SCI_METADATA_DATATYPE_ASCII, texts);
}

SCStatus SCIMetadataWriteAccessor::setInputName(const char* text) {
    return setASCIIByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME, text);
}

SCStatus SCIMetadataWriteAccessor::setInputFileSize(double size) {
    return setFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_FILE_SIZE, size);
}

// Writes the coordinate as separate tags, in the form getGeoCoord reads back. The steps run in
// turn and the first failure ends the call, with the tags written before it left in the database.
SCStatus SCIMetadataWriteAccessor::setGeoCoord(const SCIGeoCoord& coord) {
    const double xy[2] = {coord.getX(), coord.getY()};
    SCStatus status = setVectorByTagNumber(SCI_METADATA_TAG_IMAGE_XY_ORIGIN,
                                           SCI_METADATA_DATATYPE_FLOAT64, xy, 2);
    if (status != SC_STATUS_SUCCESS) return status;
    status = setFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_X_RESOLUTION, coord.getXRes());
    if (status != SC_STATUS_SUCCESS) return status;
    // The sign is flipped because the tag holds a positive value for north-up images: a row step
    // of -2.0 is stored as 2.0, and getGeoCoord turns it back into -2.0.
    status = setFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_Y_RESOLUTION, -coord.getYRes());
    if (status != SC_STATUS_SUCCESS) return status;
    // If either angle is nonzero both are written, even when one is 0, because getGeoCoord ignores
    // a rotation tag without its partner.
    if (coord.getXRot() != 0.0 || coord.getYRot() != 0.0) {
        status = setFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_X_ROTATION, coord.getXRot());
        if (status != SC_STATUS_SUCCESS) return status;
        status = setFloat64ByTagNumber(SCI_METADATA_TAG_IMAGE_Y_ROTATION, coord.getYRot());
        if (status != SC_STATUS_SUCCESS) return status;
    } else {
        // Rotation tags of an earlier coordinate would otherwise turn this unrotated one.
        (void)m_writable->removeByTagNumber(SCI_METADATA_TAG_IMAGE_X_ROTATION);
        (void)m_writable->removeByTagNumber(SCI_METADATA_TAG_IMAGE_Y_ROTATION);
    }
    if (coord.getWKT()) return setASCIIByTagNumber(SCI_METADATA_TAG_IMAGE_WKT, coord.getWKT());
    return SC_STATUS_SUCCESS;
}

namespace {

// Removes the listed tags that exist. An absent tag is skipped and does not count as a failure, so
// repeating the call is harmless. A failed removal does not stop the loop; the remaining tags are
// still tried and the first failure is returned.
SCStatus removePresent(SCIMetadataDatabase& db, std::initializer_list<int32_t> tags) {
    SCStatus first = SC_STATUS_SUCCESS;
    for (int32_t tag : tags) {
        if (!db.hasByTagNumber(tag)) continue;
        const SCStatus status = db.removeByTagNumber(tag);
        // Only the first failure is kept; later results, good or bad, do not overwrite it.
        if (first == SC_STATUS_SUCCESS) first = status;
    }
    return first;
}

// The order of the arguments decides which failure is reported when there are several. The calls
// have all finished by the time their results arrive here.
SCStatus firstFailure(std::initializer_list<SCStatus> statuses) {
    for (SCStatus s : statuses)
        if (s != SC_STATUS_SUCCESS) return s;
    return SC_STATUS_SUCCESS;
}

}  // namespace

// Covers each tag that setGeoCoord can write, including the optional rotation and WKT. A tag added
// there has to be added here too, or it would outlive the coordinate.
SCStatus SCIMetadataWriteAccessor::removeGeoCoordTags() {
    return removePresent(*m_writable,
                         {SCI_METADATA_TAG_IMAGE_XY_ORIGIN, SCI_METADATA_TAG_IMAGE_X_RESOLUTION,
                          SCI_METADATA_TAG_IMAGE_Y_RESOLUTION, SCI_METADATA_TAG_IMAGE_X_ROTATION,
                          SCI_METADATA_TAG_IMAGE_Y_ROTATION, SCI_METADATA_TAG_IMAGE_WKT});
}

// These are the tags from which getPixelProps takes colour space, type and explicit precision. The
// dynamic range, its other source of precision, has its own removal below.
SCStatus SCIMetadataWriteAccessor::removePixelPropsTags() {
    return removePresent(*m_writable, {SCI_METADATA_TAG_IMAGE_COLOR_SCHEME,
                                       SCI_METADATA_TAG_IMAGE_DATA_TYPE,
                                       SCI_METADATA_TAG_IMAGE_BITS_PER_SAMPLE});
}

SCStatus SCIMetadataWriteAccessor::removeDynamicRangeTags() {
    return removePresent(*m_writable, {SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_WINDOW,
                                       SCI_METADATA_TAG_IMAGE_DYNAMIC_RANGE_LEVEL});
}

// Both tags have to go, because getBackgroundPixel falls back to the second for 8-bit pixels and
// would otherwise still find a background value.
SCStatus SCIMetadataWriteAccessor::removeBackgroundPixelTags() {
    return removePresent(*m_writable, {SCI_METADATA_TAG_IMAGE_DEFAULT_DATA_VALUE,
                                       SCI_METADATA_TAG_IMAGE_NO_DATA_VALUE});
}

// Removes the one tag getNoDataPixel reads; the tag with NO_DATA in its name belongs to the
// background group above.
SCStatus SCIMetadataWriteAccessor::removeNoDataPixelTags() {
    return removePresent(*m_writable, {SCI_METADATA_TAG_IMAGE_TRANSPARENT_DATA_VALUE});
}

// Clears the tags that describe the image itself: size, pixel properties, dynamic range, lookup
// table, background and no-data values, and coordinate. Other records, such as the input name and
// file size, stay.
SCStatus SCIMetadataWriteAccessor::removeImagePropertyTags() {
    // Every group runs; the first failure is reported.
    const SCStatus dims =
        removePresent(*m_writable, {SCI_METADATA_TAG_IMAGE_WIDTH, SCI_METADATA_TAG_IMAGE_HEIGHT});
    // Each result is kept in its own variable, not returned at once, so that a failure in one
    // group cannot keep the later groups from being removed.
    const SCStatus props = removePixelPropsTags();
    const SCStatus range = removeDynamicRangeTags();
    const SCStatus lut = removePresent(*m_writable, {SCI_METADATA_TAG_IMAGE_INPUT_LUT});
    const SCStatus background = removeBackgroundPixelTags();
    const SCStatus noData = removeNoDataPixelTags();
    const SCStatus geo = removeGeoCoordTags();
    // The results are listed in the order the groups ran, so if both the size tags and the
    // coordinate tags fail, the status of the size tags is returned.
    return firstFailure({dims, props, range, lut, background, noData, geo});
}
