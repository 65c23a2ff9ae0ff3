// The filter base: a filter that overrides nothing is its input, property for property and
// byte for byte, and it keeps its input alive exactly as long as it holds it.

#include "core/SCIImageFilter.h"

#include <gtest/gtest.h>

#include "core/SCIPixelLookupTable.h"
#include "metadata/SCIMetadataAccessors.h"
#include "support/PatternStage.h"

namespace {

// Overrides nothing, so whatever the tests see through it comes from SCIImageFilter itself.
class PassFilter : public SCIImageFilter {
public:
    static PassFilter* create() { return new PassFilter(); }
};

// Uses EXPECT because ASSERT_* returns without a value and does not compile in a function that
// returns one. If setPreviousStage fails, the caller still gets a filter, but the test is marked
// failed.
RefPtr<PassFilter> makeFilter(SCIImageStage* input)
{
    RefPtr<PassFilter> filter(PassFilter::create());
    EXPECT_EQ(filter->setPreviousStage(input), 0u);
    return filter;
}

TEST(SCIImageFilter, AnswersEveryPropertyOfItsInput)
{
    PatternStageConfig config;
    config.width = 33;
    config.height = 21;
    config.minMagnification = 0.5;
    config.maxMagnification = 2.0;
    config.isSelective = false;
    config.physicalFileSize = 4321;
    config.background = std::vector<double>{1, 2, 3};
    config.noData = std::vector<double>{4, 5, 6};
    RefPtr<PatternStage> input(PatternStage::create(config));
    // The input needs a table of its own first; otherwise the pointer comparison below would hold
    // for two null pointers.
    const SCIPixelLookupTable table(input->getPixelProps(), 3);
    ASSERT_EQ(input->setPixelLookupTable(&table), 0u);
    RefPtr<PassFilter> filter = makeFilter(input.get());
    // Both are used through the const base interface, so the same getters are called on the filter
    // and on its input.
    const SCIImageStage& f = *filter;
    const SCIImageStage& s = *input;

    EXPECT_EQ(f.getWidth(), 33u);
    EXPECT_EQ(f.getHeight(), 21u);
    uint32_t w = 0, h = 0;
    // 33 x 21 at 0.5 is 16.5 x 10.5, and both halves go up, to 17 x 11.
    EXPECT_EQ(f.getDimsAtMag(0.5, w, h), 0u);
    EXPECT_EQ(w, 17u);
    EXPECT_EQ(h, 11u);
    // 4.0 lies above the configured maximum of 2.0, and the input's range status comes back
    // through the filter.
    EXPECT_EQ(f.getDimsAtMag(4.0, w, h), SC_STATUS_OUT_OF_RANGE);
    // References and pointers are the input's own objects.
    EXPECT_EQ(&f.getPixelProps(), &s.getPixelProps());
    EXPECT_EQ(f.getBackgroundPixel(), s.getBackgroundPixel());
    EXPECT_EQ(f.getNoDataPixel(), s.getNoDataPixel());
    EXPECT_EQ(f.getPixelLookupTable(), s.getPixelLookupTable());
    EXPECT_EQ(&f.getMinDynamicRange(), &s.getMinDynamicRange());
    EXPECT_EQ(&f.getMaxDynamicRange(), &s.getMaxDynamicRange());
    EXPECT_EQ(&f.getGeoCoord(), &s.getGeoCoord());
    EXPECT_EQ(f.isGeoCoordImplicit(), s.isGeoCoordImplicit());
    EXPECT_EQ(&f.getMetadata(), &s.getMetadata());
    EXPECT_EQ(f.getMinMagnification(), 0.5);
    EXPECT_EQ(f.getMaxMagnification(), 2.0);
    EXPECT_EQ(f.getPhysicalFileSize(), 4321);
    EXPECT_FALSE(f.isSelective());
    EXPECT_EQ(f.getMaskSource(), nullptr);
    EXPECT_EQ(f.getStripHeight(), 16u);
    const SCIScene scene(3, 4, 20, 10, 1.0);
    EXPECT_EQ(f.getSceneCost(scene), s.getSceneCost(scene));
    SCIScene fromFilter, fromInput;
    // The scene covers columns 30 to 39 of an image 33 wide, so it overlaps in three columns. The
    // filter has to clip it as the input does, not merely accept it.
    EXPECT_TRUE(f.clipScene(SCIScene(30, 0, 10, 5, 1.0), fromFilter));
    EXPECT_TRUE(s.clipScene(SCIScene(30, 0, 10, 5, 1.0), fromInput));
    EXPECT_EQ(fromFilter, fromInput);
}

TEST(SCIImageFilter, SettersReachTheInput)
{
    // The default configuration has to give 8-bit pixels with at least three bands: setAllUint8
    // and getSample(2) below depend on it.
    RefPtr<PatternStage> input(PatternStage::create());
    RefPtr<PassFilter> filter = makeFilter(input.get());
    RecordingProgressDelegate progress;
    RecordingInterruptDelegate interrupt;

    filter->setProgressDelegate(&progress);
    filter->setInterruptDelegate(&interrupt);
    // Values are set on the filter and read back from the input, which shows that the filter keeps
    // no copy. The interrupt delegate is read through the filter, so its getter is covered too.
    EXPECT_EQ(input->getProgressDelegate(), &progress);
    EXPECT_EQ(filter->getInterruptDelegate(), &interrupt);
    EXPECT_EQ(filter->setStripHeight(5), 0u);
    EXPECT_EQ(input->getStripHeight(), 5u);

    SCIPixel pixel = input->getPixelProps();
    pixel.setAllUint8(77);
    EXPECT_EQ(filter->setBackgroundPixel(&pixel), 0u);
    EXPECT_EQ(filter->setNoDataPixel(&pixel), 0u);
    ASSERT_NE(input->getBackgroundPixel(), nullptr);
    EXPECT_EQ(input->getBackgroundPixel()->getSample(1).getUint8(), 77);
    ASSERT_NE(input->getNoDataPixel(), nullptr);
    // The same pixel serves as minimum and maximum; here it matters that the values arrive, not
    // that they form a useful range.
    EXPECT_EQ(filter->setDynamicRange(pixel, pixel), 0u);
    EXPECT_EQ(input->getMinDynamicRange().getSample(0).getUint8(), 77);
    EXPECT_EQ(filter->setPrecision(6), 0u);
    EXPECT_EQ(input->getPixelProps().getSample(2).getPrecision(), 6u);
    EXPECT_EQ(filter->setGeoCoord(SCIGeoCoord(1, 2, 3, -3, 0, 0, nullptr)), 0u);
    EXPECT_EQ(input->getGeoCoord().getXRes(), 3.0);
    const SCIPixelLookupTable table(input->getPixelProps(), 2);
    EXPECT_EQ(filter->setPixelLookupTable(&table), 0u);
    EXPECT_NE(input->getPixelLookupTable(), nullptr);
    SCIMetadataDatabase db;
    ASSERT_EQ(SCIMetadataWriteAccessor(db).setInputName("n"), 0u);
    EXPECT_EQ(filter->setMetadata(&db), 0u);
    EXPECT_EQ(input->getMetadata().getCount(), 1u);

    // The delegates are declared after the input and the filter, so they are destroyed first.
    // Detaching them keeps the input from holding pointers to dead objects.
    filter->setProgressDelegate(nullptr);
    filter->setInterruptDelegate(nullptr);
}

// Reading through the filter gives the input's bytes, drives the input's own read steps (one
// input strip per filter strip, the input's scene check) and reports the input's failures.
TEST(SCIImageFilter, ReadsTheInputThroughItsReadSteps)
{
    PatternStageConfig config;
    config.width = 50;
    config.height = 120;
    // The scene's 100 rows make two strips at the input's height of 64 (64 + 36). At a height of
    // 16 they would make seven, so the strip count below tells whose height was used.
    config.stripHeight = 64;
    RefPtr<PatternStage> input(PatternStage::create(config));
    RefPtr<PassFilter> filter = makeFilter(input.get());

    const SCIScene scene(5, 10, 40, 100, 1.0);
    // A 40 x 100 window at (7, 9) inside a 60 x 130 buffer leaves a margin on all four sides,
    // where stray writes would show.
    SentinelBuffer through(input->getPixelProps(), 60, 130, 7, 9, 40, 100);
    ASSERT_EQ(filter->read(scene, through.buffer()), 0u);
    EXPECT_EQ(countPatternMismatches(through.buffer(), *input, scene), 0u);
    EXPECT_EQ(through.countChangedOutsideWindow(), 0u);
    EXPECT_EQ(input->countCalls(PatternStageCall::DecodeBegin), 1u);
    EXPECT_EQ(input->countCalls(PatternStageCall::DecodeStrip), 2u);
    EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), 1u);

    // The input's interrupt delegate sees the filter's read: two polls of its own per step.
    RecordingInterruptDelegate interrupt;
    input->setInterruptDelegate(&interrupt);
    SentinelBuffer again(input->getPixelProps(), 40, 100);
    ASSERT_EQ(filter->read(scene, again.buffer()), 0u);
    EXPECT_EQ(interrupt.polls, 2 * (1 + 2 + 1));
    // The delegate dies before the input does, so it must be detached here.
    input->setInterruptDelegate(nullptr);

    PatternStageFailure failure;
    failure.where = PatternStageFailure::DecodeStrip;
    failure.status = 12345;
    failure.stripCall = 1;
    input->setFailure(failure);
    // The two successful reads above have already been recorded; without clearing, the count of
    // DecodeEnd calls below would include them.
    input->clearCalls();
    EXPECT_EQ(filter->read(scene, again.buffer()), 12345u);
    // DecodeEnd still runs once after a failed strip, so a stage can release in it what
    // DecodeBegin set up.
    EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), 1u);
}

// Works with raw pointers because the test checks the counts that retain() and release() return; a
// RefPtr would add changes of its own.
TEST(SCIImageFilter, HoldsItsInputByReference)
{
    // Counts are compared with this starting value, so instances alive elsewhere do not disturb
    // the result.
    const int before = PatternStage::liveInstances();
    PatternStage* input = PatternStage::create();
    PassFilter* filter = PassFilter::create();
    ASSERT_EQ(filter->setPreviousStage(input), 0u);
    EXPECT_EQ(input->release(), 1);  // the filter's reference remains
    EXPECT_EQ(PatternStage::liveInstances(), before + 1);
    EXPECT_EQ(filter->getPreviousStage(), input);

    // releasePreviousStage hands back the count and leaves the filter without input.
    EXPECT_EQ(input->retain(), 2);
    // The extra retain above keeps the input alive here: the count goes from 2 to 1. With the
    // filter's reference alone, this call would destroy the input and the later uses of the
    // pointer would be invalid.
    EXPECT_EQ(filter->releasePreviousStage(), 1);
    EXPECT_EQ(filter->getPreviousStage(), nullptr);
    // Without an input the call is harmless and returns 0.
    EXPECT_EQ(filter->releasePreviousStage(), 0);

    // Releasing the filter releases the input it holds, so the chain goes at once.
    ASSERT_EQ(filter->setPreviousStage(input), 0u);
    // The filter now holds the last reference, so the raw pointer is valid just as long as the
    // filter keeps its input.
    EXPECT_EQ(input->release(), 1);
    EXPECT_EQ(filter->release(), 0);
    EXPECT_EQ(PatternStage::liveInstances(), before);
}

}  // namespace
