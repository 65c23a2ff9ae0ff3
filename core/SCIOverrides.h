#pragma once
// The property mixins from which readers and filters are built. Each group of stage properties
// (metadata, lookup table, delegates, strip height, selectivity, magnification range, geo
// coordinate, background and no-data pixels, pixel props with dynamic range, dimensions) has a
// data holder that stores it and a mixin template that answers the stage's slots from it:
//
//     SCIOverrideX<B> : public B, public SCIOverrideXData
//
// B is SCIImageStage or a class built on it (SCIImageFilter for filters that keep some
// properties themselves and forward the rest). Stacking all ten over SCIImageStage gives
// SCIImageReader.
//
// Copying setters build their copy first and replace the held value only when the copy was
// made: on failure they return 8 and keep the old value. Getters of references return the
// stored object, which must have been set (a reader sets them in its initialisation); getters
// of pointers return the stored pointer (null = none). Each holder's destructor deletes what
// it owns; the delegates are not owned.

#include <cstdint>
#include <utility>

#include "core/SCIGeoCoord.h"
#include "core/SCIImageStage.h"
#include "core/SCIPixel.h"
#include "core/SCIPixelLookupTable.h"
#include "core/SCUtilException.h"
#include "metadata/SCIMetadataDatabase.h"

// ---------------------------------------------------------------------------------------------
// Data holders

// The stage's own metadata database (null until set).
class SCIOverrideMetadataData {
public:
    SCIOverrideMetadataData() noexcept = default;
    ~SCIOverrideMetadataData();
    SCIOverrideMetadataData(const SCIOverrideMetadataData&) = delete;
    SCIOverrideMetadataData& operator=(const SCIOverrideMetadataData&) = delete;

    // Makes the held database's records copies of db's (none for null); 8 when the copy cannot
    // be made, and then the old records stay. The first call creates the database; later ones
    // fill the same object, so a reference that getMetadata() returned stays valid and sees
    // the new records (pointers to the old records do not). Passing the held database itself
    // changes nothing.
    [[nodiscard]] SCStatus setMetadata(const SCIMetadataDatabase* db);

    // The held database, or null before the first setMetadata.
    SCIMetadataDatabase* getMetadataPtr() const noexcept { return m_metadata; }

protected:
    SCIMetadataDatabase* m_metadata = nullptr;
};

// An optional lookup table (null = none).
class SCIOverridePixelLookupTablesData {
public:
    SCIOverridePixelLookupTablesData() noexcept = default;
    ~SCIOverridePixelLookupTablesData();
    SCIOverridePixelLookupTablesData(const SCIOverridePixelLookupTablesData&) = delete;
    SCIOverridePixelLookupTablesData& operator=(const SCIOverridePixelLookupTablesData&) = delete;

    // Holds a copy of table; null leaves none. 8 (old table kept) when the copy fails.
    [[nodiscard]] SCStatus setPixelLookupTable(const SCIPixelLookupTable* table);

protected:
    SCIPixelLookupTable* m_lookupTable = nullptr;
};

// Progress and interrupt delegates, referenced, not owned.
class SCIOverrideDelegatesData {
public:
    SCIOverrideDelegatesData() noexcept = default;

protected:
    SCIProgressDelegate* m_progressDelegate = nullptr;
    SCIInterruptDelegate* m_interruptDelegate = nullptr;
};

// Rows per strip of a read (16 by default).
class SCIOverrideStripHeightData {
public:
    static constexpr uint32_t DEFAULT_STRIP_HEIGHT = 16;
    SCIOverrideStripHeightData() noexcept = default;

protected:
    uint32_t m_stripHeight = DEFAULT_STRIP_HEIGHT;
};

// Whether the stage can deliver parts of the image cheaply (true by default).
class SCIOverrideIsSelectiveData {
public:
    SCIOverrideIsSelectiveData() noexcept = default;
    void setIsSelective(bool selective) noexcept { m_isSelective = selective; }

protected:
    bool m_isSelective = true;
};

// The magnification range ([1, 1] by default).
class SCIOverrideMagnificationData {
public:
    SCIOverrideMagnificationData() noexcept = default;
    [[nodiscard]] SCStatus setMagnification(double minimum, double maximum) noexcept;

protected:
    double m_minMagnification = 1.0;
    double m_maxMagnification = 1.0;
};

// The geo coordinate (null until set) and whether it was made up from the image size.
class SCIOverrideGeoCoordData {
public:
    SCIOverrideGeoCoordData() noexcept = default;
    ~SCIOverrideGeoCoordData();
    SCIOverrideGeoCoordData(const SCIOverrideGeoCoordData&) = delete;
    SCIOverrideGeoCoordData& operator=(const SCIOverrideGeoCoordData&) = delete;

    // Holds a copy of geo and clears the implicit flag; 8 (nothing changed) when the copy
    // fails.
    [[nodiscard]] SCStatus setGeoCoord(const SCIGeoCoord& geo);
    // Holds the coordinate of an image without georeferencing: upper-left (0, height - 1)
    // with height - 1 computed in unsigned 32-bit arithmetic, resolutions 1 and -1, no
    // rotation, no WKT; sets the implicit flag. 8 (nothing changed) when memory is short.
    [[nodiscard]] SCStatus setDefaultGeoCoord(const SCIImage& image);

protected:
    SCIGeoCoord* m_geoCoord = nullptr;
    bool m_geoCoordImplicit = false;
};

// Background and no-data pixels (null = none).
class SCIOverrideBackgroundPixelData {
public:
    SCIOverrideBackgroundPixelData() noexcept = default;
    ~SCIOverrideBackgroundPixelData();
    SCIOverrideBackgroundPixelData(const SCIOverrideBackgroundPixelData&) = delete;
    SCIOverrideBackgroundPixelData& operator=(const SCIOverrideBackgroundPixelData&) = delete;

    // Hold a copy of pixel; null clears. 8 (old pixel kept) when the copy fails.
    [[nodiscard]] SCStatus setBackgroundPixel(const SCIPixel* pixel);
    [[nodiscard]] SCStatus setNoDataPixel(const SCIPixel* pixel);

protected:
    SCIPixel* m_backgroundPixel = nullptr;
    SCIPixel* m_noDataPixel = nullptr;
};

// The pixel props and the dynamic-range pixels (null until set).
class SCIOverridePixelPropsData {
public:
    SCIOverridePixelPropsData() noexcept = default;
    ~SCIOverridePixelPropsData();
    SCIOverridePixelPropsData(const SCIOverridePixelPropsData&) = delete;
    SCIOverridePixelPropsData& operator=(const SCIOverridePixelPropsData&) = delete;

    // Holds a copy of props and resets the dynamic range to the data type's extremes. 8
    // (props and range unchanged) when memory is short.
    [[nodiscard]] SCStatus setPixelProps(const SCIPixel& props);
    // Minimum = the props with every sample at its type's minimum, maximum = at its maximum.
    // 8 (range unchanged) when memory is short; 0 and nothing done before props are set.
    [[nodiscard]] SCStatus resetDynamicRange();
    // Holds copies of both; 8 (range unchanged) when memory is short.
    [[nodiscard]] SCStatus setDynamicRange(const SCIPixel& min, const SCIPixel& max);
    // Sets the precision of every sample of the props; 0 bits leaves them. Returns 0.
    [[nodiscard]] SCStatus setPrecision(uint32_t bits) noexcept;

protected:
    SCIPixel* m_pixelProps = nullptr;
    SCIPixel* m_minDynamicRange = nullptr;
    SCIPixel* m_maxDynamicRange = nullptr;
};

// Width and height at magnification 1 (0, 0 by default).
class SCIOverrideDimensionsData {
public:
    SCIOverrideDimensionsData() noexcept = default;
    [[nodiscard]] SCStatus setDimensions(uint32_t width, uint32_t height) noexcept;

protected:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

// ---------------------------------------------------------------------------------------------
// Mixins. Each answers its slots from its holder and inherits B's constructors.

template <class B>
class SCIOverrideMetadata : public B, public SCIOverrideMetadataData {
public:
    using B::B;
    const SCIMetadataDatabase& getMetadata() const override { return *m_metadata; }
    [[nodiscard]] SCStatus setMetadata(const SCIMetadataDatabase* db) override
    {
        return SCIOverrideMetadataData::setMetadata(db);
    }
};

template <class B>
class SCIOverridePixelLookupTables : public B, public SCIOverridePixelLookupTablesData {
public:
    using B::B;
    const SCIPixelLookupTable* getPixelLookupTable() const override { return m_lookupTable; }
    [[nodiscard]] SCStatus setPixelLookupTable(const SCIPixelLookupTable* table) override
    {
        return SCIOverridePixelLookupTablesData::setPixelLookupTable(table);
    }
};

template <class B>
class SCIOverrideDelegates : public B, public SCIOverrideDelegatesData {
public:
    using B::B;
    void setProgressDelegate(SCIProgressDelegate* d) override { m_progressDelegate = d; }
    SCIProgressDelegate* getProgressDelegate() const override { return m_progressDelegate; }
    void setInterruptDelegate(SCIInterruptDelegate* d) override { m_interruptDelegate = d; }
    SCIInterruptDelegate* getInterruptDelegate() const override { return m_interruptDelegate; }
};

template <class B>
class SCIOverrideStripHeight : public B, public SCIOverrideStripHeightData {
public:
    using B::B;
    uint32_t getStripHeight() const override { return m_stripHeight; }
    // Stores the height; 0 is refused with 50003 (the old height stays), since a read divides
    // the scene's rows by it.
    [[nodiscard]] SCStatus setStripHeight(uint32_t height) override
    {
        if (height == 0)
            return SCI_STATUS_INVALID_ARGUMENT;
        m_stripHeight = height;
        return SC_STATUS_SUCCESS;
    }
};

template <class B>
class SCIOverrideIsSelective : public B, public SCIOverrideIsSelectiveData {
public:
    using B::B;
    bool isSelective() const override { return m_isSelective; }
};

template <class B>
class SCIOverrideMagnification : public B, public SCIOverrideMagnificationData {
public:
    using B::B;
    double getMinMagnification() const override { return m_minMagnification; }
    double getMaxMagnification() const override { return m_maxMagnification; }
};

template <class B>
class SCIOverrideGeoCoord : public B, public SCIOverrideGeoCoordData {
public:
    using B::B;
    const SCIGeoCoord& getGeoCoord() const override { return *m_geoCoord; }
    bool isGeoCoordImplicit() const override { return m_geoCoordImplicit; }
    [[nodiscard]] SCStatus setGeoCoord(const SCIGeoCoord& geo) override
    {
        return SCIOverrideGeoCoordData::setGeoCoord(geo);
    }
};

template <class B>
class SCIOverrideBackgroundPixel : public B, public SCIOverrideBackgroundPixelData {
public:
    using B::B;
    const SCIPixel* getBackgroundPixel() const override { return m_backgroundPixel; }
    const SCIPixel* getNoDataPixel() const override { return m_noDataPixel; }
    [[nodiscard]] SCStatus setBackgroundPixel(const SCIPixel* pixel) override
    {
        return SCIOverrideBackgroundPixelData::setBackgroundPixel(pixel);
    }
    [[nodiscard]] SCStatus setNoDataPixel(const SCIPixel* pixel) override
    {
        return SCIOverrideBackgroundPixelData::setNoDataPixel(pixel);
    }
};

template <class B>
class SCIOverridePixelProps : public B, public SCIOverridePixelPropsData {
public:
    using B::B;
    const SCIPixel& getPixelProps() const override { return *m_pixelProps; }
    const SCIPixel& getMinDynamicRange() const override { return *m_minDynamicRange; }
    const SCIPixel& getMaxDynamicRange() const override { return *m_maxDynamicRange; }
    [[nodiscard]] SCStatus setDynamicRange(const SCIPixel& min, const SCIPixel& max) override
    {
        return SCIOverridePixelPropsData::setDynamicRange(min, max);
    }
    [[nodiscard]] SCStatus setPrecision(uint32_t bits) override
    {
        return SCIOverridePixelPropsData::setPrecision(bits);
    }
};

template <class B>
class SCIOverrideDimensions : public B, public SCIOverrideDimensionsData {
public:
    using B::B;
    uint32_t getWidth() const override { return m_width; }
    uint32_t getHeight() const override { return m_height; }
};
