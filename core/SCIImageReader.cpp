/*
 * Fills a reader's properties either from another image or from the tags of a metadata database,
 * and answers size, cost and clipping queries from them. Both initialisers store values through
 * the SCIOverride* setters, stop at the first failing status and keep what was stored until then.
 * They finish by removing the image property tags from m_metadata, so the reader's fields are the
 * place where those properties are held.
 */
#include "core/SCIImageReader.h"

#include <cmath>
#include <memory>
#include <new>

#include "core/SCIGeoCoord.h"
#include "core/SCISceneClipper.h"
#include "metadata/SCIMetadataAccessors.h"

SCIImageReader::SCIImageReader() = default;
SCIImageReader::~SCIImageReader() = default;

SCStatus SCIImageReader::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    // Written so that a NaN magnification counts as outside the range.
    if (!(mag >= m_minMagnification && mag <= m_maxMagnification))
        return SC_STATUS_OUT_OF_RANGE;
    return computeDimsAtMag(m_width, m_height, mag, width, height);
}

SCIMaskSource* SCIImageReader::getMaskSource() const
{
    return nullptr;
}

// Cost is the scene's pixel bytes in units of 1024, rounded down: 3 bytes per pixel over 1024 x
// 1024 gives 3072, and over 10 x 10 gives 0. Without pixel properties it is 0. Widening to 64 bits
// comes before the multiplication, so large scenes do not overflow 32 bits.
int64_t SCIImageReader::getSceneCost(const SCIScene& scene) const
{
    const int64_t bytesPerPixel = m_pixelProps != nullptr ? int64_t(m_pixelProps->getNumBytes()) : 0;
    return bytesPerPixel * int64_t(scene.getNumRowsInt()) * int64_t(scene.getNumColsInt()) / 1024;
}

bool SCIImageReader::clipScene(const SCIScene& in, SCIScene& out) const
{
    SCISceneClipper clipper(*this, in);
    const bool clipped = clipper.clipToImage();
    // out is written even when the result is false.
    out = clipper.getScene();
    return clipped;
}

namespace {

SCStatus removeImageTags(SCIMetadataDatabase* db)
{
    if (db == nullptr)
        return SC_STATUS_SUCCESS;
    SCIMetadataWriteAccessor accessor(*db);
    return accessor.removeImagePropertyTags();
}

}  // namespace

SCStatus SCIImageReader::initFromImage(const SCIImage* image)
{
    // Only the metadata is reset here; dimensions, pixel properties and the rest stay as they are.
    if (image == nullptr)
        return SCIOverrideMetadataData::setMetadata(nullptr);

    SCStatus status = setDimensions(image->getWidth(), image->getHeight());
    if (status == SC_STATUS_SUCCESS)
        status = setPixelProps(image->getPixelProps());
    // Naming the mixin class makes this a direct call, so an override in a derived reader is not
    // run during initialisation. The same holds for the other qualified setters.
    if (status == SC_STATUS_SUCCESS)
        status = SCIOverrideBackgroundPixelData::setBackgroundPixel(image->getBackgroundPixel());
    if (status == SC_STATUS_SUCCESS)
        status = SCIOverrideBackgroundPixelData::setNoDataPixel(image->getNoDataPixel());
    if (status == SC_STATUS_SUCCESS)
        status = SCIOverridePixelLookupTablesData::setPixelLookupTable(image->getPixelLookupTable());
    if (status == SC_STATUS_SUCCESS)
        status = SCIOverridePixelPropsData::setDynamicRange(image->getMinDynamicRange(), image->getMaxDynamicRange());
    // An implicit coordinate is replaced by this reader's default instead of being stored through
    // setGeoCoord as if it had been given.
    if (status == SC_STATUS_SUCCESS)
        status = image->isGeoCoordImplicit() ? setDefaultGeoCoord(*this)
                                             : SCIOverrideGeoCoordData::setGeoCoord(image->getGeoCoord());
    if (status == SC_STATUS_SUCCESS)
        status = setMagnification(image->getMinMagnification(), image->getMaxMagnification());
    if (status == SC_STATUS_SUCCESS)
        status = SCIOverrideMetadataData::setMetadata(&image->getMetadata());
    if (status != SC_STATUS_SUCCESS)
        return status;
    return removeImageTags(m_metadata);
}

// pixelProps is an output when pixelPropsFromMetadata is set; otherwise the caller must supply it,
// and it is not stored in the reader here. Either way it is the template for the range, background
// and no-data pixels. Dimensions, magnification and the metadata itself are not set here.
SCStatus SCIImageReader::initFromMetadata(const SCIMetadataDatabase& db, SCIPixel& pixelProps,
                                          bool pixelPropsFromMetadata, bool geoFromMetadata)
{
    try {
        const SCIMetadataReadAccessor accessor(db);
        SCStatus status;
        if (pixelPropsFromMetadata) {
            status = accessor.getPixelProps(pixelProps);
            if (status != SC_STATUS_SUCCESS)
                return status;
        }

        SCIPixel minRange(pixelProps);
        SCIPixel maxRange(pixelProps);
        if (accessor.getDynamicRange(minRange, maxRange) != SC_STATUS_SUCCESS) {
            // Absent (or unusable) range tags: the type's full range.
            minRange = pixelProps;
            // Both pixels are rebuilt from the template, since the failed read may have changed
            // either one.
            maxRange = pixelProps;
            minRange.setToMinimum();
            maxRange.setToMaximum();
        }

        if (pixelPropsFromMetadata) {
            status = setPixelProps(pixelProps);
            if (status != SC_STATUS_SUCCESS)
                return status;
        }
        status = SCIOverridePixelPropsData::setDynamicRange(minRange, maxRange);
        if (status != SC_STATUS_SUCCESS)
            return status;

        SCIPixel background(pixelProps);
        // Any failure to read the tag counts as no background, and null is passed on; the no-data
        // pixel is treated alike. The lookup table differs: its failing status ends the call.
        const bool hasBackground = accessor.getBackgroundPixel(background) == SC_STATUS_SUCCESS;
        status = SCIOverrideBackgroundPixelData::setBackgroundPixel(hasBackground ? &background : nullptr);
        if (status != SC_STATUS_SUCCESS)
            return status;
        SCIPixel noData(pixelProps);
        const bool hasNoData = accessor.getNoDataPixel(noData) == SC_STATUS_SUCCESS;
        status = SCIOverrideBackgroundPixelData::setNoDataPixel(hasNoData ? &noData : nullptr);
        if (status != SC_STATUS_SUCCESS)
            return status;

        SCIPixelLookupTable* table = nullptr;
        status = accessor.getPixelLookupTable(pixelProps, table);
        // Ownership is taken before the status check, so the table is deleted on every way out,
        // success included.
        const std::unique_ptr<SCIPixelLookupTable> tableOwner(table);
        if (status != SC_STATUS_SUCCESS)
            return status;
        status = SCIOverridePixelLookupTablesData::setPixelLookupTable(table);
        if (status != SC_STATUS_SUCCESS)
            return status;

        if (geoFromMetadata) {
            SCIGeoCoord geo;
            bool found = false;
            status = geo.readMetadata(db, found);
            if (status != SC_STATUS_SUCCESS)
                return status;
            // Missing tags are not an error and select the default. With geoFromMetadata false the
            // coordinate is left alone.
            status = found ? SCIOverrideGeoCoordData::setGeoCoord(geo) : setDefaultGeoCoord(*this);
            if (status != SC_STATUS_SUCCESS)
                return status;
        }
        // Comes after the last read of db, which matters if db is the reader's own database.
        return removeImageTags(m_metadata);
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}
