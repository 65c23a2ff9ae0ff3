#pragma once
// An image made of chosen bands of one or more input stages.

#include <cstdint>

#include "core/SCByteBuffer.h"
#include "core/SCIImageFilter.h"
#include "core/SCIOverrides.h"

constexpr SCStatus SCI_STATUS_BANDSELECT_ALLOCATION = 50216;   // "memory allocation failed"
constexpr SCStatus SCI_STATUS_ILLEGAL_BAND_NUMBER = 50231;     // "illegal band number"

// Output band i is band bands[i] of input inputs[i]; a null input gives a band of zeros.
//
// Each distinct input (compared by pointer) is read once per strip, straight into the caller's
// planes: a source band that feeds an output band is decoded into that band's plane, source
// bands that no output band wants go to one shared scratch plane, and an output band that
// repeats an (input, band) pair already delivered is copied from the band that got it.
//
// The filter owns its pixel props (the given colour space, one band per output band, the first
// input's data type) with their dynamic range, its background and no-data pixels (mapped from
// the inputs' pixels, present only when some input has one) and its metadata (a copy of the
// first input's, with IMAGE::INPUT_FILE_SIZE the inputs' sum and IMAGE::INPUT_NAME their names).
// Everything else - size, geo coordinate, magnification range, lookup table, delegates, scene
// cost and clipping - comes from the first input (the first non-null input in band order),
// which is its previous stage. Every input must deliver the first input's data type.
//
// Inputs are retained by the filter and released when it is destroyed.
class SCIBandSelectFilter
    : public SCIOverridePixelProps<SCIOverrideBackgroundPixel<SCIOverrideMetadata<SCIImageFilter>>> {
public:
    // One output band.
    struct OutputBand {
        SCIImageStage* input = nullptr;  // not retained here; null = zero-filled
        uint16_t band = 0;               // source band within input
        int32_t alias = -1;              // earlier output band with the same (input, band), or -1
    };

    // A new filter holding one reference, or null when memory is short.
    static SCIBandSelectFilter* create() noexcept;

    // Sets the filter up once, right after create. inputs[i] and bands[i] describe output band
    // i for i below numBands; at least one input must be non-null (else 50003). Returns 50231
    // for a band number outside [0, the input's band count), 50016 when an input's data type is
    // not the first input's (or is mixed), 8 when memory is short, or the status of a setter.
    // After a failure the filter holds what it had built and is only fit to be released.
    [[nodiscard]] SCStatus initialize(SCIImageStage** inputs, const int* bands, uint16_t numBands,
                                      SCIColorSpace colorSpace);

    // The sum over the distinct inputs, each counted once.
    int64_t getPhysicalFileSize() const override;
    // The first input's.
    uint32_t getStripHeight() const override;
    // Sets the height on every input in order; the first failure is returned.
    [[nodiscard]] SCStatus setStripHeight(uint32_t height) override;

    // Begins every input in order. When one fails, the inputs already begun are ended again
    // and its status is returned.
    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    // Ends every input in order and returns the first failure.
    [[nodiscard]] SCStatus decodeEnd() override;

    uint16_t getNumInputs() const noexcept { return m_numInputs; }
    uint16_t getNumOutputBands() const noexcept { return m_numBands; }
    const OutputBand& getOutputBand(uint16_t i) const noexcept { return m_bandMap[i]; }

protected:
    SCIBandSelectFilter() noexcept;
    ~SCIBandSelectFilter() override;

private:
    // One distinct input: the stage (retained) and, per source band, the output band it feeds
    // or -1.
    struct InputRecord;

    // A pixel of the filter's props whose sample i is the input's sample of the kind at band i's
    // source, or the type's extreme (maximum for kind 3, else minimum) where there is none.
    enum PixelKind { NO_DATA = 0, BACKGROUND = 1, RANGE_MIN = 2, RANGE_MAX = 3 };
    // pixel receives a new pixel the caller owns (null on failure).
    [[nodiscard]] SCStatus makeMappedPixel(PixelKind kind, SCIPixel*& pixel) const;
    // The set-up of initialize once the band map holds the inputs.
    [[nodiscard]] SCStatus setUp(const int* bands, SCIColorSpace colorSpace);
    // A record retaining input, its map all -1; null when memory is short.
    static InputRecord* newInputRecord(SCIImageStage* input) noexcept;
    [[nodiscard]] SCStatus decodeStripImpl(SCISceneBuffer& buffer, const SCIScene& stripScene);

    OutputBand* m_bandMap = nullptr;
    uint16_t m_numBands = 0;
    InputRecord** m_inputs = nullptr;
    uint16_t m_numInputs = 0;
    SCByteBuffer* m_scratch = nullptr;
};
