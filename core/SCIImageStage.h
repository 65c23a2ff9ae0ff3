#pragma once
// The image-stage interface that every reader and filter implements, and the read driver that
// pulls a scene through a stage strip by strip.

#include <cstdint>

#include "core/SCIDataType.h"
#include "core/SCIReferenceCountedObject.h"
#include "core/SCIScene.h"
#include "core/SCUtilException.h"

class SCIGeoCoord;
class SCIMaskSource;
class SCIMetadataDatabase;
class SCIPixel;
class SCIPixelLookupTable;
class SCISceneBuffer;

// Statuses of the read driver, the scene check and the background fill.
constexpr SCStatus SCI_STATUS_UNSUPPORTED_DATATYPE = 50001;     // "unsupported datatype"
constexpr SCStatus SCI_STATUS_INVALID_ARGUMENT = 50003;         // "invalid argument to function"
constexpr SCStatus SCI_STATUS_SCENE_TOO_LARGE = 50012;          // "scene larger than 2GB"
constexpr SCStatus SCI_STATUS_INVALID_SCENE = 50013;            // "invalid or empty scene specified"
constexpr SCStatus SCI_STATUS_SCENE_OUT_OF_RANGE = 50014;       // "specified scene out of range of image"
constexpr SCStatus SCI_STATUS_MAG_OUT_OF_RANGE = 50015;         // "scene magnification out of range"
constexpr SCStatus SCI_STATUS_SCENE_BUFFER_MISMATCH = 50027;    // "specified scene size differs from buffer size"

// Receives the fraction of a read done: 0 at begin, (strip top - scene top) / scene height
// after each strip, 1 at the end. A non-zero status ends the read with that status. Stages
// keep a pointer to the delegate; they do not own it.
class SCIProgressDelegate {
public:
    virtual ~SCIProgressDelegate();
    [[nodiscard]] virtual SCStatus reportProgress(float fraction) = 0;
};

// Polled at the same three points as the progress delegate; a non-zero status interrupts the
// read with that status. Not owned by the stages that hold it.
class SCIInterruptDelegate {
public:
    virtual ~SCIInterruptDelegate();
    [[nodiscard]] virtual SCStatus checkInterrupt() = 0;
};

// What an image is: size, pixel type, special pixels, geo position, metadata, magnification
// range. Getters that return references (pixel props, dynamic range, geo coordinate,
// metadata) may only be called once the stage has been initialised.
class SCIImage : public SCIReferenceCountedObject {
public:
    ~SCIImage() override;

    // Size in pixels at magnification 1.
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    // Size at a magnification; 3 when mag lies outside the supported range.
    [[nodiscard]] virtual SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const = 0;
    virtual const SCIPixel& getPixelProps() const = 0;
    // Null when the image has none.
    virtual const SCIPixel* getBackgroundPixel() const = 0;
    virtual const SCIPixel* getNoDataPixel() const = 0;
    virtual const SCIPixelLookupTable* getPixelLookupTable() const = 0;
    virtual const SCIPixel& getMinDynamicRange() const = 0;
    virtual const SCIPixel& getMaxDynamicRange() const = 0;
    virtual const SCIGeoCoord& getGeoCoord() const = 0;
    // True when the geo coordinate was made up from the image size, not read from the file.
    virtual bool isGeoCoordImplicit() const = 0;
    virtual const SCIMetadataDatabase& getMetadata() const = 0;
    virtual double getMinMagnification() const = 0;
    virtual double getMaxMagnification() const = 0;
    // Bytes of the source file.
    virtual int64_t getPhysicalFileSize() const = 0;

    // Read from the pixel props. The data type is 0 when the bands' types differ.
    uint16_t getNumBands() const;
    SCIColorSpace getColorSpace() const;
    SCIDataType getDataType() const;

    // A new pixel the caller owns (null when memory is short): a copy of the background pixel
    // when there is one; otherwise the pixel props with every sample at its type's minimum
    // (maximum for CMY and CMYK) and an alpha band, when the colour space has one, at its
    // maximum.
    SCIPixel* createDefaultBackgroundPixel() const;
};

// A stage that delivers pixels. Readers implement decodeBegin, decodeStrip and decodeEnd
// and keep their properties in the SCIOverride* mixins; filters forward what they do not
// change to the stage before them. A stage is used by one thread at a time.
//
// Read protocol: read() = readBegin, readStrip for each strip in order, readEnd. A filter
// drives its input through the same three steps. The read steps are status boundaries: an
// SCUtilException from a stage below becomes its status, std::bad_alloc becomes 8, any other
// exception 1; no exception leaves them or read().
class SCIImageStage : public SCIImage {
public:
    SCIImageStage();
    ~SCIImageStage() override;

    virtual bool isSelective() const = 0;
    // Supplier of a shape mask for merging strips; null for readers.
    virtual SCIMaskSource* getMaskSource() const = 0;
    virtual void setProgressDelegate(SCIProgressDelegate* delegate) = 0;
    virtual SCIProgressDelegate* getProgressDelegate() const = 0;
    virtual void setInterruptDelegate(SCIInterruptDelegate* delegate) = 0;
    virtual SCIInterruptDelegate* getInterruptDelegate() const = 0;

    // Checks the scene against the image (50015 magnification out of range, 50013 empty or
    // outside, 50014 beyond the image by half a pixel or more, that is when a whole pixel of
    // the scene, edges rounded by floor(v + 0.5), lies off the image; 50003 for a strip
    // height of 0),
    // keeps the strip-read state and calls decodeBegin, then polls the delegates (progress 0).
    // When a delegate fails after decodeBegin succeeded, decodeEnd is still called and the
    // state freed, so no decoder is left half open.
    [[nodiscard]] virtual SCStatus readBegin(const SCIScene& scene);
    // decodeStrip into buffer, then polls the delegates.
    [[nodiscard]] virtual SCStatus readStrip(SCISceneBuffer& buffer, const SCIScene& stripScene);
    // decodeEnd, polls the delegates (progress 1) and frees the strip-read state.
    [[nodiscard]] virtual SCStatus readEnd();

    virtual uint32_t getStripHeight() const = 0;
    [[nodiscard]] virtual SCStatus setStripHeight(uint32_t height) = 0;
    // Cost of a scene in KiB of pixel data.
    virtual int64_t getSceneCost(const SCIScene& scene) const = 0;
    // Clips in to the image into out; false when nothing of it lies on the image.
    virtual bool clipScene(const SCIScene& in, SCIScene& out) const = 0;
    // The setters copy what they are given (null clears) and return 0, or 8 for memory.
    [[nodiscard]] virtual SCStatus setBackgroundPixel(const SCIPixel* pixel) = 0;
    [[nodiscard]] virtual SCStatus setNoDataPixel(const SCIPixel* pixel) = 0;
    [[nodiscard]] virtual SCStatus setGeoCoord(const SCIGeoCoord& geo) = 0;
    [[nodiscard]] virtual SCStatus setDynamicRange(const SCIPixel& min, const SCIPixel& max) = 0;
    [[nodiscard]] virtual SCStatus setPrecision(uint32_t bits) = 0;
    [[nodiscard]] virtual SCStatus setPixelLookupTable(const SCIPixelLookupTable* table) = 0;
    [[nodiscard]] virtual SCStatus setMetadata(const SCIMetadataDatabase* metadata) = 0;

    // The concrete stage's work: prepare the scene, fill one strip (buffer is a window of
    // exactly the strip's whole-pixel size), end the read.
    [[nodiscard]] virtual SCStatus decodeBegin(const SCIScene& scene) = 0;
    [[nodiscard]] virtual SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) = 0;
    [[nodiscard]] virtual SCStatus decodeEnd() = 0;

    // Reads the whole scene into the buffer's window, strip by strip, each strip written
    // straight into a window over the buffer. Returns 50027 when the scene has more whole
    // columns or rows than the window, 50016/50017/50018 when the stage's pixel props differ
    // from the buffer's, else the status of the first failing step. After a failing strip
    // readEnd still runs; its result does not replace the strip's status.
    [[nodiscard]] SCStatus read(const SCIScene& scene, SCISceneBuffer& buffer);

    // Strips of the read in progress (valid between readBegin and readEnd; 0 strips and a
    // default scene outside a read). Strip i starts at row y + i x stripHeight of the scene
    // and the last strip is shorter when the height is not a multiple of the strip height.
    uint32_t getNumStrips() const;
    SCIScene getStripScene(uint32_t index) const;

    // Fills the scene's whole-pixel area of the buffer window with the background pixel;
    // 0 at once when the stage has none.
    [[nodiscard]] SCStatus fillWithBackground(const SCIScene& scene, SCISceneBuffer& buffer) const;
    // The same with a given pixel, whose data type must be that of the buffer (50016) and
    // one of types 1 to 8 (50001); it must have at least the buffer's bands (50018), and the
    // scene may not be larger than the window (50027).
    [[nodiscard]] static SCStatus fillWithPixel(const SCIScene& scene, SCISceneBuffer& buffer,
                                                const SCIPixel& pixel);

protected:
    // 50027 for a scene larger than the window, else the pixel check of the stage against
    // the buffer.
    [[nodiscard]] SCStatus checkReadArguments(const SCIScene& scene, const SCISceneBuffer& buffer) const;
    // The scene check of readBegin: 50015, 50013, 50014.
    [[nodiscard]] SCStatus checkReadScene(const SCIScene& scene) const;
    // Interrupt, then progress with the given fraction.
    [[nodiscard]] SCStatus pollDelegates(float progress) const;

private:
    struct StripReadState;
    void freeStripReadState() noexcept;
    SCStatus readBeginImpl(const SCIScene& scene);
    SCStatus readStripImpl(SCISceneBuffer& buffer, const SCIScene& stripScene);
    SCStatus readEndImpl();

    StripReadState* m_stripReadState = nullptr;
};

// The power of two at or just above mag, unless mag lies less than 2^0.25 above a power of
// two, which it is lowered to: 2^-L with L = floor(0.25 - log2 mag), clamped to the stage's
// magnification range. 0.6 gives 1, 0.59 gives 0.5, 1.1 gives 1.
double toPowerOfTwoMagnification(double mag, const SCIImage& stage);
