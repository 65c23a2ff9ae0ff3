#pragma once
// A configurable image stage for tests: any size, pixel type, magnification range and strip
// height, pixels computed from (column, row, band) at the requested magnification, a log of
// the decode calls, injected failures and a count of live instances.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCIImageStage.h"
#include "core/SCIPixel.h"
#include "core/SCIPixelLookupTable.h"
#include "core/SCISceneBuffer.h"
#include "metadata/SCIMetadataDatabase.h"

// Sample value at (col, row) of band, counted in pixels of the image at magnification mag.
// The result is converted to the band's type: integers are rounded toward zero and wrapped
// modulo the type's width (so a plain ramp stays a ramp), floats are stored as they are.
using PatternFunction = std::function<double(int64_t col, int64_t row, uint16_t band, double mag)>;

// The default pattern, col + 3 x row + 50 x band: neighbouring columns, rows and bands all
// differ, so a shifted, transposed or band-swapped strip shows.
double defaultPatternValue(int64_t col, int64_t row, uint16_t band, double mag);

struct PatternStageConfig {
    uint32_t width = 10;   // at magnification 1
    uint32_t height = 10;
    SCIColorSpace colorSpace = SCI_COLORSPACE_RGB;
    uint16_t numBands = 3;
    SCIDataType dataType = SCI_DATATYPE_UINT8;
    double minMagnification = 1.0;
    double maxMagnification = 1.0;
    uint32_t stripHeight = 16;
    bool isSelective = true;
    int64_t physicalFileSize = 0;
    // One value per band, converted like pattern values; absent = no such pixel.
    std::optional<std::vector<double>> background;
    std::optional<std::vector<double>> noData;
    // Empty: defaultPatternValue, filled by a fast typed loop.
    PatternFunction pattern;
    // Off for benchmarks: no log entries are recorded.
    bool logCalls = true;
};

// One decode call as the stage saw it.
struct PatternStageCall {
    enum Kind { DecodeBegin, DecodeStrip, DecodeEnd };
    Kind kind;
    SCIScene scene;  // the scene of decodeBegin or the strip scene of decodeStrip
    // decodeStrip only: the buffer window it was given.
    uint32_t bufferCols = 0;
    uint32_t bufferRows = 0;
    uint32_t bufferColOffset = 0;
    uint32_t bufferRowOffset = 0;
};

// Makes a decode step fail: return a status, or throw SCUtilException(status) or
// std::bad_alloc from inside the stage.
struct PatternStageFailure {
    enum Where { None, DecodeBegin, DecodeStrip, DecodeEnd };
    enum How { Return, ThrowStatus, ThrowBadAlloc };
    Where where = None;
    SCStatus status = SC_STATUS_FAILURE;
    How how = Return;
    uint32_t stripCall = 0;  // DecodeStrip: fail on this call (0 = the first) of each read
};

class PatternStage : public SCIImageStage {
public:
    // A new stage holding one reference. Throws SCUtilException(8) when memory is short.
    static PatternStage* create(const PatternStageConfig& config = PatternStageConfig());

    // Stages alive in this process (made and not yet destroyed by their last release).
    static int liveInstances();

    const PatternStageConfig& getConfig() const { return m_config; }

    // The value the stage writes at (col, row, band) at magnification mag, before conversion
    // to the sample type, and after it (as the stored sample, read back as a double).
    double patternValue(int64_t col, int64_t row, uint16_t band, double mag) const;
    double storedValue(int64_t col, int64_t row, uint16_t band, double mag) const;

    const std::vector<PatternStageCall>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    size_t countCalls(PatternStageCall::Kind kind) const;

    void setFailure(const PatternStageFailure& failure) { m_failure = failure; }

    // SCIImage
    uint32_t getWidth() const override { return m_config.width; }
    uint32_t getHeight() const override { return m_config.height; }
    SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    const SCIPixel& getPixelProps() const override { return *m_pixelProps; }
    const SCIPixel* getBackgroundPixel() const override { return m_background.get(); }
    const SCIPixel* getNoDataPixel() const override { return m_noData.get(); }
    const SCIPixelLookupTable* getPixelLookupTable() const override { return m_lookupTable.get(); }
    const SCIPixel& getMinDynamicRange() const override { return *m_minRange; }
    const SCIPixel& getMaxDynamicRange() const override { return *m_maxRange; }
    const SCIGeoCoord& getGeoCoord() const override { return *m_geoCoord; }
    bool isGeoCoordImplicit() const override { return m_geoImplicit; }
    const SCIMetadataDatabase& getMetadata() const override { return *m_metadata; }
    double getMinMagnification() const override { return m_config.minMagnification; }
    double getMaxMagnification() const override { return m_config.maxMagnification; }
    int64_t getPhysicalFileSize() const override { return m_config.physicalFileSize; }

    // SCIImageStage
    bool isSelective() const override { return m_config.isSelective; }
    SCIMaskSource* getMaskSource() const override { return nullptr; }
    void setProgressDelegate(SCIProgressDelegate* d) override { m_progress = d; }
    SCIProgressDelegate* getProgressDelegate() const override { return m_progress; }
    void setInterruptDelegate(SCIInterruptDelegate* d) override { m_interrupt = d; }
    SCIInterruptDelegate* getInterruptDelegate() const override { return m_interrupt; }
    uint32_t getStripHeight() const override { return m_config.stripHeight; }
    SCStatus setStripHeight(uint32_t height) override;
    int64_t getSceneCost(const SCIScene& scene) const override;
    bool clipScene(const SCIScene& in, SCIScene& out) const override;
    SCStatus setBackgroundPixel(const SCIPixel* pixel) override;
    SCStatus setNoDataPixel(const SCIPixel* pixel) override;
    SCStatus setGeoCoord(const SCIGeoCoord& geo) override;
    SCStatus setDynamicRange(const SCIPixel& min, const SCIPixel& max) override;
    SCStatus setPrecision(uint32_t bits) override;
    SCStatus setPixelLookupTable(const SCIPixelLookupTable* table) override;
    SCStatus setMetadata(const SCIMetadataDatabase* metadata) override;
    SCStatus decodeBegin(const SCIScene& scene) override;
    SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    SCStatus decodeEnd() override;

protected:
    explicit PatternStage(const PatternStageConfig& config);
    ~PatternStage() override;

private:
    SCStatus inject(PatternStageFailure::Where where);
    std::unique_ptr<SCIPixel> makePixel(const std::vector<double>& values) const;

    PatternStageConfig m_config;
    std::unique_ptr<SCIPixel> m_pixelProps;
    std::unique_ptr<SCIPixel> m_minRange;
    std::unique_ptr<SCIPixel> m_maxRange;
    std::unique_ptr<SCIPixel> m_background;
    std::unique_ptr<SCIPixel> m_noData;
    std::unique_ptr<SCIPixelLookupTable> m_lookupTable;
    std::unique_ptr<SCIGeoCoord> m_geoCoord;
    bool m_geoImplicit = true;
    std::unique_ptr<SCIMetadataDatabase> m_metadata;
    SCIProgressDelegate* m_progress = nullptr;
    SCIInterruptDelegate* m_interrupt = nullptr;
    PatternStageFailure m_failure;
    uint32_t m_stripCallsThisRead = 0;
    std::vector<PatternStageCall> m_calls;

    static std::atomic<int> s_liveInstances;
};

// Releases a reference-counted object when a test's owning pointer goes out of scope:
// RefPtr<PatternStage> stage(PatternStage::create(config));
struct ReleaseDeleter {
    void operator()(SCIReferenceCountedObject* object) const
    {
        if (object)
            object->release();
    }
};
template <class T>
using RefPtr = std::unique_ptr<T, ReleaseDeleter>;

// Reads sample (col, row) of band in the buffer's window as a double, by the band's type.
double readBufferSample(const SCISceneBuffer& buffer, uint16_t band, uint32_t col, uint32_t row);

// Number of samples in the buffer's window that differ from what the stage delivers for the
// scene's whole pixels: window (c, r) is compared with the stage's stored value at
// (first column + c, first row + r) at the scene's magnification, for every band of the buffer.
size_t countPatternMismatches(const SCISceneBuffer& buffer, const PatternStage& stage, const SCIScene& scene);

// Records every progress report and fails the call numbered failOnCall (0 = the first) with
// failStatus; -1 never fails.
class RecordingProgressDelegate : public SCIProgressDelegate {
public:
    explicit RecordingProgressDelegate(int failOnCall = -1, SCStatus failStatus = 1)
        : m_failOnCall(failOnCall), m_failStatus(failStatus) {}
    SCStatus reportProgress(float fraction) override;
    std::vector<float> reports;

private:
    int m_failOnCall;
    SCStatus m_failStatus;
};

// Counts the polls and fails the poll numbered failOnCall (0 = the first) with failStatus.
class RecordingInterruptDelegate : public SCIInterruptDelegate {
public:
    explicit RecordingInterruptDelegate(int failOnCall = -1, SCStatus failStatus = 1)
        : m_failOnCall(failOnCall), m_failStatus(failStatus) {}
    SCStatus checkInterrupt() override;
    int polls = 0;

private:
    int m_failOnCall;
    SCStatus m_failStatus;
};

// Caller-owned planes filled with a sentinel byte, wrapped in a buffer whose window lies at
// an offset inside them, so that a test can check that nothing outside the window changed.
class SentinelBuffer {
public:
    static constexpr uint8_t kSentinel = 0xA5;

    // totalCols x totalRows planes; the window at (colOffset, rowOffset) of cols x rows.
    SentinelBuffer(const SCIPixel& pixel, uint32_t totalCols, uint32_t totalRows, uint32_t colOffset,
                   uint32_t rowOffset, uint32_t cols, uint32_t rows);
    // Planes exactly the window's size.
    SentinelBuffer(const SCIPixel& pixel, uint32_t cols, uint32_t rows)
        : SentinelBuffer(pixel, cols, rows, 0, 0, cols, rows) {}

    SCISceneBuffer& buffer() { return *m_buffer; }

    // Number of bytes outside the window (in any band) that no longer hold the sentinel.
    size_t countChangedOutsideWindow() const;

private:
    std::vector<std::vector<uint8_t>> m_planes;
    std::vector<void*> m_planePtrs;
    std::unique_ptr<SCISceneBuffer> m_buffer;
    uint32_t m_totalCols, m_totalRows, m_colOffset, m_rowOffset, m_cols, m_rows;
};
