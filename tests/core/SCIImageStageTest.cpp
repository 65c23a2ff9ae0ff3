/*
 * Reads rectangular scenes from a PatternStage, whose expected samples can be computed, and
 * compares buffers, statuses and the log of decode calls with worked-out values. A read splits its
 * scene into strips, polls the attached delegates on the way and closes the decoder at the end;
 * the same steps can also be driven by hand as readBegin, readStrip and readEnd. Scene edges may
 * be fractional, so much of the arithmetic concerns how they round to whole pixels. Later tests
 * cover scene clipping, background fills, default background pixels, magnification rounding and
 * reference counts. Tables of cases build a new stage per case where earlier calls or settings
 * would disturb the result.
 */
#include "core/SCIImageStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/SCIImageStageManager.h"
#include "core/SCISceneClipper.h"
#include "support/PatternStage.h"

namespace {

using StagePtr = RefPtr<PatternStage>;

StagePtr makeStage(const PatternStageConfig& config = PatternStageConfig())
{
    return StagePtr(PatternStage::create(config));
}

// Takes its arguments in the order width, height, strip height and sets nothing else, so the other
// settings keep the defaults of PatternStageConfig. A strip height of 0 is passed on unchanged,
// which one test relies on.
PatternStageConfig sized(uint32_t width, uint32_t height, uint32_t stripHeight)
{
    PatternStageConfig c;
    c.width = width;
    c.height = height;
    c.stripHeight = stripHeight;
    return c;
}

size_t countWrongSamples(const SCISceneBuffer& buffer, const PatternStage& stage, const SCIScene& scene)
{
    return countPatternMismatches(buffer, stage, scene);
}

// Filters the stage's call log down to the strip decodes, in the order they happened. The entries
// are copied, so the result stays usable after the stage clears its log.
std::vector<PatternStageCall> stripCalls(const PatternStage& stage)
{
    std::vector<PatternStageCall> strips;
    for (const PatternStageCall& call : stage.calls())
        if (call.kind == PatternStageCall::DecodeStrip)
            strips.push_back(call);
    return strips;
}

TEST(SCIImageStageReadTest, HundredRowsInStripsOf64)
{
    StagePtr stage = makeStage(sized(20, 100, 64));
    RecordingProgressDelegate progress;
    RecordingInterruptDelegate interrupt;
    stage->setProgressDelegate(&progress);
    stage->setInterruptDelegate(&interrupt);

    const SCIScene scene(0, 0, 20, 100, 1.0);
    SCISceneBuffer buffer(stage->getPixelProps(), 20, 100, nullptr);
    ASSERT_EQ(stage->read(scene, buffer), SC_STATUS_SUCCESS);

    const auto strips = stripCalls(*stage);
    // 100 rows in strips of 64 give 64 + 36. The size is asserted, not just expected, because the
    // next lines index both entries.
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].bufferRowOffset, 0u);
    EXPECT_EQ(strips[0].bufferRows, 64u);
    EXPECT_EQ(strips[1].bufferRowOffset, 64u);
    EXPECT_EQ(strips[1].bufferRows, 36u);
    EXPECT_EQ(strips[1].scene.getUpperLeftRow(), 64.0);
    EXPECT_EQ(strips[1].scene.getNumRows(), 36.0);
    for (const auto& s : strips) {
        EXPECT_EQ(s.bufferColOffset, 0u);
        EXPECT_EQ(s.bufferCols, 20u);
    }
    // There is one report at the beginning, one per strip and one at the end. The failure table
    // further down shows that the third report follows the decoding of strip 1, so 0.64 is the
    // share of rows above that strip (64 of 100), not the share finished. Only the closing report
    // gives 1.0.
    EXPECT_EQ(progress.reports, (std::vector<float>{0.0f, 0.0f, 0.64f, 1.0f}));
    EXPECT_EQ(interrupt.polls, 4);
    EXPECT_EQ(stage->countCalls(PatternStageCall::DecodeEnd), 1u);
    EXPECT_EQ(countWrongSamples(buffer, *stage, scene), 0);
    EXPECT_EQ(stage->getNumStrips(), 0u);  // the state is gone after readEnd
}

TEST(SCIImageStageReadTest, StripsTileFractionalScenesWithContiguousWindows)
{
    struct Case {
        SCIScene scene;
        uint32_t stripHeight;
    };
    // Whole rows run from the rounded top edge to the rounded bottom edge, halves going up. For
    // the second case, 3.5 and 43.5 become 4 and 44: 40 rows, read as five strips of 7 and one of
    // 5. The fourth goes from 10.5 to 11.5, hence 11 to 12, a single row.
    const Case cases[] = {
        {SCIScene(0.4, 0.4, 17.3, 50.2, 1.0), 16},  // rows 0..50: 51 rows
        {SCIScene(2.6, 3.5, 9.9, 40.0, 1.0), 7},
        {SCIScene(0, 0.49, 5, 63.02, 1.0), 64},
        {SCIScene(1, 10.5, 3, 1.0, 1.0), 1},
        {SCIScene(0.25, 1.75, 40.0, 33.3, 0.5), 5},  // at half magnification
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scene.getUpperLeftRow() << " + " << c.scene.getNumRows()
                                        << " @" << c.stripHeight);
        PatternStageConfig config = sized(100, 100, c.stripHeight);
        // The last case reads at 0.5, which has to lie within the stage's magnification range or
        // the read is refused.
        config.minMagnification = 0.5;
        StagePtr stage = makeStage(config);
        SentinelBuffer out(stage->getPixelProps(), uint32_t(c.scene.getNumColsInt()),
                           uint32_t(c.scene.getNumRowsInt()));
        ASSERT_EQ(stage->read(c.scene, out.buffer()), SC_STATUS_SUCCESS);

        // Offsets must follow on from each other without gap or overlap, and their sum must equal
        // the row count of the whole scene. Rounding strip heights separately from strip positions
        // could break this by a row.
        uint32_t nextRow = 0;
        for (const auto& s : stripCalls(*stage)) {
            EXPECT_EQ(s.bufferRowOffset, nextRow);
            EXPECT_EQ(s.bufferRows, uint32_t(s.scene.getNumRowsInt()));
            nextRow += s.bufferRows;
        }
        EXPECT_EQ(nextRow, uint32_t(c.scene.getNumRowsInt()));
        EXPECT_EQ(countWrongSamples(out.buffer(), *stage, c.scene), 0);
    }
}

TEST(SCIImageStageReadTest, ReadsIntoAWindowInsideALargerBuffer)
{
    StagePtr stage = makeStage(sized(30, 30, 4));
    const SCIScene scene(5, 6, 7, 11, 1.0);
    // The planes are 12 x 15 and the window 7 x 11, so the strips of 4, 4 and 3 rows must land
    // relative to the window's origin. A strip placed relative to the plane would change sentinel
    // samples outside the window.
    SentinelBuffer out(stage->getPixelProps(), 12, 15, 3, 2, 7, 11);
    ASSERT_EQ(stage->read(scene, out.buffer()), SC_STATUS_SUCCESS);
    EXPECT_EQ(out.countChangedOutsideWindow(), 0u);
    EXPECT_EQ(countWrongSamples(out.buffer(), *stage, scene), 0);
}

TEST(SCIImageStageReadTest, SceneChecksOnATenByTenStage)
{
    struct Case {
        const char* name;
        SCIScene scene;
        SCStatus status;
    };
    // An overhang is accepted as long as the rounded edge stays on the image: 0.3 + 10 = 10.3
    // rounds to 10, but 0.6 + 10 = 10.6 rounds to 11 and needs an eleventh pixel. Scenes without
    // any overlap or area get a different status from those that merely stick out. NaN has its own
    // case because comparisons with it are false, so a plain "below minimum or above maximum" test
    // would let it through.
    const Case cases[] = {
        {"whole image", SCIScene(0, 0, 10, 10, 1.0), SC_STATUS_SUCCESS},
        {"inside", SCIScene(2, 3, 4, 5, 1.0), SC_STATUS_SUCCESS},
        {"0.3 beyond the right edge", SCIScene(0.3, 0, 10, 10, 1.0), SC_STATUS_SUCCESS},
        {"0.3 before the top", SCIScene(0, -0.3, 10, 10, 1.0), SC_STATUS_SUCCESS},
        {"0.6 beyond the bottom", SCIScene(0, 0.6, 10, 10, 1.0), SCI_STATUS_SCENE_OUT_OF_RANGE},
        {"0.6 before the left edge", SCIScene(-0.6, 0, 5, 5, 1.0), SCI_STATUS_SCENE_OUT_OF_RANGE},
        // From a fractional position the overhang decides, not the rounded width: whole
        // columns 0 to 10, the last outside the image; whole rows 1 to 10 likewise.
        {"0.6 beyond the right edge from x 0.4", SCIScene(0.4, 0, 10.2, 10, 1.0),
         SCI_STATUS_SCENE_OUT_OF_RANGE},
        {"half a pixel beyond the corner", SCIScene(0.5, 0.5, 10, 10, 1.0),
         SCI_STATUS_SCENE_OUT_OF_RANGE},
        // 0.3 out on both sides: whole columns 0 to 9, all on the image.
        {"0.3 out on both sides", SCIScene(-0.3, 0, 10.6, 10, 1.0), SC_STATUS_SUCCESS},
        {"wholly outside", SCIScene(11, 0, 3, 3, 1.0), SCI_STATUS_INVALID_SCENE},
        {"touching the edge only", SCIScene(10, 0, 3, 3, 1.0), SCI_STATUS_INVALID_SCENE},
        {"empty", SCIScene(2, 2, 0, 3, 1.0), SCI_STATUS_INVALID_SCENE},
        {"magnification below range", SCIScene(0, 0, 5, 5, 0.5), SCI_STATUS_MAG_OUT_OF_RANGE},
        {"magnification above range", SCIScene(0, 0, 5, 5, 2.0), SCI_STATUS_MAG_OUT_OF_RANGE},
        {"magnification NaN", SCIScene(0, 0, 5, 5, std::nan("")), SCI_STATUS_MAG_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagePtr stage = makeStage(sized(10, 10, 4));
        // One pixel larger than the image both ways, so that the scenes rounding to 11 columns or
        // rows fail on their position and not because the buffer is too small.
        SCISceneBuffer buffer(stage->getPixelProps(), 11, 11, nullptr);
        EXPECT_EQ(stage->read(c.scene, buffer), c.status);
        if (c.status == SC_STATUS_SUCCESS) {
            // Read as requested: the overhang's whole pixels are asked of the stage.
            ASSERT_FALSE(stage->calls().empty());
            // The first logged call carries the scene exactly as requested, neither clipped to the
            // image nor rounded.
            EXPECT_FALSE(stage->calls()[0].scene != c.scene);
        } else {
            EXPECT_TRUE(stage->calls().empty());  // no decode step, no decodeEnd
        }
    }
}

TEST(SCIImageStageReadTest, ArgumentChecksComeBeforeAnyDecoding)
{
    struct Case {
        const char* name;
        SCIPixel pixel;
        uint32_t cols, rows;
        SCStatus status;
    };
    const SCIPixel rgb8(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
    const Case cases[] = {
        {"one column too narrow", rgb8, 4, 5, SCI_STATUS_SCENE_BUFFER_MISMATCH},
        {"one row too low", rgb8, 5, 4, SCI_STATUS_SCENE_BUFFER_MISMATCH},
        {"16-bit buffer", SCIPixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT16, nullptr), 5, 5, SCI_STATUS_MISMATCH_DATATYPE},
        {"CMY buffer", SCIPixel(SCI_COLORSPACE_CMY, 3, SCI_DATATYPE_UINT8, nullptr), 5, 5, SCI_STATUS_MISMATCH_COLORSPACE},
        {"four bands", SCIPixel(SCI_COLORSPACE_RGB, 4, SCI_DATATYPE_UINT8, nullptr), 5, 5, SCI_STATUS_MISMATCH_NUMBANDS},
        {"larger window is fine", rgb8, 6, 6, SC_STATUS_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagePtr stage = makeStage();
        SCISceneBuffer buffer(c.pixel, c.cols, c.rows, nullptr);
        // The scene needs 5 x 5 pixels. The buffer may be larger than that, but its data type,
        // colour space and band count must equal those of the stage.
        EXPECT_EQ(stage->read(SCIScene(1, 1, 5, 5, 1.0), buffer), c.status);
        // Both sides are booleans: a refused read leaves the log empty, a successful one does not.
        EXPECT_EQ(stage->calls().empty(), c.status != SC_STATUS_SUCCESS);
    }
}

// Every failure of a delegate or a decode step ends the read with its status; decodeEnd runs
// whenever decodeBegin succeeded, and the stage can be read again afterwards.
TEST(SCIImageStageReadTest, FailuresEndTheReadAndCloseTheDecoder)
{
    // An arbitrary non-zero status. It must come back from read unchanged, whether a delegate or a
    // decode step returned it.
    constexpr SCStatus kStop = 4242;
    struct Case {
        const char* name;
        int interruptFailsOn;  // poll number, -1 never
        int progressFailsOn;
        PatternStageFailure failure;
        SCStatus status;
        size_t strips;      // decodeStrip calls
        size_t decodeEnds;  // decodeEnd calls
    };
    using F = PatternStageFailure;
    // Ten rows in strips of 6 make two strips, so an undisturbed read polls four times: begin,
    // after strip 0, after strip 1, end. The strip counts include the call that fails, which is
    // why a failure in strip 1 expects 2. Statuses that are thrown arrive like returned ones, and
    // bad_alloc becomes SC_STATUS_NO_MEMORY. A failing decodeBegin is the one situation with no
    // decodeEnd.
    const Case cases[] = {
        {"interrupt on the first poll (begin)", 0, -1, {}, kStop, 0, 1},
        {"interrupt on the second poll (after strip 0)", 1, -1, {}, kStop, 1, 1},
        {"interrupt on the last poll (end)", 3, -1, {}, kStop, 2, 1},
        {"progress fails at begin", -1, 0, {}, kStop, 0, 1},
        {"progress fails after strip 1", -1, 2, {}, kStop, 2, 1},
        {"decodeBegin fails", -1, -1, {F::DecodeBegin, kStop}, kStop, 0, 0},
        {"decodeBegin throws 8", -1, -1, {F::DecodeBegin, 8, F::ThrowStatus}, 8, 0, 0},
        {"strip 1 fails", -1, -1, {F::DecodeStrip, kStop, F::Return, 1}, kStop, 2, 1},
        {"strip 1 throws SCUtilException 8", -1, -1, {F::DecodeStrip, 8, F::ThrowStatus, 1}, 8, 2, 1},
        {"strip 0 throws bad_alloc", -1, -1, {F::DecodeStrip, 0, F::ThrowBadAlloc, 0}, SC_STATUS_NO_MEMORY, 1, 1},
        {"decodeEnd fails", -1, -1, {F::DecodeEnd, kStop}, kStop, 2, 1},
        {"decodeEnd throws", -1, -1, {F::DecodeEnd, 77, F::ThrowStatus}, 77, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagePtr stage = makeStage(sized(10, 10, 6));
        RecordingInterruptDelegate interrupt(c.interruptFailsOn, kStop);
        RecordingProgressDelegate progress(c.progressFailsOn, kStop);
        stage->setInterruptDelegate(&interrupt);
        stage->setProgressDelegate(&progress);
        stage->setFailure(c.failure);
        SCISceneBuffer buffer(stage->getPixelProps(), 10, 10, nullptr);
        EXPECT_EQ(stage->read(SCIScene(0, 0, 10, 10, 1.0), buffer), c.status);
        EXPECT_EQ(stage->countCalls(PatternStageCall::DecodeStrip), c.strips);
        EXPECT_EQ(stage->countCalls(PatternStageCall::DecodeEnd), c.decodeEnds);

        // Failure and delegates are removed before the second read, so anything that still goes
        // wrong comes from state the aborted read left behind.
        stage->setFailure({});
        stage->setInterruptDelegate(nullptr);
        stage->setProgressDelegate(nullptr);
        stage->clearCalls();
        EXPECT_EQ(stage->read(SCIScene(0, 0, 10, 10, 1.0), buffer), SC_STATUS_SUCCESS);
        EXPECT_EQ(countWrongSamples(buffer, *stage, SCIScene(0, 0, 10, 10, 1.0)), 0);
    }
}

TEST(SCIImageStageReadTest, StripHeightZeroIsRefusedBeforeDecoding)
{
    StagePtr stage = makeStage(sized(10, 10, 0));
    SCISceneBuffer buffer(stage->getPixelProps(), 10, 10, nullptr);
    // With a height of zero the number of strips has no meaning, so read must reject it before it
    // divides the scene.
    EXPECT_EQ(stage->read(SCIScene(0, 0, 10, 10, 1.0), buffer), SCI_STATUS_INVALID_ARGUMENT);
    EXPECT_TRUE(stage->calls().empty());
}

TEST(SCIImageStageReadTest, StepsDrivenByHandAsAFilterDrivesItsInput)
{
    StagePtr stage = makeStage(sized(10, 10, 4));
    // The order is fixed: readBegin sets up the strips, after which their count and scenes can be
    // asked for, then come the strips, then readEnd.
    ASSERT_EQ(stage->readBegin(SCIScene(0, 0.5, 10, 9.5, 1.0)), SC_STATUS_SUCCESS);  // rows 1..9
    ASSERT_EQ(stage->getNumStrips(), 3u);
    // Strips are counted from the scene's own fractional top: 0.5, 4.5 and 8.5. The last keeps the
    // remaining 1.5 rows, yet covers one whole row, as 8.5 rounds to 9 and the bottom edge is 10.
    const SCIScene last = stage->getStripScene(2);
    EXPECT_EQ(last.getUpperLeftRow(), 8.5);
    EXPECT_EQ(last.getNumRows(), 1.5);
    EXPECT_EQ(last.getNumRowsInt(), 1);
    for (uint32_t i = 0; i < stage->getNumStrips(); ++i) {
        const SCIScene s = stage->getStripScene(i);
        // Each strip gets a buffer of its own, sized from the whole pixels of the strip's scene,
        // so its rows start at 0 here and not at the strip's offset in the full scene.
        SCISceneBuffer strip(stage->getPixelProps(), uint32_t(s.getNumColsInt()), uint32_t(s.getNumRowsInt()), nullptr);
        ASSERT_EQ(stage->readStrip(strip, s), SC_STATUS_SUCCESS);
        EXPECT_EQ(countWrongSamples(strip, *stage, s), 0);
    }
    EXPECT_EQ(stage->readEnd(), SC_STATUS_SUCCESS);
}

// ---------------------------------------------------------------------------------------------

TEST(SCISceneClipperTest, ModesAndClipping)
{
    PatternStageConfig config = sized(10, 8, 4);
    // The cases work at 0.5, which must be inside the range, while 2.0 must stay outside it for
    // the case that tests this.
    config.minMagnification = 0.25;
    StagePtr stage = makeStage(config);  // 5 x 4 at magnification 0.5
    struct Case {
        const char* name;
        SCIScene scene;
        int32_t mode;
        SCStatus status;
        SCIScene result;
    };
    // REQUIRE_INSIDE has no half-pixel allowance as read has: a right edge at 5.01 already fails.
    // It also reports a bad magnification as an invalid scene. Clipping (-3, 2.5, 20, 20) to 5 x 4
    // keeps columns 0 to 5 and rows 2.5 to 4, a height of 1.5. A remainder 5e-9 wide counts as
    // empty, one of 2e-8 does not. In the failing cases the clipper still holds the scene as it
    // was given.
    const Case cases[] = {
        {"as given", SCIScene(-3, -3, 20, 20, 0.5), SCI_SCENE_CLIP_NONE, 0, SCIScene(-3, -3, 20, 20, 0.5)},
        {"inside passes", SCIScene(1, 1, 4, 3, 0.5), SCI_SCENE_CLIP_REQUIRE_INSIDE, 0, SCIScene(1, 1, 4, 3, 0.5)},
        {"past the edge fails", SCIScene(1, 1, 4.01, 3, 0.5), SCI_SCENE_CLIP_REQUIRE_INSIDE, SCI_STATUS_INVALID_SCENE,
         SCIScene(1, 1, 4.01, 3, 0.5)},
        {"negative x fails", SCIScene(-0.1, 0, 1, 1, 0.5), SCI_SCENE_CLIP_REQUIRE_INSIDE, SCI_STATUS_INVALID_SCENE,
         SCIScene(-0.1, 0, 1, 1, 0.5)},
        {"magnification outside the range", SCIScene(0, 0, 1, 1, 2.0), SCI_SCENE_CLIP_REQUIRE_INSIDE,
         SCI_STATUS_INVALID_SCENE, SCIScene(0, 0, 1, 1, 2.0)},
        {"clipped", SCIScene(-3, 2.5, 20, 20, 0.5), SCI_SCENE_CLIP_TO_IMAGE, 0, SCIScene(0, 2.5, 5, 1.5, 0.5)},
        {"outside", SCIScene(6, 0, 2, 2, 0.5), SCI_SCENE_CLIP_TO_IMAGE, SCI_STATUS_INVALID_SCENE, SCIScene(6, 0, 2, 2, 0.5)},
        {"thinner than 1e-8", SCIScene(5 - 5e-9, 0, 1, 1, 0.5), SCI_SCENE_CLIP_TO_IMAGE, SCI_STATUS_INVALID_SCENE,
         SCIScene(5 - 5e-9, 0, 1, 1, 0.5)},
        {"2e-8 wide is kept", SCIScene(5 - 2e-8, 0, 1, 1, 0.5), SCI_SCENE_CLIP_TO_IMAGE, 0,
         SCIScene(5 - 2e-8, 0, 5 - (5 - 2e-8), 1, 0.5)},
        {"unknown mode", SCIScene(1, 1, 1, 1, 0.5), 4, 2, SCIScene(1, 1, 1, 1, 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCISceneClipper clipper(*stage, SCIScene());
        EXPECT_EQ(clipper.setScene(c.scene, c.mode), c.status);
        EXPECT_FALSE(clipper.getScene() != c.result);
    }

    SCISceneClipper clipper(*stage, SCIScene(1.4, 1.5, 2.5, 2.49, 0.5));
    // Moving x from 1.4 to -0.6 puts 0.6 of the width outside, so clipping leaves 2.5 - 0.6 = 1.9
    // starting at 0.
    ASSERT_EQ(clipper.translate(-2, 0, SCI_SCENE_CLIP_TO_IMAGE), SC_STATUS_SUCCESS);
    EXPECT_FALSE(clipper.getScene() != SCIScene(0, 1.5, 1.9, 2.49, 0.5));
    // Columns 0 to 1.9 become 0 to 2, and rows 1.5 to 3.99 become 2 to 4.
    clipper.roundToPixels();
    EXPECT_FALSE(clipper.getScene() != SCIScene(0, 2, 2, 2, 0.5));
}

TEST(SCIImageStageFillTest, FillWithPixelPerSampleWidth)
{
    struct Case {
        SCIDataType type;
        double values[3];
    };
    // The values include type limits and patterns whose bytes differ, such as 0x1234 and
    // 0x89ABCDEF, so copying too few bytes or the wrong ones shows. The three bands differ as
    // well, which reveals a mixed-up band.
    const Case cases[] = {
        {SCI_DATATYPE_UINT8, {10, 20, 30}},        {SCI_DATATYPE_SINT8, {-1, -128, 127}},
        {SCI_DATATYPE_UINT16, {1, 0x1234, 65535}}, {SCI_DATATYPE_SINT16, {-2, -32768, 300}},
        {SCI_DATATYPE_UINT32, {7, 0x89ABCDEF, 1}}, {SCI_DATATYPE_SINT32, {-5, 123456, -123456}},
        {SCI_DATATYPE_FLOAT32, {0.5, -1.25, 3e30}}, {SCI_DATATYPE_FLOAT64, {1e300, -0.125, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PatternStageConfig config;
        config.dataType = c.type;
        config.background = std::vector<double>(c.values, c.values + 3);
        StagePtr stage = makeStage(config);
        // The scene covers 4 x 3 pixels of a 7-column window at (1, 1) of 9 x 6 planes.
        SentinelBuffer out(stage->getPixelProps(), 9, 6, 1, 1, 7, 4);
        // Columns 0.2 to 3.8 round to 0 to 4, so four columns are filled although the width is
        // only 3.6.
        const SCIScene scene(0.2, 0, 3.6, 3, 1.0);
        ASSERT_EQ(stage->fillWithBackground(scene, out.buffer()), SC_STATUS_SUCCESS);
        for (uint16_t b = 0; b < 3; ++b)
            for (uint32_t r = 0; r < 4; ++r)
                for (uint32_t col = 0; col < 7; ++col) {
                    // Inside the scene a sample must equal the one at (0, 0) of its band; outside
                    // it must differ, since the sentinel is still there. This proves only
                    // uniformity. The loop below then ties (0, 0) to the configured value, and
                    // both together fix the whole area.
                    const double got = readBufferSample(out.buffer(), b, col, r);
                    if (r < 3 && col < 4)
                        ASSERT_EQ(got, stage->getBackgroundPixel() ? readBufferSample(out.buffer(), b, 0, 0) : 0);
                    else
                        ASSERT_NE(got, readBufferSample(out.buffer(), b, 0, 0)) << "beyond the scene";
                }
        for (uint16_t b = 0; b < 3; ++b) {
            // 3e30 has no exact float representation, so the expected value takes the same
            // rounding to float as the stored sample.
            const double want = c.type == SCI_DATATYPE_FLOAT32 ? double(float(c.values[b])) : c.values[b];
            EXPECT_EQ(readBufferSample(out.buffer(), b, 0, 0), want);
        }
        EXPECT_EQ(out.countChangedOutsideWindow(), 0u);
    }
}

TEST(SCIImageStageFillTest, FillRefusals)
{
    StagePtr stage = makeStage();  // no background pixel
    SentinelBuffer out(stage->getPixelProps(), 4, 4);
    // Without a background pixel the fill counts as a success and writes nothing, so the sentinel
    // remains.
    EXPECT_EQ(stage->fillWithBackground(SCIScene(0, 0, 4, 4, 1.0), out.buffer()), SC_STATUS_SUCCESS);
    EXPECT_EQ(readBufferSample(out.buffer(), 0, 0, 0), SentinelBuffer::kSentinel);

    struct Case {
        const char* name;
        SCIPixel pixel;
        SCIScene scene;
        SCStatus status;
    };
    // Some pixels differ from the buffer in more than one way, and the expected status shows which
    // difference wins: 64-bit types are unsupported rather than mismatched, and the gray pixel is
    // refused for its band count, not its colour space.
    const Case cases[] = {
        {"unsigned 64-bit", SCIPixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT64, nullptr), SCIScene(0, 0, 4, 4, 1),
         SCI_STATUS_UNSUPPORTED_DATATYPE},
        {"signed 64-bit", SCIPixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_SINT64, nullptr), SCIScene(0, 0, 4, 4, 1),
         SCI_STATUS_UNSUPPORTED_DATATYPE},
        {"wider samples than the planes", SCIPixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT16, nullptr),
         SCIScene(0, 0, 4, 4, 1), SCI_STATUS_MISMATCH_DATATYPE},
        {"fewer bands than the buffer", SCIPixel(SCI_COLORSPACE_GRAYSCALE, 1, SCI_DATATYPE_UINT8, nullptr),
         SCIScene(0, 0, 4, 4, 1), SCI_STATUS_MISMATCH_NUMBANDS},
        {"scene larger than the window", SCIPixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr),
         SCIScene(0, 0, 5, 4, 1), SCI_STATUS_SCENE_BUFFER_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SCIImageStage::fillWithPixel(c.scene, out.buffer(), c.pixel), c.status);
        // The cases share one buffer, which works only because a refused fill leaves it untouched.
        EXPECT_EQ(readBufferSample(out.buffer(), 0, 0, 0), SentinelBuffer::kSentinel);
    }
}

TEST(SCIImageStageTest, DefaultBackgroundPixels)
{
    struct Case {
        const char* name;
        SCIColorSpace space;
        uint16_t bands;
        SCIDataType type;
        std::vector<double> want;
    };
    // Additive colours and gray default to the lowest value of the type, CMY and CMYK to the
    // highest. An alpha band takes the highest value whatever the colours do: signed 16-bit gray
    // with alpha gives -32768 and 32767.
    const Case cases[] = {
        {"RGB", SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, {0, 0, 0}},
        {"CMYK", SCI_COLORSPACE_CMYK, 4, SCI_DATATYPE_UINT8, {255, 255, 255, 255}},
        {"CMY 16-bit", SCI_COLORSPACE_CMY, 3, SCI_DATATYPE_UINT16, {65535, 65535, 65535}},
        {"RGB with alpha", SCI_COLORSPACE_RGB | SCI_COLORSPACE_ALPHA_FLAG, 4, SCI_DATATYPE_UINT8, {0, 0, 0, 255}},
        {"gray with premultiplied alpha", SCI_COLORSPACE_GRAYSCALE | 0x30000, 2, SCI_DATATYPE_SINT16, {-32768, 32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternStageConfig config;
        config.colorSpace = c.space;
        config.numBands = c.bands;
        config.dataType = c.type;
        StagePtr stage = makeStage(config);
        // The caller owns the returned pixel and has to delete it.
        std::unique_ptr<SCIPixel> pixel(stage->createDefaultBackgroundPixel());
        ASSERT_NE(pixel, nullptr);
        EXPECT_EQ(pixel->checkCompatible(stage->getPixelProps()), SC_STATUS_SUCCESS);
        // Filling a 1 x 1 buffer with the pixel lets readBufferSample return its values as doubles
        // for any of the data types in the table.
        SCISceneBuffer one(*pixel, 1, 1, nullptr);
        ASSERT_EQ(SCIImageStage::fillWithPixel(SCIScene(0, 0, 1, 1, 1), one, *pixel), SC_STATUS_SUCCESS);
        for (uint16_t b = 0; b < c.bands; ++b)
            EXPECT_EQ(readBufferSample(one, b, 0, 0), c.want[b]) << b;
    }

    PatternStageConfig config;
    config.background = std::vector<double>{9, 8, 7};
    StagePtr stage = makeStage(config);
    std::unique_ptr<SCIPixel> pixel(stage->createDefaultBackgroundPixel());
    ASSERT_NE(pixel, nullptr);
    // A configured background must come back as a separate object, because the unique_ptr deletes
    // it while the stage still uses its own.
    EXPECT_NE(pixel.get(), stage->getBackgroundPixel());
    EXPECT_EQ(std::memcmp(pixel->getSampleValuePtr(2), stage->getBackgroundPixel()->getSampleValuePtr(2), 1), 0);
}

TEST(SCIImageStageTest, PowerOfTwoMagnification)
{
    PatternStageConfig config;
    config.minMagnification = 0.125;
    config.maxMagnification = 2.0;
    StagePtr stage = makeStage(config);
    // The step up to the next power comes well before the midpoint: 0.59 is 1.18 times 0.5 and
    // goes down, 0.6 is 1.2 times 0.5 and goes up to 1.0. Results are limited to the stage's
    // range, so 64 gives 2.0, and 0, which has no logarithm, gives 0.125.
    const std::pair<double, double> cases[] = {
        {0.6, 1.0},  {0.59, 0.5}, {1.1, 1.0},    {1.2, 2.0},   {0.25, 0.25},
        {0.3, 0.5},  {1.0, 1.0},  {0.01, 0.125}, {64.0, 2.0},  {0.0, 0.125},
    };
    for (auto [mag, want] : cases)
        EXPECT_EQ(toPowerOfTwoMagnification(mag, *stage), want) << mag;
}

// ---------------------------------------------------------------------------------------------

TEST(SCIReferenceCountedObjectTest, LastReleaseDestroys)
{
    // Live instances are compared with a starting count, not with zero, so stages alive elsewhere
    // do not matter.
    const int before = PatternStage::liveInstances();
    PatternStage* stage = PatternStage::create();
    EXPECT_EQ(PatternStage::liveInstances(), before + 1);
    // create hands out the object with one reference already held, so the first retain returns 2.
    // Both retain and release return the new count, and the object is gone once release returns 0.
    EXPECT_EQ(stage->retain(), 2);
    EXPECT_EQ(stage->release(), 1);
    EXPECT_EQ(PatternStage::liveInstances(), before + 1);
    EXPECT_EQ(stage->release(), 0);
    EXPECT_EQ(PatternStage::liveInstances(), before);
}

// Creates stages whose width depends on the index (10 for image 0, 11 for image 1), so a test can
// tell which image it received.
class TwoImageManager : public SCIImageStageManager {
public:
    TwoImageManager() { setNumImages(2); }
    SCStatus createImageStage(uint32_t index, SCIImageStage*& stage) override
    {
        // Cleared before the range check, so a failed call never leaves the caller with an old
        // pointer.
        stage = nullptr;
        if (index >= getNumImages())
            return SC_STATUS_OUT_OF_RANGE;
        stage = PatternStage::create(sized(10 + index, 10, 4));
        return SC_STATUS_SUCCESS;
    }
};

TEST(SCIReferenceCountedObjectTest, ManagerHandsOutStagesWithOneReference)
{
    const int before = PatternStage::liveInstances();
    auto* manager = new TwoImageManager;
    EXPECT_EQ(manager->getNumImages(), 2u);
    SCIImageStage* stage = nullptr;
    ASSERT_EQ(manager->createImageStage(1, stage), SC_STATUS_SUCCESS);
    EXPECT_EQ(stage->getWidth(), 11u);
    EXPECT_EQ(PatternStage::liveInstances(), before + 1);
    // The manager goes first on purpose: the stage must outlive it, with its single reference
    // intact.
    EXPECT_EQ(manager->release(), 0);  // the stage's reference is the caller's
    EXPECT_EQ(stage->release(), 0);
    EXPECT_EQ(PatternStage::liveInstances(), before);

    manager = new TwoImageManager;
    // Index 2 is one past the end. The variable still holds the address of the stage destroyed
    // above, so the null check below shows that the failing call overwrote it.
    EXPECT_EQ(manager->createImageStage(2, stage), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(stage, nullptr);
    EXPECT_EQ(manager->release(), 0);
}

}  // namespace
