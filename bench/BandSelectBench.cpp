// Cost of band selection against reading its input directly.
//
// An 8192 x 8192 three-band 8-bit pattern stage with 64-row strips is read through
// SCIImageStage::read on the stage itself (the baseline) and through band-selection filters
// over it. The filter decodes its input straight into the caller's planes, so bands (0, 1, 2)
// must cost at most 1.2 times the baseline and every other permutation at most 1.5 times; the
// program prints both ratios and fails when either is above its limit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/SCISceneBuffer.h"
#include "filters/SCIBandSelectFilter.h"
#include "support/PatternStage.h"
#include "BenchTiming.h"

namespace {

constexpr uint32_t kSize = 8192;
constexpr uint32_t kStripHeight = 64;

using BandMap = std::array<int, 3>;
const BandMap kIdentity = {0, 1, 2};
const BandMap kPermutations[] = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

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
        identity = makeFilter(kIdentity);
        for (const BandMap& bands : kPermutations)
            permutations.push_back(makeFilter(bands));
        readDirectly();  // touch every page once
    }
    ~Fixture()
    {
        buffer.reset();
        identity->release();
        for (SCIBandSelectFilter* filter : permutations)
            filter->release();
        stage->release();
    }

    SCIBandSelectFilter* makeFilter(const BandMap& bands)
    {
        SCIBandSelectFilter* filter = SCIBandSelectFilter::create();
        SCIImageStage* inputs[3] = {stage, stage, stage};
        if (filter == nullptr || filter->initialize(inputs, bands.data(), 3, SCI_COLORSPACE_RGB) != SC_STATUS_SUCCESS)
            std::abort();
        return filter;
    }

    void read(SCIImageStage& s)
    {
        if (s.read(scene, *buffer) != SC_STATUS_SUCCESS)
            std::abort();
    }
    void readDirectly() { read(*stage); }

    PatternStage* stage;
    SCIBandSelectFilter* identity;
    std::vector<SCIBandSelectFilter*> permutations;
    const SCIScene scene{0, 0, kSize, kSize, 1.0};
    std::unique_ptr<SCISceneBuffer> buffer;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ReadStageDirectly(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.readDirectly();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
BENCHMARK(BM_ReadStageDirectly)->Unit(benchmark::kMillisecond);

void BM_BandSelectIdentity(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        f.read(*f.identity);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
BENCHMARK(BM_BandSelectIdentity)->Unit(benchmark::kMillisecond);

void BM_BandSelectPermutation(benchmark::State& state)
{
    Fixture& f = fixture();
    SCIBandSelectFilter& filter = *f.permutations[size_t(state.range(0))];
    for (auto _ : state) {
        f.read(filter);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 3);
}
BENCHMARK(BM_BandSelectPermutation)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();

    // Ratios from interleaved runs, best of each: other load on the machine only ever adds
    // time, so the minimum is the steadiest estimate of each side.
    Fixture& f = fixture();
    double direct = 1e30, identity = 1e30;
    std::vector<double> permuted(f.permutations.size(), 1e30);
    for (int i = 0; i < 11; ++i) {
        direct = std::min(direct, seconds([&] { f.readDirectly(); }));
        identity = std::min(identity, seconds([&] { f.read(*f.identity); }));
        for (size_t p = 0; p < permuted.size(); ++p)
            permuted[p] = std::min(permuted[p], seconds([&] { f.read(*f.permutations[p]); }));
    }
    const double identityRatio = identity / direct;
    const double worstPermutation = *std::max_element(permuted.begin(), permuted.end());
    const double permutationRatio = worstPermutation / direct;
    std::printf("direct read %.2f ms, bands (0, 1, 2) %.2f ms: ratio %.3f (limit 1.2)\n", direct * 1e3,
                identity * 1e3, identityRatio);
    std::printf("slowest other permutation %.2f ms: ratio %.3f (limit 1.5)\n", worstPermutation * 1e3,
                permutationRatio);
    benchmark::Shutdown();
    return identityRatio <= 1.2 && permutationRatio <= 1.5 ? 0 : 1;
}
