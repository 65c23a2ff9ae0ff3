/*
 * Prepares one image of an MG3 container for the imaging pipeline and decodes its scenes.
 * Initialization loads the metadata, builds the image source, and then sets size, pixel type,
 * special pixels, magnification range and position from the two together. Decoding is set up late:
 * the first decodeBegin builds a plane source over the image source and a decoder tool over the
 * plane source, and later scenes reuse both. A scene runs as decodeBegin, decodeStrip for its
 * strips, then decodeEnd, and the last two fail while no decoder exists.
 */
#include "sid/mg3/MG3SingleImageReader.h"

#include <cmath>
#include <new>

#include "core/SCIGeoCoord.h"
#include "core/SCIPixel.h"
#include "core/SCIPixelLookupTable.h"
#include "core/SCLevelMath.h"
#include "core/SCStatusBoundary.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/SCIMetadataAccessors.h"
#include "metadata/SCIMetadataClassicalReader.h"
#include "metadata/SCIMetadataStatus.h"
#include "sid/SIDDataTypes.h"
#include "sid/SIDStatus.h"
#include "sid/mg3/MG3ContainerMetadata.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3FileSimpleContainer.h"
#include "sid/mg3/MG3FileSimpleDecoderTool.h"
#include "sid/mg3/MG3FileSimpleImageSource.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3ImageRecord.h"
#include "sid/mg3/MG3PlaneSource.h"

namespace {
// Strips of 64 rows: the SID readers' strip height (the reader bases start with 16).
constexpr uint32_t MG3_READER_STRIP_HEIGHT = 64;
// The finest magnification an MG3 image is read at: 2^20.
constexpr int MG3_FINEST_LEVEL = -20;
}  // namespace

MG3SingleImageReader* MG3SingleImageReader::create() noexcept {
    try {
        return new MG3SingleImageReader();
    } catch (...) {
        return nullptr;
    }
}

MG3SingleImageReader::MG3SingleImageReader() {
    (void)setStripHeight(MG3_READER_STRIP_HEIGHT);
}

// Users go before what they use: the decoder was handed the plane source, which was built on the
// image source. The decoder is held by a counted reference in a plain pointer, so it must be
// released by hand.
MG3SingleImageReader::~MG3SingleImageReader() {
    if (m_decoder != nullptr) {
        m_decoder->release();
    }
    m_planeSource.reset();
    m_imageSource.reset();
}

// Gives 0 until the image source has been created successfully.
uint8_t MG3SingleImageReader::getNumLevels() const {
    return m_imageSource ? m_imageSource->getNumLevels() : 0;
}

// Before initialization the four outputs are left untouched, so a caller should set them
// beforehand.
void MG3SingleImageReader::getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const {
    if (m_container != nullptr) {
        m_container->getVersion(b0, b1, b2, b3);
    }
}

SCStatus MG3SingleImageReader::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const {
    if (!m_imageSource) {
        return SC_STATUS_FAILURE;
    }
    return statusBoundary([&] {
        return m_imageSource->getDimsAtLevel(magnificationToLevel(mag), width, height);
    });
}

// The base class keeps the delegate even when there is no decoder yet; createDecoder fetches it
// from there. Both setters must therefore call the base as well as the tool.
void MG3SingleImageReader::setProgressDelegate(SCIProgressDelegate* delegate) {
    SCIGeoImageReader::setProgressDelegate(delegate);
    if (m_decoder != nullptr) {
        m_decoder->setProgressDelegate(delegate);
    }
}

void MG3SingleImageReader::setInterruptDelegate(SCIInterruptDelegate* delegate) {
    SCIGeoImageReader::setInterruptDelegate(delegate);
    if (m_decoder != nullptr) {
        m_decoder->setInterruptDelegate(delegate);
    }
}

SCStatus MG3SingleImageReader::initialize(MG3FileSimpleContainer& container, uint32_t imageId,
                                          SCIOStreamInf* worldFile, SIDMemoryUsage memoryUsage,
                                          SIDStreamUsage streamUsage) noexcept {
    if (m_container != nullptr) {
        return SC_STATUS_FAILURE;  // once per reader
    }
    // Set before anything can fail, so a reader whose initialization failed cannot be initialized
    // again; the caller has to make a new one.
    m_container = &container;
    m_imageId = imageId;
    return statusBoundary([&] {
        SCStatus status = init(false);
        if (status == SC_STATUS_SUCCESS) {
            status = setUsage(memoryUsage, streamUsage);
        }
        return status == SC_STATUS_SUCCESS ? initializeImpl(worldFile) : status;
    });
}

SCStatus MG3SingleImageReader::readMetadata() {
    MG3MetadataDesc desc;
    desc.kind = MG3MetadataDesc::kKindClassical;
    desc.key2 = 0;
    desc.imageId = m_imageId;
    MG3ContainerMetadata* support = m_container->getMetadataSupport();
    // An image without classical metadata is valid. The database simply gains nothing here, and
    // the later lookups use their fallbacks.
    if (support == nullptr || !support->hasMetadata(desc)) {
        return SC_STATUS_SUCCESS;
    }
    SCIOStreamInf* memory = openDynamicMemStream();
    if (memory == nullptr) {
        return SID_STATUS_METADATA_READ;
    }
    // This inner boundary turns an exception into a status before the function is left, so the
    // memory stream below is closed on failure too.
    SCStatus status = statusBoundary([&] {
        SCStatus s = support->readMetadata(desc, *memory);
        if (s == SC_STATUS_SUCCESS) {
            // The packet's bytes were just written to this stream, so it must be rewound before
            // the reader parses them from the start.
            s = memory->seek(0, SCIOSeekDir::Begin);
        }
        if (s == SC_STATUS_SUCCESS) {
            SCIMetadataClassicalReader reader(*getMetadataPtr(), *memory);
            s = reader.read();
        }
        return s;
    });
    (void)closeAndDeleteStream(memory);
    return status;
}

SCStatus MG3SingleImageReader::initializeImpl(SCIOStreamInf* worldFile) {
    // Metadata come first because the pixel properties, dynamic range, special pixels, lookup
    // table and position below are looked up in the database this fills.
    SCStatus status = readMetadata();
    if (status != SC_STATUS_SUCCESS) return status;
    status = createImageSource();
    if (status != SC_STATUS_SUCCESS) return status;
    status = setDimensions(m_imageSource->getPresentedWidth(), m_imageSource->getPresentedHeight());
    if (status != SC_STATUS_SUCCESS) return status;

    const MG3ImageInfo& info = m_imageSource->getImageInfo();
    const SCIColorSpace colorSpace = sidToSCIColorSpace(info.getColorCode());
    if (colorSpace == SCI_COLORSPACE_INVALID) return SID_STATUS_UNSUPPORTED_COLORSPACE;
    const SCIDataType dataType = sidToSCIDataType(info.getDataType());
    if (dataType == SCI_DATATYPE_INVALID) return SID_STATUS_UNSUPPORTED_DATATYPE;

    const SCIMetadataDatabase& db = getMetadata();
    const SCIMetadataReadAccessor access(db);
    // The image information supplies the starting colour space, band count and data type; the
    // metadata may then refine the pixel before it is made the image's.
    SCIPixel pixel(colorSpace, info.getNumBands(), dataType, nullptr);
    status = access.getPixelProps(pixel);
    if (status != SC_STATUS_SUCCESS) return status;

    SCIPixel minimum(pixel);
    SCIPixel maximum(pixel);
    // Any failure here, not just a missing tag, falls back to the full range of the pixel type.
    // Both ends are replaced together, so a half-read range is not used.
    if (access.getDynamicRange(minimum, maximum) != SC_STATUS_SUCCESS) {
        minimum.setToMinimum();
        maximum.setToMaximum();
    }
    status = setPixelProps(pixel);
    if (status == SC_STATUS_SUCCESS) status = setDynamicRange(minimum, maximum);
    if (status != SC_STATUS_SUCCESS) return status;

    // Background and no-data pixels: the metadata's, else the image record's, else none.
    const MG3ImageRecord& record = m_imageSource->getImageRecord();
    // A copy of the image's pixel, so that the metadata lookup fills a pixel of matching type. The
    // image record's value stands unless that lookup succeeds.
    SCIPixel special(pixel);
    const SCIPixel* background = record.getBackgroundPixel();
    if (access.getBackgroundPixel(special) == SC_STATUS_SUCCESS) background = &special;
    status = setBackgroundPixel(background);
    if (status != SC_STATUS_SUCCESS) return status;
    // The same scratch pixel serves the no-data lookup, so it is put back first and carries no
    // background values over.
    special = pixel;
    const SCIPixel* noData = record.getNoDataPixel();
    if (access.getNoDataPixel(special) == SC_STATUS_SUCCESS) noData = &special;
    status = setNoDataPixel(noData);
    if (status != SC_STATUS_SUCCESS) return status;

    SCIPixelLookupTable* table = nullptr;
    status = access.getPixelLookupTable(pixel, table);
    // Ownership is taken before the status is tested, so the table is freed on every way out of
    // this function.
    std::unique_ptr<SCIPixelLookupTable> tableOwner(table);
    // An image without a lookup table is normal, so a missing tag is let through while other
    // failures stop the initialization.
    if (status != SC_STATUS_SUCCESS && status != SC_STATUS_METADATA_TAG_NOT_FOUND) return status;
    status = setPixelLookupTable(table);
    if (status != SC_STATUS_SUCCESS) return status;

    // The coarsest magnification comes from the number of levels: 5 levels give a range from 1/32
    // up to 2^20.
    status = setMagnification(levelToMagnification(getNumLevels()), levelToMagnification(MG3_FINEST_LEVEL));
    if (status != SC_STATUS_SUCCESS) return status;

    SCIGeoCoord geo;
    bool found = false;
    status = getGeoCoordFromMetadata(db, geo, found);
    if (status != SC_STATUS_SUCCESS) return status;
    // The position is chosen in order: the image record's, else the metadata's, else the default.
    // The metadata are read even when the record wins, because geo then already holds their
    // coordinate system.
    if (record.hasGeo()) {
        // The record's position and resolutions with the metadata's coordinate system; a
        // north-up image has a negative y resolution whatever sign the record stores.
        geo.set(record.getUpperLeftX(), record.getUpperLeftY(), record.getXResolution(),
                -std::fabs(record.getYResolution()), 0, 0);
        status = setGeoCoord(geo);
    } else if (found) {
        status = setGeoCoord(geo);
    } else {
        status = setDefaultGeoCoord(*this);
    }
    if (status != SC_STATUS_SUCCESS) return status;

    // Read after the position has been set, so that the world file's values replace it; a failure
    // to read it fails the whole initialization.
    if (worldFile != nullptr) {
        bool read = false;
        status = readWorldFile(*worldFile, read, false);
        if (status != SC_STATUS_SUCCESS) return status;
    }
    // This must stay last, since it edits the database that the lookups above read from.
    SCIMetadataWriteAccessor writer(*getMetadataPtr());
    return writer.removeImagePropertyTags();
}

SCStatus MG3SingleImageReader::createImageSource() {
    std::unique_ptr<MG3FileSimpleImageSource> source(
        new (std::nothrow) MG3FileSimpleImageSource(*m_container, m_imageId));
    if (!source) return SC_STATUS_NO_MEMORY;
    const SCStatus status = source->initialize();
    if (status == SC_STATUS_SUCCESS) m_imageSource = std::move(source);
    return status;
}

// Safe to call before every scene: an existing decoder is kept. After a failure m_decoder stays
// null, so the next decodeBegin tries again.
SCStatus MG3SingleImageReader::createDecoder() {
    if (m_decoder != nullptr) return SC_STATUS_SUCCESS;
    int model = 0;
    // The memory usage becomes the plane source's memory model; medium and high both select the
    // full one. It takes effect when the plane source is built, so an existing plane source keeps
    // its model.
    switch (getMemoryUsage()) {
        case SIDMemoryUsageDefault: model = MG3_MEMORY_MODEL_CHOOSE; break;
        case SIDMemoryUsageLow: model = MG3_MEMORY_MODEL_PARTIAL; break;
        case SIDMemoryUsageMedium:
        case SIDMemoryUsageHigh: model = MG3_MEMORY_MODEL_FULL; break;
        default: return SID_STATUS_INVALID_MEMORY_MODEL;
    }
    // The plane source is stored before the tool is made. If a later step fails, the next attempt
    // reuses it and only has to build the tool.
    if (!m_planeSource) {
        std::unique_ptr<MG3FileSimplePlaneSource> planes(
            new (std::nothrow) MG3FileSimplePlaneSource(*m_imageSource, model));
        if (!planes) return SC_STATUS_NO_MEMORY;
        const SCStatus status = planes->initialize();
        if (status != SC_STATUS_SUCCESS) return status;
        m_planeSource = std::move(planes);
    }
    MG3FileSimpleDecoderTool* tool = MG3FileSimpleDecoderTool::create();
    if (tool == nullptr) return SC_STATUS_NO_MEMORY;
    const MG3ImageRecord& record = m_imageSource->getImageRecord();
    MG3DecoderToolSource values;
    values.numLevels = m_imageSource->getNumLevels();
    values.backgroundPixel = record.getBackgroundPixel();
    values.noDataPixel = record.getNoDataPixel();
    values.hasGeo = record.hasGeo();
    // The position fields are copied only when the record has them; hasGeo tells the tool whether
    // they count.
    if (values.hasGeo) {
        values.x = record.getUpperLeftX();
        values.y = record.getUpperLeftY();
        values.xRes = record.getXResolution();
        values.yRes = record.getYResolution();
    }
    SCStatus status = tool->setPlaneSource(*m_planeSource, *m_container, values);
    if (status == SC_STATUS_SUCCESS) status = tool->setStripHeight(getStripHeight());
    if (status != SC_STATUS_SUCCESS) {
        tool->release();
        return status;
    }
    // Hands over delegates that were set before the tool existed; later changes reach it through
    // the setters.
    tool->setProgressDelegate(getProgressDelegate());
    tool->setInterruptDelegate(getInterruptDelegate());
    m_decoder = tool;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3SingleImageReader::decodeBegin(const SCIScene& scene) {
    return statusBoundary([&] {
        SCStatus status = createDecoder();
        // Repeated for each scene, because the reader's strip height may have changed since the
        // tool was made.
        if (status == SC_STATUS_SUCCESS) status = m_decoder->setStripHeight(getStripHeight());
        return status == SC_STATUS_SUCCESS ? m_decoder->readBegin(scene) : status;
    });
}

SCStatus MG3SingleImageReader::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) {
    if (m_decoder == nullptr) return SC_STATUS_FAILURE;
    return statusBoundary([&] { return m_decoder->readStrip(buffer, stripScene); });
}

SCStatus MG3SingleImageReader::decodeEnd() {
    if (m_decoder == nullptr) return SC_STATUS_FAILURE;
    return statusBoundary([&] { return m_decoder->readEnd(); });
}
