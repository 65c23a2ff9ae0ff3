/*
 * Stores the properties that a stage keeps for itself, with each object property held as a
 * privately owned heap copy. Most setters build their copies inside guardedCopy, which turns
 * exceptions into statuses, and then hand them to replaceOwned, which frees the old object. A
 * failed setter therefore leaves the previous value in place, while a successful one ends the life
 * of the object it replaces; only metadata is updated within the same object. Pixel props come
 * before dynamic range and precision, because setting them resets the range and replaces the
 * samples that carry the precision.
 */
#include "core/SCIOverrides.h"

#include <memory>
#include <new>

namespace {

// Runs make(), which builds new values and may throw for memory; 8 when it did.
template <class F>
SCStatus guardedCopy(F&& make) noexcept
{
    try {
        make();
        return SC_STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    } catch (const SCUtilException& e) {
        // An exception that carries the success status still counts as a failure, so callers never
        // take an unfinished copy for a finished one.
        return e.getStatus() != SC_STATUS_SUCCESS ? e.getStatus() : SC_STATUS_NO_MEMORY;
    }
}

// Takes a finished object, so nothing can throw between the delete and the new pointer. An empty
// made clears the property.
template <class T>
void replaceOwned(T*& held, std::unique_ptr<T> made) noexcept
{
    delete held;
    held = made.release();
}

}  // namespace

// --- metadata ---------------------------------------------------------------------------------

SCIOverrideMetadataData::~SCIOverrideMetadataData()
{
    delete m_metadata;
}

SCStatus SCIOverrideMetadataData::setMetadata(const SCIMetadataDatabase* db)
{
    // The held database was passed back in, so there is nothing to copy.
    if (db != nullptr && db == m_metadata)
        return SC_STATUS_SUCCESS;
    return guardedCopy([&] {
        // Null still leaves an empty database behind, so after any successful call m_metadata is
        // non-null.
        if (m_metadata == nullptr)
            m_metadata = db != nullptr ? new SCIMetadataDatabase(*db) : new SCIMetadataDatabase;
        else if (db == nullptr)
            m_metadata->removeAll();
        else
            // The held object stays, so references to it stay valid; the assignment copies
            // first and swaps after, so a failed copy leaves the old records.
            *m_metadata = *db;
    });
}

// --- lookup table -----------------------------------------------------------------------------

SCIOverridePixelLookupTablesData::~SCIOverridePixelLookupTablesData()
{
    delete m_lookupTable;
}

SCStatus SCIOverridePixelLookupTablesData::setPixelLookupTable(const SCIPixelLookupTable* table)
{
    // Returning here keeps the caller's pointer valid; replacing the table would delete the very
    // object it points to.
    if (table != nullptr && table == m_lookupTable)
        return SC_STATUS_SUCCESS;
    return guardedCopy([&] {
        std::unique_ptr<SCIPixelLookupTable> copy;
        if (table)
            copy = std::make_unique<SCIPixelLookupTable>(*table);
        replaceOwned(m_lookupTable, std::move(copy));
    });
}

// --- magnification, dimensions ----------------------------------------------------------------

SCStatus SCIOverrideMagnificationData::setMagnification(double minimum, double maximum) noexcept
{
    m_minMagnification = minimum;
    m_maxMagnification = maximum;
    // Plain assignments cannot fail; the status only matches the other setters.
    return SC_STATUS_SUCCESS;
}

SCStatus SCIOverrideDimensionsData::setDimensions(uint32_t width, uint32_t height) noexcept
{
    m_width = width;
    m_height = height;
    return SC_STATUS_SUCCESS;
}

// --- geo coordinate ---------------------------------------------------------------------------

SCIOverrideGeoCoordData::~SCIOverrideGeoCoordData()
{
    delete m_geoCoord;
}

SCStatus SCIOverrideGeoCoordData::setGeoCoord(const SCIGeoCoord& geo)
{
    if (&geo == m_geoCoord) {
        // Passing the held default back in adopts it as an explicit coordinate, so the flag
        // changes although the object does not.
        m_geoCoordImplicit = false;
        return SC_STATUS_SUCCESS;
    }
    return guardedCopy([&] {
        replaceOwned(m_geoCoord, std::make_unique<SCIGeoCoord>(geo));
        m_geoCoordImplicit = false;
    });
}

SCStatus SCIOverrideGeoCoordData::setDefaultGeoCoord(const SCIImage& image)
{
    // height - 1 in unsigned arithmetic: a 0-row image gives 2^32 - 1, as stored files expect.
    const uint32_t top = image.getHeight() - 1u;
    return guardedCopy([&] {
        // For an image of 100 rows the second argument is 99.
        replaceOwned(m_geoCoord, std::make_unique<SCIGeoCoord>(0.0, double(top), 1.0, -1.0, 0.0, 0.0, nullptr));
        m_geoCoordImplicit = true;
    });
}

// --- background and no-data pixels ------------------------------------------------------------

namespace {

// Shared by the background and no-data pixels. Null leaves copy empty, which clears the held
// pixel.
SCStatus setOptionalPixel(SCIPixel*& held, const SCIPixel* pixel)
{
    if (pixel != nullptr && pixel == held)
        return SC_STATUS_SUCCESS;
    return guardedCopy([&] {
        std::unique_ptr<SCIPixel> copy;
        if (pixel)
            copy = std::make_unique<SCIPixel>(*pixel);
        replaceOwned(held, std::move(copy));
    });
}

}  // namespace

SCIOverrideBackgroundPixelData::~SCIOverrideBackgroundPixelData()
{
    delete m_backgroundPixel;
    delete m_noDataPixel;
}

SCStatus SCIOverrideBackgroundPixelData::setBackgroundPixel(const SCIPixel* pixel)
{
    return setOptionalPixel(m_backgroundPixel, pixel);
}

SCStatus SCIOverrideBackgroundPixelData::setNoDataPixel(const SCIPixel* pixel)
{
    return setOptionalPixel(m_noDataPixel, pixel);
}

// --- pixel props and dynamic range ------------------------------------------------------------

SCIOverridePixelPropsData::~SCIOverridePixelPropsData()
{
    delete m_pixelProps;
    delete m_minDynamicRange;
    delete m_maxDynamicRange;
}

// Also resets the dynamic range to the extremes of the new props, so a range set earlier is lost.
// props may be the held object itself, since it is read only before the replacements.
SCStatus SCIOverridePixelPropsData::setPixelProps(const SCIPixel& props)
{
    // All three pixels are built before any is replaced, so a failure changes nothing.
    return guardedCopy([&] {
        auto copy = std::make_unique<SCIPixel>(props);
        auto min = std::make_unique<SCIPixel>(props);
        auto max = std::make_unique<SCIPixel>(props);
        min->setToMinimum();
        max->setToMaximum();
        replaceOwned(m_pixelProps, std::move(copy));
        replaceOwned(m_minDynamicRange, std::move(min));
        replaceOwned(m_maxDynamicRange, std::move(max));
    });
}

SCStatus SCIOverridePixelPropsData::resetDynamicRange()
{
    // Without pixel props there is no type to take extremes from, so the range stays as it is.
    if (m_pixelProps == nullptr)
        return SC_STATUS_SUCCESS;
    return guardedCopy([&] {
        auto min = std::make_unique<SCIPixel>(*m_pixelProps);
        auto max = std::make_unique<SCIPixel>(*m_pixelProps);
        min->setToMinimum();
        max->setToMaximum();
        replaceOwned(m_minDynamicRange, std::move(min));
        replaceOwned(m_maxDynamicRange, std::move(max));
    });
}

SCStatus SCIOverridePixelPropsData::setDynamicRange(const SCIPixel& min, const SCIPixel& max)
{
    return guardedCopy([&] {
        // Both copies exist before either old pixel is freed, so min and max may refer to the held
        // range, even swapped.
        auto minCopy = std::make_unique<SCIPixel>(min);
        auto maxCopy = std::make_unique<SCIPixel>(max);
        replaceOwned(m_minDynamicRange, std::move(minCopy));
        replaceOwned(m_maxDynamicRange, std::move(maxCopy));
    });
}

SCStatus SCIOverridePixelPropsData::setPrecision(uint32_t bits) noexcept
{
    // Zero bits means no change, and so does a call before the pixel props are set; both return
    // success. The dynamic range pixels are separate copies and are not touched.
    if (bits != 0 && m_pixelProps != nullptr)
        for (uint16_t b = 0; b < m_pixelProps->getNumBands(); ++b)
            m_pixelProps->getSample(b).setPrecision(bits);
    return SC_STATUS_SUCCESS;
}
