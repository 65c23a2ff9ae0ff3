// Cost of reading a JPEG 2000 image strip by strip through the image stage and the band
// decoder, against opj_decompress -threads 1 decoding the same region at the same reduction.
//
// The program encodes a 4096 x 4096 RGB image (9/7, one tile) with opj_compress into a
// temporary directory, then reads the whole image and a 1024 x 1024 window at magnification 1,
// and the whole image (1024 x 1024) and a 512 x 512 window at magnification 1/4: through the
// image stage (J2KImageReader opened as the facade opens it, SCIImageStage::read into an
// RGB buffer), and directly through Jpeg2000ReaderStreamSource and J2KBandDecoder in the
// 16-row strips the read driver asks for. Each case reports its time as a ratio to the
// reference decode (the "vs_opj" counter; target at most 1.3). That reference includes process start-up and writing opj_decompress's
// raw output file, so "vs_one_decode" also compares with one single-threaded OpenJPEG decode
// of the same area in this process (file opened, header read, one opj_decode call).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCFileSpec.h"
#include "j2k/J2KImageReader.h"
#include "j2k/J2KBandDecoder.h"
#include "j2k/Jpeg2000ReaderSource.h"
#include "OpenJPEGReference.h"

namespace {

constexpr uint32_t kSize = 4096;

using openjpeg_reference::runProgram;

struct Image {
    std::string dir, path;
    bool ok = false;
    Image() {
        char tmpl[] = "/tmp/j2kbenchXXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        dir = tmpl;
        std::string raw = dir + "/in.raw";
        {
            // Smooth bands with a little texture, 8-bit, planar RGB.
            std::vector<uint8_t> plane(size_t(kSize) * kSize);
            std::ofstream out(raw, std::ios::binary);
            uint32_t seed = 1;
            for (int c = 0; c < 3; ++c) {
                for (uint32_t y = 0; y < kSize; ++y)
                    for (uint32_t x = 0; x < kSize; ++x) {
                        seed = seed * 1103515245u + 12345u;
                        plane[size_t(y) * kSize + x] =
                            uint8_t(((x >> 4) * (c + 1) + (y >> 3) + ((x * y) >> 12) + ((seed >> 16) & 15)) & 255);
                    }
                out.write(reinterpret_cast<const char*>(plane.data()), plane.size());
            }
        }
        path = dir + "/image.jp2";
        ok = runProgram({"opj_compress", "-i", raw, "-o", path, "-F", "4096,4096,3,8,u", "-I", "-r", "20"});
        std::remove(raw.c_str());
    }
    ~Image() {
        std::remove(path.c_str());
        std::remove((dir + "/out.raw").c_str());
        rmdir(dir.c_str());
    }
};

Image& image() {
    static Image i;
    return i;
}

struct Case {
    uint32_t level, x, y, w, h;
};

// Seconds of the fastest of three reference decodes of the case.
double referenceSeconds(const Case& c) {
    static std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>, double> cache;
    auto key = std::make_tuple(c.level, c.x, c.y, c.w, c.h);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // opj_decompress takes the area in full-resolution image coordinates.
    uint32_t s = 1u << c.level;
    std::string area = std::to_string(c.x * s) + "," + std::to_string(c.y * s) + "," +
                       std::to_string((c.x + c.w) * s) + "," + std::to_string((c.y + c.h) * s);
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (!runProgram({"opj_decompress", "-threads", "1", "-i", image().path, "-o", image().dir + "/out.raw", "-r",
                  std::to_string(c.level), "-d", area}))
            return cache[key] = -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return cache[key] = best;
}

// Seconds of the fastest of three in-process decodes of the area in one call.
double oneDecodeSeconds(const Case& c) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        Jpeg2000ReaderStreamSource source;
        if (source.initialize(SCFileSpec(image().path.c_str()), false) != 0 || source.openCodestream(0) != 0)
            return -1;
        if (source.getControl()->reopen() != 0) return -1;
        std::unique_ptr<J2KCodec> codec;
        if (J2KCodec::create(source.getCompressedSource()->getStream(), source.getCodestreamWindow(0), {}, codec) != 0 ||
            codec->setLevel(c.level) != 0)
            return -1;
        uint32_t s = 1u << c.level;
        J2KImagePtr decoded;
        if (codec->decodeArea(c.x * s, c.y * s, (c.x + c.w) * s, (c.y + c.h) * s, decoded) != 0) return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Seconds of the fastest of three bare in-process OpenJPEG decodes of the case.
double bareDecodeSeconds(const Case& c) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (!openjpeg_reference::decodeRegion(image().path, {c.x, c.y, c.w, c.h}, {c.level, {}})) return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void report(benchmark::State& state, const Case& c, double total) {
    if (state.iterations() == 0) return;
    double mine = total / state.iterations();
    double ref = referenceSeconds(c), one = oneDecodeSeconds(c), bare = bareDecodeSeconds(c);
    if (ref > 0) state.counters["vs_opj"] = mine / ref;
    if (one > 0) state.counters["vs_one_decode"] = mine / one;
    if (bare > 0) state.counters["vs_bare"] = mine / bare;
}

void readThroughBands(benchmark::State& state, Case c) {
    if (!image().ok) {
        state.SkipWithError("opj_compress did not make the image");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        Jpeg2000ReaderStreamSource source;
        if (source.initialize(SCFileSpec(image().path.c_str()), false) != 0 || source.openCodestream(0) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        J2KBandDecoder decoder(source.getCompressedSource()->getStream(), source.getControl(),
                               source.getCodestreamWindow(0), source.getCodestream(0)->getInfo());
        J2KDecodeRequest request;
        request.level = c.level;
        request.components = {0, 1, 2};
        request.x = c.x;
        request.y = c.y;
        request.width = c.w;
        request.height = c.h;
        if (decoder.begin(request) != 0) {
            state.SkipWithError("begin failed");
            return;
        }
        std::vector<uint8_t> planes(size_t(c.w) * 16 * 3);
        void* p[] = {planes.data(), planes.data() + size_t(c.w) * 16, planes.data() + size_t(c.w) * 32};
        for (uint32_t row = 0; row < c.h; row += 16) {
            if (decoder.readStrip(row, std::min(16u, c.h - row), J2KSampleFormat::UInt8, p, c.w) != 0) {
                state.SkipWithError("strip failed");
                return;
            }
        }
        benchmark::DoNotOptimize(planes.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    report(state, c, total);
}

void readThroughStage(benchmark::State& state, Case c) {
    if (!image().ok) {
        state.SkipWithError("opj_compress did not make the image");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        J2KImageReader* reader = J2KImageReader::create();
        if (reader == nullptr || reader->initialize(SCFileSpec(image().path.c_str()), true, -1.0f, false, -1) != 0) {
            if (reader) reader->release();
            state.SkipWithError("open failed");
            return;
        }
        SCStatus status;
        {
            SCISceneBuffer buffer(reader->getPixelProps(), c.w, c.h, nullptr);
            SCIScene scene(c.x, c.y, c.w, c.h, 1.0 / double(1u << c.level));
            status = reader->read(scene, buffer);
            benchmark::DoNotOptimize(&buffer);
        }
        reader->release();
        if (status != 0) {
            state.SkipWithError("read failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    report(state, c, total);
}

}  // namespace

BENCHMARK_CAPTURE(readThroughStage, whole_mag1, Case{0, 0, 0, kSize, kSize})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(readThroughStage, window1024_mag1, Case{0, 1536, 1536, 1024, 1024})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(readThroughStage, whole_mag1_4, Case{2, 0, 0, kSize / 4, kSize / 4})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(readThroughStage, window512_mag1_4, Case{2, 384, 384, 512, 512})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(readThroughBands, whole_mag1, Case{0, 0, 0, kSize, kSize})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(readThroughBands, window1024_mag1, Case{0, 1536, 1536, 1024, 1024})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(readThroughBands, whole_mag1_4, Case{2, 0, 0, kSize / 4, kSize / 4})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(readThroughBands, window512_mag1_4, Case{2, 384, 384, 512, 512})->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
