#include "filters/SCIEmbeddedImage.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/SCIGeoCoord.h"
#include "core/SCISceneBuffer.h"
#include "core/SCISceneClipper.h"
#include "core/SCNumeric.h"
#include "core/SCStatusBoundary.h"

// ---------------------------------------------------------------------------------------------
// BandBufferSet

BandBufferSet::BandBufferSet(const SCIPixel& pixel) : m_pixel(pixel), m_numBands(pixel.getNumBands())
{
    m_buffers = new (std::nothrow) SCByteBuffer[m_numBands == 0 ? 1 : m_numBands];
    m_planes = new (std::nothrow) void*[m_numBands == 0 ? 1 : m_numBands]();
    if (m_buffers == nullptr || m_planes == nullptr) {
        delete[] m_buffers;
        delete[] m_planes;
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

BandBufferSet::~BandBufferSet()
{
    delete[] m_buffers;
    delete[] m_planes;
}

bool BandBufferSet::resize(uint32_t numPixels) noexcept
{
    bool ok = true;
    for (uint16_t b = 0; b < m_numBands; ++b) {
        const uint64_t bytes = uint64_t(numPixels) * m_pixel.getSample(b).getNumBytes();
        // A buffer that never held a block refuses 0 bytes; one byte gives it a block.
        if (bytes > UINT32_MAX || !m_buffers[b].resize(uint32_t(std::max<uint64_t>(bytes, 1))))
            ok = false;
        m_planes[b] = m_buffers[b].getData();
    }
    return ok;
}

void BandBufferSet::fill(uint8_t value) noexcept
{
    for (uint16_t b = 0; b < m_numBands; ++b)
        m_buffers[b].fill(value);
}

// ---------------------------------------------------------------------------------------------
// SCIEmbeddedImage

namespace {

// The scene's whole-pixel rectangle as a scene of integral edges.
SCIScene wholePixels(const SCIScene& s)
{
    return SCIScene(s.getUpperLeftColInt(), s.getUpperLeftRowInt(), s.getNumColsInt(), s.getNumRowsInt(),
                    s.getMagnification());
}

}  // namespace

SCIEmbeddedImage* SCIEmbeddedImage::create() noexcept
{
    return new (std::nothrow) SCIEmbeddedImage();
}

SCIEmbeddedImage::SCIEmbeddedImage() noexcept = default;

SCIEmbeddedImage::~SCIEmbeddedImage()
{
    if (m_ownsBandBuffers)
        delete m_bandBuffers;
}

SCStatus SCIEmbeddedImage::initialize(SCIImageStage* input, uint32_t width, uint32_t height, double x, double y,
                                      const SCIPixel* background, const SCIPixel* noData)
{
    if (input == nullptr || getPreviousStage() != nullptr)
        return SCI_STATUS_INVALID_ARGUMENT;
    return statusBoundary([&]() -> SCStatus {
        SCStatus status = setPreviousStage(input);
        if (status != SC_STATUS_SUCCESS)
            return status;
        m_x = x;
        m_y = y;

        const SCIPixel& props = input->getPixelProps();
        if (background != nullptr) {
            status = background->checkCompatible(props);
            if (status != SC_STATUS_SUCCESS)
                return status;
        } else {
            background = input->getBackgroundPixel();
        }
        if (noData != nullptr) {
            status = noData->checkCompatible(props);
            if (status != SC_STATUS_SUCCESS)
                return status;
        } else {
            noData = input->getNoDataPixel();
        }

        status = setDimensions(width, height);
        if (status != SC_STATUS_SUCCESS)
            return status;

        // Canvas pixel (0, 0) is input pixel (-x, -y); the rotation terms play no part.
        SCIGeoCoord geo(input->getGeoCoord());
        geo.setX(geo.getX() - x * geo.getXRes());
        geo.setY(geo.getY() - y * geo.getYRes());
        status = SCIOverrideGeoCoordData::setGeoCoord(geo);
        if (status != SC_STATUS_SUCCESS)
            return status;

        m_fillBackground = background != nullptr;
        status = SCIOverrideBackgroundPixelData::setBackgroundPixel(background);
        if (status == SC_STATUS_SUCCESS)
            status = SCIOverrideBackgroundPixelData::setNoDataPixel(noData);
        if (status != SC_STATUS_SUCCESS)
            return status;

        if (m_bandBuffers == nullptr)
            return setBandBufferSet(nullptr);
        return SC_STATUS_SUCCESS;
    });
}

SCStatus SCIEmbeddedImage::setMergeMode(int32_t mode) noexcept
{
    m_mergeMode = mode;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIEmbeddedImage::setFillBackground(bool fill) noexcept
{
    m_fillBackground = fill;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIEmbeddedImage::setBandBufferSet(BandBufferSet* set)
{
    if (set != nullptr) {
        if (m_ownsBandBuffers && m_bandBuffers != set)
            delete m_bandBuffers;
        m_bandBuffers = set;
        m_ownsBandBuffers = false;
        return SC_STATUS_SUCCESS;
    }
    if (m_bandBuffers != nullptr && m_ownsBandBuffers)
        return SC_STATUS_SUCCESS;
    if (getPreviousStage() == nullptr)
        return SCI_STATUS_INVALID_ARGUMENT;  // the pixel props come from the input
    BandBufferSet* own = nullptr;
    const SCStatus status = statusBoundary([&] {
        own = new BandBufferSet(getPixelProps());
        return SC_STATUS_SUCCESS;
    });
    if (status != SC_STATUS_SUCCESS)
        return status;
    m_bandBuffers = own;
    m_ownsBandBuffers = true;
    return SC_STATUS_SUCCESS;
}

int32_t SCIEmbeddedImage::getRowOffsetAtMag(double mag) const noexcept
{
    return roundHalfUpToInt32(m_y * mag);
}

int32_t SCIEmbeddedImage::getColOffsetAtMag(double mag) const noexcept
{
    return roundHalfUpToInt32(m_x * mag);
}

bool SCIEmbeddedImage::planInputScene(const SCIScene& s, SCIScene& out) const
{
    const SCIImageStage* input = getPreviousStage();
    if (input == nullptr)
        return false;
    const double mag = s.getMagnification();
    // In 64 bits: a placement far off the canvas must not wrap the input's coordinates.
    const int64_t col = int64_t(s.getUpperLeftColInt()) - getColOffsetAtMag(mag);
    const int64_t row = int64_t(s.getUpperLeftRowInt()) - getRowOffsetAtMag(mag);
    SCISceneClipper clipper(*input, SCIScene(double(col), double(row), s.getNumColsInt(), s.getNumRowsInt(), mag));
    const bool inside = clipper.clipToImage();
    out = clipper.getScene();
    return inside && out.getNumColsInt() > 0 && out.getNumRowsInt() > 0;
}

SCStatus SCIEmbeddedImage::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    return computeDimsAtMag(getWidth(), getHeight(), mag, width, height);
}

int64_t SCIEmbeddedImage::getSceneCost(const SCIScene& scene) const
{
    SCIScene planned;
    if (!planInputScene(scene, planned))
        return 0;
    return getPreviousStage()->getSceneCost(planned);
}

bool SCIEmbeddedImage::clipScene(const SCIScene& in, SCIScene& out) const
{
    SCIScene planned;
    if (!planInputScene(in, planned))
        return false;
    return getPreviousStage()->clipScene(planned, out);
}

SCStatus SCIEmbeddedImage::beginInput(const SCIScene& scene)
{
    const SCStatus status = getPreviousStage()->readBegin(scene);
    m_inputReading = status == SC_STATUS_SUCCESS;
    return status;
}

SCStatus SCIEmbeddedImage::endInput()
{
    // Cleared whatever the result: an end is sent once per begun read.
    m_inputReading = false;
    return getPreviousStage()->readEnd();
}

SCStatus SCIEmbeddedImage::decodeBegin(const SCIScene& scene)
{
    // A read left begun by a caller that never ended ours is ended before a new one starts.
    if (m_inputReading)
        (void)endInput();

    m_scene = scene;
    m_active = planInputScene(m_scene, m_inputScene);
    if (!m_active)
        return SC_STATUS_SUCCESS;

    const int64_t height = getStripHeight();
    if (height <= 0) {
        m_active = false;
        return SCI_STATUS_INVALID_ARGUMENT;
    }
    // Scene rows [top, end) show the input.
    int64_t top = int64_t(getRowOffsetAtMag(scene.getMagnification())) - scene.getUpperLeftRowInt();
    int64_t end;
    if (top < 0) {
        top = 0;
        end = m_inputScene.getNumRowsInt();
    } else {
        end = top + m_inputScene.getNumRowsInt();
    }
    m_stripsBefore = top / height;
    m_stripsToEnd = end / height - (end % height == 0 ? 1 : 0);
    // The input is begun at the first strip that touches it.
    return SC_STATUS_SUCCESS;
}

SCStatus SCIEmbeddedImage::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    if (m_fillBackground && getBackgroundPixel() != nullptr) {
        const SCStatus status = fillWithBackground(stripScene, buffer);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    if (!m_active)
        return SC_STATUS_SUCCESS;

    const int64_t before = m_stripsBefore--;
    const int64_t toEnd = m_stripsToEnd--;
    if (before > 0 || toEnd < 0)
        return SC_STATUS_SUCCESS;  // this strip does not touch the input

    // The strip in input coordinates, on whole pixels, and the part of the input under it.
    const double mag = stripScene.getMagnification();
    SCISceneClipper clipper(*getPreviousStage(), wholePixels(stripScene));
    SCStatus status = clipper.translate(-double(getColOffsetAtMag(mag)), -double(getRowOffsetAtMag(mag)),
                                        SCI_SCENE_CLIP_NONE);
    if (status != SC_STATUS_SUCCESS)
        return status;
    const SCIScene stripIn = clipper.getScene();
    const bool touches = clipper.clipToScene(m_inputScene);
    const SCIScene part = clipper.getScene();
    if (!touches) {
        // The countdowns say the strip meets the input; a caller whose strips do not follow
        // the read's own gets no input pixels here, only the end of the input's read.
        return toEnd == 0 && m_inputReading ? endInput() : SC_STATUS_SUCCESS;
    }
    const int64_t stripHeight = getStripHeight();
    const bool fullStrip = part.getNumRowsInt() == stripHeight;

    if (before == 0) {
        status = beginInput(fullStrip ? m_inputScene : part);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }

    status = readInputPart(buffer, stripIn, part);
    if (status != SC_STATUS_SUCCESS)
        return status;  // decodeEnd ends the input

    if (toEnd == 0)
        return endInput();  // the last strip that touches the input

    if (before == 0 && !fullStrip) {
        // The first read covered only this strip's part; the rest begins on the next canvas
        // strip boundary, so each later input strip lands in exactly one canvas strip.
        status = endInput();
        if (status != SC_STATUS_SUCCESS)
            return status;
        const int32_t partRows = part.getNumRowsInt();
        return beginInput(SCIScene(m_inputScene.getUpperLeftCol(), m_inputScene.getUpperLeftRow() + partRows,
                                   m_inputScene.getNumCols(), m_inputScene.getNumRows() - partRows,
                                   m_inputScene.getMagnification()));
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIEmbeddedImage::readInputPart(SCISceneBuffer& buffer, const SCIScene& stripIn, const SCIScene& part)
{
    SCIImageStage* input = getPreviousStage();

    // Where the part lies in the strip buffer, kept inside it: first the one-pixel corrections
    // for rounding, then, for a buffer smaller than its strip, the part is cut to what fits.
    const int64_t bufCols = buffer.getNumCols();
    const int64_t bufRows = buffer.getNumRows();
    int64_t cols = part.getNumColsInt();
    int64_t rows = part.getNumRowsInt();
    int64_t dx = int64_t(part.getUpperLeftColInt()) - stripIn.getUpperLeftColInt();
    int64_t dy = int64_t(part.getUpperLeftRowInt()) - stripIn.getUpperLeftRowInt();
    if (dx + cols > bufCols)
        --dx;
    if (dy + rows > bufRows)
        --dy;
    dx = std::max<int64_t>(dx, 0);
    dy = std::max<int64_t>(dy, 0);
    cols = std::min(cols, bufCols - dx);
    rows = std::min(rows, bufRows - dy);
    if (cols <= 0 || rows <= 0)
        return SC_STATUS_SUCCESS;
    const SCIScene fitted(part.getUpperLeftColInt(), part.getUpperLeftRowInt(), double(cols), double(rows),
                          part.getMagnification());

    SCISceneBuffer window(buffer, uint32_t(dx), uint32_t(dy), uint32_t(cols), uint32_t(rows));
    SCIMaskSource* maskSource = input->getMaskSource();
    const SCIPixel* noData = getNoDataPixel();
    if (maskSource == nullptr && noData == nullptr)
        return input->readStrip(window, fitted);

    // Decode aside, then merge onto the canvas.
    BandBufferSet* set = m_bandBuffers;
    if (set == nullptr)
        return SCI_STATUS_EMBEDDED_ALLOCATION;
    // The scratch planes are addressed with the strip's pixel layout.
    SCStatus status = set->getPixel().checkCompatible(buffer.getPixelProps());
    if (status != SC_STATUS_SUCCESS)
        return status;
    for (uint16_t b = 0; b < buffer.getNumBands(); ++b)
        if (set->getPixel().getSample(b).getNumBytes() != buffer.getBytesPerSample(b))
            return SCI_STATUS_MISMATCH_DATATYPE;
    if (!set->resize(uint32_t(cols * rows)))
        return SCI_STATUS_EMBEDDED_ALLOCATION;
    set->fill(0);
    SCISceneBuffer scratch(buffer.getPixelProps(), uint32_t(cols), uint32_t(rows), set->getPlanes());
    status = input->readStrip(scratch, fitted);
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (maskSource != nullptr)
        return window.mergeWithMask(m_mergeMode, scratch, noData, *maskSource, fitted);
    return window.merge(m_mergeMode, scratch, noData, fitted.getMagnification());
}

SCStatus SCIEmbeddedImage::decodeEnd()
{
    // Only a read that began and has not been ended yet is ended, whichever strip stopped.
    if (m_inputReading)
        return endInput();
    return SC_STATUS_SUCCESS;
}
