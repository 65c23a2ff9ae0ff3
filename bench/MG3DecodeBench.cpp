// Cost of decoding a lossless MG3 image through MG3DecoderTool (file bytes in memory, packet
// database, file-backed plane store, subblock decoding, pipelined 5/3 synthesis, strips of 64
// rows into an RGB buffer), against a bare single-threaded in-process OpenJPEG decode of a
// lossless 5/3 JP2 of the same pixels (decode calls only, nothing written). Cases: the whole
// 4096 x 4096 image, a 1024 x 1024 window, and the whole image at magnification 1/4. Each
// reports ms per megapixel of output and the ratio to OpenJPEG ("vs_opj", limit 1.0), and the
// decoder's peak heap while it reads (allocations counted in this program).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "sid/mg3/MG3DecoderTool.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PlaneStoreClient.h"
#include "support/MG3FileWriter.h"
#include "support/MG3SubblockEncoder.h"
#include "support/MG3DecodeChain.h"
#include "OpenJPEGReference.h"

// Heap accounting: current and peak bytes of live allocations.
namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void* countedAlloc(size_t n)
{
    void* p = std::malloc(n + 16);
    if (!p)
        throw std::bad_alloc();
    *static_cast<size_t*>(p) = n;
    const int64_t live = g_live.fetch_add(int64_t(n)) + int64_t(n);
    int64_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(p) + 16;
}

void countedFree(void* p) noexcept
{
    if (!p)
        return;
    char* base = static_cast<char*>(p) - 16;
    g_live.fetch_sub(int64_t(*reinterpret_cast<size_t*>(base)));
    std::free(base);
}
}  // namespace

void* operator new(size_t n) { return countedAlloc(n); }
void* operator new[](size_t n) { return countedAlloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    try {
        return countedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    try {
        return countedAlloc(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }

namespace {

constexpr uint32_t kSize = 4096;

struct Fixture {
    std::vector<uint8_t> mg3;
    std::string dir, jp2;
    bool ok = false;

    Fixture()
    {
        std::vector<std::vector<int64_t>> px(3, std::vector<int64_t>(size_t(kSize) * kSize));
        std::vector<uint8_t> planar(size_t(kSize) * kSize * 3);
        uint32_t seed = 1;
        for (int c = 0; c < 3; ++c)
            for (uint32_t y = 0; y < kSize; ++y)
                for (uint32_t x = 0; x < kSize; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const uint8_t v =
                        uint8_t(((x >> 4) * (c + 1) + (y >> 3) + ((x * y) >> 12) + ((seed >> 16) & 15)) & 255);
                    px[size_t(c)][size_t(y) * kSize + x] = v;
                    planar[size_t(c) * kSize * kSize + size_t(y) * kSize + x] = v;
                }
        MG3FileWriterOptions o;
        o.levels = 5;
        o.subblockSize = 64;
        o.colorTransform = 4;
        o.planes.layout = MG3PlanesetLayout::kDataFirst;
        mg3 = writeMG3File(px, kSize, kSize, o).bytes;
        char tmpl[] = "/tmp/mg3benchXXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            return;
        dir = tmpl;
        jp2 = dir + "/image.jp2";
        // opj_compress without -I: the reversible 5/3 transform, lossless.
        ok = openjpeg_reference::encodeWithOpjCompress(planar, kSize, kSize, 3, jp2, {"-n", "6"});
    }
    ~Fixture()
    {
        std::remove(jp2.c_str());
        rmdir(dir.c_str());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

struct Region {
    uint32_t level, x, y, w, h; // in pixels of the image at the level
};

// One bare OpenJPEG decode of the region, in seconds, or -1 when it fails.
double bareSeconds(const Region& r)
{
    const auto t0 = std::chrono::steady_clock::now();
    if (!openjpeg_reference::decodeRegion(fixture().jp2, {r.x, r.y, r.w, r.h}, {r.level, {}}))
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void decodeMG3(benchmark::State& state, Region r)
{
    if (!fixture().ok) {
        state.SkipWithError("opj_compress did not make the reference image");
        return;
    }
    // Each iteration decodes with both, one right after the other, and the best of each counts:
    // on a shared machine the load changes over seconds, and alternating lets both meet it alike.
    double best = 1e30, bestRead = 1e30, bare = 1e30;
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = g_live.load();
        g_peak.store(before);
        const auto t0 = std::chrono::steady_clock::now();
        MG3DecodeChain chain;
        if (chain.open(fixture().mg3, MG3_MEMORY_MODEL_FULL, 64) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        SCISceneBuffer buffer(chain.tool->getPixelProps(), r.w, r.h, nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        if (chain.tool->read(SCIScene(r.x, r.y, r.w, r.h, 1.0 / double(1u << r.level)), buffer) != 0) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.getBandData(0));
        const auto t2 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t2 - t0).count());
        bestRead = std::min(bestRead, std::chrono::duration<double>(t2 - t1).count());
        // Peak heap of the open and decode (operator new only: the memory stream and the scene
        // buffer allocate with malloc).
        peak = std::max(peak, g_peak.load() - before);
        const double b = bareSeconds(r);
        if (b < 0) {
            state.SkipWithError("OpenJPEG could not decode the reference image");
            return;
        }
        bare = std::min(bare, b);
    }
    const double mpix = double(r.w) * r.h / 1e6;
    state.counters["ms_per_MP"] = best * 1e3 / mpix;
    state.counters["peak_heap_MiB"] = double(peak) / (1 << 20);
    if (bare > 0) {
        state.counters["vs_opj"] = best / bare;
        state.counters["read_vs_opj"] = bestRead / bare;
        std::printf("MG3 %ux%u at level %u: %.1f ms (open and read; the read alone %.1f ms) vs OpenJPEG %.1f ms, "
                    "ratio %.2f, read alone %.2f (limit 1.0)\n",
                    r.w, r.h, r.level, best * 1e3, bestRead * 1e3, bare * 1e3, best / bare, bestRead / bare);
    }
}

// Serves one coded 64 x 64 subblock (three bands) for every subblock of every subband, so that a
// 16384 x 16384 image needs no file: the decoder's own memory for a window is what is measured.
class RepeatingClient : public MG3PlaneStoreClient {
public:
    explicit RepeatingClient(MG3TestSubblockPlanes planes) : MG3PlaneStoreClient(nullptr, nullptr), m_planes(std::move(planes)) {}
    bool hasPlanes(uint8_t, uint32_t, uint32_t) override { return true; }
    SCStatus getSubblockPlanes(uint8_t, uint32_t, MG3PlaneRecord* records) override
    {
        clearPlaneRecords(records, uint32_t(m_planes.size()));
        for (size_t i = 0; i < m_planes.size(); ++i) {
            if (!m_planes[i].present)
                continue;
            records[i].data = const_cast<uint8_t*>(m_planes[i].bytes.data());
            records[i].length = uint32_t(m_planes[i].bytes.size());
            records[i].flags = MG3PlaneRecord::kPresent | (m_planes[i].raw ? MG3PlaneRecord::kRaw : 0);
        }
        return 0;
    }

private:
    MG3TestSubblockPlanes m_planes;
};

void windowHeapOfLargeImage(benchmark::State& state)
{
    MG3ImageHeaderValues v;
    v.imageId = 1;
    v.width = v.height = 16384;
    v.numLevels = 5;
    v.numBands = 3;
    v.subblockSize = 64;
    v.dataType = 5;
    v.maxValue = 255;
    v.colorCode = 10;
    v.colorTransform = 4;
    MG3ImageInfo info(v);
    std::vector<std::vector<int32_t>> coef(3, std::vector<int32_t>(64 * 64));
    uint32_t seed = 7;
    for (auto& band : coef)
        for (auto& c : band) {
            seed = seed * 1103515245u + 12345u;
            c = int32_t((seed >> 16) % 41) - 20;
        }
    const MG3TestSubblockPlanes planes = encodeMG3Subblock(coef, 64, 64, 4);
    int64_t peak = 0;
    double best = 1e30;
    for (auto _ : state) {
        MG3DecoderTool* tool = MG3DecoderTool::create();
        MG3DecoderToolSource source;
        source.numLevels = 5;
        if (!tool || tool->initialize(&info, new RepeatingClient(planes), source) != 0 || tool->setStripHeight(64) != 0) {
            state.SkipWithError("set-up failed");
            return;
        }
        SCISceneBuffer buffer(tool->getPixelProps(), 1024, 1024, nullptr);
        const int64_t before = g_live.load();
        g_peak.store(before);
        const auto t0 = std::chrono::steady_clock::now();
        if (tool->read(SCIScene(8192, 8192, 1024, 1024, 1.0), buffer) != 0) {
            state.SkipWithError("read failed");
            tool->release();
            return;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        peak = std::max(peak, g_peak.load() - before);
        tool->release();
    }
    state.counters["peak_heap_MiB"] = double(peak) / (1 << 20);
    std::printf("MG3 1024x1024 window of a 16384x16384 image: %.1f ms, decoder peak heap %.2f MiB (limit 32)\n",
                best * 1e3, double(peak) / (1 << 20));
}

BENCHMARK(windowHeapOfLargeImage)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(decodeMG3, whole_4096, Region{0, 0, 0, kSize, kSize})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(decodeMG3, window_1024, Region{0, 1536, 1536, 1024, 1024})->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK_CAPTURE(decodeMG3, quarter_1024, Region{2, 0, 0, 1024, 1024})->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
