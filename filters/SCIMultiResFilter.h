#pragma once
// A filter that presents its input at another resolution: the input scaled by an x and a y
// factor, over a wider magnification range than the input has.

#include <cstdint>
#include <memory>

#include "core/SCIImageFilter.h"
#include "core/SCIOverrides.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "filters/SCIResampler.h"

// Statuses of the multi-resolution filter.
constexpr SCStatus SCI_STATUS_FILTER_INVALID_ARGUMENT = 50203;  // "invalid argument"
constexpr SCStatus SCI_STATUS_FILTER_INVALID_SCENE = 50232;     // "invalid or empty scene specified"

// Owns its width and height, geo coordinate and magnification range; forwards every other
// property (pixel props, background and no-data pixels, metadata, strip height, selectivity,
// delegates, mask source) to its input.
//
// For every read it plans the magnification to ask the input for, always a power of two within
// the input's range, reads the input there and resamples the pixels onto the requested grid.
// Output row r of a read samples the input at row position plannedScene.y + r x yFactor and
// output column c at plannedScene.x + c x xFactor (input pixels at the planned magnification,
// anchored at pixel corners, no half-pixel shift). When the factors are 1 and the planned input
// scene has exactly the requested whole-pixel size, the input's strips pass straight into the
// caller's buffer.
//
// Modes of a read:
//   1 sliding pair: the input is read strip by strip over the source scene; at most two input
//     strips are held, and their records swap instead of being reallocated;
//   2 pass-through: the input's strips go straight into the caller's strip buffers;
//   3 one small input read per output row, for a single-resolution selective input reduced by
//     more than 16 input pixels per output pixel;
//   4 the sliding pair's case of an input read with a single strip, resampled in one call.
//
// The size is rounded up at the scale and again at the magnification, so the last rows and
// columns of a read can lie past the input's edge: they repeat the input's last row or column.
//
// Statuses: 50232 when the planned input scene is empty (a scene off the input) or, with the
// bicubic kernel, input strips of fewer than three rows; 50203 when no resampler exists for
// the data type; 8 when a source strip cannot be allocated; every status of the input
// unchanged. Reads nearest-neighbour sample unless setResampler picks another method.
class SCIMultiResFilter
    : public SCIOverrideDimensions<SCIOverrideGeoCoord<SCIOverrideMagnification<SCIImageFilter>>> {
public:
    // A new filter holding one reference, scale factors 0, no input; null when memory is short.
    static SCIMultiResFilter* create() noexcept;

    // Output pixels per input pixel at equal magnification, in x and in y. Must come before
    // initialize when the two differ; initialize takes its scale argument for both when either
    // is 0.
    void setScaleFactors(double xScale, double yScale) noexcept;
    double getXScale() const noexcept { return m_xScale; }
    double getYScale() const noexcept { return m_yScale; }

    // Takes input (retained; a stage held before is released), sets the size
    // ceil(input size x scale), the geo coordinate (the input's with resolutions and rotations
    // divided by the scale factors, same origin) and the magnification range (minMag lowered to
    // the input's minimum x sqrt(xScale x yScale) when that is smaller, maxMag raised to the
    // input's maximum x sqrt(xScale x yScale) when that is larger), then setResampler(1).
    // 50203 for a null input; 8 when memory is short; else the first failing step's status.
    [[nodiscard]] SCStatus initialize(SCIImageStage* input, double scale, double minMag, double maxMag);

    // Replaces the resampler by one of method 1 (nearest), 2 (bilinear) or 3 (bicubic) for the
    // filter's data type. 50203, and no resampler left, when none can be made (another method,
    // a data type other than 1 to 8, no input, or memory short).
    [[nodiscard]] SCStatus setResampler(int method);
    const SCIResampler* getResampler() const noexcept { return m_resampler.get(); }

    // The plan of a read of scene (of this filter, at its magnification).
    struct Plan {
        uint32_t mode = 0;
        double xFactor = 0;  // input pixels per output pixel
        double yFactor = 0;
        SCIScene scene;      // the clipped input scene, at the planned input magnification
        bool ok = false;     // false when the input scene is empty
    };
    // A scene inside this filter that lies wholly past the input's last column or row is
    // planned on that column or row. Changes nothing; needs an input.
    Plan planScene(const SCIScene& scene) const;

    // SCIImage: ceil(mag x width) x ceil(mag x height), status 0, at any magnification.
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;

    // SCIImageStage: the input's cost of the planned input scene (0 when the plan fails), and
    // the input's clip of the planned input scene (false when the plan fails), so out is in the
    // input's coordinates.
    int64_t getSceneCost(const SCIScene& scene) const override;
    bool clipScene(const SCIScene& in, SCIScene& out) const override;

    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    [[nodiscard]] SCStatus decodeEnd() override;

    // The mode of the read in progress (0 before the first read).
    uint32_t getMode() const noexcept { return m_mode; }

protected:
    SCIMultiResFilter() noexcept;
    ~SCIMultiResFilter() override;

private:
    // One held input strip: the input scene whose pixels it holds, planes of at least that
    // size (zero-filled when made, reused while large enough) and a window of exactly that size.
    struct SourceStrip {
        SCIScene scene;
        std::unique_ptr<SCISceneBuffer> planes;
        std::unique_ptr<SCISceneBuffer> window;
        int32_t cols() const noexcept { return scene.getNumColsInt(); }
        int32_t rows() const noexcept { return scene.getNumRowsInt(); }
    };

    void deleteSourceStrips() noexcept;
    // Makes the record's window cols x rows for scene, growing its planes when needed. 8 when
    // memory is short.
    [[nodiscard]] SCStatus prepareStrip(std::unique_ptr<SourceStrip>& strip, const SCIScene& scene,
                                        uint32_t minCols, uint32_t minRows);
    // Fetches the input's strip inputStripIndex into strip and advances the index.
    [[nodiscard]] SCStatus fetchInputStrip(std::unique_ptr<SourceStrip>& strip);
    [[nodiscard]] SCStatus decodeSlidingPair(SCISceneBuffer& buffer, int32_t cols, int32_t rows);
    [[nodiscard]] SCStatus decodeRows(SCISceneBuffer& buffer, int32_t cols, int32_t rows);
    // The input scene of one output row sampled at sourceRow, for mode 3. A row beyond the
    // input's last row is moved onto it (sourceRow is updated), which samples the same.
    SCIScene rowSourceScene(double& sourceRow) const;

    double m_xScale = 0;
    double m_yScale = 0;
    uint32_t m_mode = 0;
    double m_xFactor = 0;
    double m_yFactor = 0;
    SCIScene m_plannedScene;
    double m_sourceRow = 0;
    uint32_t m_inputStripIndex = 0;
    uint32_t m_outputStripCount = 0;
    std::unique_ptr<SourceStrip> m_first;
    std::unique_ptr<SourceStrip> m_second;
    std::unique_ptr<SCIResampler> m_resampler;
};
