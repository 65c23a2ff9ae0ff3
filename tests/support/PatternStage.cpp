/*
 * Computes test pixels from their coordinates and gives tests the means to check what a read
 * delivered. A read runs decodeBegin, which restarts the strip counter, then decodeStrip for its
 * strips, then decodeEnd; each of them logs the call before asking inject whether to fail. Pattern
 * values start as doubles and reach the buffer through storeValue, while the default pattern takes
 * a typed integer loop. For checking, storedValue and readBufferSample bring both sides back to
 * double and countPatternMismatches compares them. SentinelBuffer and the two recording delegates
 * watch what surrounds a read: bytes outside the window, progress reports and interrupt polls.
 */
#include "PatternStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/SCISceneClipper.h"
#include "core/SCNumeric.h"

// Atomic, so that stages made and released on different threads do not lose a count.
std::atomic<int> PatternStage::s_liveInstances{0};

namespace {

// The conversion of pattern values into samples: integers truncated and wrapped to the
// type's width, floats as they are.
template <class T>
T convertValue(double v)
{
    // Casting an out-of-range double straight to a narrow integer is undefined in C++, so the
    // value goes through int64 and uint64 first, and narrowing then keeps the low bits. For uint8,
    // 300.7 becomes 300 and then 44, and -1.0 becomes 255.
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(v);
    else
        return static_cast<T>(static_cast<uint64_t>(saturateToInt64(std::trunc(v))));
}

template <class T>
void storeAs(double v, void* out)
{
    const T t = convertValue<T>(v);
    // Copying bytes lets out have any alignment, such as the plain byte array in storedValue.
    std::memcpy(out, &t, sizeof t);
}

template <class T>
double loadAs(const void* in)
{
    T t;
    std::memcpy(&t, in, sizeof t);
    return static_cast<double>(t);
}

// Turns a sample type known at run time into a C++ type. An unlisted type returns false and leaves
// out untouched. loadValue and fillDefault switch over the same ten types, so the three lists have
// to change together.
bool storeValue(SCIDataType type, double v, void* out)
{
    switch (type) {
    case SCI_DATATYPE_UINT8: storeAs<uint8_t>(v, out); return true;
    case SCI_DATATYPE_SINT8: storeAs<int8_t>(v, out); return true;
    case SCI_DATATYPE_UINT16: storeAs<uint16_t>(v, out); return true;
    case SCI_DATATYPE_SINT16: storeAs<int16_t>(v, out); return true;
    case SCI_DATATYPE_UINT32: storeAs<uint32_t>(v, out); return true;
    case SCI_DATATYPE_SINT32: storeAs<int32_t>(v, out); return true;
    case SCI_DATATYPE_FLOAT32: storeAs<float>(v, out); return true;
    case SCI_DATATYPE_FLOAT64: storeAs<double>(v, out); return true;
    case SCI_DATATYPE_UINT64: storeAs<uint64_t>(v, out); return true;
    case SCI_DATATYPE_SINT64: storeAs<int64_t>(v, out); return true;
    default: return false;
    }
}

double loadValue(SCIDataType type, const void* in)
{
    switch (type) {
    case SCI_DATATYPE_UINT8: return loadAs<uint8_t>(in);
    case SCI_DATATYPE_SINT8: return loadAs<int8_t>(in);
    case SCI_DATATYPE_UINT16: return loadAs<uint16_t>(in);
    case SCI_DATATYPE_SINT16: return loadAs<int16_t>(in);
    case SCI_DATATYPE_UINT32: return loadAs<uint32_t>(in);
    case SCI_DATATYPE_SINT32: return loadAs<int32_t>(in);
    case SCI_DATATYPE_FLOAT32: return loadAs<float>(in);
    case SCI_DATATYPE_FLOAT64: return loadAs<double>(in);
    case SCI_DATATYPE_UINT64: return loadAs<uint64_t>(in);
    case SCI_DATATYPE_SINT64: return loadAs<int64_t>(in);
    default: return 0.0;
    }
}

// The default pattern over one row: base + c for c in [0, cols).
template <class T>
void fillDefaultRow(void* out, uint32_t cols, int64_t base)
{
    // Writes through a typed pointer, so unlike storeAs this needs a row aligned for T.
    T* p = static_cast<T*>(out);
    if constexpr (std::is_floating_point_v<T>) {
        for (uint32_t c = 0; c < cols; ++c)
            p[c] = static_cast<T>(base + int64_t(c));
    } else {
        // Wraps like convertValue but stays in integers: with base 250, a uint8 row runs 250 to
        // 255 and goes on at 0.
        for (uint32_t c = 0; c < cols; ++c)
            p[c] = static_cast<T>(static_cast<uint64_t>(base + int64_t(c)));
    }
}

void fillDefault(SCIDataType type, void* out, uint32_t cols, int64_t base)
{
    switch (type) {
    case SCI_DATATYPE_UINT8: fillDefaultRow<uint8_t>(out, cols, base); break;
    case SCI_DATATYPE_SINT8: fillDefaultRow<int8_t>(out, cols, base); break;
    case SCI_DATATYPE_UINT16: fillDefaultRow<uint16_t>(out, cols, base); break;
    case SCI_DATATYPE_SINT16: fillDefaultRow<int16_t>(out, cols, base); break;
    case SCI_DATATYPE_UINT32: fillDefaultRow<uint32_t>(out, cols, base); break;
    case SCI_DATATYPE_SINT32: fillDefaultRow<int32_t>(out, cols, base); break;
    case SCI_DATATYPE_FLOAT32: fillDefaultRow<float>(out, cols, base); break;
    case SCI_DATATYPE_FLOAT64: fillDefaultRow<double>(out, cols, base); break;
    case SCI_DATATYPE_UINT64: fillDefaultRow<uint64_t>(out, cols, base); break;
    case SCI_DATATYPE_SINT64: fillDefaultRow<int64_t>(out, cols, base); break;
    default: break;
    }
}

}  // namespace

// Column 2, row 1, band 1 gives 2 + 3 + 50 = 55, at whatever magnification. decodeStrip repeats
// this formula for its fast path, so a change here must be made there as well, or
// countPatternMismatches reports differences.
double defaultPatternValue(int64_t col, int64_t row, uint16_t band, double)
{
    return double(col + 3 * row + 50 * int64_t(band));
}

PatternStage* PatternStage::create(const PatternStageConfig& config)
{
    return new PatternStage(config);
}

int PatternStage::liveInstances()
{
    return s_liveInstances.load();
}

PatternStage::PatternStage(const PatternStageConfig& config) : m_config(config)
{
    // Built first because the range pixels and makePixel copy it for their colour space, bands and
    // types.
    m_pixelProps = std::make_unique<SCIPixel>(config.colorSpace, config.numBands, config.dataType, nullptr);
    m_minRange = std::make_unique<SCIPixel>(*m_pixelProps);
    m_minRange->setToMinimum();
    m_maxRange = std::make_unique<SCIPixel>(*m_pixelProps);
    m_maxRange->setToMaximum();
    if (config.background)
        m_background = makePixel(*config.background);
    if (config.noData)
        m_noData = makePixel(*config.noData);
    // The implicit coordinate of an image without georeferencing: upper-left (0, height - 1).
    m_geoCoord = std::make_unique<SCIGeoCoord>(0.0, double(config.height - 1u), 1.0, -1.0, 0.0, 0.0, nullptr);
    m_metadata = std::make_unique<SCIMetadataDatabase>();
    // Counted last: if an allocation above throws, the destructor does not run, and the count
    // stays balanced.
    ++s_liveInstances;
}

PatternStage::~PatternStage()
{
    --s_liveInstances;
}

// Starts from a copy of the pixel properties and overwrites one sample per value. With fewer
// values than bands the remaining bands keep the copied samples; surplus values are ignored.
std::unique_ptr<SCIPixel> PatternStage::makePixel(const std::vector<double>& values) const
{
    auto pixel = std::make_unique<SCIPixel>(*m_pixelProps);
    for (uint16_t b = 0; b < pixel->getNumBands() && b < values.size(); ++b)
        storeValue(pixel->getSample(b).getDataType(), values[b], pixel->getSampleValuePtr(b));
    return pixel;
}

double PatternStage::patternValue(int64_t col, int64_t row, uint16_t band, double mag) const
{
    return m_config.pattern ? m_config.pattern(col, row, band, mag) : defaultPatternValue(col, row, band, mag);
}

// Sends the value through the stage's own sample type and back, so truncation and wrapping are
// included: a uint8 pattern value of 260 is returned as 4. The array is larger than the widest
// listed type, which takes 8 bytes.
double PatternStage::storedValue(int64_t col, int64_t row, uint16_t band, double mag) const
{
    const SCIDataType type = m_pixelProps->getSample(band).getDataType();
    uint8_t bytes[16] = {};
    storeValue(type, patternValue(col, row, band, mag), bytes);
    return loadValue(type, bytes);
}

// Counts from the log, so the result is 0 when logCalls is off and starts again after clearCalls.
size_t PatternStage::countCalls(PatternStageCall::Kind kind) const
{
    size_t n = 0;
    for (const PatternStageCall& call : m_calls)
        n += call.kind == kind;
    return n;
}

SCStatus PatternStage::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    // Written as a negated range test so that a NaN magnification is refused too. On refusal width
    // and height keep the caller's values.
    if (!(mag >= m_config.minMagnification && mag <= m_config.maxMagnification))
        return SC_STATUS_OUT_OF_RANGE;
    // A partly covered last column or row counts as a whole one: width 10 at magnification 0.25
    // gives 2.5 and so 3.
    width = saturateToUint32(std::ceil(m_config.width * mag));
    height = saturateToUint32(std::ceil(m_config.height * mag));
    return SC_STATUS_SUCCESS;
}

SCStatus PatternStage::setStripHeight(uint32_t height)
{
    m_config.stripHeight = height;
    return SC_STATUS_SUCCESS;
}

int64_t PatternStage::getSceneCost(const SCIScene& scene) const
{
    // The cast comes first so that the whole product is 64-bit. The division drops the remainder:
    // 3 bytes by 100 rows by 100 columns is 30000, which gives 29, and a scene below 1024 bytes
    // costs 0.
    return int64_t(m_pixelProps->getNumBytes()) * scene.getNumRowsInt() * scene.getNumColsInt() / 1024;
}

// out receives the clipper's scene even when the result is false, so callers have to look at the
// result before using it.
bool PatternStage::clipScene(const SCIScene& in, SCIScene& out) const
{
    SCISceneClipper clipper(*this, in);
    const bool ok = clipper.clipToImage();
    out = clipper.getScene();
    return ok;
}

SCStatus PatternStage::setBackgroundPixel(const SCIPixel* pixel)
{
    // The stage owns a copy, and null removes the pixel. The copy is made before the old pixel is
    // deleted, so passing the stage's current background works.
    m_background.reset(pixel ? new SCIPixel(*pixel) : nullptr);
    return SC_STATUS_SUCCESS;
}

SCStatus PatternStage::setNoDataPixel(const SCIPixel* pixel)
{
    m_noData.reset(pixel ? new SCIPixel(*pixel) : nullptr);
    return SC_STATUS_SUCCESS;
}

SCStatus PatternStage::setGeoCoord(const SCIGeoCoord& geo)
{
    m_geoCoord = std::make_unique<SCIGeoCoord>(geo);
    // From here on the coordinate counts as explicit, even if it equals the default one built in
    // the constructor.
    m_geoImplicit = false;
    return SC_STATUS_SUCCESS;
}

SCStatus PatternStage::setDynamicRange(const SCIPixel& min, const SCIPixel& max)
{
    m_minRange = std::make_unique<SCIPixel>(min);
    m_maxRange = std::make_unique<SCIPixel>(max);
    return SC_STATUS_SUCCESS;
}

// Changes the sample properties in place, the same precision for all bands; 0 leaves them as they
// are. Pixels copied from the properties earlier, such as the background and the range, are not
// updated.
SCStatus PatternStage::setPrecision(uint32_t bits)
{
    if (bits != 0)
        for (uint16_t b = 0; b < m_pixelProps->getNumBands(); ++b)
            m_pixelProps->getSample(b).setPrecision(bits);
    return SC_STATUS_SUCCESS;
}

SCStatus PatternStage::setPixelLookupTable(const SCIPixelLookupTable* table)
{
    m_lookupTable.reset(table ? new SCIPixelLookupTable(*table) : nullptr);
    return SC_STATUS_SUCCESS;
}

SCStatus PatternStage::setMetadata(const SCIMetadataDatabase* metadata)
{
    // Null installs an empty database instead of a null pointer, because getMetadata returns a
    // reference and dereferences this member.
    m_metadata = metadata ? std::make_unique<SCIMetadataDatabase>(*metadata)
                          : std::make_unique<SCIMetadataDatabase>();
    return SC_STATUS_SUCCESS;
}

// Gives success unless the configured failure names this step. Otherwise it throws or returns the
// status, as the failure's how says, so callers must pass the result on.
SCStatus PatternStage::inject(PatternStageFailure::Where where)
{
    if (m_failure.where != where)
        return SC_STATUS_SUCCESS;
    // decodeStrip has already counted the current call, hence the + 1: stripCall 0 matches when
    // the counter is 1, the first strip of the read.
    if (where == PatternStageFailure::DecodeStrip && m_stripCallsThisRead != m_failure.stripCall + 1)
        return SC_STATUS_SUCCESS;
    switch (m_failure.how) {
    case PatternStageFailure::ThrowStatus: throw SCUtilException(m_failure.status);
    case PatternStageFailure::ThrowBadAlloc: throw std::bad_alloc();
    case PatternStageFailure::Return: break;
    }
    return m_failure.status;
}

SCStatus PatternStage::decodeBegin(const SCIScene& scene)
{
    if (m_config.logCalls)
        m_calls.push_back({PatternStageCall::DecodeBegin, scene});
    // Makes stripCall count from the start of each read, so the same failure strikes again in the
    // next one.
    m_stripCallsThisRead = 0;
    return inject(PatternStageFailure::DecodeBegin);
}

SCStatus PatternStage::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    if (m_config.logCalls)
        m_calls.push_back({PatternStageCall::DecodeStrip, stripScene, buffer.getNumCols(),
                           buffer.getNumRows(), buffer.getWindowColOffset(), buffer.getWindowRowOffset()});
    // Must come before inject, which compares the count including this call. A failing strip is
    // therefore logged and counted, but leaves before a pixel is written.
    ++m_stripCallsThisRead;
    const SCStatus status = inject(PatternStageFailure::DecodeStrip);
    if (status != SC_STATUS_SUCCESS)
        return status;

    // The strip's whole pixels, never more than the window holds.
    const int32_t scols = stripScene.getNumColsInt();
    const int32_t srows = stripScene.getNumRowsInt();
    // The sign is tested before the conversion, since a count of -1 would turn into 4294967295 and
    // pass as a full window. An empty strip writes nothing and still succeeds.
    const uint32_t cols = scols > 0 ? std::min(uint32_t(scols), buffer.getNumCols()) : 0;
    const uint32_t rows = srows > 0 ? std::min(uint32_t(srows), buffer.getNumRows()) : 0;
    const int64_t col0 = stripScene.getUpperLeftColInt();
    const int64_t row0 = stripScene.getUpperLeftRowInt();
    const double mag = stripScene.getMagnification();
    const uint16_t bands = std::min(buffer.getNumBands(), m_pixelProps->getNumBands());
    for (uint16_t b = 0; b < bands; ++b) {
        // The buffer's type decides how samples are stored, not the stage's, because the bytes
        // have to fit the buffer's layout.
        const SCIDataType type = buffer.getPixelProps().getSample(b).getDataType();
        const uint32_t bps = buffer.getBytesPerSample(b);
        // Rows lie a full plane width apart, which may be wider than the window. Stepping by the
        // window's columns would skew every row after the first.
        const size_t stride = size_t(buffer.getTotalNumCols()) * bps;
        uint8_t* out = static_cast<uint8_t*>(buffer.getBandData(b));
        for (uint32_t r = 0; r < rows; ++r, out += stride) {
            const int64_t row = row0 + r;
            // The formula is worked out once per row and fillDefault adds the column: from column
            // 5, row 2, band 1 the row starts at 5 + 6 + 50 = 61. A custom pattern costs one call
            // per sample instead.
            if (!m_config.pattern) {
                fillDefault(type, out, cols, col0 + 3 * row + 50 * int64_t(b));
                continue;
            }
            for (uint32_t c = 0; c < cols; ++c)
                storeValue(type, m_config.pattern(col0 + c, row, b, mag), out + size_t(c) * bps);
        }
    }
    return SC_STATUS_SUCCESS;
}

SCStatus PatternStage::decodeEnd()
{
    // There is no scene at this point, so the entry carries an empty one.
    if (m_config.logCalls)
        m_calls.push_back({PatternStageCall::DecodeEnd, SCIScene()});
    return inject(PatternStageFailure::DecodeEnd);
}

// ---------------------------------------------------------------------------------------------

double readBufferSample(const SCISceneBuffer& buffer, uint16_t band, uint32_t col, uint32_t row)
{
    // Offsets count from the window's first sample but step by the whole plane's width. In a plane
    // 8 columns wide, sample (2, 1) is 10 samples in. Neither col nor row is checked against the
    // window.
    const uint32_t bps = buffer.getBytesPerSample(band);
    const uint8_t* p = static_cast<const uint8_t*>(buffer.getBandData(band)) +
                       (size_t(row) * buffer.getTotalNumCols() + col) * bps;
    return loadValue(buffer.getPixelProps().getSample(band).getDataType(), p);
}

// Covers the overlap of scene and window, so an empty scene gives 0 and a smaller window hides no
// error by itself. The stage needs at least the buffer's bands, as storedValue looks up the band
// without a check. A NaN sample counts as different, since NaN is unequal to itself.
size_t countPatternMismatches(const SCISceneBuffer& buffer, const PatternStage& stage, const SCIScene& scene)
{
    size_t wrong = 0;
    const int64_t col0 = scene.getUpperLeftColInt(), row0 = scene.getUpperLeftRowInt();
    const uint32_t cols = uint32_t(std::max(scene.getNumColsInt(), 0));
    const uint32_t rows = uint32_t(std::max(scene.getNumRowsInt(), 0));
    for (uint16_t b = 0; b < buffer.getNumBands(); ++b)
        for (uint32_t r = 0; r < rows && r < buffer.getNumRows(); ++r)
            for (uint32_t c = 0; c < cols && c < buffer.getNumCols(); ++c)
                wrong += readBufferSample(buffer, b, c, r) !=
                         stage.storedValue(col0 + c, row0 + r, b, scene.getMagnification());
    return wrong;
}

SCStatus RecordingProgressDelegate::reportProgress(float fraction)
{
    reports.push_back(fraction);
    // The report is stored first, so size minus one is the number of this call; -1 can match none.
    // Clearing reports restarts the numbering.
    return int(reports.size()) - 1 == m_failOnCall ? m_failStatus : SC_STATUS_SUCCESS;
}

SCStatus RecordingInterruptDelegate::checkInterrupt()
{
    // Compares the count before the increment, so the first poll is number 0 and the failing poll
    // is counted too.
    return polls++ == m_failOnCall ? m_failStatus : SC_STATUS_SUCCESS;
}

SentinelBuffer::SentinelBuffer(const SCIPixel& pixel, uint32_t totalCols, uint32_t totalRows,
                               uint32_t colOffset, uint32_t rowOffset, uint32_t cols, uint32_t rows)
    : m_totalCols(totalCols), m_totalRows(totalRows), m_colOffset(colOffset), m_rowOffset(rowOffset),
      m_cols(cols), m_rows(rows)
{
    for (uint16_t b = 0; b < pixel.getNumBands(); ++b)
        m_planes.emplace_back(size_t(totalCols) * totalRows * pixel.getSample(b).getNumBytes(), kSentinel);
    // The buffer works directly on these planes, so they must not be resized once the pointers are
    // taken.
    for (auto& plane : m_planes)
        m_planePtrs.push_back(plane.data());
    m_buffer = std::make_unique<SCISceneBuffer>(pixel, totalCols, totalRows, colOffset, rowOffset, cols,
                                                rows, m_planePtrs.data());
}

size_t SentinelBuffer::countChangedOutsideWindow() const
{
    size_t changed = 0;
    for (uint16_t b = 0; b < m_planes.size(); ++b) {
        const uint32_t bps = m_buffer->getBytesPerSample(b);
        for (uint32_t r = 0; r < m_totalRows; ++r)
            for (uint32_t c = 0; c < m_totalCols; ++c) {
                // Positions are those of the whole plane. In a 4 x 4 plane with a 2 x 2 window at
                // (1, 1), rows and columns 1 and 2 are skipped and the other 12 samples are
                // checked byte by byte.
                const bool inside = r >= m_rowOffset && r < m_rowOffset + m_rows && c >= m_colOffset &&
                                    c < m_colOffset + m_cols;
                if (inside)
                    continue;
                const uint8_t* s = m_planes[b].data() + (size_t(r) * m_totalCols + c) * bps;
                for (uint32_t k = 0; k < bps; ++k)
                    changed += s[k] != kSentinel;
            }
    }
    return changed;
}
