#include "core/SCIImageStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "core/SCIPixel.h"
#include "core/SCISceneBuffer.h"
#include "core/SCISceneClipper.h"
#include "core/SCNumeric.h"
#include "core/SCStatusBoundary.h"

namespace {

// Writes value (width bytes) count times into every row of a band's window. The first row is
// filled sample by sample, the others are copies of it; memcpy keeps this free of alignment
// assumptions about caller-supplied planes.
void fillSamples(uint8_t* start, size_t stride, uint32_t cols, uint32_t rows, const void* value,
                 size_t width)
{
    const size_t rowBytes = size_t(cols) * width;
    if (width == 1) {
        const uint8_t v = *static_cast<const uint8_t*>(value);
        for (uint32_t r = 0; r < rows; ++r)
            std::memset(start + r * stride, v, rowBytes);
        return;
    }
    for (uint32_t c = 0; c < cols; ++c)
        std::memcpy(start + size_t(c) * width, value, width);
    for (uint32_t r = 1; r < rows; ++r)
        std::memcpy(start + r * stride, start, rowBytes);
}

}  // namespace

SCIProgressDelegate::~SCIProgressDelegate() = default;
SCIInterruptDelegate::~SCIInterruptDelegate() = default;

// ---------------------------------------------------------------------------------------------
// SCIImage

SCIImage::~SCIImage() = default;

uint16_t SCIImage::getNumBands() const
{
    return getPixelProps().getNumBands();
}

SCIColorSpace SCIImage::getColorSpace() const
{
    return getPixelProps().getColorSpace();
}

SCIDataType SCIImage::getDataType() const
{
    return getPixelProps().getDataType();
}

SCIPixel* SCIImage::createDefaultBackgroundPixel() const
{
    try {
        if (const SCIPixel* background = getBackgroundPixel())
            return new SCIPixel(*background);
        auto pixel = std::make_unique<SCIPixel>(getPixelProps());
        const SCIColorSpace space = pixel->getColorSpace();
        const SCIColorSpace base = getBaseColorSpace(space);
        // Subtractive models are blank at full ink.
        if (base == SCI_COLORSPACE_CMY || base == SCI_COLORSPACE_CMYK)
            pixel->setToMaximum();
        else
            pixel->setToMinimum();
        if (base != space && pixel->getNumBands() > 0)
            pixel->getSample(uint16_t(pixel->getNumBands() - 1)).setToMaximum();  // opaque
        return pixel.release();
    } catch (...) {
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// SCIImageStage

struct SCIImageStage::StripReadState {
    SCIScene scene;  // as requested, not clipped
    uint32_t stripHeight;
    uint32_t numStrips;
};

SCIImageStage::SCIImageStage() = default;

SCIImageStage::~SCIImageStage()
{
    freeStripReadState();
}

void SCIImageStage::freeStripReadState() noexcept
{
    delete m_stripReadState;
    m_stripReadState = nullptr;
}

uint32_t SCIImageStage::getNumStrips() const
{
    return m_stripReadState ? m_stripReadState->numStrips : 0;
}

SCIScene SCIImageStage::getStripScene(uint32_t index) const
{
    if (m_stripReadState == nullptr)
        return SCIScene();
    const SCIScene& s = m_stripReadState->scene;
    const double h = m_stripReadState->stripHeight;
    const double stripY = s.getUpperLeftRow() + double(index) * h;
    return SCIScene(s.getUpperLeftCol(), stripY, s.getNumCols(),
                    std::min(h, s.getEndRow() - stripY), s.getMagnification());
}

SCStatus SCIImageStage::checkReadArguments(const SCIScene& scene, const SCISceneBuffer& buffer) const
{
    // Compared as signed 32-bit numbers: a window of 2^31 columns or more cannot hold a scene
    // the driver could address anyway.
    if (scene.getNumColsInt() > int32_t(buffer.getNumCols()) ||
        scene.getNumRowsInt() > int32_t(buffer.getNumRows()))
        return SCI_STATUS_SCENE_BUFFER_MISMATCH;
    return getPixelProps().checkCompatible(buffer.getPixelProps());
}

SCStatus SCIImageStage::checkReadScene(const SCIScene& scene) const
{
    const double mag = scene.getMagnification();
    // Written so that a NaN magnification is out of range too.
    if (!(mag >= getMinMagnification() && mag <= getMaxMagnification()))
        return SCI_STATUS_MAG_OUT_OF_RANGE;

    SCISceneClipper clipped(*this, scene);
    if (!clipped.clipToImage())
        return SCI_STATUS_INVALID_SCENE;
    if (clipped.getScene() != scene) {
        // Overhang of less than half a pixel rounds away: the scene passes when the whole
        // pixels it covers, from floor(edge + 0.5) of each edge, all lie on the image. Rounding
        // the position and the width each on its own would not do: from x 0.4 a width of 10.2
        // rounds to 10 columns although the scene's whole columns are 0 to 10, and the stage
        // would be asked for a column it does not have.
        uint32_t width = 0;
        uint32_t height = 0;
        if (getDimsAtMag(mag, width, height) != SC_STATUS_SUCCESS)
            return SCI_STATUS_INVALID_SCENE;
        const double left = std::floor(scene.getUpperLeftCol() + 0.5);
        const double top = std::floor(scene.getUpperLeftRow() + 0.5);
        const double right = std::floor(scene.getEndCol() + 0.5);
        const double bottom = std::floor(scene.getEndRow() + 0.5);
        if (!(left >= 0.0 && top >= 0.0 && right <= double(width) && bottom <= double(height)))
            return SCI_STATUS_SCENE_OUT_OF_RANGE;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIImageStage::pollDelegates(float progress) const
{
    if (SCIInterruptDelegate* interrupt = getInterruptDelegate()) {
        const SCStatus status = interrupt->checkInterrupt();
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    if (SCIProgressDelegate* delegate = getProgressDelegate()) {
        const SCStatus status = delegate->reportProgress(progress);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIImageStage::readBegin(const SCIScene& scene)
{
    return statusBoundary([&] { return readBeginImpl(scene); });
}

SCStatus SCIImageStage::readBeginImpl(const SCIScene& scene)
{
    SCStatus status = checkReadScene(scene);
    if (status != SC_STATUS_SUCCESS)
        return status;

    // A strip height of 0 would divide by zero below; refuse it before any decoding starts.
    const uint32_t stripHeight = getStripHeight();
    if (stripHeight == 0)
        return SCI_STATUS_INVALID_ARGUMENT;

    freeStripReadState();
    m_stripReadState = new (std::nothrow) StripReadState{scene, stripHeight, 0};
    if (m_stripReadState == nullptr)
        return SC_STATUS_NO_MEMORY;
    const int64_t rows = scene.getNumRowsInt();
    const int64_t numStrips = (rows + int64_t(stripHeight) - 1) / int64_t(stripHeight);
    m_stripReadState->numStrips = numStrips > 0 ? uint32_t(numStrips) : 0;

    status = statusBoundary([&] { return decodeBegin(scene); });
    if (status != SC_STATUS_SUCCESS)
        return status;

    status = statusBoundary([&] { return pollDelegates(0.0f); });
    if (status != SC_STATUS_SUCCESS) {
        // The decoder was opened; close it so that nothing is left half open.
        (void)statusBoundary([&] { return decodeEnd(); });
        freeStripReadState();
        return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIImageStage::readStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    return statusBoundary([&] { return readStripImpl(buffer, stripScene); });
}

SCStatus SCIImageStage::readStripImpl(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    const SCStatus status = decodeStrip(buffer, stripScene);
    if (status != SC_STATUS_SUCCESS)
        return status;
    double progress = 0.0;
    if (m_stripReadState != nullptr) {
        const SCIScene& s = m_stripReadState->scene;
        progress = (stripScene.getUpperLeftRow() - s.getUpperLeftRow()) / s.getNumRows();
    }
    return pollDelegates(float(progress));
}

SCStatus SCIImageStage::readEnd()
{
    return statusBoundary([&] { return readEndImpl(); });
}

SCStatus SCIImageStage::readEndImpl()
{
    SCStatus status = decodeEnd();
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = pollDelegates(1.0f);
    if (status != SC_STATUS_SUCCESS)
        return status;
    freeStripReadState();
    return SC_STATUS_SUCCESS;
}

SCStatus SCIImageStage::read(const SCIScene& scene, SCISceneBuffer& buffer)
{
    SCStatus status = statusBoundary([&] { return checkReadArguments(scene, buffer); });
    if (status != SC_STATUS_SUCCESS)
        return status;

    status = readBegin(scene);
    if (status != SC_STATUS_SUCCESS)
        return status;

    const uint32_t numStrips = getNumStrips();
    for (uint32_t i = 0; i < numStrips && status == SC_STATUS_SUCCESS; ++i) {
        status = statusBoundary([&]() -> SCStatus {
            const SCIScene stripScene = getStripScene(i);
            const int32_t rowOffset = saturateToInt32(
                std::floor(stripScene.getUpperLeftRow() - scene.getUpperLeftRow() + 0.5));
            const int32_t cols = stripScene.getNumColsInt();
            const int32_t rows = stripScene.getNumRowsInt();
            // The strips tile the scene, which fits the window; this only guards the window
            // against rounding that would reach outside the caller's buffer.
            if (rowOffset < 0 || cols < 0 || rows < 0 ||
                int64_t(rowOffset) + rows > int64_t(buffer.getNumRows()) ||
                uint32_t(cols) > buffer.getNumCols())
                return SCI_STATUS_SCENE_BUFFER_MISMATCH;
            SCISceneBuffer window(buffer, 0, uint32_t(rowOffset), uint32_t(cols), uint32_t(rows));
            if (window.getNumPixels() == 0)
                return SCI_STATUS_SCENE_TOO_LARGE;
            return readStrip(window, stripScene);
        });
    }
    if (status != SC_STATUS_SUCCESS) {
        (void)readEnd();
        return status;
    }
    return readEnd();
}

SCStatus SCIImageStage::fillWithBackground(const SCIScene& scene, SCISceneBuffer& buffer) const
{
    const SCIPixel* background = getBackgroundPixel();
    if (background == nullptr)
        return SC_STATUS_SUCCESS;
    return fillWithPixel(scene, buffer, *background);
}

SCStatus SCIImageStage::fillWithPixel(const SCIScene& scene, SCISceneBuffer& buffer,
                                      const SCIPixel& pixel)
{
    size_t width = 0;
    switch (pixel.getDataType()) {
    case SCI_DATATYPE_UINT8:
    case SCI_DATATYPE_SINT8:
        width = 1;
        break;
    case SCI_DATATYPE_UINT16:
    case SCI_DATATYPE_SINT16:
        width = 2;
        break;
    case SCI_DATATYPE_UINT32:
    case SCI_DATATYPE_SINT32:
    case SCI_DATATYPE_FLOAT32:
        width = 4;
        break;
    case SCI_DATATYPE_FLOAT64:
        width = 8;
        break;
    default:
        return SCI_STATUS_UNSUPPORTED_DATATYPE;
    }
    // The fill writes samples of the pixel's width into the buffer's planes and reads one
    // sample of the pixel per buffer band: both must agree, or the fill would run past a plane
    // or the pixel.
    if (pixel.getDataType() != buffer.getPixelProps().getDataType())
        return SCI_STATUS_MISMATCH_DATATYPE;
    if (pixel.getNumBands() < buffer.getNumBands())
        return SCI_STATUS_MISMATCH_NUMBANDS;

    const int32_t cols = scene.getNumColsInt();
    const int32_t rows = scene.getNumRowsInt();
    if (cols <= 0 || rows <= 0)
        return SC_STATUS_SUCCESS;
    if (uint32_t(cols) > buffer.getNumCols() || uint32_t(rows) > buffer.getNumRows())
        return SCI_STATUS_SCENE_BUFFER_MISMATCH;

    for (uint16_t b = 0; b < buffer.getNumBands(); ++b) {
        const size_t stride = size_t(buffer.getTotalNumCols()) * width;
        fillSamples(static_cast<uint8_t*>(buffer.getBandData(b)), stride, uint32_t(cols),
                    uint32_t(rows), pixel.getSampleValuePtr(b), width);
    }
    return SC_STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------------

double toPowerOfTwoMagnification(double mag, const SCIImage& stage)
{
    // The number of halvings, rounded down unless it lies within a quarter below the next.
    const double halvings = std::floor(0.25 + -(std::log(mag) / std::log(2.0)));
    const double r = std::pow(2.0, -halvings);
    if (r < stage.getMinMagnification())
        return stage.getMinMagnification();
    if (r < stage.getMaxMagnification())
        return r;
    return stage.getMaxMagnification();
}
