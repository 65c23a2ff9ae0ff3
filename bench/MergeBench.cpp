// Cost of merging a strip onto a canvas against copying it.
//
// One 4096 x 64 three-band 8-bit strip (the mosaic's strip of a wide image) is merged onto a
// canvas strip in the fuzzy whole-pixel mode the mosaic uses, in the exact mode and in the
// per-band minimum mode, and copied with copyFrom as the baseline. One source pixel in ten
// carries the no-data value, in runs of varying length, so the masks hold many runs per row.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "core/SCIPixel.h"
#include "core/SCISceneBuffer.h"
#include "core/SCISceneBufferMerge.h"

namespace {

constexpr uint32_t kCols = 4096;
constexpr uint32_t kRows = 64;

struct Strips {
    Strips() : pixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr), noData(pixel), src(pixel, kCols, kRows, nullptr),
               dst(pixel, kCols, kRows, nullptr)
    {
        noData.setAllUint8(0);
        std::mt19937 rng(7);
        for (uint16_t b = 0; b < 3; ++b) {
            uint8_t* s = static_cast<uint8_t*>(src.getBandData(b));
            uint8_t* d = static_cast<uint8_t*>(dst.getBandData(b));
            for (uint32_t i = 0; i < kCols * kRows; ++i) {
                s[i] = uint8_t(20 + rng() % 200);
                d[i] = uint8_t(20 + rng() % 200);
            }
        }
        // Runs of no-data pixels, 1 to 20 long, covering about a tenth of each row.
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t c = rng() % 100; c < kCols; c += 100 + rng() % 100) {
                const uint32_t len = 1 + rng() % 20;
                for (uint32_t k = c; k < c + len && k < kCols; ++k)
                    for (uint16_t b = 0; b < 3; ++b)
                        static_cast<uint8_t*>(src.getBandData(b))[r * kCols + k] = 0;
            }
    }
    SCIPixel pixel;
    SCIPixel noData;
    SCISceneBuffer src;
    SCISceneBuffer dst;
};

Strips& strips()
{
    static Strips s;
    return s;
}

void BM_CopyFrom(benchmark::State& state)
{
    Strips& s = strips();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.dst.copyFrom(s.src));
    state.SetBytesProcessed(int64_t(state.iterations()) * kCols * kRows * 3);
}

void BM_Merge(benchmark::State& state)
{
    Strips& s = strips();
    const int32_t mode = int32_t(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.dst.merge(mode, s.src, &s.noData, 1.0));
    state.SetBytesProcessed(int64_t(state.iterations()) * kCols * kRows * 3);
}

BENCHMARK(BM_CopyFrom);
BENCHMARK(BM_Merge)->Arg(MERGE_MODE_EXACT)->Arg(MERGE_MODE_FUZZY)->Arg(MERGE_MODE_MINIMUM);

}  // namespace

BENCHMARK_MAIN();
