// Band selection over the shared pattern stage: band maps with repeats, skipped and missing
// bands read into a window inside a sentinel buffer; several inputs; the set-up's checks; the
// mapped background, no-data and range pixels; metadata; reads that fail part way.

#include "filters/SCIBandSelectFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SCIBandUseHint.h"
#include "metadata/SCIMetadataAccessors.h"
#include "support/PatternStage.h"

namespace {

RefPtr<PatternStage> makeInput(uint16_t bands, SCIDataType type = SCI_DATATYPE_UINT8, PatternFunction pattern = {})
{
    // The returned pointer takes over the single reference that create() makes, so one release
    // destroys an otherwise unused stage. The 64-row strips matter to the tests that count calls:
    // 100 rows make two strips, 64 and 36.
    PatternStageConfig config;
    config.width = 70;
    config.height = 120;
    config.numBands = bands;
    config.colorSpace = bands == 4 ? SCI_COLORSPACE_CMYK : bands == 1 ? SCI_COLORSPACE_GRAYSCALE : SCI_COLORSPACE_RGB;
    config.dataType = type;
    config.stripHeight = 64;
    config.pattern = std::move(pattern);
    return RefPtr<PatternStage>(PatternStage::create(config));
}

// Builds a filter over inputs[i], bands[i]; ASSERTs the status.
RefPtr<SCIBandSelectFilter> makeFilter(std::vector<SCIImageStage*> inputs, std::vector<int> bands,
                                       SCStatus expected = 0, SCIColorSpace space = SCI_COLORSPACE_RGB)
{
    // The number of bands comes from bands, so inputs must hold at least as many entries; a null
    // entry stands for an output band without input. An unexpected status is recorded as a
    // failure, yet the filter is returned all the same.
    RefPtr<SCIBandSelectFilter> filter(SCIBandSelectFilter::create());
    EXPECT_NE(filter, nullptr);
    EXPECT_EQ(filter->initialize(inputs.data(), bands.data(), uint16_t(bands.size()), space), expected);
    return filter;
}

std::vector<double> values(const SCIPixel& p)
{
    std::vector<double> out;
    for (uint16_t b = 0; b < p.getNumBands(); ++b)
        out.push_back(p.getSample(b).getDataType() == SCI_DATATYPE_UINT16 ? p.getSample(b).getUint16()
                                                                          : p.getSample(b).getUint8());
    return out;
}

// Every output band of the window holds its source band, or zeros for a band without input.
void expectBands(const SCISceneBuffer& buffer, const SCIScene& scene, const std::vector<PatternStage*>& inputs,
                 const std::vector<int>& bands)
{
    // Mismatches are counted and checked once at the end, so a shifted window gives one failure
    // instead of thousands.
    size_t wrong = 0;
    for (uint16_t j = 0; j < bands.size(); ++j)
        for (uint32_t r = 0; r < buffer.getNumRows(); ++r)
            for (uint32_t c = 0; c < buffer.getNumCols(); ++c) {
                // Buffer coordinates start at the window's corner and source coordinates at the
                // scene's: with a scene from (6, 11), buffer pixel (0, 0) must hold source pixel
                // (6, 11). The source band is bands[j], not the output band j.
                const double expected =
                    inputs[j] == nullptr
                        ? 0.0
                        : inputs[j]->storedValue(scene.getUpperLeftColInt() + c, scene.getUpperLeftRowInt() + r,
                                                 uint16_t(bands[j]), scene.getMagnification());
                wrong += readBufferSample(buffer, j, c, r) != expected;
            }
    EXPECT_EQ(wrong, 0u);
}

TEST(SCIBandSelectFilter, BandMapsReadIntoAWindowInsideTheBuffer)
{
    struct Case {
        const char* name;
        uint16_t sourceBands;
        SCIDataType type;
        std::vector<int> bands;
        std::vector<bool> hasInput;
    } cases[] = {
        {"identity", 3, SCI_DATATYPE_UINT8, {0, 1, 2}, {true, true, true}},
        {"identity 16-bit", 3, SCI_DATATYPE_UINT16, {0, 1, 2}, {true, true, true}},
        {"one band three times", 3, SCI_DATATYPE_UINT8, {0, 0, 0}, {true, true, true}},
        {"skip band 0 of four", 4, SCI_DATATYPE_UINT8, {3, 1, 2}, {true, true, true}},
        {"missing middle band", 3, SCI_DATATYPE_UINT16, {2, 0, 0}, {true, false, true}},
        {"grey to RGB", 1, SCI_DATATYPE_UINT8, {0, 0, 0}, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<PatternStage> input = makeInput(c.sourceBands, c.type);
        std::vector<SCIImageStage*> stages;
        std::vector<PatternStage*> expected;
        for (bool has : c.hasInput) {
            stages.push_back(has ? input.get() : nullptr);
            expected.push_back(has ? input.get() : nullptr);
        }
        RefPtr<SCIBandSelectFilter> filter = makeFilter(stages, c.bands);
        // Three output bands still count as one input: repeated uses of a stage are merged and
        // missing ones are not counted.
        EXPECT_EQ(filter->getNumInputs(), 1);
        EXPECT_EQ(filter->getStripHeight(), 64u);

        // The 50 x 100 window sits at (5, 8) in a 64 x 115 buffer, which leaves sentinel pixels on
        // all four sides: 5 left, 9 right, 8 above and 7 below. A write past any edge of the
        // window is therefore noticed.
        const SCIScene scene(6, 11, 50, 100, 1.0);
        SentinelBuffer out(filter->getPixelProps(), 64, 115, 5, 8, 50, 100);
        ASSERT_EQ(filter->read(scene, out.buffer()), 0u);
        expectBands(out.buffer(), scene, expected, c.bands);
        EXPECT_EQ(out.countChangedOutsideWindow(), 0u);
        // 100 rows at 64 per strip: the input is read once per output strip.
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeBegin), 1u);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeStrip), 2u);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), 1u);

        // A second read reuses the scratch plane and gives the same bands.
        SentinelBuffer again(filter->getPixelProps(), 50, 100);
        ASSERT_EQ(filter->read(scene, again.buffer()), 0u);
        expectBands(again.buffer(), scene, expected, c.bands);
    }
}

TEST(SCIBandSelectFilter, SeveralInputsAreEachReadOncePerStrip)
{
    RefPtr<PatternStage> a = makeInput(3);
    // Gives the second input a pattern of its own. The formula leaves the 8-bit range, for example
    // 200 + 7 * 99 = 893 at column 0, row 99, band 0, and expectBands asks the stage for its
    // stored value rather than repeating the formula.
    RefPtr<PatternStage> b = makeInput(3, SCI_DATATYPE_UINT8,
                                       [](int64_t col, int64_t row, uint16_t band, double) {
                                           return double(200 - col + 7 * row + 13 * band);
                                       });
    const std::vector<int> bands = {0, 2, 1, 2};
    RefPtr<SCIBandSelectFilter> filter =
        makeFilter({a.get(), b.get(), a.get(), b.get()}, bands, 0, SCI_COLORSPACE_MULTISPECTRAL);
    EXPECT_EQ(filter->getNumInputs(), 2);
    // Outputs 1 and 3 both ask for band 2 of b, so output 3 is marked as an alias of output 1. The
    // other two outputs use different bands of a.
    EXPECT_EQ(filter->getOutputBand(3).alias, 1);
    EXPECT_EQ(filter->getPreviousStage(), a.get());

    const SCIScene scene(0, 0, 70, 100, 1.0);
    SentinelBuffer out(filter->getPixelProps(), 75, 100, 5, 0, 70, 100);
    ASSERT_EQ(filter->read(scene, out.buffer()), 0u);
    expectBands(out.buffer(), scene, {a.get(), b.get(), a.get(), b.get()}, bands);
    EXPECT_EQ(out.countChangedOutsideWindow(), 0u);
    for (PatternStage* input : {a.get(), b.get()}) {
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeStrip), 2u);
        EXPECT_EQ(input->countCalls(PatternStageCall::DecodeEnd), 1u);
    }
}

TEST(SCIBandSelectFilter, SetUpRefusesWhatItCannotRead)
{
    RefPtr<PatternStage> four = makeInput(4);
    RefPtr<PatternStage> sixteen = makeInput(3, SCI_DATATYPE_UINT16);
    // Band numbers are ints, so values outside 16 bits reach the check: 65537 cut to 16 bits would
    // be 1, a valid band. With four bands, 3 is the highest number allowed and 4 the first
    // refused.
    struct Case {
        const char* name;
        std::vector<SCIImageStage*> inputs;
        std::vector<int> bands;
        SCStatus status;
    } cases[] = {
        {"band count", {four.get(), four.get(), four.get()}, {0, 4, 1}, SCI_STATUS_ILLEGAL_BAND_NUMBER},
        {"negative", {four.get(), four.get(), four.get()}, {-1, 1, 2}, SCI_STATUS_ILLEGAL_BAND_NUMBER},
        {"wraps to 1 in 16 bits", {four.get(), four.get(), four.get()}, {0, 65537, 2},
         SCI_STATUS_ILLEGAL_BAND_NUMBER},
        {"highest band", {four.get(), four.get(), four.get()}, {3, 3, 3}, 0},
        {"other data type", {four.get(), sixteen.get(), four.get()}, {0, 0, 0}, SCI_STATUS_MISMATCH_DATATYPE},
        {"no input at all", {nullptr, nullptr, nullptr}, {0, 0, 0}, SCI_STATUS_INVALID_ARGUMENT},
    };
    const int before = PatternStage::liveInstances();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The returned filter is a temporary and is destroyed at the end of this statement, before
        // the live stages are counted.
        makeFilter(c.inputs, c.bands, c.status);
    }
    // Filters that failed half way released what they had retained.
    EXPECT_EQ(PatternStage::liveInstances(), before);
    // retain() returns the new count: 2 means that the test held the one remaining reference. The
    // release that follows restores it.
    EXPECT_EQ(four->retain(), 2);
    EXPECT_EQ(four->release(), 1);
}

TEST(SCIBandSelectFilter, SpecialPixelsAreMappedBandByBand)
{
    PatternStageConfig config;
    config.background = std::vector<double>{10, 20, 30};
    RefPtr<PatternStage> withBackground(PatternStage::create(config));
    SCIPixel lo = withBackground->getPixelProps(), hi = lo;
    const uint8_t loValues[3] = {1, 2, 3}, hiValues[3] = {101, 102, 103};
    lo.setUint8Values(loValues);
    hi.setUint8Values(hiValues);
    ASSERT_EQ(withBackground->setDynamicRange(lo, hi), 0u);
    config.background.reset();
    config.noData = std::vector<double>{7, 8, 9};
    RefPtr<PatternStage> withNoData(PatternStage::create(config));

    {
        SCOPED_TRACE("one input, a band without input");
        RefPtr<SCIBandSelectFilter> filter = makeFilter({withBackground.get(), nullptr, withBackground.get()}, {2, 0, 0});
        ASSERT_NE(filter->getBackgroundPixel(), nullptr);
        // Output 0 takes band 2 and output 2 takes band 0, so 10, 20, 30 becomes 30, 0, 10; the
        // output without input gets 0.
        EXPECT_EQ(values(*filter->getBackgroundPixel()), (std::vector<double>{30, 0, 10}));
        EXPECT_EQ(filter->getNoDataPixel(), nullptr);
        EXPECT_EQ(values(filter->getMinDynamicRange()), (std::vector<double>{3, 0, 1}));
        // Without an input the maximum is 255, the top of the 8-bit range, and the minimum 0, so
        // that band has the full range rather than an empty one.
        EXPECT_EQ(values(filter->getMaxDynamicRange()), (std::vector<double>{103, 255, 101}));
    }
    {
        SCOPED_TRACE("two inputs, each with one kind");
        RefPtr<SCIBandSelectFilter> filter = makeFilter({withNoData.get(), withBackground.get()}, {1, 1});
        // One input with a background is enough for the filter to have one. An output whose stage
        // lacks that kind of pixel is filled with 0: the background becomes 0, 20 and the no-data
        // pixel 8, 0.
        ASSERT_NE(filter->getBackgroundPixel(), nullptr);
        EXPECT_EQ(values(*filter->getBackgroundPixel()), (std::vector<double>{0, 20}));
        ASSERT_NE(filter->getNoDataPixel(), nullptr);
        EXPECT_EQ(values(*filter->getNoDataPixel()), (std::vector<double>{8, 0}));
    }
    {
        SCOPED_TRACE("no input has either");
        RefPtr<PatternStage> plain = makeInput(3);
        RefPtr<SCIBandSelectFilter> filter = makeFilter({plain.get(), plain.get(), plain.get()}, {0, 1, 2});
        EXPECT_EQ(filter->getBackgroundPixel(), nullptr);
        EXPECT_EQ(filter->getNoDataPixel(), nullptr);
    }
}

TEST(SCIBandSelectFilter, MetadataSizesAndStripHeights)
{
    // A null name or a negative size leaves that entry out of the database.
    auto tag = [](PatternStage& stage, const char* name, double size) {
        SCIMetadataDatabase db;
        SCIMetadataWriteAccessor writer(db);
        if (name != nullptr) {
            ASSERT_EQ(writer.setInputName(name), 0u);
        }
        if (size >= 0) {
            ASSERT_EQ(writer.setInputFileSize(size), 0u);
        }
        ASSERT_EQ(stage.setMetadata(&db), 0u);
    };
    PatternStageConfig config;
    config.physicalFileSize = 1000;
    config.stripHeight = 32;
    RefPtr<PatternStage> a(PatternStage::create(config));
    config.physicalFileSize = 234;
    config.stripHeight = 8;
    RefPtr<PatternStage> b(PatternStage::create(config));
    RefPtr<PatternStage> c(PatternStage::create(config));
    tag(*a, "a", 1000.0);
    tag(*b, "b", 234.0);
    tag(*c, "", -1);  // an empty name is not joined

    RefPtr<SCIBandSelectFilter> filter = makeFilter({a.get(), b.get(), a.get(), c.get()}, {0, 0, 1, 2},
                                                    0, SCI_COLORSPACE_MULTISPECTRAL);
    const SCIMetadataReadAccessor meta(filter->getMetadata());
    const char* names = nullptr;
    ASSERT_EQ(meta.getInputName(names), 0u);
    EXPECT_STREQ(names, "a, b");
    double size = 0;
    ASSERT_EQ(meta.getInputFileSize(size), 0u);
    // This is 1000 + 234; c has no size entry and adds nothing. The physical size checked next
    // does include c and comes to 1468.
    EXPECT_EQ(size, 1234.0);
    // Each distinct input once.
    EXPECT_EQ(filter->getPhysicalFileSize(), 1000 + 234 + 234);
    // The inputs were brought to the first input's strip height.
    EXPECT_EQ(b->getStripHeight(), 32u);
    EXPECT_EQ(c->getStripHeight(), 32u);
    // A later change goes on to all three distinct inputs, which keeps their strips in step with
    // the filter's.
    EXPECT_EQ(filter->setStripHeight(20), 0u);
    for (PatternStage* s : {a.get(), b.get(), c.get()})
        EXPECT_EQ(s->getStripHeight(), 20u);
    // The inputs' own databases stay as they were.
    EXPECT_STREQ([&] {
        const char* t = nullptr;
        EXPECT_EQ(SCIMetadataReadAccessor(a->getMetadata()).getInputName(t), 0u);
        return t;
    }(), "a");

    RefPtr<PatternStage> d(PatternStage::create(config));
    RefPtr<SCIBandSelectFilter> untagged = makeFilter({d.get(), d.get(), d.get()}, {0, 1, 2});
    const SCIMetadataReadAccessor plain(untagged->getMetadata());
    // Without any size entry the joined metadata still holds a size, 0, whereas a missing name
    // leaves the name tag out altogether.
    ASSERT_EQ(plain.getInputFileSize(size), 0u);
    EXPECT_EQ(size, 0.0);
    EXPECT_FALSE(untagged->getMetadata().hasByTagNumber(SCI_METADATA_TAG_IMAGE_INPUT_NAME));
    EXPECT_EQ(untagged->getPhysicalFileSize(), 234);
}

// A failure of any input ends the read with its status and leaves no input inside a read.
TEST(SCIBandSelectFilter, FailingInputsLeaveNoInputBegun)
{
    // Here a feeds outputs 0 and 2, b feeds output 1, and a is begun first. An input whose begin
    // succeeded must be ended once, one whose begin failed must not, and an input after the failed
    // one is not begun at all.
    struct Case {
        const char* name;
        int failing;  // 0 = a, 1 = b
        PatternStageFailure::Where where;
        PatternStageFailure::How how;
        SCStatus status;
        size_t aEnds, bEnds, bBegins;
    } cases[] = {
        {"second input fails to begin", 1, PatternStageFailure::DecodeBegin, PatternStageFailure::Return, 4001, 1, 0, 1},
        {"first input fails to begin", 0, PatternStageFailure::DecodeBegin, PatternStageFailure::Return, 4002, 0, 0, 0},
        {"second input throws in a strip", 1, PatternStageFailure::DecodeStrip, PatternStageFailure::ThrowStatus,
         4003, 1, 1, 1},
        {"first input fails to end", 0, PatternStageFailure::DecodeEnd, PatternStageFailure::Return, 4004, 1, 1, 1},
        {"second input out of memory at the end", 1, PatternStageFailure::DecodeEnd,
         PatternStageFailure::ThrowBadAlloc, SC_STATUS_NO_MEMORY, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<PatternStage> a = makeInput(3);
        RefPtr<PatternStage> b = makeInput(3);
        PatternStageFailure failure;
        failure.where = c.where;
        failure.how = c.how;
        failure.status = c.status;
        failure.stripCall = 1;
        (c.failing == 0 ? a : b)->setFailure(failure);
        RefPtr<SCIBandSelectFilter> filter = makeFilter({a.get(), b.get(), a.get()}, {0, 1, 2});

        SentinelBuffer out(filter->getPixelProps(), 70, 100);
        // A failure comes back as a status even when an input throws: a thrown status as its
        // number, and running out of memory as SC_STATUS_NO_MEMORY.
        EXPECT_EQ(filter->read(SCIScene(0, 0, 70, 100, 1.0), out.buffer()), c.status);
        EXPECT_EQ(a->countCalls(PatternStageCall::DecodeEnd), c.aEnds);
        EXPECT_EQ(b->countCalls(PatternStageCall::DecodeBegin), c.bBegins);
        // When a fails to end, b must be ended nonetheless; stopping there would leave b inside a
        // read.
        EXPECT_EQ(b->countCalls(PatternStageCall::DecodeEnd), c.bEnds);

        // Both inputs can be read again on their own.
        a->setFailure(PatternStageFailure());
        b->setFailure(PatternStageFailure());
        // The same filter is read again, so state left from the failure, such as an input still
        // begun, would show up here.
        EXPECT_EQ(filter->read(SCIScene(0, 0, 70, 100, 1.0), out.buffer()), 0u);
    }
}

TEST(SCIBandSelectFilter, InputsLiveUntilTheFilterIsReleased)
{
    const int before = PatternStage::liveInstances();
    // Calling release() on the smart pointer hands its reference to the raw pointer without giving
    // it up, so from here on the test must release the stages and the filter by hand.
    PatternStage* a = makeInput(3).release();
    PatternStage* b = makeInput(3).release();
    SCIBandSelectFilter* filter = SCIBandSelectFilter::create();
    SCIImageStage* inputs[3] = {a, b, a};
    const int bands[3] = {0, 1, 2};
    ASSERT_EQ(filter->initialize(inputs, bands, 3, SCI_COLORSPACE_RGB), 0u);
    EXPECT_EQ(a->release(), 2);  // the record's reference and the previous-stage reference
    EXPECT_EQ(b->release(), 1);
    EXPECT_EQ(PatternStage::liveInstances(), before + 2);
    // A count of 0 destroys the filter, which lets go of its three references, two to a and one to
    // b, and with them both stages.
    EXPECT_EQ(filter->release(), 0);
    EXPECT_EQ(PatternStage::liveInstances(), before);
}

}  // namespace

namespace {

// A pattern stage that can be told which bands a read uses: it notes every hint and the one in
// force when its decode begins.
class HintedStage : public PatternStage, public SCIBandUseHint {
public:
    explicit HintedStage(const PatternStageConfig& config) : PatternStage(config) {}
    void setBandsUsed(const bool* used, uint16_t count) noexcept override
    {
        // A null pointer withdraws the hint and is stored as an empty vector; otherwise the flags
        // are copied, so the note stays valid after the caller's array is gone.
        current = used == nullptr ? std::vector<bool>() : std::vector<bool>(used, used + count);
        hints.push_back(current);
    }
    SCStatus decodeBegin(const SCIScene& scene) override
    {
        // Noted before the base class begins its decode, because the hint is withdrawn once the
        // read has begun.
        atBegin = current;
        return PatternStage::decodeBegin(scene);
    }
    // An empty current means that no hint is in force; atBegin keeps the value from the latest
    // decode begin.
    std::vector<bool> current, atBegin;
    std::vector<std::vector<bool>> hints;
};

} // namespace

TEST(SCIBandSelectFilter, InputsThatTakeAHintLearnTheBandsOfTheirReadOnly)
{
    PatternStageConfig config;
    config.width = 40;
    config.height = 30;
    config.numBands = 4;
    config.colorSpace = SCI_COLORSPACE_CMYK;
    RefPtr<HintedStage> hinted(new HintedStage(config));
    // The two inputs differ in size, 40 x 30 and 70 x 120, and the scene stays inside both. This
    // one takes no hints, so the filter has to read it without one.
    RefPtr<PatternStage> plain = makeInput(3);
    // Band 2 of the hinted input twice (the second a copy), band 0 once; band 1 of the other.
    const std::vector<int> bands = {2, 0, 2, 1};
    RefPtr<SCIBandSelectFilter> filter = makeFilter({hinted.get(), hinted.get(), hinted.get(), plain.get()},
                                                    bands, 0, SCI_COLORSPACE_MULTISPECTRAL);
    const SCIScene scene(0, 0, 40, 30, 1.0);
    SentinelBuffer out(filter->getPixelProps(), 40, 30, 0, 0, 40, 30);
    ASSERT_EQ(filter->read(scene, out.buffer()), 0u);
    expectBands(out.buffer(), scene, {hinted.get(), hinted.get(), hinted.get(), plain.get()}, bands);
    // There is one flag per band of the input, not per output: bands 2 and 0 are asked for, and
    // the second use of band 2 adds nothing.
    EXPECT_EQ(hinted->atBegin, (std::vector<bool>{true, false, true, false}));
    // Withdrawn once the read has begun: a direct read later uses every band.
    ASSERT_EQ(hinted->hints.size(), 2u);
    EXPECT_TRUE(hinted->current.empty());
}
