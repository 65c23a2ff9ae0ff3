/*
 * Decodes a rectangle of an image at one level as a series of horizontal strips and writes each
 * strip into a scene buffer as grey, RGB or CMYK samples. begin fixes the geometry, each
 * successful decodeStrip moves on by one strip, and end frees the working state. Between calls the
 * decoder keeps the subband tree already built for the next strip and the part it shares with the
 * current one, so shared data is not decoded twice. Strips therefore come strictly in order, and
 * begin must precede the first decodeStrip.
 */
#include "sid/mg2/MG2Decoder.h"

#include <algorithm>
#include <cfloat>
#include <climits>

#include "core/SCIImageStage.h"
#include "core/SCIPixel.h"
#include "core/SCISceneBuffer.h"
#include "core/SCStatusBoundary.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2Status.h"
#include "sid/mg2/MG2Subband.h"

namespace {

// Y I Q to R G B, single-precision constants.
constexpr float kRI = 0.94521606f, kRQ = 0.63271606f;
constexpr float kGI = 0.28935185f, kGQ = 0.6018519f;
constexpr float kBI = 1.099537f, kBQ = 1.712963f;

struct RGB {
    float r, g, b;
};

inline RGB yiqToRGB(float y, float i, float q) noexcept
{
    // The sums are formed in double and rounded to float once per channel; forming them in float
    // would round at each step and could change output samples.
    const double dy = y, di = i, dq = q;
    return {float(dy + double(kRI) * di + double(kRQ) * dq), float(dy - double(kGI) * di - double(kGQ) * dq),
            float(dy - double(kBI) * di + double(kBQ) * dq)};
}

// Clamps to [0, hi]; NaN becomes 0. Written as two selects so that loops over it vectorise.
inline float clampTo(float v, float hi) noexcept
{
    v = v > 0.0f ? v : 0.0f;
    return v < hi ? v : hi;
}

template <class T>
struct Sample;
template <>
struct Sample<uint8_t> {
    static constexpr float kMax = 255.0f;
    // Adding a half before the cast, which truncates, rounds to the nearest integer: 99.6 becomes
    // 100.1 and is stored as 100. The clamp must come before the cast, because converting an
    // out-of-range float to an integer type is undefined.
    static uint8_t make(float v) noexcept { return uint8_t(clampTo(v + 0.5f, kMax)); }
};
template <>
struct Sample<uint16_t> {
    static constexpr float kMax = 65535.0f;
    static uint16_t make(float v) noexcept { return uint16_t(clampTo(v + 0.5f, kMax)); }
};
template <>
struct Sample<float> {
    static constexpr float kMax = FLT_MAX;
    static float make(float v) noexcept { return clampTo(v + 0.5f, kMax); }
};

template <class T>
T* row(SCISceneBuffer& buffer, uint16_t band, int32_t y) noexcept
{
    // Output rows are spaced by the buffer's total column count, not by the width being written,
    // so this stride is independent of the stride of the planes.
    return static_cast<T*>(buffer.getBandData(band)) + size_t(y) * size_t(buffer.getTotalNumCols());
}

template <class T>
void writeGrey(SCISceneBuffer& buffer, int32_t width, int32_t height, const Array2D& planes)
{
    const float* p0 = planes.getPlane(0);
    const size_t stride = size_t(planes.getWidth());
    for (int32_t y = 0; y < height; ++y) {
        T* out = row<T>(buffer, 0, y);
        const float* in = p0 + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x)
            out[x] = Sample<T>::make(in[x]);
    }
}

template <class T>
void writeRGB(SCISceneBuffer& buffer, int32_t width, int32_t height, const Array2D& planes)
{
    const size_t stride = size_t(planes.getWidth());
    for (int32_t y = 0; y < height; ++y) {
        const float* py = planes.getPlane(0) + size_t(y) * stride;
        const float* pi = planes.getPlane(1) + size_t(y) * stride;
        const float* pq = planes.getPlane(2) + size_t(y) * stride;
        T* r = row<T>(buffer, 0, y);
        T* g = row<T>(buffer, 1, y);
        T* b = row<T>(buffer, 2, y);
        for (int32_t x = 0; x < width; ++x) {
            const RGB c = yiqToRGB(py[x], pi[x], pq[x]);
            r[x] = Sample<T>::make(c.r);
            g[x] = Sample<T>::make(c.g);
            b[x] = Sample<T>::make(c.b);
        }
    }
}

// C M Y from the RGB sums before their rounding, the black plane limited to the common part.
template <class T>
void writeCMYK(SCISceneBuffer& buffer, int32_t width, int32_t height, const Array2D& planes)
{
    const float max = Sample<T>::kMax;
    const size_t stride = size_t(planes.getWidth());
    for (int32_t y = 0; y < height; ++y) {
        const float* py = planes.getPlane(0) + size_t(y) * stride;
        const float* pi = planes.getPlane(1) + size_t(y) * stride;
        const float* pq = planes.getPlane(2) + size_t(y) * stride;
        const float* pk = planes.getPlane(3) + size_t(y) * stride;
        T* out[4] = {row<T>(buffer, 0, y), row<T>(buffer, 1, y), row<T>(buffer, 2, y), row<T>(buffer, 3, y)};
        for (int32_t x = 0; x < width; ++x) {
            const RGB rgb = yiqToRGB(py[x], pi[x], pq[x]);
            // Worked example for 8 bits: RGB sums 200, 180, 150 give c = 110, m = 150, ye = 210,
            // so t = 110. A black plane value of 30 gives k = 30 and g = 80, and the stored
            // samples are 30, 70, 130 and 80.
            const float c = clampTo(2.0f * (max - rgb.r), 2.0f * max);
            const float m = clampTo(2.0f * (max - rgb.g), 2.0f * max);
            const float ye = clampTo(2.0f * (max - rgb.b), 2.0f * max);
            const float t = std::min(c, std::min(m, ye));
            // Limiting k to 0..t keeps g within 0..t too, so subtracting g cannot make an ink
            // negative. A larger value in the fourth plane means less black in the output: with k
            // = t, g is 0 and the inks stay as they are.
            const float k = clampTo(pk[x], t);
            const float g = t - k;
            out[0][x] = T(clampTo(c + 0.5f - g, max));
            out[1][x] = T(clampTo(m + 0.5f - g, max));
            out[2][x] = T(clampTo(ye + 0.5f - g, max));
            out[3][x] = T(clampTo(g + 0.5f, max));
        }
    }
}

template <class T>
SCStatus writeTyped(SCISceneBuffer& buffer, uint32_t numBands, int32_t width, int32_t height, const Array2D& planes)
{
    switch (numBands) {
    case 1: writeGrey<T>(buffer, width, height, planes); break;
    case 3: writeRGB<T>(buffer, width, height, planes); break;
    case 4:
        // Four-band output exists for the integer types only; for float the status is returned
        // before a sample is written.
        if constexpr (std::is_same_v<T, float>)
            return MG2_STATUS_BAD_COLOR_CONVERSION;
        else
            writeCMYK<T>(buffer, width, height, planes);
        break;
    default: break;
    }
    return SC_STATUS_SUCCESS;
}

}  // namespace

MG2Decoder::MG2Decoder(MG2DBInfo& index, SCIInterruptDelegate* interrupt) noexcept
    : m_interrupt(interrupt), m_index(index)
{
}

MG2Decoder::~MG2Decoder() = default;

SCStatus MG2Decoder::initialize() noexcept { return SC_STATUS_SUCCESS; }

// Also clears the cache that is handed to decodeMG2Tree, so the next strip starts from a newly
// built tree with no state from earlier strips.
void MG2Decoder::dropTrees() noexcept
{
    m_current.reset();
    m_next.reset();
    m_overlap.reset();
    m_cache.clear();
}

SCStatus MG2Decoder::begin(const SCIRect& rect, int32_t level, uint32_t stripHeight) noexcept
{
    return statusBoundary(
        [&]() -> SCStatus {
            dropTrees();
            // The strip count below divides by this value.
            if (stripHeight == 0)
                return SCI_STATUS_INVALID_ARGUMENT;
            m_rect = rect;
            m_level = level;
            m_stripHeight = stripHeight;
            m_stripsDone = 0;
            // The image at the level: ceil(W / 2^level) columns, W x 2^-level when magnified.
            auto sizeAt = [level](int64_t n) -> int64_t {
                if (n <= 0)
                    return 0;
                // Subtracting 1 before the shift and adding 1 after it rounds up: at level 2, 1000
                // columns give (999 >> 2) + 1 = 250 and 1001 give 251. Shifts of 63 or more are
                // replaced by their result, 1, since a shift by the full width of the type is
                // undefined.
                if (level >= 0)
                    return level >= 63 ? 1 : ((n - 1) >> level) + 1;
                // At level -1, 1000 columns become 2000. From -31 down a fixed large size stands
                // in for the shift, which could overflow; the caps below reduce it to INT32_MAX.
                return level <= -31 ? INT64_C(1) << 40 : n << -level;
            };
            const int64_t wl = std::min<int64_t>(sizeAt(m_index.getWidth()), INT32_MAX);
            const int64_t hl = std::min<int64_t>(sizeAt(m_index.getHeight()), INT32_MAX);
            SCIRect image{0, 0, int32_t(wl - 1), int32_t(hl - 1)};
            m_clipped = intersectRects(rect, image);
            // Nothing left after clipping is no strips (the formula alone would give -1 for
            // strips of one row, a count of 2^32 - 1 once stored).
            m_numStrips = isRectEmpty(m_clipped)
                              ? 0
                              : uint32_t((int64_t(m_clipped.y1) + stripHeight - m_clipped.y0) / stripHeight);
            return SC_STATUS_SUCCESS;
        },
        MG2_STATUS_UNKNOWN_EXCEPTION);
}

// Strip k starts k strip heights below the top of the clipped rectangle, and the last strip may be
// shorter. With rows 10 to 109 and a height of 30 the strips are 10-39, 40-69, 70-99 and 100-109;
// k = 4 would start at 130 and gives the empty rectangle, which callers take as no strip.
SCIRect MG2Decoder::getStripRect(uint32_t k) const noexcept
{
    SCIRect r = m_clipped;
    if (isRectEmpty(r))
        return SCIRect();
    const int64_t y0 = int64_t(m_clipped.y0) + int64_t(k) * m_stripHeight;
    if (y0 > m_clipped.y1)
        return SCIRect();
    r.y0 = int32_t(y0);
    r.y1 = int32_t(std::min<int64_t>(y0 + m_stripHeight - 1, m_clipped.y1));
    return r;
}

SCStatus MG2Decoder::decodeStrip(SCISceneBuffer& buffer) noexcept
{
    return statusBoundary(
        [&]() -> SCStatus {
            const SCIRect strip = getStripRect(m_stripsDone);
            // Past the last strip, or with nothing left after clipping, the call succeeds, leaves
            // the buffer untouched and does not open the stream.
            if (!isRectEmpty(strip)) {
                SCStatus status = m_index.openStream();
                if (status != SC_STATUS_SUCCESS)
                    return status;
                // The inner boundary turns an exception from decoding into a status, so
                // closeStream still runs after a failure. The close status is reported only when
                // decoding itself succeeded.
                status = statusBoundary([&] { return decodeStripCore(buffer, strip); }, MG2_STATUS_UNKNOWN_EXCEPTION);
                const SCStatus closed = m_index.closeStream();
                if (status == SC_STATUS_SUCCESS)
                    status = closed;
                if (status != SC_STATUS_SUCCESS) {
                    // The trees and the tile states may already be those of a later strip, or
                    // resume tiles past this strip's rows: a strip asked for again after a
                    // failure is decoded afresh from the starts of its tiles instead.
                    dropTrees();
                    return status;
                }
            }
            // Reached only on success, so a failed strip is the one the next call tries again.
            ++m_stripsDone;
            return SC_STATUS_SUCCESS;
        },
        MG2_STATUS_UNKNOWN_EXCEPTION);
}

SCStatus MG2Decoder::decodeStripCore(SCISceneBuffer& buffer, const SCIRect& strip)
{
    m_current.reset();
    // m_next was built during the previous call for exactly this strip. When an overlap exists,
    // only the remainder tree is decoded here, and the overlap is merged in as it stands; without
    // a remainder nothing is decoded at all.
    if (m_next) {
        m_current = std::move(m_next);
        if (m_overlap) {
            std::unique_ptr<MG2Subband> remainder = MG2Subband::makeRemainderTree(*m_current, *m_overlap);
            if (remainder) {
                decodeMG2Tree(*remainder, m_index, m_level, m_cache, m_interrupt);
                m_current->mergeFrom(*remainder);
            }
            m_current->mergeFrom(*m_overlap);
            m_overlap.reset();
        } else {
            decodeMG2Tree(*m_current, m_index, m_level, m_cache, m_interrupt);
        }
    } else {
        // Taken for the first strip after begin and for a strip that is retried after a failure,
        // when dropTrees has removed m_next.
        m_current = buildMG2SubbandTree(m_index, strip, m_level);
        decodeMG2Tree(*m_current, m_index, m_level, m_cache, m_interrupt);
    }
    // The overlap is made after m_current has been decoded and before synthesize works on it, so
    // that it is drawn from decoded subbands and not from the synthesised result. Keep this order.
    const SCIRect nextStrip = getStripRect(m_stripsDone + 1);
    if (!isRectEmpty(nextStrip)) {
        m_next = buildMG2SubbandTree(m_index, nextStrip, m_level);
        m_overlap = MG2Subband::makeOverlapTree(*m_current, *m_next);
    }
    m_current->synthesize(m_interrupt);
    // writeOutput answers absent planes with SCI_STATUS_INVALID_ARGUMENT, so this has to come
    // first.
    m_current->ensurePlanes();
    return writeOutput(buffer, m_index.getNumBands(), int32_t(strip.getNumCols()), int32_t(strip.getNumRows()),
                       *m_current);
}

SCStatus MG2Decoder::end() noexcept
{
    dropTrees();
    return SC_STATUS_SUCCESS;
}

SCStatus MG2Decoder::writeOutput(SCISceneBuffer& buffer, uint32_t numBands, int32_t width, int32_t height,
                                 const Array2D& planes)
{
    const SCIDataType type = buffer.getPixelProps().getDataType();
    if (type != SCI_DATATYPE_UINT8 && type != SCI_DATATYPE_UINT16 && type != SCI_DATATYPE_FLOAT32)
        return SCI_STATUS_UNSUPPORTED_DATATYPE;
    // Other band counts and empty sizes succeed without writing; the sample type is checked before
    // them and fails in any case if unsupported.
    if (numBands != 1 && numBands != 3 && numBands != 4)
        return SC_STATUS_SUCCESS;
    if (width <= 0 || height <= 0)
        return SC_STATUS_SUCCESS;
    // The samples must come from planes that hold them and go to a window that holds them.
    if (buffer.getNumBands() < numBands || uint32_t(width) > buffer.getNumCols() ||
        uint32_t(height) > buffer.getNumRows() || planes.getNumPlanes() < numBands || !planes.hasPlanes() ||
        planes.getWidth() < width || planes.getHeight() < height)
        return SCI_STATUS_INVALID_ARGUMENT;
    // The writers cast each band's memory to one sample type, so a band with another sample size
    // would be written with wrong offsets.
    for (uint16_t b = 0; b < numBands; ++b)
        if (buffer.getBytesPerSample(b) != (type == SCI_DATATYPE_UINT8 ? 1u : type == SCI_DATATYPE_UINT16 ? 2u : 4u))
            return SCI_STATUS_UNSUPPORTED_DATATYPE;
    switch (type) {
    case SCI_DATATYPE_UINT8: return writeTyped<uint8_t>(buffer, numBands, width, height, planes);
    case SCI_DATATYPE_UINT16: return writeTyped<uint16_t>(buffer, numBands, width, height, planes);
    default: return writeTyped<float>(buffer, numBands, width, height, planes);
    }
}
