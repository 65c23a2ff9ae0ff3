/*
 * Delivers one codestream as an image: it takes size, pixel type, colour space and position from
 * the header at initialize, then decodes regions strip by strip. setUp copies the codestream
 * description and picks the components, and setUpPixelsAndGeo builds the image properties from
 * them, so their order is fixed. For a read, decodeBegin clips the scene to the image and starts a
 * J2KBandDecoder, decodeStrip copies rows out of it, and decodeEnd drops it. Band numbers index
 * m_usedComponents throughout, while m_decodedBands lists the bands that the current decode really
 * fills.
 */
#include "j2k/JPCReader.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "core/SCLevelMath.h"
#include "io/SCIOStreamInf.h"
#include "j2k/J2KBandDecoder.h"
#include "j2k/J2KFileStructure.h"
#include "core/SCStatusBoundary.h"
#include "j2k/J2KStatus.h"
#include "j2k/Jpeg2000ReaderManager.h"
#include "j2k/Jpeg2000ReaderSource.h"
#include "metadata/SCIMetadataDatabase.h"

namespace {

// Level of a magnification, refusing what has no level: a magnification that is not finite and
// positive, or a level whose shifts are not defined for 64-bit values.
bool levelOf(double mag, int32_t& level)
{
    if (!std::isfinite(mag) || mag <= 0.0)
        return false;
    level = magnificationToLevel(mag);
    // Magnifications whose level is below 0 are refused here; getDimsAtMag deals with those itself
    // before it calls this function.
    return level >= 0 && level <= 63;
}

// JP2 enumerated colour spaces (ISO/IEC 15444-1 I.5.3.3, 15444-2 M.11.7.3) and the ICC classes
// of the file structure, as pipeline colour spaces.
uint32_t mapColourSpace(uint32_t space)
{
    switch (space) {
    case 11:
        return SCI_COLORSPACE_CMY;
    case 12:
        return SCI_COLORSPACE_CMYK;
    case 16:
    case 20:
    case 21:
    case J2K_COLOUR_ICC_RGB:
        return SCI_COLORSPACE_RGB;
    case 17:
    case J2K_COLOUR_ICC_GREY:
        return SCI_COLORSPACE_GRAYSCALE;
    default:
        return SCI_COLORSPACE_MULTISPECTRAL;
    }
}

// Every colour has a source of this kind, all of them the same component (and table) of
// codestream `index`.
bool sharedSource(const std::vector<J2KChannelSource>& sources, uint32_t numColours, int index)
{
    if (numColours == 0 || sources.size() < numColours)
        return false;
    const J2KChannelSource& first = sources[0];
    for (uint32_t i = 0; i < numColours; ++i) {
        const J2KChannelSource& s = sources[i];
        // One alpha band can stand for the opacity of the whole pixel just when the colours agree
        // on it. If red, green and blue all name component 3, the test passes; if blue names
        // component 4, it fails.
        if (!s.present || s.codestream != uint32_t(index) || s.component != first.component ||
            s.lut != first.lut)
            return false;
    }
    return true;
}

} // namespace

JPCReader* JPCReader::create()
{
    return new (std::nothrow) JPCReader();
}

JPCReader::JPCReader() = default;

JPCReader::~JPCReader()
{
    // The decoder was built on the source's stream and control, and the manager owns the source.
    // So the decoder goes first, then the codestream, and the manager reference last.
    m_decoder.reset();
    // The flag is still set here when setUp left between opening and closing the codestream, for
    // example because copying the description threw.
    if (m_codestreamOpen && m_source != nullptr)
        (void)m_source->closeCodestream(m_index);
    if (m_manager != nullptr)
        m_manager->release();
}

SCStatus JPCReader::initialize(Jpeg2000ReaderManager* manager, Jpeg2000ReaderSource* source,
                               int index, bool isPersistent, float rate, int32_t component,
                               const SCIMetadataDatabase& metadata)
{
    // The reference is taken before anything can fail, so the destructor's release matches it even
    // after a failed initialize. A second call does not retain again.
    if (manager != nullptr && m_manager == nullptr) {
        manager->retain();
        m_manager = manager;
    }
    if (source == nullptr)
        return SC_STATUS_JP2_INTERNAL;
    SCStatus status = statusBoundary(
        [&] { return setUp(source, index, isPersistent, rate, component); }, SC_STATUS_JP2_INTERNAL);
    if (status != SC_STATUS_SUCCESS)
        return status;
    return statusBoundary([&] { return setUpPixelsAndGeo(metadata); }, SC_STATUS_JP2_INTERNAL);
}

SCStatus JPCReader::setUp(Jpeg2000ReaderSource* source, int index, bool isPersistent, float rate,
                          int32_t component)
{
    m_source = source;
    m_index = index;
    SCStatus status = source->openCodestream(index);
    if (status != SC_STATUS_SUCCESS)
        return status;
    m_codestreamOpen = true;
    const J2KCodec* codec = source->getCodestream(index);
    if (codec == nullptr)
        return SC_STATUS_JP2_INTERNAL;
    m_info = codec->getInfo();
    // The header's codec goes once its description is copied: every decode opens codecs of its
    // own (J2KBandDecoder), and OpenJPEG keeps coding parameters per tile and component in each
    // codec, so keeping this one would hold a second copy of them for the reader's life (for a
    // header of tens of thousands of tiles, hundreds of megabytes).
    (void)source->closeCodestream(index);
    m_codestreamOpen = false;
    m_persistent = isPersistent;

    const uint32_t n = m_info.getNumComponents();
    if (n == 0)
        return SC_STATUS_JP2_INVALID_BAND;
    // The position in this list is the band number: with component 2 chosen, band 0 is component
    // 2; with -1, band and component numbers are the same.
    m_usedComponents.clear();
    if (component == -1) {
        for (uint32_t c = 0; c < n; ++c)
            m_usedComponents.push_back(c);
    } else if (component < 0 || uint32_t(component) >= n) {
        return SC_STATUS_JP2_INVALID_BAND;
    } else {
        m_usedComponents.push_back(uint32_t(component));
    }
    m_component = component;

    // Every used component is delivered with one sample type, so they must agree.
    const J2KComponentInfo& first = m_info.components[m_usedComponents[0]];
    m_depth = first.depth;
    m_signed = first.isSigned;
    for (uint32_t c : m_usedComponents) {
        if (m_info.components[c].depth != m_depth || m_info.components[c].isSigned != m_signed)
            return SC_STATUS_JP2_IRREGULAR_BANDS;
    }

    // The coding description (of component 0, as the main COD segment gives it).
    const J2KComponentInfo& c0 = m_info.components[0];
    m_coding = JPCCodingDescription();
    m_coding.tileWidth = m_info.tileWidth;
    m_coding.tileHeight = m_info.tileHeight;
    m_coding.numLayers = m_info.numLayers;
    m_coding.reversible = c0.reversible;
    // A component with 6 resolutions has 5 decomposition levels. The test for zero keeps the
    // unsigned subtraction from wrapping around.
    m_coding.numLevels = c0.numResolutions > 0 ? c0.numResolutions - 1 : 0;
    m_coding.usePrecincts = c0.usePrecincts;
    if (c0.usePrecincts) {
        m_coding.precinctWidth = c0.precinctWidth;
        m_coding.precinctHeight = c0.precinctHeight;
    }
    m_coding.codeBlockWidth = c0.codeBlockWidth;
    m_coding.codeBlockHeight = c0.codeBlockHeight;
    const uint32_t progression = static_cast<uint32_t>(m_info.progression);
    // The stored description numbers the progressions from 1 to 5, one above the codestream's 0 to
    // 4. A negative value becomes a huge one in the unsigned cast and is refused here as well.
    if (progression > 4)
        return SC_STATUS_JP2_BAD_PROGRESSION;
    m_coding.progression = progression + 1;
    m_coding.ycc = m_info.multiComponentTransform;

    // A rate in bits per pixel of the largest component bounds the compressed bytes read.
    m_maxBytes = 0;
    // Zero stands for no limit, which is what a rate of zero or below leaves. For a largest
    // component of 1000 x 1000 samples, a rate of 0.5 gives 1000000 * 0.5 / 8 = 62500 bytes.
    if (rate > 0.0f) {
        const double bytes =
            std::trunc(double(m_info.getLargestComponentArea()) * double(rate) * 0.125);
        // A limit beyond any file is no limit; one that truncates to nothing keeps one byte.
        if (bytes < 9.2e18)
            m_maxBytes = std::max<uint64_t>(1, static_cast<uint64_t>(bytes));
    }
    return SC_STATUS_SUCCESS;
}

SCStatus JPCReader::computeColorSpace(uint32_t& colorSpace) const
{
    const uint32_t n = getNumUsedComponents();
    // A component picked by number is delivered without a colour meaning, even if it is the sole
    // component of the file.
    if (m_component != -1) {
        colorSpace = SCI_COLORSPACE_MULTISPECTRAL;
        return SC_STATUS_SUCCESS;
    }
    const J2KFileStructure* structure = m_source->getFileStructure();
    if (structure != nullptr && structure->layer0.present) {
        const J2KColourDescription& d = structure->layer0;
        uint32_t flags = 0;
        // Equal counts leave the flags at 0. With four components, three described colours and
        // component 3 as the opacity of all three, the result is the described space plus the
        // alpha flag. Premultiplied opacity is tested first, so it wins when both kinds are
        // described.
        if (n != d.numColours) {
            // Extra components are the opacity of the colours, or the description does not
            // apply to this codestream.
            if (sharedSource(d.premultipliedOpacity, d.numColours, m_index))
                flags = SCI_COLORSPACE_ALPHA_FLAG | SCI_COLORSPACE_PREMULTIPLIED_FLAG;
            else if (sharedSource(d.opacity, d.numColours, m_index))
                flags = SCI_COLORSPACE_ALPHA_FLAG;
            else {
                colorSpace = SCI_COLORSPACE_MULTISPECTRAL;
                return SC_STATUS_SUCCESS;
            }
        }
        colorSpace = mapColourSpace(d.space) | flags;
        return SC_STATUS_SUCCESS;
    }
    // With no colour description the component count decides: 1 is grey, 3 is RGB, and 2 or 4 are
    // multispectral because nothing says what the extra one means.
    colorSpace = n == 1   ? SCI_COLORSPACE_GRAYSCALE
                 : n == 3 ? SCI_COLORSPACE_RGB
                          : SCI_COLORSPACE_MULTISPECTRAL;
    return SC_STATUS_SUCCESS;
}

SCStatus JPCReader::setUpPixelsAndGeo(const SCIMetadataDatabase& metadata)
{
    SCStatus status = init(true);
    if (status == SC_STATUS_SUCCESS)
        status = setMetadata(&metadata);
    if (status != SC_STATUS_SUCCESS)
        return status;

    // Position and size of the first used component on its own grid; the others must match.
    const J2KArea area = m_info.getComponentArea(m_usedComponents[0], 0);
    // Subsampled components fail here: in a 4:2:0 image 1000 samples wide, the chroma components
    // are 500 wide, so reading all components is refused. Choosing one component still works,
    // since it is compared with itself alone.
    for (uint32_t c : m_usedComponents) {
        const J2KArea other = m_info.getComponentArea(c, 0);
        if (other.x0 != area.x0 || other.y0 != area.y0 || other.width != area.width ||
            other.height != area.height)
            return SC_STATUS_JP2_IRREGULAR_BANDS;
    }
    // The origin is kept because the size at a reduced level depends on it, as dimsAtLevel shows.
    m_originX = area.x0;
    m_originY = area.y0;
    m_fullWidth = area.width;
    m_fullHeight = area.height;
    status = setDimensions(area.width, area.height);
    if (status != SC_STATUS_SUCCESS)
        return status;

    uint32_t colorSpace = 0;
    status = computeColorSpace(colorSpace);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // The band count is narrowed to 16 bits below, and a larger count would be cut off without
    // notice.
    if (m_usedComponents.size() > 65535)
        return SC_STATUS_JP2_UNSUPPORTED_COLORSPACE;

    SCIDataType dataType;
    if (m_depth <= 8)
        dataType = m_signed ? SCI_DATATYPE_SINT8 : SCI_DATATYPE_UINT8;
    else if (m_depth <= 16)
        dataType = m_signed ? SCI_DATATYPE_SINT16 : SCI_DATATYPE_UINT16;
    else
        return SC_STATUS_JP2_UNSUPPORTED_DATATYPE;

    const uint16_t numBands = static_cast<uint16_t>(m_usedComponents.size());
    SCIPixel pixel(static_cast<SCIColorSpace>(colorSpace), numBands, dataType, nullptr);
    // The data type is rounded up to 8 or 16 bits, so the true depth is recorded separately:
    // 12-bit samples travel as 16-bit ones with precision 12.
    for (uint16_t b = 0; b < numBands; ++b)
        pixel.getSample(b).setPrecision(m_depth);
    status = setPixelProps(pixel);
    if (status == SC_STATUS_SUCCESS)
        status = initFromMetadata(metadata, pixel, false, true);
    if (status != SC_STATUS_SUCCESS)
        return status;

    // The lowest magnification offered is that of minLevels, the same bound that decodeRegion
    // applies to a requested level.
    status = setMagnification(levelToMagnification(int32_t(m_info.minLevels)), 1.0);
    if (status != SC_STATUS_SUCCESS)
        return status;

    // A world file beside the image replaces the position from the metadata boxes.
    SCIOStreamInf* world = m_source->getWorldFileStream();
    if (world != nullptr) {
        if (!world->isOpen()) {
            status = world->open();
            if (status != SC_STATUS_SUCCESS)
                return status;
        }
        bool found = false;
        status = readWorldFile(*world, found, false);
        // The stream is closed even when reading it failed, and the status of the read then takes
        // precedence over that of the close.
        const SCStatus closed = world->close();
        if (status == SC_STATUS_SUCCESS)
            status = closed;
    }
    return status;
}

// Both edges are rounded up on the grid and then subtracted, because rounding the width alone can
// be off by one. With origin 1, width 9 and level 2 this gives ceil(10/4) - ceil(1/4) = 3 - 1 = 2,
// while ceil(9/4) would be 3. The sums are 64-bit, since origin plus size can exceed 32 bits.
SCStatus JPCReader::dimsAtLevel(int32_t level, uint32_t& width, uint32_t& height) const
{
    const uint32_t l = uint32_t(level);
    width = static_cast<uint32_t>(j2kCeilShift(uint64_t(m_originX) + m_fullWidth, l) -
                                  j2kCeilShift(m_originX, l));
    height = static_cast<uint32_t>(j2kCeilShift(uint64_t(m_originY) + m_fullHeight, l) -
                                   j2kCeilShift(m_originY, l));
    return SC_STATUS_SUCCESS;
}

SCStatus JPCReader::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    if (std::isfinite(mag) && mag > 1.0) {
        // A negative level -k: ceil((x0 + W) * 2^k) - ceil(x0 * 2^k) is W * 2^k.
        const int64_t k = -int64_t(magnificationToLevel(mag));
        // With k at most 31, a 32-bit size shifted left still fits 64 bits, so the range test
        // below sees the true product. A k of 0 falls through to the ordinary path.
        if (k < 0 || k >= 32)
            return SC_STATUS_OUT_OF_RANGE;
        if (k > 0) {
            const uint64_t w = uint64_t(m_fullWidth) << k, h = uint64_t(m_fullHeight) << k;
            // A width of 50000 gives 200000 at k = 2, but at k = 17 it would be 6553600000, more
            // than 32 bits hold. These enlarged sizes are reported only; decodeRegion refuses
            // levels below 0.
            if (w > UINT32_MAX || h > UINT32_MAX)
                return SC_STATUS_OUT_OF_RANGE;
            width = uint32_t(w);
            height = uint32_t(h);
            return SC_STATUS_SUCCESS;
        }
    }
    int32_t level = 0;
    if (!levelOf(mag, level))
        return SC_STATUS_OUT_OF_RANGE;
    return dimsAtLevel(level, width, height);
}

int64_t JPCReader::getPhysicalFileSize() const
{
    if (m_source == nullptr || m_source->getControl() == nullptr)
        return 0;
    return m_source->getControl()->getSize();
}

SCStatus JPCReader::decodeBegin(const SCIScene& scene)
{
    if (m_source == nullptr)
        return SC_STATUS_JP2_INTERNAL;
    SCStatus status = m_source->prepareDecode(m_index);
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (m_numDecodes > 0 && !m_persistent)
        return SC_STATUS_JP2_SECOND_DECODE;
    // The count goes up before the decode starts, so a failed attempt also uses up the one decode
    // of a reader that is not persistent. A failure in prepareDecode does not count.
    ++m_numDecodes;
    status = statusBoundary([&] { return decodeRegion(scene); }, SC_STATUS_JP2_INTERNAL);
    if (status != SC_STATUS_SUCCESS)
        m_decoder.reset();
    return status;
}

SCStatus JPCReader::decodeRegion(const SCIScene& scene)
{
    // A decoder left from a read that was never ended is dropped before the new one is built, so
    // the two do not hold memory at the same time.
    m_decoder.reset();
    int32_t level = 0;
    if (!levelOf(scene.getMagnification(), level) || uint32_t(level) > m_info.minLevels)
        return SC_STATUS_OUT_OF_RANGE;
    uint32_t width = 0, height = 0;
    SCStatus status = dimsAtLevel(level, width, height);
    if (status != SC_STATUS_SUCCESS)
        return status;

    // The scene's whole pixels at the level, inside the image.
    const int64_t col0 = scene.getUpperLeftColInt();
    const int64_t row0 = scene.getUpperLeftRowInt();
    const int64_t col1 = col0 + scene.getNumColsInt();
    const int64_t row1 = row0 + scene.getNumRowsInt();
    // For an image 100 columns wide, a scene from column -10 with 50 columns is clipped to columns
    // 0 to 40. pullStrip later makes up for the 10 columns cut off on the left.
    const int64_t x0 = std::max<int64_t>(col0, 0), x1 = std::min<int64_t>(col1, width);
    const int64_t y0 = std::max<int64_t>(row0, 0), y1 = std::min<int64_t>(row1, height);
    if (x0 >= x1 || y0 >= y1)
        return SC_STATUS_JP2_INVALID_REGION;

    J2KDecodeRequest request;
    request.level = uint32_t(level);
    request.settings.layers = 0;
    request.settings.maxBytes = m_maxBytes;
    // This list and request.components grow together, so entry i of one belongs to entry i of the
    // other, and pullStrip orders its plane pointers the same way. If bands 0 and 2 of three are
    // used, the list is 0, 2 and the second plane is band 2.
    m_decodedBands.clear();
    for (size_t b = 0; b < m_usedComponents.size(); ++b) {
        if (m_bandsUsed.empty() || m_bandsUsed[b]) {
            m_decodedBands.push_back(uint16_t(b));
            request.components.push_back(m_usedComponents[b]);
        }
    }
    // A hint that marks no band at all would leave the decoder without components, so it is
    // treated like no hint.
    if (request.components.empty()) {
        for (size_t b = 0; b < m_usedComponents.size(); ++b)
            m_decodedBands.push_back(uint16_t(b));
        request.components = m_usedComponents;
    }
    // The region counts from the image's upper left pixel at this level; the codestream origin is
    // not added.
    request.x = uint32_t(x0);
    request.y = uint32_t(y0);
    request.width = uint32_t(x1 - x0);
    request.height = uint32_t(y1 - y0);

    std::unique_ptr<J2KBandDecoder> decoder(new J2KBandDecoder(
        m_source->getCompressedSource()->getStream(), m_source->getControl(),
        m_source->getCodestreamWindow(m_index), m_info));
    status = decoder->begin(request);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // The decoder and its region are stored together, and not before begin has succeeded, so
    // pullStrip never meets a decoder without a matching region.
    m_decoder = std::move(decoder);
    m_regionCol = x0;
    m_regionRow = y0;
    m_regionCols = request.width;
    m_regionRows = request.height;
    return SC_STATUS_SUCCESS;
}

SCStatus JPCReader::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    return statusBoundary([&] { return pullStrip(buffer, stripScene); },
                          SC_STATUS_JP2_INTERNAL);
}

SCStatus JPCReader::pullStrip(SCISceneBuffer& buffer, const SCIScene& strip)
{
    // Strips can be pulled only between a successful decodeBegin and decodeEnd.
    if (!m_decoder)
        return SC_STATUS_FAILURE;
    J2KSampleFormat format;
    switch (buffer.getPixelProps().getDataType()) {
    case SCI_DATATYPE_UINT8:
        format = J2KSampleFormat::UInt8;
        break;
    case SCI_DATATYPE_SINT8:
        format = J2KSampleFormat::Int8;
        break;
    case SCI_DATATYPE_UINT16:
        format = J2KSampleFormat::UInt16;
        break;
    case SCI_DATATYPE_SINT16:
        format = J2KSampleFormat::Int16;
        break;
    default:
        return SC_STATUS_SUCCESS;  // nothing this reader delivers
    }
    const size_t numBands = m_usedComponents.size();
    // The buffer needs room for all used bands, even those the hint left out, because bands keep
    // their numbers. Nothing is written here to the bands left out.
    if (buffer.getNumBands() < numBands)
        return SCI_STATUS_MISMATCH_NUMBANDS;

    // The part of the strip's window that lies in the decoded area.
    const int64_t col0 = strip.getUpperLeftColInt();
    const int64_t row0 = strip.getUpperLeftRowInt();
    const int64_t rows = std::min<int64_t>(strip.getNumRowsInt(), buffer.getNumRows());
    const int64_t y0 = std::max<int64_t>(row0, m_regionRow);
    const int64_t y1 = std::min<int64_t>(row0 + rows, m_regionRow + m_regionRows);
    // A strip wholly above or below the decoded area succeeds and leaves the buffer as it is.
    if (y0 >= y1)
        return SC_STATUS_SUCCESS;
    // The decoder writes whole rows of the decoded area, which must fit the window.
    const int64_t colOffset = m_regionCol - col0;
    // If the area starts at column 0 with 40 columns and the strip at column -10 with 50, the
    // offset is 10 and 10 + 40 just fits.
    if (colOffset < 0 || colOffset + m_regionCols > int64_t(buffer.getNumCols()))
        return SC_STATUS_OUT_OF_RANGE;

    // The stride is in samples and is scaled to bytes per band below. Starting 2 rows down and 10
    // columns in, with stride 100 and 2-byte samples, the plane begins at byte (200 + 10) * 2 =
    // 420.
    const size_t stride = buffer.getTotalNumCols();
    m_planes.resize(m_decodedBands.size());
    for (size_t i = 0; i < m_decodedBands.size(); ++i) {
        const uint16_t b = m_decodedBands[i];
        const size_t bytes = buffer.getBytesPerSample(b);
        m_planes[i] = static_cast<uint8_t*>(buffer.getBandData(b)) +
                      (size_t(y0 - row0) * stride + size_t(colOffset)) * bytes;
    }
    // The decoder counts rows from the top of the requested region, so the region's first row is
    // subtracted.
    return m_decoder->readStrip(uint32_t(y0 - m_regionRow), uint32_t(y1 - y0), format,
                                m_planes.data(), stride);
}

void JPCReader::setBandsUsed(const bool* used, uint16_t count) noexcept
{
    try {
        // The count must match because decodeRegion indexes the flags by band number; a null or
        // ill-sized hint means all bands. Since the flags are read when a decode begins, a change
        // during one takes effect at the next.
        if (used == nullptr || count != m_usedComponents.size())
            m_bandsUsed.clear();
        else
            m_bandsUsed.assign(used, used + count);
    } catch (...) {
        // Without room for the flags every band is decoded, which is always right.
        m_bandsUsed.clear();
    }
}

SCStatus JPCReader::decodeEnd()
{
    return statusBoundary(
        [&] {
            // Ending without a decoder is a success, so calling this after a failed begin does no
            // harm. If end() throws, the decoder stays until the next decodeBegin or the
            // destructor drops it.
            if (m_decoder)
                m_decoder->end();
            m_decoder.reset();
            return SC_STATUS_SUCCESS;
        },
        SC_STATUS_JP2_INTERNAL);
}
