// Cost of nearest-neighbour resampling through the multi-resolution filter.
//
// An 8192 x 8192 three-band 8-bit pattern stage with 64-row strips is read through an
// SCIMultiResFilter at scale 0.5 (4096 x 4096 output) and at scale 2 (16384 x 16384 output).
// Each is timed two ways: the whole filter read (the input's own strip fills included) and the
// resampler alone over a source buffer filled beforehand. The baseline is a plain copy of as
// many bytes as the output holds. The program prints each time as a ratio to that copy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/SCISceneBuffer.h"
#include "filters/SCIMultiResFilter.h"
#include "filters/SCIResampler.h"
#include "support/PatternStage.h"
#include "BenchTiming.h"

namespace {

constexpr uint32_t kSize = 8192;
constexpr uint32_t kStripHeight = 64;

PatternStage& input()
{
    static PatternStage* stage = [] {
        PatternStageConfig config;
        config.width = kSize;
        config.height = kSize;
        config.stripHeight = kStripHeight;
        config.logCalls = false;
        return PatternStage::create(config);
    }();
    return *stage;
}

struct Case {
    explicit Case(double scale) : outSize(uint32_t(kSize * scale))
    {
        filter = SCIMultiResFilter::create();
        filter->setScaleFactors(scale, scale);
        if (filter->initialize(&input(), scale, 1.0, 1.0) != SC_STATUS_SUCCESS)
            std::abort();
        scene = SCIScene(0, 0, outSize, outSize, 1.0);
        out = std::make_unique<SCISceneBuffer>(input().getPixelProps(), outSize, outSize, nullptr);
        copyFrom = std::make_unique<SCISceneBuffer>(input().getPixelProps(), outSize, outSize, nullptr);
        src = std::make_unique<SCISceneBuffer>(input().getPixelProps(), kSize, kSize, nullptr);
        if (input().read(SCIScene(0, 0, kSize, kSize, 1.0), *src) != SC_STATUS_SUCCESS)
            std::abort();
        resampler.reset(newResampler(SCI_DATATYPE_UINT8, SCI_RESAMPLE_NEAREST));
        step = float(1.0 / scale);
        readThroughFilter();  // touch every page once
        copyBytes();
    }
    ~Case() { filter->release(); }

    void readThroughFilter()
    {
        if (filter->read(scene, *out) != SC_STATUS_SUCCESS)
            std::abort();
    }
    void resampleOnly()
    {
        resampler->resample(*out, SCIRect{0, 0, int32_t(outSize) - 1, int32_t(outSize) - 1}, *src,
                            SCIRect{0, 0, int32_t(kSize) - 1, int32_t(kSize) - 1}, 0.0f, 0.0f, step, step);
    }
    void copyBytes()
    {
        const size_t plane = size_t(outSize) * outSize;
        for (uint16_t b = 0; b < 3; ++b)
            std::memcpy(out->getBandData(b), copyFrom->getBandData(b), plane);
    }

    uint32_t outSize;
    SCIMultiResFilter* filter;
    SCIScene scene;
    std::unique_ptr<SCISceneBuffer> out, copyFrom, src;
    std::unique_ptr<SCIResampler> resampler;
    float step;
};

Case& caseFor(double scale)
{
    static Case half(0.5);
    static Case twice(2.0);
    return scale < 1 ? half : twice;
}

template <void (Case::*Run)()>
void run(benchmark::State& state)
{
    Case& c = caseFor(state.range(0) == 0 ? 0.5 : 2.0);
    for (auto _ : state) {
        (c.*Run)();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * c.outSize * c.outSize * 3);
}
BENCHMARK(run<&Case::readThroughFilter>)->Name("FilterRead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(run<&Case::resampleOnly>)->Name("ResampleOnly")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(run<&Case::copyBytes>)->Name("CopyOutputBytes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    // Interleaved runs, best of each: other load only ever adds time.
    for (double scale : {0.5, 2.0}) {
        Case& c = caseFor(scale);
        double filter = 1e30, resample = 1e30, copy = 1e30;
        for (int i = 0; i < 5; ++i) {
            filter = std::min(filter, seconds([&] { c.readThroughFilter(); }));
            resample = std::min(resample, seconds([&] { c.resampleOnly(); }));
            copy = std::min(copy, seconds([&] { c.copyBytes(); }));
        }
        std::printf("nearest by %.1f (%u x %u output): filter read %.1f ms (ratio %.2f), resampler alone %.1f ms "
                    "(ratio %.2f), copy of the output bytes %.1f ms\n",
                    scale, c.outSize, c.outSize, filter * 1e3, filter / copy, resample * 1e3, resample / copy,
                    copy * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}
