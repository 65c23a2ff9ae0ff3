#include "filters/SCIMultiResFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCISceneBuffer.h"
#include "support/PatternStage.h"

namespace {

// Band 0 holds the column and band 1 the row, at the magnification the stage is read at; so a
// nearest-neighbour output sample names the input pixel it came from.
double positionPattern(int64_t col, int64_t row, uint16_t band, double) { return double(band == 0 ? col : row); }

// A smooth but not linear pattern, for comparing methods across strip layouts.
double curvedPattern(int64_t col, int64_t row, uint16_t band, double)
{
    return double((col * col * 7 + row * row * 5 + col * row * 3 + band * 101) % 997) * 0.25;
}

struct InputSpec {
    uint32_t width, height, stripHeight;
    double minMag = 1.0, maxMag = 1.0;
    bool selective = true;
    SCIDataType type = SCI_DATATYPE_UINT16;
    PatternFunction pattern = positionPattern;
};

RefPtr<PatternStage> makeInput(const InputSpec& spec)
{
    PatternStageConfig c;
    c.width = spec.width;
    c.height = spec.height;
    c.stripHeight = spec.stripHeight;
    c.minMagnification = spec.minMag;
    c.maxMagnification = spec.maxMag;
    c.isSelective = spec.selective;
    c.colorSpace = SCI_COLORSPACE_MULTISPECTRAL;
    c.numBands = 2;
    c.dataType = spec.type;
    c.pattern = spec.pattern;
    return RefPtr<PatternStage>(PatternStage::create(c));
}

RefPtr<SCIMultiResFilter> makeFilter(SCIImageStage& input, double xScale, double yScale, double minMag,
                                     double maxMag, int method = 1)
{
    RefPtr<SCIMultiResFilter> filter(SCIMultiResFilter::create());
    filter->setScaleFactors(xScale, yScale);
    EXPECT_EQ(filter->initialize(&input, xScale, minMag, maxMag), SC_STATUS_SUCCESS);
    if (method != 1) {
        EXPECT_EQ(filter->setResampler(method), SC_STATUS_SUCCESS);
    }
    return filter;
}

std::unique_ptr<SCISceneBuffer> readScene(SCIImageStage& stage, const SCIScene& scene, SCStatus& status)
{
    auto buffer = std::make_unique<SCISceneBuffer>(stage.getPixelProps(), uint32_t(scene.getNumColsInt()),
                                                   uint32_t(scene.getNumRowsInt()), nullptr);
    status = stage.read(scene, *buffer);
    return buffer;
}

// Output pixel (c, r) of a nearest read samples input (trunc(x + c xFactor), trunc(y + r yFactor))
// of the planned scene, the last column and row repeating beyond the input.
size_t countNearestMismatches(const SCISceneBuffer& out, const SCIMultiResFilter::Plan& plan, uint32_t inWidth,
                              uint32_t inHeight)
{
    size_t wrong = 0;
    for (uint32_t r = 0; r < out.getNumRows(); ++r)
        for (uint32_t c = 0; c < out.getNumCols(); ++c) {
            const double px = plan.scene.getUpperLeftCol() + c * plan.xFactor;
            const double py = plan.scene.getUpperLeftRow() + r * plan.yFactor;
            wrong += readBufferSample(out, 0, c, r) != std::min(std::trunc(px), double(inWidth) - 1);
            wrong += readBufferSample(out, 1, c, r) != std::min(std::trunc(py), double(inHeight) - 1);
        }
    return wrong;
}

std::vector<PatternStageCall> callsOf(const PatternStage& stage, PatternStageCall::Kind kind)
{
    std::vector<PatternStageCall> v;
    for (const PatternStageCall& call : stage.calls())
        if (call.kind == kind)
            v.push_back(call);
    return v;
}

// ---------------------------------------------------------------------------------------------

TEST(SCIMultiResFilterTest, PlanChoosesMagnificationFactorsAndMode)
{
    struct Case {
        const char* name;
        double xScale, yScale, mag;
        double inMin, inMax;
        bool selective;
        SCIScene scene;  // at mag
        uint32_t mode;
        double inMag, xFactor, yFactor;
    } const cases[] = {
        {"scale 2 over a range holding mag 2: pass-through", 2, 2, 1, 0.25, 4, true, {0, 0, 100, 80, 1}, 2, 2, 1, 1},
        {"scale 1 at 1/4, single resolution: product 16 is not above 16", 1, 1, 0.25, 1, 1, true,
         {0, 0, 25, 20, 0.25}, 1, 1, 4, 4},
        {"product just above 16: per-row reads", 1, 1, 0.25 / 1.0003, 1, 1, true, {0, 0, 25, 20, 0.25 / 1.0003}, 3, 1,
         4 * 1.0003, 4 * 1.0003},
        {"not selective: no per-row reads", 1, 1, 0.125, 1, 1, false, {0, 0, 12, 10, 0.125}, 1, 1, 8, 8},
        {"range not single: no per-row reads", 1, 1, 0.0625, 0.5, 1, true, {0, 0, 6, 6, 0.0625}, 1, 0.5, 8, 8},
        {"g 0.6 rounds up to 1", 1, 1, 0.6, 0.125, 4, true, {0, 0, 50, 40, 0.6}, 1, 1, 1 / 0.6, 1 / 0.6},
        {"g 0.59 rounds down to 1/2", 1, 1, 0.59, 0.125, 4, true, {0, 0, 50, 40, 0.59}, 1, 0.5, 0.5 / 0.59,
         0.5 / 0.59},
        {"g 1.18 stays at 1", 1, 1, 1.18, 0.125, 4, true, {0, 0, 50, 40, 1.18}, 1, 1, 1 / 1.18, 1 / 1.18},
        {"g 1.19 goes to 2", 1, 1, 1.19, 0.125, 4, true, {0, 0, 50, 40, 1.19}, 1, 2, 2 / 1.19, 2 / 1.19},
        {"g clamped to the input's range", 1, 1, 0.125, 0.5, 2, true, {0, 0, 12, 10, 0.125}, 1, 0.5, 4, 4},
        {"x and y scales differ", 2, 0.5, 1, 0.25, 4, true, {0, 0, 100, 20, 1}, 1, 1, 0.5, 2},
        // |factor - 1| below 1 / width, and whole-pixel sizes that agree: pass-through.
        {"factor 1.0006 over 100 columns", 1 / 1.0006, 1, 1, 1, 1, true, {0, 0, 100, 10, 1}, 2, 1, 1.0006, 1},
        // The same factor over 1000 columns would give the input 1001 columns: sliding pair.
        {"factor 1.0006 over 1000 columns", 1 / 1.0006, 1, 1, 1, 1, true, {0, 0, 1000, 10, 1}, 1, 1, 1.0006, 1},
        // |factor - 1| equal to 1 / width is not below it.
        {"tolerance is strict", 1 / 1.015625, 1, 1, 1, 1, true, {0, 0, 64, 10, 1}, 1, 1, 1.015625, 1},
        // A pass-through scene that the input clips is read through the sliding pair.
        {"clipped by the input", 2, 2, 1, 0.25, 4, true, {2150, 0, 60, 80, 1}, 1, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<PatternStage> input = makeInput({1100, 100, 16, c.inMin, c.inMax, c.selective});
        RefPtr<SCIMultiResFilter> filter = makeFilter(*input, c.xScale, c.yScale, 0.01, 100);
        const SCIMultiResFilter::Plan plan = filter->planScene(c.scene);
        EXPECT_TRUE(plan.ok);
        EXPECT_EQ(plan.mode, c.mode);
        EXPECT_EQ(plan.scene.getMagnification(), c.inMag);
        EXPECT_DOUBLE_EQ(plan.xFactor, c.xFactor);
        EXPECT_DOUBLE_EQ(plan.yFactor, c.yFactor);
    }
}

TEST(SCIMultiResFilterTest, PlanOfASceneOffTheInputFails)
{
    RefPtr<PatternStage> input = makeInput({40, 30, 8});
    RefPtr<SCIMultiResFilter> filter = makeFilter(*input, 0.5, 0.5, 0.5, 1);
    const SCIScene outside(25, 0, 5, 5, 1);  // the input ends at filter column 20
    EXPECT_FALSE(filter->planScene(outside).ok);
    EXPECT_EQ(filter->getSceneCost(outside), 0);
    SCIScene out;
    EXPECT_FALSE(filter->clipScene(outside, out));

    // A scene on the input is clipped and costed in the input's terms.
    const SCIScene inside(5, 5, 20, 20, 1);
    EXPECT_TRUE(filter->clipScene(inside, out));
    EXPECT_EQ(out, SCIScene(10, 10, 30, 20, 1));
    EXPECT_EQ(filter->getSceneCost(inside), input->getSceneCost(SCIScene(10, 10, 30, 20, 1)));
}

TEST(SCIMultiResFilterTest, InitializeSetsSizeGeoAndMagnificationRange)
{
    RefPtr<PatternStage> input = makeInput({101, 50, 16, 0.25, 2});
    ASSERT_EQ(input->setGeoCoord(SCIGeoCoord(1000, 2000, 2, -3, 0.5, 0.25, nullptr)), SC_STATUS_SUCCESS);
    struct Case {
        const char* name;
        double presetX, presetY, scale, minMag, maxMag;
        uint32_t width, height;
        double xScale, yScale, minOut, maxOut;
    } const cases[] = {
        {"no preset: both take the scale", 0, 0, 0.5, 0.5, 1, 51, 25, 0.5, 0.5, 0.125, 1},
        {"preset factors ignore the scale", 2, 0.5, 3, 0.1, 0.2, 202, 25, 2, 0.5, 0.1, 2},
        {"one preset 0: both take the scale", 2, 0, 4, 0.01, 100, 404, 200, 4, 4, 0.01, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<SCIMultiResFilter> filter(SCIMultiResFilter::create());
        filter->setScaleFactors(c.presetX, c.presetY);
        ASSERT_EQ(filter->initialize(input.get(), c.scale, c.minMag, c.maxMag), SC_STATUS_SUCCESS);
        EXPECT_EQ(filter->getXScale(), c.xScale);
        EXPECT_EQ(filter->getYScale(), c.yScale);
        EXPECT_EQ(filter->getWidth(), c.width);
        EXPECT_EQ(filter->getHeight(), c.height);
        EXPECT_DOUBLE_EQ(filter->getMinMagnification(), c.minOut);
        EXPECT_DOUBLE_EQ(filter->getMaxMagnification(), c.maxOut);
        // Every output pixel lies where the input pixel it shows lies.
        for (const auto& p : {std::pair<double, double>{0, 0}, {10, 0}, {0, 10}, {7, 3}}) {
            double fx, fy, ix, iy;
            ASSERT_EQ(filter->getGeoCoord().pixelToGeo(p.first, p.second, 1.0, fx, fy), SC_STATUS_SUCCESS);
            ASSERT_EQ(input->getGeoCoord().pixelToGeo(p.first / c.xScale, p.second / c.yScale, 1.0, ix, iy),
                      SC_STATUS_SUCCESS);
            EXPECT_DOUBLE_EQ(fx, ix);
            EXPECT_DOUBLE_EQ(fy, iy);
        }
        uint32_t w = 0, h = 0;  // any magnification, no range check
        EXPECT_EQ(filter->getDimsAtMag(1000, w, h), SC_STATUS_SUCCESS);
        EXPECT_EQ(w, c.width * 1000);
        EXPECT_EQ(h, c.height * 1000);
        // Forwarded properties.
        EXPECT_EQ(filter->getStripHeight(), 16u);
        EXPECT_EQ(filter->getDataType(), SCI_DATATYPE_UINT16);
    }
}

TEST(SCIMultiResFilterTest, ArgumentAndResamplerFailures)
{
    RefPtr<SCIMultiResFilter> filter(SCIMultiResFilter::create());
    EXPECT_EQ(filter->initialize(nullptr, 1, 1, 1), SCI_STATUS_FILTER_INVALID_ARGUMENT);
    EXPECT_EQ(filter->setResampler(1), SCI_STATUS_FILTER_INVALID_ARGUMENT);  // no input yet

    // No row resampler exists for 64-bit integers: initialize reports 50203 and reads refuse.
    InputSpec spec{20, 20, 8};
    spec.type = SCI_DATATYPE_UINT64;
    RefPtr<PatternStage> wide = makeInput(spec);
    EXPECT_EQ(filter->initialize(wide.get(), 1, 1, 1), SCI_STATUS_FILTER_INVALID_ARGUMENT);
    EXPECT_EQ(filter->getResampler(), nullptr);
    SCStatus status = SC_STATUS_SUCCESS;
    readScene(*filter, SCIScene(0, 0, 10, 10, 1), status);
    EXPECT_EQ(status, SCI_STATUS_FILTER_INVALID_ARGUMENT);

    RefPtr<PatternStage> input = makeInput({20, 20, 8});
    ASSERT_EQ(filter->initialize(input.get(), 1, 1, 1), SC_STATUS_SUCCESS);
    EXPECT_EQ(filter->setResampler(4), SCI_STATUS_FILTER_INVALID_ARGUMENT);
    EXPECT_EQ(filter->getResampler(), nullptr);
    EXPECT_EQ(filter->setResampler(3), SC_STATUS_SUCCESS);
    EXPECT_EQ(filter->getResampler()->getFirstRowOffset(), -1);
}

// Reads in every mode, nearest neighbour, with factors that single precision holds exactly:
// every sample names the input pixel at its sample position, and the input sees the calls its
// mode implies.
TEST(SCIMultiResFilterTest, NearestReadsInEveryModeArePixelExact)
{
    struct Case {
        const char* name;
        InputSpec input;
        double xScale, yScale, minMag;
        SCIScene scene;
        uint32_t mode;
    } const cases[] = {
        {"pass-through at double magnification", {40, 30, 8, 0.25, 4}, 2, 2, 0.5, {3, 5, 50, 40, 1}, 2},
        {"sliding pair, factor 2", {100, 90, 16}, 0.5, 0.5, 0.5, {0, 0, 50, 45, 1}, 1},
        {"sliding pair, factor 2, offset scene", {100, 90, 7}, 0.5, 0.5, 0.5, {3, 4, 20, 30, 1}, 1},
        {"sliding pair, factor 1/2", {30, 25, 8}, 2, 2, 1, {0, 0, 60, 50, 1}, 1},
        {"sliding pair, factor 1/4", {20, 15, 4}, 4, 4, 1, {1, 2, 70, 50, 1}, 1},
        {"sliding pair, factors 1/2 and 2", {20, 40, 8}, 2, 0.5, 1, {0, 0, 40, 20, 1}, 1},
        {"single input strip", {30, 20, 64}, 0.5, 0.5, 0.5, {0, 0, 15, 10, 1}, 4},
        {"per-row reads, factor 8", {64, 64, 16}, 1, 1, 0.125, {0, 0, 8, 8, 0.125}, 3},
        {"per-row reads, offset scene", {64, 64, 16}, 1, 1, 0.125, {1, 2, 5, 6, 0.125}, 3},
        {"not selective: sliding pair, factor 8", {64, 64, 16, 1, 1, false}, 1, 1, 0.125, {0, 0, 8, 8, 0.125}, 1},
        // A scene may reach less than half a pixel past the filter's last row; its last output
        // row then samples beyond the input's last row, which repeats.
        {"per-row reads past the last row", {64, 57, 16}, 1, 1, 0.125, {0, 0.45, 7, 7.9, 0.125}, 3},
        {"sliding pair past the last row", {64, 57, 16, 1, 1, false}, 1, 1, 0.125, {0, 0.45, 7, 7.9, 0.125}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<PatternStage> input = makeInput(c.input);
        RefPtr<SCIMultiResFilter> filter = makeFilter(*input, c.xScale, c.yScale, c.minMag, 4);
        const SCIMultiResFilter::Plan plan = filter->planScene(c.scene);
        ASSERT_TRUE(plan.ok);
        SCStatus status = SC_STATUS_FAILURE;
        std::unique_ptr<SCISceneBuffer> out = readScene(*filter, c.scene, status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        EXPECT_EQ(filter->getMode(), c.mode);
        uint32_t inW = 0, inH = 0;
        ASSERT_EQ(input->getDimsAtMag(plan.scene.getMagnification(), inW, inH), SC_STATUS_SUCCESS);
        EXPECT_EQ(countNearestMismatches(*out, plan, inW, inH), 0u);

        const auto begins = callsOf(*input, PatternStageCall::DecodeBegin);
        const auto strips = callsOf(*input, PatternStageCall::DecodeStrip);
        const size_t ends = input->countCalls(PatternStageCall::DecodeEnd);
        const uint32_t outStrips = (uint32_t(c.scene.getNumRowsInt()) + c.input.stripHeight - 1) / c.input.stripHeight;
        if (c.mode == 3) {
            // One complete read per output row, of the one or two rows around its position.
            EXPECT_EQ(begins.size(), size_t(c.scene.getNumRowsInt()));
            EXPECT_EQ(strips.size(), begins.size());
            EXPECT_EQ(ends, begins.size());
            for (const auto& b : begins) {
                EXPECT_GE(b.scene.getNumRowsInt(), 1);
                EXPECT_LE(b.scene.getNumRowsInt(), 2);
            }
            continue;
        }
        ASSERT_EQ(begins.size(), 1u);
        EXPECT_EQ(ends, 1u);
        if (c.mode == 2) {
            // The input reads the planned scene, one strip per output strip, into the caller's
            // strip windows.
            EXPECT_EQ(begins[0].scene, plan.scene);
            ASSERT_EQ(strips.size(), outStrips);
            for (size_t i = 0; i < strips.size(); ++i) {
                EXPECT_EQ(strips[i].scene.getUpperLeftRow(), plan.scene.getUpperLeftRow() + i * c.input.stripHeight);
                EXPECT_EQ(strips[i].bufferRowOffset, i * c.input.stripHeight);
            }
            continue;
        }
        // Sliding pair: the input reads the source scene once, every strip once, in order.
        const SCIScene source = filter->getResampler()->getSourceScene(*input, plan.scene);
        EXPECT_EQ(begins[0].scene, source);
        const size_t inStrips = (size_t(source.getNumRowsInt()) + c.input.stripHeight - 1) / c.input.stripHeight;
        ASSERT_EQ(strips.size(), inStrips);
        if (c.mode == 4) {
            EXPECT_EQ(inStrips, 1u);
        }
        for (size_t i = 0; i < strips.size(); ++i)
            EXPECT_EQ(strips[i].scene.getUpperLeftRow(), source.getUpperLeftRow() + i * c.input.stripHeight);
    }
}

// The sliding pair must sample exactly what one buffer of the whole source would: reads through
// strips of several heights equal the single-strip read, for every method.
TEST(SCIMultiResFilterTest, SlidingPairEqualsSingleStripForEveryMethod)
{
    struct Case {
        double scale;
        SCIScene scene;
    } const cases[] = {{0.5, {1, 2, 20, 17, 1}}, {2, {3, 1, 70, 64, 1}}, {4, {0, 5, 90, 100, 1}}};
    for (int method = 1; method <= 3; ++method)
        for (const Case& c : cases) {
            InputSpec whole{48, 40, 1000};
            whole.type = SCI_DATATYPE_FLOAT32;
            whole.pattern = curvedPattern;
            RefPtr<PatternStage> wholeInput = makeInput(whole);
            RefPtr<SCIMultiResFilter> reference = makeFilter(*wholeInput, c.scale, c.scale, 1, 1, method);
            SCStatus status = SC_STATUS_FAILURE;
            std::unique_ptr<SCISceneBuffer> want = readScene(*reference, c.scene, status);
            ASSERT_EQ(status, SC_STATUS_SUCCESS);
            ASSERT_EQ(reference->getMode(), 4u);
            const std::vector<uint32_t> heights =
                method == 1 ? std::vector<uint32_t>{1, 3, 16}
                            : method == 2 ? std::vector<uint32_t>{1, 2, 5, 16} : std::vector<uint32_t>{3, 5, 16};
            for (uint32_t stripHeight : heights) {
                SCOPED_TRACE(testing::Message() << "method " << method << " scale " << c.scale << " strips of "
                                                << stripHeight);
                InputSpec strips = whole;
                strips.stripHeight = stripHeight;
                RefPtr<PatternStage> input = makeInput(strips);
                RefPtr<SCIMultiResFilter> filter = makeFilter(*input, c.scale, c.scale, 1, 1, method);
                std::unique_ptr<SCISceneBuffer> got = readScene(*filter, c.scene, status);
                ASSERT_EQ(status, SC_STATUS_SUCCESS);
                EXPECT_EQ(filter->getMode(), 1u);
                size_t wrong = 0;
                for (uint16_t b = 0; b < 2; ++b)
                    for (uint32_t r = 0; r < got->getNumRows(); ++r)
                        for (uint32_t col = 0; col < got->getNumCols(); ++col)
                            wrong += readBufferSample(*got, b, col, r) != readBufferSample(*want, b, col, r);
                EXPECT_EQ(wrong, 0u);
            }
        }
}

// A factor just above 1 rounds the input scene to one column more than the caller's strip
// buffers have. The read must go through the sliding pair, write nothing outside the window and
// give the sliding pair's samples.
TEST(SCIMultiResFilterTest, NearOneFactorNeverOverrunsTheBuffer)
{
    RefPtr<PatternStage> input = makeInput({1001, 6, 4});
    RefPtr<SCIMultiResFilter> filter = makeFilter(*input, 1 / 1.0006, 1, 1, 1);
    const SCIScene scene(0, 0, 1000, 6, 1);
    const SCIMultiResFilter::Plan plan = filter->planScene(scene);
    ASSERT_EQ(plan.scene.getNumColsInt(), 1001);
    EXPECT_EQ(plan.mode, 1u);
    SentinelBuffer out(input->getPixelProps(), 1004, 9, 2, 1, 1000, 6);
    ASSERT_EQ(filter->read(scene, out.buffer()), SC_STATUS_SUCCESS);
    EXPECT_EQ(out.countChangedOutsideWindow(), 0u);
    EXPECT_EQ(countNearestMismatches(out.buffer(), plan, 1001, 6), 0u);
}

TEST(SCIMultiResFilterTest, InputFailuresEndTheInputsRead)
{
    struct Case {
        const char* name;
        PatternStageFailure failure;
        SCStatus expected;
        size_t inputEnds;
    } const cases[] = {
        // Strip 0 and strip 1 are fetched while the filter's read begins: the input's read is
        // ended before the failure is returned.
        {"first strip at begin", {PatternStageFailure::DecodeStrip, 7001, PatternStageFailure::Return, 0}, 7001, 1},
        {"second strip at begin", {PatternStageFailure::DecodeStrip, 7002, PatternStageFailure::Return, 1}, 7002, 1},
        {"a later strip", {PatternStageFailure::DecodeStrip, 7003, PatternStageFailure::Return, 3}, 7003, 1},
        {"thrown at begin", {PatternStageFailure::DecodeStrip, 7004, PatternStageFailure::ThrowStatus, 0}, 7004, 1},
        {"begin itself", {PatternStageFailure::DecodeBegin, 7005, PatternStageFailure::Return, 0}, 7005, 0},
        {"end", {PatternStageFailure::DecodeEnd, 7006, PatternStageFailure::Return, 0}, 7006, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<PatternStage> input = makeInput({40, 40, 4});
        RefPtr<SCIMultiResFilter> filter = makeFilter(*input, 0.5, 0.5, 0.5, 1);
        input->setFailure(c.failure);
        SCStatus status = SC_STATUS_SUCCESS;
        readScene(*filter, SCIScene(0, 0, 20, 20, 1), status);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), c.inputEnds);

        // The next read starts afresh.
        input->setFailure(PatternStageFailure());
        input->clearCalls();
        const SCIScene scene(0, 0, 20, 20, 1);
        std::unique_ptr<SCISceneBuffer> out = readScene(*filter, scene, status);
        EXPECT_EQ(status, SC_STATUS_SUCCESS);
        EXPECT_EQ(countNearestMismatches(*out, filter->planScene(scene), 40, 40), 0u);
    }
}

// Strips too short for the kernel (two rows for bicubic's four) leave a sliding-pair pass that
// can sample no row and cannot move on: the read ends with an error instead of repeating
// forever, and the input's read is ended.
TEST(SCIMultiResFilterTest, PassWithoutProgressEndsTheRead)
{
    RefPtr<PatternStage> input = makeInput({16, 16, 2});
    RefPtr<SCIMultiResFilter> filter = makeFilter(*input, 1, 1, 0.5, 1, 3);
    SCStatus status = SC_STATUS_SUCCESS;
    readScene(*filter, SCIScene(0, 0, 8, 8, 0.5), status);
    EXPECT_EQ(status, SCI_STATUS_FILTER_INVALID_SCENE);
    EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), 1u);
}

// The filter's size is rounded up twice (ceil of the scaled size, then ceil at the
// magnification), so its last rows at a high magnification can sample past the input's last
// row. When those rows begin before the filter's last strip, the input's strips are all read
// by then: the rows repeat the input's last row, as they do in the last strip. (Factors that
// single precision holds exactly, so that the expected positions are exact.)
TEST(SCIMultiResFilterTest, RowsPastTheInputBeforeTheLastStripRepeatItsLastRow)
{
    struct Case {
        double scale, mag;
        uint32_t stripHeight;
    } const cases[] = {{0.5, 4, 1}, {0.5, 8, 2}, {0.25, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.mag << ", strips of " << c.stripHeight);
        RefPtr<PatternStage> input = makeInput({4, 29, c.stripHeight});
        RefPtr<SCIMultiResFilter> filter = makeFilter(*input, c.scale, c.scale, 1, 8);
        uint32_t width = 0, height = 0;
        ASSERT_EQ(filter->getDimsAtMag(c.mag, width, height), SC_STATUS_SUCCESS);
        const SCIScene scene(0, 0, width, height, c.mag);
        const SCIMultiResFilter::Plan plan = filter->planScene(scene);
        ASSERT_GE(plan.scene.getUpperLeftRow() + (height - 2) * plan.yFactor, 29.0) << "two rows lie past the input";
        SCStatus status = SC_STATUS_FAILURE;
        std::unique_ptr<SCISceneBuffer> out = readScene(*filter, scene, status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        EXPECT_EQ(countNearestMismatches(*out, plan, 4, 29), 0u);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), 1u);
    }
}

// The same rounding gives the filter whole rows and columns that lie past the input's last
// row or column. A scene of just those pixels is inside the filter and reads the input's edge.
TEST(SCIMultiResFilterTest, ScenesOfTheRoundedUpEdgeReadTheInputsEdge)
{
    RefPtr<PatternStage> input = makeInput({29, 29, 8});
    RefPtr<SCIMultiResFilter> filter = makeFilter(*input, 0.5, 0.5, 1, 2);
    uint32_t width = 0, height = 0;
    ASSERT_EQ(filter->getDimsAtMag(2, width, height), SC_STATUS_SUCCESS);
    ASSERT_EQ(height, 30u);  // 29 input rows at factor 1
    const SCIScene cases[] = {SCIScene(3, 29, 20, 1, 2), SCIScene(29, 2, 1, 25, 2), SCIScene(29, 29, 1, 1, 2),
                              SCIScene(27, 28, 3, 2, 2)};
    for (const SCIScene& scene : cases) {
        SCOPED_TRACE(testing::Message() << "scene at " << scene.getUpperLeftCol() << ", " << scene.getUpperLeftRow());
        EXPECT_TRUE(filter->planScene(scene).ok);
        SCStatus status = SC_STATUS_FAILURE;
        std::unique_ptr<SCISceneBuffer> out = readScene(*filter, scene, status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        size_t wrong = 0;
        for (uint32_t r = 0; r < out->getNumRows(); ++r)
            for (uint32_t c = 0; c < out->getNumCols(); ++c) {
                wrong += readBufferSample(*out, 0, c, r) != std::min(scene.getUpperLeftCol() + c, 28.0);
                wrong += readBufferSample(*out, 1, c, r) != std::min(scene.getUpperLeftRow() + r, 28.0);
            }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(SCIMultiResFilterTest, ReleasingTheFilterReleasesItsInput)
{
    const int before = PatternStage::liveInstances();
    {
        RefPtr<PatternStage> input = makeInput({10, 10, 4});
        RefPtr<SCIMultiResFilter> filter = makeFilter(*input, 2, 2, 1, 2);
        RefPtr<PatternStage> other = makeInput({5, 5, 4});
        ASSERT_EQ(filter->initialize(other.get(), 1, 1, 1), SC_STATUS_SUCCESS);  // releases the first input
        input.reset();
        EXPECT_EQ(PatternStage::liveInstances(), before + 1);
    }
    EXPECT_EQ(PatternStage::liveInstances(), before);
}

}  // namespace
