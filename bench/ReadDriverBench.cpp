// Cost of the strip-by-strip read driver against the stage's own strip fills.
//
// An 8192 x 8192 three-band 8-bit pattern stage with 64-row strips is read through
// SCIImageStage::read, and, as the baseline, filled by calling its decodeStrip directly on
// windows over the same buffer made beforehand. The driver copies no pixels, so the two must
// be within 10 %; the program prints the ratio and fails when it is above 1.1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/SCISceneBuffer.h"
#include "support/PatternStage.h"
#include "BenchTiming.h"

namespace {

constexpr uint32_t kSize = 8192;
constexpr uint32_t kStripHeight = 64;

struct Fixture {
    Fixture()
    {
        PatternStageConfig config;
        config.width = kSize;
        config.height = kSize;
        config.stripHeight = kStripHeight;
        config.logCalls = false;
        stage = PatternStage::create(config);
        buffer = std::make_unique<SCISceneBuffer>(stage->getPixelProps(), kSize, kSize, nullptr);
        for (uint32_t row = 0; row < kSize; row += kStripHeight) {
            strips.emplace_back(0, row, kSize, std::min(kStripHeight, kSize - row), 1.0);
            windows.push_back(std::make_unique<SCISceneBuffer>(*buffer, 0, row, kSize, strips.back().getNumRowsInt()));
        }
        readThroughDriver();  // touch every page once
    }
    ~Fixture()
    {
        windows.clear();
        buffer.reset();
        stage->release();
    }

    void readThroughDriver()
    {
        if (stage->read(scene, *buffer) != SC_STATUS_SUCCESS)
            std::abort();
    }

    void fillDirectly()
    {
        for (size_t i = 0; i < strips.size(); ++i)
            if (stage->decodeStrip(*windows[i], strips[i]) != SC_STATUS_SUCCESS)
                std::abort();
    }

    PatternStage* stage;
    const SCIScene scene{0, 0, kSize, kSize, 1.0};
    std::unique_ptr<SCISceneBuffer> buffer;
    std::vector<SCIScene> strips;
    std::vector<std::unique_ptr<SCISceneBuffer>> windows;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadThroughDriver(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.readThroughDriver();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
BENCHMARK(BM_ReadThroughDriver)->Unit(benchmark::kMillisecond);

void BM_DirectStripFills(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.fillDirectly();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
BENCHMARK(BM_DirectStripFills)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    // The ratio from interleaved runs, best of each: other load on the machine only ever adds
    // time, so the minimum is the steadiest estimate of each side.
    Fixture& f = fixture();
    double driver = 1e30, direct = 1e30;
    for (int i = 0; i < 15; ++i) {
        driver = std::min(driver, seconds([&] { f.readThroughDriver(); }));
        direct = std::min(direct, seconds([&] { f.fillDirectly(); }));
    }
    const double ratio = driver / direct;
    std::printf("read driver %.2f ms, direct strip fills %.2f ms, ratio %.3f (limit 1.1)\n", driver * 1e3,
                direct * 1e3, ratio);
    benchmark::Shutdown();
    return ratio <= 1.1 ? 0 : 1;
}
