// Speed and memory of MG2 decoding.
//
// Speed: a 4096 x 4096 RGB image is encoded by the test-side MG2 encoder at about 1 to 2 bits
// per pixel, and as a 9/7 JP2 of a similar size by opj_compress. The whole MG2 image is read
// through MG2ImageReader (SCIImageStage::read into an RGB buffer, the path the facade takes),
// and the JP2 is decoded by the bare in-process OpenJPEG reference (one thread, the decode calls
// only). Both are timed per megapixel in this run, best of a few; target: MG2 at least 2x faster.
//
// Memory: the heap that the decoder holds at its peak while a 1024 x 1024 window of a
// 16384 x 16384 RGB image is read (every allocation of this program is counted; the index made
// at open and the caller's buffer are excluded); limit 32 MiB.
//
// MG2_BENCH_DECODE_ONLY=1 in the environment runs only repeated MG2 decodes, for profiling.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCIODynamicMemStream.h"
#include "sid/mg2/MG2ImageReader.h"
#include "support/ByteWriter.h"
#include "support/MG2ImageEncoder.h"
#include "support/MG2TileEncoder.h"
#include "BenchTiming.h"
#include "OpenJPEGReference.h"

// Heap accounting for the memory check: every operator new of this program.
namespace {
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void noteAlloc(void* p)
{
    if (!p)
        return;
    const int64_t now = g_live.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

void* operator new(size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    noteAlloc(p);
    return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    void* p = std::malloc(n ? n : 1);
    noteAlloc(p);
    return p;
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept
{
    if (!p)
        return;
    g_live.fetch_sub(int64_t(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

struct ReaderReleaser {
    void operator()(MG2ImageReader* r) const { r->release(); }
};

// Smooth shapes, edges and fine texture, different per band: a stand-in for an aerial photo.
std::vector<std::vector<uint8_t>> photo(uint32_t size)
{
    std::vector<std::vector<uint8_t>> planes(3, std::vector<uint8_t>(size_t(size) * size));
    std::mt19937 rng(5);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const double base = 120 + 60 * std::sin(x * 0.011) * std::cos(y * 0.007) + (((x / 97) + (y / 61)) % 3) * 18;
            const double texture = double(rng() % 13) - 6;
            for (uint32_t b = 0; b < 3; ++b)
                planes[b][size_t(y) * size + x] =
                    uint8_t(std::clamp(base + texture * (b + 1) * 0.5 + b * 20.0 - 20.0, 0.0, 255.0));
        }
    return planes;
}

double bitsPerPixel(size_t bytes, uint32_t size) { return double(bytes) * 8.0 / (double(size) * size); }

bool readWhole(MG2ImageReader& reader, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    SCISceneBuffer buffer(reader.getPixelProps(), w, h, nullptr);
    return reader.read(SCIScene(x, y, w, h, 1.0), buffer) == 0;
}

void speed()
{
    const uint32_t size = 4096;
    auto planes = photo(size);
    MG2EncodeOptions o;
    o.levels = 5;
    o.blockSize = 512;
    o.tileWidth = o.tileHeight = 128;
    o.step = 9.0f;
    std::vector<uint8_t> file = encodeMG2Image(planes, size, size, o).build().vector();
    if (std::getenv("MG2_BENCH_DECODE_ONLY")) {
        // For profiling: repeated MG2 decodes only.
        auto again = makeMemStream(file);
        std::unique_ptr<MG2ImageReader, ReaderReleaser> r(MG2ImageReader::create());
        if (r->initialize(again.get(), nullptr, SIDMemoryUsageDefault, SIDStreamUsageOpenClose) != 0)
            std::exit(1);
        for (int i = 0; i < 8; ++i)
            std::printf("%.1f ms/MP\n", seconds([&] { readWhole(*r, 0, 0, size, size); }) * 1e3 / (size * size / 1e6));
        std::exit(0);
    }
    const double bpp = bitsPerPixel(file.size(), size);
    std::printf("MG2 file: %zu bytes, %.2f bits per pixel (step %.1f)\n", file.size(), bpp, double(o.step));

    char dir[] = "/tmp/mg2benchXXXXXX";
    if (!mkdtemp(dir)) {
        std::printf("no temporary folder\n");
        return;
    }
    const std::string jp2 = std::string(dir) + "/ref.jp2";
    std::vector<uint8_t> planar;
    for (const auto& p : planes)
        planar.insert(planar.end(), p.begin(), p.end());
    const double ratio = double(planar.size()) / double(file.size());
    std::fflush(stdout);
    const bool encoded = openjpeg_reference::encodeWithOpjCompress(planar, size, size, 3, jp2,
                                                                   {"-I", "-r", std::to_string(ratio)});
    planar.clear();
    planar.shrink_to_fit();
    if (!encoded) {
        std::printf("opj_compress failed: no reference\n");
        return;
    }
    FILE* f = std::fopen(jp2.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const long jp2Size = std::ftell(f);
    std::fclose(f);
    std::printf("JP2 reference: %ld bytes, %.2f bits per pixel\n", jp2Size, bitsPerPixel(size_t(jp2Size), size));

    auto stream = makeMemStream(file);
    std::unique_ptr<MG2ImageReader, ReaderReleaser> reader(MG2ImageReader::create());
    if (reader->initialize(stream.get(), nullptr, SIDMemoryUsageDefault, SIDStreamUsageOpenClose) != 0) {
        std::printf("MG2 open failed\n");
        return;
    }
    double mg2 = 1e30, opj = 1e30;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        mg2 = std::min(mg2, seconds([&] { ok = ok && readWhole(*reader, 0, 0, size, size); }));
        opj = std::min(opj, seconds([&] {
                           ok = ok && openjpeg_reference::decodeRegion(jp2, {0, 0, size, size}, {0, {}});
                       }));
    }
    const double mp = double(size) * size / 1e6;
    std::printf("MG2 decode %.1f ms/MP, OpenJPEG %.1f ms/MP%s\n", mg2 * 1e3 / mp, opj * 1e3 / mp,
                ok ? "" : " (a decode failed)");
    std::printf("speed ratio OpenJPEG / MG2: %.2f (limit: at least 2.00) %s\n", opj / mg2, opj / mg2 >= 2.0 ? "met" : "MISSED");
    std::remove(jp2.c_str());
    rmdir(dir);
}

// A 16384 x 16384 RGB file with a 1024 x 1024-sample block grid and 128 x 128 tiles, each tile
// holding a few coded values and a run to its end (the decoder's memory does not depend on them).
std::vector<uint8_t> bigFile()
{
    const uint32_t size = 16384, levels = 6;
    MG2Writer writer(size, size, levels, 3);
    writer.setBlockSize(1024);
    uint64_t freq[256] = {};
    freq[150] = freq[170] = freq[190] = freq[105] = freq[106] = 1;
    MG2TestHuffmanCode code = makeMG2HuffmanCode(freq);
    std::mt19937 rng(3);
    for (MG2WriterSubband& sub : writer.subbands)
        for (MG2WriterBlock& block : sub.blocks) {
            const uint32_t bw = uint32_t(block.rect.x1 - block.rect.x0 + 1), bh = uint32_t(block.rect.y1 - block.rect.y0 + 1);
            for (auto& slot : block.bands) {
                MG2WriterBand band;
                std::copy(std::begin(code.counts), std::end(code.counts), band.codeCounts.begin());
                band.symbols = code.symbols;
                band.step = 1.0f;
                band.tileWidth = band.tileHeight = 128;
                for (uint32_t ty = 0; ty < bh; ty += 128)
                    for (uint32_t tx = 0; tx < bw; tx += 128) {
                        const uint32_t n = std::min(128u, bw - tx) * std::min(128u, bh - ty);
                        std::vector<MG2TestSymbol> symbols = {{150, 0, 0}, {uint8_t(rng() % 2 ? 170 : 190), 0, 0}};
                        for (uint32_t left = n - 2; left > 0;) {
                            const uint32_t run = std::min(left, 65535u);
                            symbols.push_back(run <= 255 ? MG2TestSymbol{105, run, 8} : MG2TestSymbol{106, run, 16});
                            left -= run;
                        }
                        band.tiles.push_back(encodeMG2Symbols(symbols, code));
                    }
                slot = std::move(band);
            }
        }
    return writer.build().vector();
}

void memory()
{
    std::vector<uint8_t> file = bigFile();
    auto stream = makeMemStream(file);
    std::unique_ptr<MG2ImageReader, ReaderReleaser> reader(MG2ImageReader::create());
    if (reader->initialize(stream.get(), nullptr, SIDMemoryUsageDefault, SIDStreamUsageOpenClose) != 0) {
        std::printf("big MG2 open failed\n");
        return;
    }
    SCISceneBuffer buffer(reader->getPixelProps(), 1024, 1024, nullptr);
    const int64_t before = g_live.load();
    g_peak.store(before);
    const SCStatus status = reader->read(SCIScene(7000, 5000, 1024, 1024, 1.0), buffer);
    const double peakMiB = double(g_peak.load() - before) / (1024.0 * 1024.0);
    std::printf("decoder peak heap for a 1024 x 1024 window of 16384 x 16384 RGB: %.1f MiB (limit: 32 MiB) %s%s\n",
                peakMiB, peakMiB < 32.0 ? "met" : "MISSED", status == 0 ? "" : " (the read failed)");
}

}  // namespace

int main()
{
    // Memory first, before the speed run has grown any scratch buffer.
    memory();
    speed();
    return 0;
}
