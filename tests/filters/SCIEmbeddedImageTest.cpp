// The embedded image over the shared pattern stage: placement at fractional and negative
// offsets and magnifications, the split input read, inputs outside the scene, merging through
// a no-data pixel or a mask source, planning, and reads that fail part way.

#include "filters/SCIEmbeddedImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCIRunMask.h"
#include "core/SCISceneBuffer.h"
#include "core/SCISceneBufferMerge.h"
#include "support/PatternStage.h"

namespace {

constexpr double kBackground = 200;  // above every pattern value of the small inputs used here

PatternStageConfig inputConfig(uint32_t width, uint32_t height, uint32_t stripHeight)
{
    PatternStageConfig config;
    config.width = width;
    config.height = height;
    config.stripHeight = stripHeight;
    config.minMagnification = 0.25;
    config.maxMagnification = 1.0;
    return config;
}

RefPtr<SCIEmbeddedImage> embed(SCIImageStage* input, uint32_t width, uint32_t height, double x, double y,
                               const SCIPixel* background = nullptr, const SCIPixel* noData = nullptr)
{
    RefPtr<SCIEmbeddedImage> image(SCIEmbeddedImage::create());
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(image->initialize(input, width, height, x, y, background, noData), SC_STATUS_SUCCESS);
    return image;
}

SCIPixel pixelLike(const SCIImage& image, uint8_t value)
{
    SCIPixel p(image.getPixelProps());
    p.setAllUint8(value);
    return p;
}

// Whether every canvas pixel of the whole-canvas read at mag holds the input's pixel where the
// input lies (its first pixel at canvas (colOff, rowOff)) and outside it the given value.
size_t countPlacementErrors(const SCISceneBuffer& canvas, const PatternStage& input, int32_t colOff, int32_t rowOff,
                            double mag, double outside)
{
    uint32_t w = 0, h = 0;
    EXPECT_EQ(input.getDimsAtMag(mag, w, h), SC_STATUS_SUCCESS);
    size_t errors = 0;
    for (uint16_t b = 0; b < canvas.getNumBands(); ++b)
        for (uint32_t r = 0; r < canvas.getNumRows(); ++r)
            for (uint32_t c = 0; c < canvas.getNumCols(); ++c) {
                const int64_t ic = int64_t(c) - colOff, ir = int64_t(r) - rowOff;
                const bool inside = ic >= 0 && ir >= 0 && ic < int64_t(w) && ir < int64_t(h);
                const double expected = inside ? input.storedValue(ic, ir, b, mag) : outside;
                errors += readBufferSample(canvas, b, c, r) != expected;
            }
    return errors;
}

TEST(SCIEmbeddedImageTest, PlacesTheInputByItsOffsetRoundedAtTheMagnification)
{
    struct Case {
        double x, y, mag;
        int32_t col, row;  // canvas position of input pixel (0, 0)
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0},
        {10.5, 3, 1, 11, 3},
        {10.5, 3, 0.5, 5, 2},        // floor(5.25 + 0.5), floor(1.5 + 0.5)
        {10.5, 3, 0.25, 3, 1},
        {-3, -2, 1, -3, -2},          // clipped at the top left
        {-2.5, 7.4, 0.5, -1, 4},      // floor(-1.25 + 0.5) = -1
        {36, 27, 1, 36, 27},          // clipped at the bottom right
        {3, 7, 1, 3, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " y " << c.y << " mag " << c.mag);
        RefPtr<PatternStage> input(PatternStage::create(inputConfig(8, 11, 4)));
        const SCIPixel bg = pixelLike(*input, uint8_t(kBackground));
        RefPtr<SCIEmbeddedImage> image = embed(input.get(), 40, 30, c.x, c.y, &bg);
        EXPECT_TRUE(image->getFillBackground());

        uint32_t w = 0, h = 0;
        ASSERT_EQ(image->getDimsAtMag(c.mag, w, h), SC_STATUS_SUCCESS);
        SCISceneBuffer canvas(input->getPixelProps(), w, h, nullptr);
        ASSERT_EQ(image->read(SCIScene(0, 0, w, h, c.mag), canvas), SC_STATUS_SUCCESS);
        EXPECT_EQ(countPlacementErrors(canvas, *input, c.col, c.row, c.mag, kBackground), 0u);
        EXPECT_EQ(image->getRowOffsetAtMag(c.mag), c.row);
        // Every input read that began was ended.
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeBegin), input->countCalls(PatternStageCall::DecodeEnd));
    }
}

// An input 200 rows tall at canvas row 100, strips of 64: canvas strip 1 (rows 64-127) gets a
// read of its own for input rows 0-27, and the second read starts at input row 28, aligned with
// canvas strip 2, so each later input strip fills one canvas strip.
TEST(SCIEmbeddedImageTest, SplitsTheInputReadSoThatLaterStripsAlignWithTheCanvas)
{
    PatternStageConfig config = inputConfig(10, 200, 64);
    config.dataType = SCI_DATATYPE_UINT16;  // no wrap of the row ramp
    config.numBands = 1;
    config.colorSpace = SCI_COLORSPACE_GRAYSCALE;
    RefPtr<PatternStage> input(PatternStage::create(config));
    const SCIPixel bg = pixelLike(*input, 0);
    SCIPixel bg16(bg);
    bg16.setAllUint16(60000);
    RefPtr<SCIEmbeddedImage> image = embed(input.get(), 10, 320, 0, 100, &bg16);

    SCISceneBuffer canvas(input->getPixelProps(), 10, 320, nullptr);
    ASSERT_EQ(image->read(SCIScene(0, 0, 10, 320, 1), canvas), SC_STATUS_SUCCESS);
    EXPECT_EQ(countPlacementErrors(canvas, *input, 0, 100, 1, 60000), 0u);

    struct Expected {
        PatternStageCall::Kind kind;
        double y, rows;
        uint32_t bufferRowOffset;  // inside the canvas
    };
    const Expected expected[] = {
        {PatternStageCall::DecodeBegin, 0, 28, 0},    {PatternStageCall::DecodeStrip, 0, 28, 100},
        {PatternStageCall::DecodeEnd, 0, 0, 0},       {PatternStageCall::DecodeBegin, 28, 172, 0},
        {PatternStageCall::DecodeStrip, 28, 64, 128}, {PatternStageCall::DecodeStrip, 92, 64, 192},
        {PatternStageCall::DecodeStrip, 156, 44, 256}, {PatternStageCall::DecodeEnd, 0, 0, 0},
    };
    const auto& calls = input->calls();
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i].kind, expected[i].kind);
        if (calls[i].kind == PatternStageCall::DecodeEnd)
            continue;
        EXPECT_EQ(calls[i].scene, SCIScene(0, expected[i].y, 10, expected[i].rows, 1));
        if (calls[i].kind == PatternStageCall::DecodeStrip) {
            EXPECT_EQ(calls[i].bufferRowOffset, expected[i].bufferRowOffset);
        }
    }
}

TEST(SCIEmbeddedImageTest, AnInputOutsideTheSceneIsNeverReadAndTheCallersPixelsStayWithoutFill)
{
    RefPtr<PatternStage> input(PatternStage::create(inputConfig(8, 6, 4)));
    const SCIPixel bg = pixelLike(*input, uint8_t(kBackground));
    RefPtr<SCIEmbeddedImage> image = embed(input.get(), 40, 30, 20, 20, &bg);

    // Filled with the background pixel, strip after strip.
    SCISceneBuffer canvas(input->getPixelProps(), 15, 12, nullptr);
    ASSERT_EQ(image->read(SCIScene(2, 3, 15, 12, 1), canvas), SC_STATUS_SUCCESS);
    EXPECT_EQ(countPlacementErrors(canvas, *input, -1000, -1000, 1, kBackground), 0u);
    EXPECT_TRUE(input->calls().empty());

    // Without background filling, a canvas read over the input changes only the input's pixels.
    ASSERT_EQ(image->setFillBackground(false), SC_STATUS_SUCCESS);
    SentinelBuffer sentinel(input->getPixelProps(), 40, 30, 0, 0, 40, 30);
    ASSERT_EQ(image->read(SCIScene(0, 0, 40, 30, 1), sentinel.buffer()), SC_STATUS_SUCCESS);
    EXPECT_EQ(countPlacementErrors(sentinel.buffer(), *input, 20, 20, 1, SentinelBuffer::kSentinel), 0u);
}

// Where the input's pixels equal the no-data pixel, the canvas underneath stays visible. The
// no-data pixel given to initialize wins over the input's.
TEST(SCIEmbeddedImageTest, NoDataPixelsLetTheCanvasShowThrough)
{
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "no-data given to initialize" : "the input's no-data pixel");
        PatternStageConfig config = inputConfig(9, 7, 4);
        config.numBands = 1;
        config.colorSpace = SCI_COLORSPACE_GRAYSCALE;
        config.pattern = [](int64_t c, int64_t r, uint16_t, double) { return (c + r) % 3 == 0 ? 7.0 : 100.0 + c; };
        if (!given)
            config.noData = std::vector<double>{7};
        RefPtr<PatternStage> input(PatternStage::create(config));
        const SCIPixel noData = pixelLike(*input, 7);
        RefPtr<SCIEmbeddedImage> image = embed(input.get(), 20, 12, 3.4, 2.6, nullptr, given ? &noData : nullptr);
        ASSERT_NE(image->getNoDataPixel(), nullptr);
        EXPECT_FALSE(image->getFillBackground());
        EXPECT_EQ(image->getMergeMode(), 0);

        SentinelBuffer sentinel(input->getPixelProps(), 20, 12);
        ASSERT_EQ(image->read(SCIScene(0, 0, 20, 12, 1), sentinel.buffer()), SC_STATUS_SUCCESS);
        size_t errors = 0;
        for (uint32_t r = 0; r < 12; ++r)
            for (uint32_t c = 0; c < 20; ++c) {
                const int64_t ic = int64_t(c) - 3, ir = int64_t(r) - 3;
                const bool inside = ic >= 0 && ir >= 0 && ic < 9 && ir < 7;
                const double v = inside ? input->storedValue(ic, ir, 0, 1) : 7;
                errors += readBufferSample(sentinel.buffer(), 0, c, r) != (v == 7 ? SentinelBuffer::kSentinel : v);
            }
        EXPECT_EQ(errors, 0u);
    }
}

// A stage that offers a shape mask: columns [1, 3] of every row of the scene asked for.
class MaskedStage : public PatternStage, public SCIMaskSource {
public:
    static MaskedStage* create(const PatternStageConfig& config) { return new MaskedStage(config); }
    SCIMaskSource* getMaskSource() const override { return const_cast<MaskedStage*>(this); }
    SCStatus getShapeMask(const SCIScene& scene, SCIRunMask& mask) override
    {
        maskScenes.push_back(scene);
        const SCStatus status = mask.init(uint32_t(scene.getNumRowsInt()));
        SCIRunListBuilder builder;
        builder.append(1, 3);
        for (uint32_t r = 0; r < mask.getNumRows(); ++r)
            mask.setRow(r, builder.makeRunList());
        return status;
    }
    std::vector<SCIScene> maskScenes;

private:
    explicit MaskedStage(const PatternStageConfig& config) : PatternStage(config) {}
};

TEST(SCIEmbeddedImageTest, AnInputMaskSourceLimitsWhatIsMergedOntoTheCanvas)
{
    RefPtr<MaskedStage> input(MaskedStage::create(inputConfig(6, 5, 4)));
    RefPtr<SCIEmbeddedImage> image = embed(input.get(), 10, 10, 2, 1);
    SentinelBuffer sentinel(input->getPixelProps(), 10, 10);
    ASSERT_EQ(image->read(SCIScene(0, 0, 10, 10, 1), sentinel.buffer()), SC_STATUS_SUCCESS);
    size_t errors = 0;
    for (uint16_t b = 0; b < 3; ++b)
        for (uint32_t r = 0; r < 10; ++r)
            for (uint32_t c = 0; c < 10; ++c) {
                const int64_t ic = int64_t(c) - 2, ir = int64_t(r) - 1;
                const bool copied = ic >= 1 && ic <= 3 && ir >= 0 && ir < 5;
                errors += readBufferSample(sentinel.buffer(), b, c, r) !=
                          (copied ? input->storedValue(ic, ir, b, 1) : SentinelBuffer::kSentinel);
            }
    EXPECT_EQ(errors, 0u);
    // One mask per input strip, asked for the part in input coordinates: rows 0-2, then 3-4.
    ASSERT_EQ(input->maskScenes.size(), 2u);
    EXPECT_EQ(input->maskScenes[0], SCIScene(0, 0, 6, 3, 1));
    EXPECT_EQ(input->maskScenes[1], SCIScene(0, 3, 6, 2, 1));
}

TEST(SCIEmbeddedImageTest, PlansTheInputSceneUnderACanvasScene)
{
    RefPtr<PatternStage> input(PatternStage::create(inputConfig(8, 6, 4)));
    RefPtr<SCIEmbeddedImage> image = embed(input.get(), 40, 30, 10.5, 5);
    struct Case {
        SCIScene scene;
        bool planned;
        SCIScene expected;
    };
    const Case cases[] = {
        {SCIScene(12, 6, 20, 20, 1), true, SCIScene(1, 1, 7, 5, 1)},     // clipped at the input's end
        {SCIScene(0, 0, 40, 30, 0.5), true, SCIScene(0, 0, 4, 3, 0.5)},  // the whole input
        {SCIScene(14.4, 7.6, 2, 2, 1), true, SCIScene(3, 3, 2, 2, 1)},   // whole pixels of the scene
        {SCIScene(0, 0, 11, 30, 1), false, SCIScene()},                  // ends where the input starts
        {SCIScene(30, 0, 5, 5, 1), false, SCIScene()},
        {SCIScene(0, 0, 5, 5, 2), false, SCIScene()},                    // beyond the input's range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scene.getUpperLeftCol() << "," << c.scene.getUpperLeftRow());
        SCIScene out;
        ASSERT_EQ(image->planInputScene(c.scene, out), c.planned);
        SCIScene clipped;
        EXPECT_EQ(image->clipScene(c.scene, clipped), c.planned);
        if (!c.planned) {
            EXPECT_EQ(image->getSceneCost(c.scene), 0);
            continue;
        }
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(clipped, c.expected);
        EXPECT_EQ(image->getSceneCost(c.scene), input->getSceneCost(c.expected));
    }

    EXPECT_EQ(image->getRowOffsetAtMag(1), 5);
    RefPtr<SCIEmbeddedImage> other = embed(input.get(), 40, 30, 0, 10.5);
    EXPECT_EQ(other->getRowOffsetAtMag(1), 11);
    EXPECT_EQ(other->getRowOffsetAtMag(0.5), 5);
    EXPECT_EQ(other->getRowOffsetAtMag(0.25), 3);
    RefPtr<SCIEmbeddedImage> negative = embed(input.get(), 40, 30, 0, -2.5);
    EXPECT_EQ(negative->getRowOffsetAtMag(1), -2);
}

TEST(SCIEmbeddedImageTest, InitializeChecksPixelsAndMovesTheGeoOrigin)
{
    RefPtr<PatternStage> input(PatternStage::create(inputConfig(8, 6, 4)));
    ASSERT_EQ(input->setGeoCoord(SCIGeoCoord(1000, 2000, 2, -3, 0.5, 0.25, "LOCAL_CS[\"x\"]")), SC_STATUS_SUCCESS);
    RefPtr<SCIEmbeddedImage> image = embed(input.get(), 40, 30, 10.5, 3);
    const SCIGeoCoord& geo = image->getGeoCoord();
    EXPECT_DOUBLE_EQ(geo.getX(), 1000 - 10.5 * 2);
    EXPECT_DOUBLE_EQ(geo.getY(), 2000 + 3 * 3);
    EXPECT_EQ(geo.getXRes(), 2);
    EXPECT_EQ(geo.getYRes(), -3);
    EXPECT_EQ(geo.getXRot(), 0.5);
    EXPECT_EQ(geo.getYRot(), 0.25);
    EXPECT_STREQ(geo.getWKT(), "LOCAL_CS[\"x\"]");
    EXPECT_EQ(image->getWidth(), 40u);
    EXPECT_EQ(image->getHeight(), 30u);
    EXPECT_EQ(image->getStripHeight(), 4u);  // the input's
    EXPECT_EQ(image->getBackgroundPixel(), nullptr);

    const SCIPixel gray(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr);
    const SCIPixel rgb16(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT16, nullptr);
    const SCIPixel four(SCI_COLORSPACE_RGB, 4, SCI_DATATYPE_UINT8, nullptr);
    struct Case {
        const char* what;
        SCIImageStage* input;
        const SCIPixel* background;
        const SCIPixel* noData;
        SCStatus status;
    };
    const Case cases[] = {
        {"no input", nullptr, nullptr, nullptr, SCI_STATUS_INVALID_ARGUMENT},
        {"background of another band count", input.get(), &four, nullptr, SCI_STATUS_MISMATCH_NUMBANDS},
        {"background of another colour space", input.get(), &gray, nullptr, SCI_STATUS_MISMATCH_COLORSPACE},
        {"no-data of another data type", input.get(), nullptr, &rgb16, SCI_STATUS_MISMATCH_DATATYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<SCIEmbeddedImage> bad(SCIEmbeddedImage::create());
        EXPECT_EQ(bad->initialize(c.input, 10, 10, 0, 0, c.background, c.noData), c.status);
    }
    // Set up once.
    EXPECT_EQ(image->initialize(input.get(), 10, 10, 0, 0, nullptr, nullptr), SCI_STATUS_INVALID_ARGUMENT);
}

// The mosaic hands every tile one set; an image uses a shared set without owning it, and makes
// its own again when asked with null.
TEST(SCIEmbeddedImageTest, SharedBandBufferSetsAreUsedAndLeftToTheirOwner)
{
    PatternStageConfig config = inputConfig(8, 6, 4);
    config.noData = std::vector<double>{0, 0, 0};
    RefPtr<PatternStage> input(PatternStage::create(config));
    BandBufferSet shared(input->getPixelProps());
    {
        RefPtr<SCIEmbeddedImage> a(SCIEmbeddedImage::create());
        RefPtr<SCIEmbeddedImage> b(SCIEmbeddedImage::create());
        ASSERT_EQ(a->setBandBufferSet(&shared), SC_STATUS_SUCCESS);
        ASSERT_EQ(b->setBandBufferSet(&shared), SC_STATUS_SUCCESS);
        ASSERT_EQ(a->initialize(input.get(), 20, 20, 0, 0, nullptr, nullptr), SC_STATUS_SUCCESS);
        ASSERT_EQ(b->initialize(input.get(), 20, 20, 5, 5, nullptr, nullptr), SC_STATUS_SUCCESS);
        EXPECT_EQ(a->getBandBufferSet(), &shared);

        SCISceneBuffer canvas(input->getPixelProps(), 20, 20, nullptr);
        ASSERT_EQ(a->read(SCIScene(0, 0, 20, 20, 1), canvas), SC_STATUS_SUCCESS);
        ASSERT_EQ(b->read(SCIScene(0, 0, 20, 20, 1), canvas), SC_STATUS_SUCCESS);
        // Strips of 4 rows of 8 pixels went through the shared planes.
        EXPECT_EQ(shared.getBuffer(0).getCapacity(), 32u);
        EXPECT_EQ(countPlacementErrors(SCISceneBuffer(canvas, 5, 5, 8, 6), *input, 0, 0, 1, 0), 0u);

        ASSERT_EQ(b->setBandBufferSet(nullptr), SC_STATUS_SUCCESS);
        EXPECT_NE(b->getBandBufferSet(), &shared);
        BandBufferSet* own = b->getBandBufferSet();
        ASSERT_EQ(b->setBandBufferSet(nullptr), SC_STATUS_SUCCESS);
        EXPECT_EQ(b->getBandBufferSet(), own);  // already its own
    }
    // The images are gone; the shared set is still the caller's.
    EXPECT_TRUE(shared.resize(1));

    RefPtr<SCIEmbeddedImage> early(SCIEmbeddedImage::create());
    EXPECT_EQ(early->setBandBufferSet(nullptr), SCI_STATUS_INVALID_ARGUMENT);  // no pixel props yet
}

// Reads that fail part way: the input is ended exactly when its read had begun.
TEST(SCIEmbeddedImageTest, FailuresEndTheInputOnlyWhenItsReadBegan)
{
    struct Case {
        const char* what;
        double y;  // input placement; canvas strips of 8 rows, input 20 rows tall
        PatternStageFailure failure;
        size_t begins, ends;
    };
    using F = PatternStageFailure;
    const Case cases[] = {
        // Input at rows 0-19: strips 0, 1, 2 touch it; the third input strip is the last.
        {"the last touching strip fails", 0, {F::DecodeStrip, 77, F::Return, 2}, 1, 1},
        {"a middle strip throws", 0, {F::DecodeStrip, 77, F::ThrowStatus, 1}, 1, 1},
        // Input at rows 4-23: the first read covers rows 4-7 only.
        {"the split first read fails", 4, {F::DecodeStrip, 77, F::Return, 0}, 1, 1},
        {"the input's begin fails", 0, {F::DecodeBegin, 77, F::Return, 0}, 1, 0},
        {"the input's end fails", 0, {F::DecodeEnd, 77, F::Return, 0}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<PatternStage> input(PatternStage::create(inputConfig(5, 20, 8)));
        input->setFailure(c.failure);
        RefPtr<SCIEmbeddedImage> image = embed(input.get(), 5, 40, 0, c.y);
        SCISceneBuffer canvas(input->getPixelProps(), 5, 40, nullptr);
        EXPECT_EQ(image->read(SCIScene(0, 0, 5, 40, 1), canvas), 77u);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeBegin), c.begins);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), c.ends);

        // The next read starts afresh and completes.
        input->setFailure(F());
        input->clearCalls();
        EXPECT_EQ(image->read(SCIScene(0, 0, 5, 40, 1), canvas), SC_STATUS_SUCCESS);
        EXPECT_EQ(countPlacementErrors(canvas, *input, 0, int32_t(c.y), 1, 0), 0u);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeBegin), input->countCalls(PatternStageCall::DecodeEnd));
    }
}

// A caller that hands a strip a buffer smaller than the strip: the part is cut to fit, and
// nothing outside the buffer's window changes, on the direct path and through the band buffers.
TEST(SCIEmbeddedImageTest, APartNeverLeavesTheStripBuffer)
{
    struct Case {
        double x;
        bool merge;
        uint32_t cols;    // of the input that fit
        uint32_t colOff;  // in the buffer: one column left of the strip's, to fit
    };
    const Case cases[] = {{0, false, 12, 0}, {6, false, 7, 5}, {0, true, 12, 0}, {6, true, 7, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << (c.merge ? " merged" : " direct"));
        PatternStageConfig config = inputConfig(20, 8, 8);
        if (c.merge)
            config.noData = std::vector<double>{255, 255, 255};
        RefPtr<PatternStage> input(PatternStage::create(config));
        RefPtr<SCIEmbeddedImage> image = embed(input.get(), 20, 8, c.x, 0);
        ASSERT_EQ(image->readBegin(SCIScene(0, 0, 20, 8, 1)), SC_STATUS_SUCCESS);
        SentinelBuffer small(input->getPixelProps(), 16, 7, 2, 1, 12, 5);
        EXPECT_EQ(image->readStrip(small.buffer(), image->getStripScene(0)), SC_STATUS_SUCCESS);
        EXPECT_EQ(image->readEnd(), SC_STATUS_SUCCESS);
        EXPECT_EQ(small.countChangedOutsideWindow(), 0u);
        EXPECT_EQ(countPatternMismatches(SCISceneBuffer(small.buffer(), c.colOff, 0, c.cols, 5), *input,
                                         SCIScene(0, 0, c.cols, 5, 1)),
                  0u);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), 1u);
    }
}

}  // namespace
