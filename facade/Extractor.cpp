#include "facade/Extractor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/SCIGeoCoord.h"
#include "core/SCIImageStage.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "core/SCStatusStrings.h"
#include "core/SCUtilException.h"
#include "filters/SCIBandSelectFilter.h"
#include "io/SCFileSpec.h"

namespace SarvoCompressedImage {

namespace {

// Releases a stage reference when the scope ends.
struct StageRef {
    SCIImageStage* stage;
    ~StageRef() {
        if (stage != nullptr) {
            stage->release();
        }
    }
};

// A clipped scene size in whole pixels: the truncation of the clipped extent, 0 when the
// rectangle lies wholly outside the image (the extent is then negative) or is not a number.
uint32_t clippedPixels(double extent) {
    if (!(extent > 0)) {
        return 0;
    }
    if (extent >= 4294967296.0) {
        return std::numeric_limits<uint32_t>::max();
    }
    return static_cast<uint32_t>(extent);
}

// A requested bitmap side: the truncation of the requested extent. Sides that are not numbers
// or do not fit in 32 bits cannot be a bitmap's.
int32_t bitmapSide(double extent) {
    if (!(extent > -2147483649.0 && extent < 2147483648.0)) {
        throw ExtractorErrorsException("Invalid argument");
    }
    return static_cast<int32_t>(extent);
}

// The zero-based number of a one-based band the caller chose. The lowest int has none and
// becomes -1, which band selection refuses like every number below 1.
int zeroBased(int32_t band) {
    return band == std::numeric_limits<int32_t>::min() ? -1 : band - 1;
}

}  // namespace

Extractor::Extractor() : m_bitmap(std::make_shared<SarvoCompressedImage::Bitmap>(1, 1)) {
    // 3070 when an earlier extractor made the status data already: nothing to do then.
    (void)initializeStatusStrings();
}

Extractor::~Extractor() {
    // Disposal suppresses finalisation: a disposed extractor must not free status data that
    // a newer extractor made.
    if (!m_disposed) {
        Dispose();
    }
}

void Extractor::Dispose() {
    if (m_disposed) {
        return;
    }
    m_disposed = true;
    Close();
    (void)terminateStatusStrings();
}

void Extractor::ThrowStatus(uint32_t status) {
    throw ExtractorErrorsException(getLastStatusString(status));
}

void Extractor::Close() {
    if (m_reader != nullptr) {
        m_reader->release();
        m_reader = nullptr;
    }
    std::vector<uint8_t>().swap(m_buffer);
}

void Extractor::DisplayType(DisplayTypeEnum type) {
    switch (type) {
        case DisplayTypeEnum::TrueColor:
            m_bands.Red(1);
            m_bands.Green(2);
            m_bands.Blue(3);
            break;
        case DisplayTypeEnum::NIRRed:
            m_bands.Red(4);
            m_bands.Green(2);
            m_bands.Blue(3);
            break;
        default:
            throw ExtractorErrorsException("Invalid argument");
    }
    m_displayType = type;
}

void Extractor::BeginOpen(const char* path, SCFileSpec& file) {
    if (path == nullptr || *path == '\0') {
        throw ExtractorErrorsException("Empty or null parameter");
    }
    m_bands = BandsMap();
    if (!IsEmpty()) {
        Close();
    }
    // Paths are UTF-8 bytes on this platform; the file specification takes them as they are.
    try {
        file = SCFileSpec(path);
    } catch (const SCUtilException& e) {
        ThrowStatus(e.getStatus());
    }
}

void Extractor::FinishOpen(SCIImageStage* reader, uint32_t status, const char* path) {
    if (status != SC_STATUS_SUCCESS) {
        reader->release();
        ThrowStatus(status);
    }
    AttachReader(reader, path);
}

void Extractor::AttachReader(SCIImageStage* reader, const char* path) {
    m_reader = reader;
    ReadImageInfo();
    m_fullPath = path;
}

void Extractor::ReadImageInfo() {
    m_width = static_cast<double>(m_reader->getWidth());
    m_height = static_cast<double>(m_reader->getHeight());
    const SCIGeoCoord& geo = m_reader->getGeoCoord();
    m_xRes = geo.getXRes();
    m_yRes = geo.getYRes();
    m_xUL = geo.getX();
    m_yUL = geo.getY();
    m_minMagnification = m_reader->getMinMagnification();
    m_maxMagnification = m_reader->getMaxMagnification();
    m_bandsCount = m_reader->getPixelProps().getNumBands();
}

void Extractor::Extract(double ulx, double uly, double lrx, double lry, double mag) {
    if (ulx > lrx) {
        throw ExtractorErrorsException("Invalid argument");
    }
    if ((m_yRes < 0 && lry > uly) || (m_yRes > 0 && lry < uly)) {
        throw ExtractorErrorsException("Invalid argument");
    }
    if (m_reader == nullptr) {
        throw ExtractorErrorsException("No image loaded");
    }

    // The rectangle in pixels at the magnification.
    const double px0 = (ulx - m_xUL) / m_xRes * mag;
    const double py0 = (uly - m_yUL) / m_yRes * mag;
    const double px1 = (lrx - m_xUL) / m_xRes * mag;
    const double py1 = (lry - m_yUL) / m_yRes * mag;
    const double w = px1 - px0 + 1;
    const double h = std::fabs(py1 - py0) + 1;

    // What of it lies outside the image at the magnification. The image there is as large as
    // the reader says it is, which need not be width x magnification: an odd side has one
    // pixel more at a reduced level (1537 columns are 769 at 0.5), a JPEG 2000 codestream with
    // an odd origin may have one fewer, and a reader that decodes whole levels only has the
    // pixels of its level at any magnification between them. The scene reaches the reader's
    // last pixel; the bitmap beyond it stays black, like the rest of the bitmap outside the
    // image. Only a reader that gives no size there is taken as width x magnification.
    double imageW = m_width * mag;
    double imageH = m_height * mag;
    uint32_t readerW = 0;
    uint32_t readerH = 0;
    if (m_reader->getDimsAtMag(mag, readerW, readerH) == SC_STATUS_SUCCESS) {
        imageW = static_cast<double>(readerW);
        imageH = static_cast<double>(readerH);
    }
    const double dx0 = px0 < 0 ? -px0 : 0;
    const double dx1 = px0 + w > imageW ? px0 + w - imageW : 0;
    const double dy0 = py0 < 0 ? -py0 : 0;
    const double dy1 = py0 + h > imageH ? py0 + h - imageH : 0;

    const uint32_t sw = clippedPixels(w - (dx0 + dx1));
    const uint32_t sh = clippedPixels(h - (dy0 + dy1));
    const SCIScene scene(px0 + dx0, py0 + dy0, sw, sh, mag);

    // The bitmap covers the whole request; it is replaced only when the size changes.
    const int32_t bitmapW = bitmapSide(w);
    const int32_t bitmapH = bitmapSide(h);
    if (m_bitmap->Width() != bitmapW || m_bitmap->Height() != bitmapH) {
        try {
            m_bitmap = std::make_shared<SarvoCompressedImage::Bitmap>(bitmapW, bitmapH);
        } catch (...) {
            throw ExtractorErrorsException("Error occured trying to create the bitmap",
                                           std::current_exception());
        }
    }

    // Three byte planes of sw x sh samples, in a buffer that only ever grows.
    const uint64_t n = static_cast<uint64_t>(sw) * sh;
    if (n > std::numeric_limits<uint32_t>::max() / 3u) {
        throw ExtractorErrorsException("Out of memory");
    }
    if (m_buffer.size() < 3 * n) {
        try {
            std::vector<uint8_t>().swap(m_buffer);
            m_buffer.resize(static_cast<size_t>(3 * n));
        } catch (const std::bad_alloc&) {
            throw ExtractorErrorsException("Out of memory");
        }
    }
    uint8_t* const base = m_buffer.empty() ? nullptr : m_buffer.data();
    void* planes[3] = {base, base == nullptr ? nullptr : base + n,
                       base == nullptr ? nullptr : base + 2 * n};

    std::unique_ptr<SCIPixel> pixel;
    std::unique_ptr<SCISceneBuffer> buffer;
    try {
        pixel = std::make_unique<SCIPixel>(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
        buffer = std::make_unique<SCISceneBuffer>(*pixel, sw, sh, planes);
    } catch (...) {
        throw ExtractorErrorsException("Out of memory");
    }

    SCIBandSelectFilter* filter = SCIBandSelectFilter::create();
    if (filter == nullptr) {
        throw ExtractorErrorsException("Can't create SCIBandSelectFilter instance");
    }
    {
        StageRef filterRef{filter};
        SCIImageStage* inputs[3] = {m_reader, m_reader, m_reader};
        const int bands[3] = {zeroBased(m_bands.Red()), zeroBased(m_bands.Green()),
                              zeroBased(m_bands.Blue())};
        SCStatus status = filter->initialize(inputs, bands, 3, SCI_COLORSPACE_RGB);
        if (status != SC_STATUS_SUCCESS) {
            ThrowStatus(status);
        }
        status = filter->read(scene, *buffer);
        if (status != SC_STATUS_SUCCESS) {
            ThrowStatus(status);
        }
    }

    // Clear the whole bitmap, then copy the planes into the part that lies on the image, as
    // blue, green, red.
    SarvoCompressedImage::Bitmap& bmp = *m_bitmap;
    try {
        BitmapData all = bmp.LockBits(Rectangle{0, 0, bmp.Width(), bmp.Height()},
                                      ImageLockMode::ReadWrite);
        std::memset(all.Scan0, 0, static_cast<size_t>(all.Height) * static_cast<size_t>(all.Stride));
        bmp.UnlockBits(all);
    } catch (const std::exception&) {
        throw ExtractorErrorsException("Can't lock bitmap data", std::current_exception());
    }
    if (sw == 0 || sh == 0) {
        return;
    }
    BitmapData part;
    try {
        part = bmp.LockBits(Rectangle{static_cast<int32_t>(dx0), static_cast<int32_t>(dy0),
                                      static_cast<int32_t>(sw), static_cast<int32_t>(sh)},
                            ImageLockMode::ReadWrite);
    } catch (const std::exception&) {
        throw ExtractorErrorsException("Can't lock bitmap data", std::current_exception());
    }
    const uint8_t* red = static_cast<const uint8_t*>(planes[0]);
    const uint8_t* green = static_cast<const uint8_t*>(planes[1]);
    const uint8_t* blue = static_cast<const uint8_t*>(planes[2]);
    for (uint32_t r = 0; r < sh; ++r) {
        uint8_t* row = part.Scan0 + static_cast<size_t>(r) * static_cast<size_t>(part.Stride);
        const size_t off = static_cast<size_t>(r) * sw;
        for (uint32_t c = 0; c < sw; ++c) {
            row[3 * c] = blue[off + c];
            row[3 * c + 1] = green[off + c];
            row[3 * c + 2] = red[off + c];
        }
    }
    bmp.UnlockBits(part);
}

}  // namespace SarvoCompressedImage
