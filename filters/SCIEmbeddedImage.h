#pragma once
// An input stage placed at a position on a larger canvas, and the scratch band buffers through
// which its strips are merged onto the canvas.

#include <cstdint>

#include "core/SCByteBuffer.h"
#include "core/SCIImageFilter.h"
#include "core/SCIOverrides.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"

constexpr SCStatus SCI_STATUS_EMBEDDED_ALLOCATION = 50216;  // "memory allocation failed"

// One growable scratch plane per band of a pixel. Shareable among several embedded images (the
// mosaic gives all its tiles one set); used by one strip at a time. Buffers grow and are
// reused, never shrunk.
class BandBufferSet {
public:
    // Throws SCUtilException(8) when memory is short.
    explicit BandBufferSet(const SCIPixel& pixel);
    ~BandBufferSet();
    BandBufferSet(const BandBufferSet&) = delete;
    BandBufferSet& operator=(const BandBufferSet&) = delete;

    // Resizes every band's buffer to numPixels samples of that band's size and refreshes the
    // plane pointers. False when some buffer could not grow (or the size exceeds 32 bits).
    [[nodiscard]] bool resize(uint32_t numPixels) noexcept;
    // Sets every byte of every buffer in use to value.
    void fill(uint8_t value) noexcept;

    const SCIPixel& getPixel() const noexcept { return m_pixel; }
    uint16_t getNumBands() const noexcept { return m_numBands; }
    // One plane pointer per band, valid until the next resize; for an SCISceneBuffer.
    void** getPlanes() noexcept { return m_planes; }
    const SCByteBuffer& getBuffer(uint16_t band) const noexcept { return m_buffers[band]; }

private:
    SCIPixel m_pixel;
    uint16_t m_numBands;
    SCByteBuffer* m_buffers = nullptr;
    void** m_planes = nullptr;
};

// Places its input at canvas position (x, y), in canvas pixels at magnification 1 (fractional
// and negative positions allowed; at magnification m the input's first column is canvas column
// floor(x m + 0.5), likewise for rows). Input and canvas share the magnification: nothing is
// resampled.
//
// The image owns its size (the canvas), its background and no-data pixels and its geo
// coordinate (the input's, with the origin moved by the placement). Pixel props, magnification
// range, strip height, selectivity, metadata, delegates and the mask source are the input's.
//
// Reading: each canvas strip is first filled with the background pixel when background filling
// is on (otherwise the caller's pixels outside the input stay). The input is read only for the
// strips that touch it: its read begins at the first such strip and ends at the last. When its
// first row falls inside a strip, that strip gets a read of its own, so that every later input
// strip lands in exactly one canvas strip. With a no-data pixel or an input mask source, input
// strips are decoded into the band buffers and merged onto the canvas in the merge mode
// (SCIMergeMode; 0 after create), else decoded straight into the canvas buffer. No input read
// is ever left begun: an interrupted or failed read ends the input (when its read had begun)
// in decodeEnd.
class SCIEmbeddedImage
    : public SCIOverrideDimensions<SCIOverrideBackgroundPixel<SCIOverrideGeoCoord<SCIImageFilter>>> {
public:
    // A new image holding one reference: position 0, no band buffers, background filling off,
    // merge mode 0. Null when memory is short.
    static SCIEmbeddedImage* create() noexcept;

    // Sets the image up once: input (retained; 50003 when null or already set), canvas size,
    // position. background and noData, when given, must be compatible with the input's pixel
    // props (50016, 50017, 50018); when absent, the input's own are used (which may be none).
    // Background filling is turned on when a background pixel results. Makes an own band
    // buffer set unless one was given (8 when memory is short).
    [[nodiscard]] SCStatus initialize(SCIImageStage* input, uint32_t width, uint32_t height, double x,
                                      double y, const SCIPixel* background, const SCIPixel* noData);

    [[nodiscard]] SCStatus setMergeMode(int32_t mode) noexcept;
    int32_t getMergeMode() const noexcept { return m_mergeMode; }
    [[nodiscard]] SCStatus setFillBackground(bool fill) noexcept;
    bool getFillBackground() const noexcept { return m_fillBackground; }

    // With a set: frees an own set and uses the given one, not owned (it must outlive the
    // image's reads). With null: makes an own set for the pixel props unless the image already
    // has one of its own (8 when memory is short, 50003 before the input is set).
    [[nodiscard]] SCStatus setBandBufferSet(BandBufferSet* set);
    BandBufferSet* getBandBufferSet() const noexcept { return m_bandBuffers; }

    double getX() const noexcept { return m_x; }
    double getY() const noexcept { return m_y; }

    // The part of the input under canvas scene s, in input pixels at s's magnification: s's
    // whole-pixel rectangle moved by the placement and clipped to the input. False when
    // nothing of the input lies under it.
    bool planInputScene(const SCIScene& s, SCIScene& out) const;
    // floor(y mag + 0.5): the canvas row of the input's first row at that magnification.
    int32_t getRowOffsetAtMag(double mag) const noexcept;
    // floor(x mag + 0.5): the canvas column of the input's first column.
    int32_t getColOffsetAtMag(double mag) const noexcept;

    // ceil(mag width) x ceil(mag height) of the canvas; 0.
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    // 0 when the scene misses the input, else the input's cost of the planned input scene.
    int64_t getSceneCost(const SCIScene& scene) const override;
    // False when the scene misses the input, else the input's clip of the planned input scene
    // into out (in input coordinates).
    bool clipScene(const SCIScene& in, SCIScene& out) const override;

    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    [[nodiscard]] SCStatus decodeEnd() override;

protected:
    SCIEmbeddedImage() noexcept;
    ~SCIEmbeddedImage() override;

private:
    [[nodiscard]] SCStatus readInputPart(SCISceneBuffer& buffer, const SCIScene& stripIn, const SCIScene& part);
    [[nodiscard]] SCStatus beginInput(const SCIScene& scene);
    [[nodiscard]] SCStatus endInput();

    double m_x = 0.0;
    double m_y = 0.0;
    SCIScene m_scene;
    SCIScene m_inputScene;
    bool m_active = false;
    // Strip countdowns of the current read, 64-bit so that no placement overflows them.
    int64_t m_stripsBefore = 0;
    int64_t m_stripsToEnd = 0;
    // True from a successful begin of the input's read until it is ended.
    bool m_inputReading = false;
    BandBufferSet* m_bandBuffers = nullptr;
    bool m_ownsBandBuffers = false;
    bool m_fillBackground = false;
    int32_t m_mergeMode = 0;
};
