/*
 * Opens an MG2 image from a stream and serves its pixels in strips. Initialization makes two
 * passes: first the metadata, which decides on dithering, then the index, after which size, colour
 * space, position and magnification range are set up. Size, level and scene queries go to that
 * index, and without it they fail or give 0. A decode runs begin, strips, end; the decoder is made
 * over the index at the first begin and reused afterwards, so the index must outlive it.
 */
#include "sid/mg2/MG2ImageReader.h"

#include <new>

#include "core/SCIGeoCoord.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCLevelMath.h"
#include "core/SCStatusBoundary.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/SCIMetadataAccessors.h"
#include "metadata/SCIMetadataClassicalReader.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataTags.h"
#include "sid/mg2/MG2Decoder.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2FileHeader.h"
#include "sid/mg2/MG2Status.h"

namespace {

// Magnifications up to 2^20 (level -20).
constexpr int32_t FINEST_LEVEL = -20;

}  // namespace

MG2ImageReader* MG2ImageReader::create() { return new (std::nothrow) MG2ImageReader(); }

MG2ImageReader::MG2ImageReader() { m_stripHeight = STRIP_HEIGHT; }

MG2ImageReader::~MG2ImageReader()
{
    // The order follows the references: the decoder was built over the index and the index over
    // the stream, so the stream goes last.
    m_decoder.reset();
    m_index.reset();
    if (m_ownsStream)
        (void)closeAndDeleteStream(m_stream);
}

SCStatus MG2ImageReader::initialize(SCIOStreamInf* stream, SCIOStreamInf* worldFileStream,
                                    SIDMemoryUsage memoryUsage, SIDStreamUsage streamUsage)
{
    if (stream == nullptr)
        return SC_STATUS_FAILURE;
    // Kept before the first step that can fail, so an owned stream is still released by the
    // destructor after a failed initialize.
    m_stream = stream;
    SCStatus status = init(false);
    if (status != SC_STATUS_SUCCESS)
        return status;
    (void)setUsage(memoryUsage, streamUsage);
    return statusBoundary([&] { return initializeImpl(worldFileStream); });
}

SCStatus MG2ImageReader::initializeImpl(SCIOStreamInf* worldFileStream)
{
    if (!m_stream->isOpen()) {
        const SCStatus opened = m_stream->open();
        if (opened != SC_STATUS_SUCCESS)
            return opened;
    }
    SCStatus status = readClassicalMetadata();
    if (status != SC_STATUS_SUCCESS) {
        (void)m_stream->close();
        return status;
    }
    status = m_stream->close();
    if (status != SC_STATUS_SUCCESS)
        return status;

    // Placed between the two passes: the tag comes from the metadata just read, and readIndex
    // hands the flag to the index's constructor.
    m_dither = !getMetadata().hasByTagNumber(SCI_METADATA_TAG_IMAGE_NO_DITHER);

    status = readIndex();
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = setupImage();
    // Without the index, getNumLevels gives 0 and decodeBegin fails, as before initialization.
    if (status != SC_STATUS_SUCCESS) {
        m_index.reset();
        return status;
    }

    const char* id = m_stream->getID();
    if (id != nullptr && !getMetadata().hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME)) {
        SCIMetadataWriteAccessor writer(*getMetadataPtr());
        status = writer.setInputName(id);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }

    if (worldFileStream == nullptr)
        return SC_STATUS_SUCCESS;
    // The world file comes after setupImage because it replaces the position set there. Its stream
    // is closed again only if it was opened here, also when reading fails.
    const bool wasOpen = worldFileStream->isOpen();
    if (!wasOpen) {
        status = worldFileStream->open();
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    bool found = false;
    status = readWorldFile(*worldFileStream, found, false);
    if (!wasOpen)
        (void)worldFileStream->close();
    return status;
}

SCStatus MG2ImageReader::readClassicalMetadata()
{
    if (m_stream->seek(0, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS)
        return SID_STATUS_METADATA_READ;
    uint32_t offset = 0;
    const SCStatus status = readMG2MetadataOffset(*m_stream, offset);
    if (status != SC_STATUS_SUCCESS || offset == 0)
        return status;
    uint8_t marker[2];
    if (m_stream->seek(offset, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS ||
        m_stream->read(marker, 2) != 2)
        return SID_STATUS_METADATA_READ;
    // A reachable offset without FF D1 counts as no metadata, whereas an offset that cannot be
    // reached or read fails above.
    if (marker[0] != 0xFF || marker[1] != 0xD1)
        return SC_STATUS_SUCCESS;
    // Whatever the records' state, the image opens with the records that were read.
    SCIMetadataClassicalReader reader(*getMetadataPtr(), *m_stream);
    (void)reader.read();
    return SC_STATUS_SUCCESS;
}

SCStatus MG2ImageReader::readIndex()
{
    // Memory runs out as 8; an exception that is neither a status nor memory is 50603.
    return statusBoundary(
        [&] {
            // Built in a local and moved to the member after a successful read, so a failed one
            // leaves m_index null.
            auto index = std::make_unique<MG2FileDBInfo>(
                *m_stream, m_dither, getStreamUsage() == SIDStreamUsageKeepOpen,
                getMemoryUsage() == SIDMemoryUsageHigh);
            const SCStatus status = index->readIndex();
            if (status == SC_STATUS_SUCCESS)
                m_index = std::move(index);
            return status;
        },
        SID_STATUS_INVALID_MEMORY_MODEL);
}

SCStatus MG2ImageReader::setupImage()
{
    // The presented size is the region's: x0 = 100 and x1 = 299 give 200 columns, whatever the
    // width in the header.
    const SCIRect& region = m_index->getRegion();
    SCStatus status = setDimensions(uint32_t(region.getNumCols()), uint32_t(region.getNumRows()));
    if (status != SC_STATUS_SUCCESS)
        return status;

    SCIColorSpace colorSpace;
    switch (m_index->getNumBands()) {
    case 1: colorSpace = SCI_COLORSPACE_GRAYSCALE; break;
    case 3: colorSpace = SCI_COLORSPACE_RGB; break;
    case 4: colorSpace = SCI_COLORSPACE_CMYK; break;
    default: return SID_STATUS_UNSUPPORTED_COLORSPACE;
    }
    SCIPixel pixel(colorSpace, uint16_t(m_index->getNumBands()), SCI_DATATYPE_UINT8, nullptr);

    const SCIMetadataDatabase& metadata = getMetadata();
    SCIGeoCoord coord;
    bool found = false;
    status = getGeoCoordFromMetadata(metadata, coord, found);
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = found ? setGeoCoord(coord) : setDefaultGeoCoord(*this);
    if (status != SC_STATUS_SUCCESS)
        return status;

    status = initFromMetadata(metadata, pixel, true, false);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // The coarse end comes from the level count, so m_index must already be set: L = 7 and R = 2
    // leave 5 levels and a smallest magnification of 1/32.
    return setMagnification(levelToMagnification(int32_t(getNumLevels())),
                            levelToMagnification(FINEST_LEVEL));
}

SCStatus MG2ImageReader::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    if (!m_index)
        return SC_STATUS_FAILURE;
    return m_index->getDimsAtLevel(magnificationToLevel(mag), width, height);
}

int64_t MG2ImageReader::getPhysicalFileSize() const
{
    if (m_stream == nullptr)
        return -1;
    // A stream that is already open is measured and left open; a closed one is opened just for
    // this and closed again.
    if (m_stream->isOpen())
        return getStreamSize(*m_stream);
    if (m_stream->open() != SC_STATUS_SUCCESS)
        return -1;
    const int64_t size = getStreamSize(*m_stream);
    (void)m_stream->close();
    return size;
}

uint8_t MG2ImageReader::getNumLevels() const
{
    if (!m_index)
        return 0;
    // The header parse admits 0 <= R <= L <= 31, so the difference is neither negative nor too
    // large for a byte.
    return uint8_t(int64_t(m_index->getNumLevels()) - m_index->getLevelOffset());
}

void MG2ImageReader::getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const
{
    // Without an index the first three bytes keep the caller's values.
    if (m_index)
        m_index->getVersion(b0, b1, b2);
    b3 = 0;
}

SCStatus MG2ImageReader::getSceneRect(const SCIScene& scene, SCIRect& rect, int32_t& level) const
{
    if (!m_index)
        return SC_STATUS_FAILURE;
    const SCIRect sceneRect{scene.getUpperLeftColInt(), scene.getUpperLeftRowInt(),
                            scene.getLowerRightColInt(), scene.getLowerRightRowInt()};
    return m_index->getSceneRect(sceneRect, magnificationToLevel(scene.getMagnification()), rect,
                                 level);
}

SCStatus MG2ImageReader::decodeBegin(const SCIScene& scene)
{
    if (!m_index)
        return SC_STATUS_FAILURE;
    if (!m_decoder) {
        m_decoder.reset(new (std::nothrow) MG2Decoder(*m_index, getInterruptDelegate()));
        if (!m_decoder)
            return SC_STATUS_NO_MEMORY;
        const SCStatus status = m_decoder->initialize();
        // A decoder that failed to initialize is dropped, so the next begin tries with a new one.
        if (status != SC_STATUS_SUCCESS) {
            m_decoder.reset();
            return status;
        }
    }
    // The delegate of this read, not of the read that made the decoder.
    m_decoder->setInterruptDelegate(getInterruptDelegate());
    // The decoder works in full-image terms, so the scene is converted first; one outside the
    // image ends here, before the decoder begins.
    const SCStatus status = getSceneRect(scene, m_decodeRect, m_decodeLevel);
    if (status != SC_STATUS_SUCCESS)
        return status;
    return m_decoder->begin(m_decodeRect, m_decodeLevel, getStripHeight());
}

// The decoder counts strips itself; the strip scene is not consulted.
SCStatus MG2ImageReader::decodeStrip(SCISceneBuffer& buffer, const SCIScene&)
{
    if (!m_decoder)
        return SC_STATUS_FAILURE;
    return m_decoder->decodeStrip(buffer);
}

// Succeeds without a decoder, so an end after a begin that could not make one reports no second
// error.
SCStatus MG2ImageReader::decodeEnd() { return m_decoder ? m_decoder->end() : SC_STATUS_SUCCESS; }
