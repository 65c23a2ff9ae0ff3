// Cost of reading JPEG 2000 images through the image stage against a bare in-process OpenJPEG
// decode of the same region at the same reduction.
//
// The program encodes 8192 x 8192 RGB codestreams with opj_compress into a temporary
// directory: untiled and in 1024 x 1024 tiles, each lossless (5/3) and lossy (9/7); and a
// 4096 x 4096 four-component image without a component transform. Each case reads one region at one magnification as the
// facade does (J2KImageReader opened persistent, all components, under a band selection of
// three bands, SCIImageStage::read into 8-bit planes) and times it against
// openjpeg_reference::decodeRegion, which makes only the calls a program of its own would make
// (stream, codec, header, reduction, components, area, one opj_decode) on one thread. Cases: the
// whole image, a 1024 x 1024 window at magnification 1, the whole image at 1/4 and at 1/8; and
// the four-component image shown as bands 1, 2, 3 (the reference decodes those three). That
// image has no component transform: OpenJPEG applies one only when every component is decoded,
// so with a transform the reader, like any correct program, decodes all four.
//
// Both sides are timed alternately, best of a few runs, after a first untimed run of each (the
// page cache). One case also prints the peak resident memory of each side. The program prints each ratio with its limit (1.1: the pipeline's strips,
// bands and copies may cost at most a tenth of the decode) and fails when one is above it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "OpenJPEGReference.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "filters/SCIBandSelectFilter.h"
#include "io/SCFileSpec.h"
#include "j2k/J2KImageReader.h"

namespace {

constexpr double kLimit = 1.1;
constexpr int kRuns = 5;

struct Image {
    const char* name;
    uint32_t size;
    uint32_t components;
    std::vector<std::string> options;  // opj_compress options
    std::string path;
    bool tried = false, ok = false;
};

std::string& directory() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/j2kbenchXXXXXX";
        return std::string(mkdtemp(tmpl) != nullptr ? tmpl : "");
    }();
    return dir;
}

std::vector<Image>& images() {
    static std::vector<Image> list = {
        {"untiled-53", 8192, 3, {}, "", false, false},
        {"untiled-97", 8192, 3, {"-I", "-r", "20"}, "", false, false},
        {"tiled-53", 8192, 3, {"-t", "1024,1024"}, "", false, false},
        {"tiled-97", 8192, 3, {"-I", "-r", "20", "-t", "1024,1024"}, "", false, false},
        {"four-97", 4096, 4, {"-I", "-r", "20", "-mct", "0"}, "", false, false},
    };
    return list;
}

// Smooth ramps with some texture, planar 8-bit: something like a photograph to the coder.
bool makeImage(Image& image) {
    if (image.tried) return image.ok;
    image.tried = true;
    if (directory().empty()) return false;
    const uint32_t n = image.size;
    std::vector<uint8_t> planar(size_t(n) * n * image.components);
    uint32_t seed = 1;
    size_t i = 0;
    for (uint32_t c = 0; c < image.components; ++c)
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                seed = seed * 1103515245u + 12345u;
                planar[i++] = uint8_t(((x >> 4) * (c + 1) + (y >> 3) + ((x * y) >> 14) + ((seed >> 16) & 15)) & 255);
            }
    image.path = directory() + "/" + image.name + ".j2k";
    image.ok = openjpeg_reference::encodeWithOpjCompress(planar, n, n, image.components, image.path,
                                                         image.options);
    return image.ok;
}

struct Case {
    std::string name;
    size_t image;     // index in images()
    uint32_t level;   // magnification 2^-level
    uint32_t x, y, width, height;  // pixels at the magnification; width 0: the whole image
    bool peakMemory = false;       // also compare the peak resident memory
};

// Every RGB image at the four regions, then the four-component image whole.
const std::vector<Case>& cases() {
    static const std::vector<Case> list = [] {
        std::vector<Case> made;
        const char* names[] = {"untiled 5/3", "untiled 9/7", "tiled 5/3", "tiled 9/7"};
        for (size_t i = 0; i < 4; ++i) {
            const std::string n = names[i];
            made.push_back({n + " whole", i, 0, 0, 0, 0, 0, i == 1});
            made.push_back({n + " 1024 window", i, 0, 3000, 3000, 1024, 1024});
            made.push_back({n + " whole at 1/4", i, 2, 0, 0, 0, 0});
            made.push_back({n + " whole at 1/8", i, 3, 0, 0, 0, 0});
        }
        made.push_back({"four components as bands 1, 2, 3", 4, 0, 0, 0, 0, 0});
        return made;
    }();
    return list;
}

struct Result {
    double reader = -1, bare = -1;
    long readerPeakKiB = -1, barePeakKiB = -1;
};
std::vector<Result> g_results(cases().size());

// The region of the case at its magnification.
openjpeg_reference::Region regionOf(const Case& c) {
    const uint32_t n = images()[c.image].size >> c.level;
    if (c.width == 0) return {0, 0, n, n};
    return {c.x, c.y, c.width, c.height};
}

// Reads the region as the facade does; false when a step fails.
bool readThroughStage(const Case& c, std::vector<uint8_t>& planes) {
    const openjpeg_reference::Region r = regionOf(c);
    J2KImageReader* reader = J2KImageReader::create();
    if (reader == nullptr) return false;
    bool ok = reader->initialize(SCFileSpec(images()[c.image].path.c_str()), true, -1.0f, false, -1) ==
              SC_STATUS_SUCCESS;
    SCIBandSelectFilter* filter = ok ? SCIBandSelectFilter::create() : nullptr;
    if (filter != nullptr) {
        SCIImageStage* inputs[3] = {reader, reader, reader};
        const int bands[3] = {0, 1, 2};
        ok = filter->initialize(inputs, bands, 3, SCI_COLORSPACE_RGB) == SC_STATUS_SUCCESS;
        const size_t n = size_t(r.width) * r.height;
        planes.resize(3 * n);
        void* data[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
        SCIPixel pixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
        SCISceneBuffer buffer(pixel, r.width, r.height, data);
        const SCIScene scene(r.x, r.y, r.width, r.height, 1.0 / double(1u << c.level));
        ok = ok && filter->read(scene, buffer) == SC_STATUS_SUCCESS;
        filter->release();
    } else {
        ok = false;
    }
    reader->release();
    return ok;
}

bool readBare(const Case& c) {
    openjpeg_reference::DecodeOptions options;
    options.level = c.level;
    if (images()[c.image].components > 3) options.components = {0, 1, 2};
    return openjpeg_reference::decodeRegion(images()[c.image].path, regionOf(c), options);
}

void BM_ReaderAgainstBareDecode(benchmark::State& state) {
    const size_t index = size_t(state.range(0));
    const Case& c = cases()[index];
    state.SetLabel(c.name);
    if (!makeImage(images()[c.image])) {
        state.SkipWithError("opj_compress did not make the image");
        return;
    }
    std::vector<uint8_t> planes;
    Result& result = g_results[index];
    for (auto _ : state) {
        if (!readThroughStage(c, planes) || !readBare(c)) {
            state.SkipWithError("a read failed");
            return;
        }
        double reader = 1e30, bare = 1e30;
        bool ok = true;
        // Long decodes vary little; short ones get more runs.
        const double first = seconds([&] { ok = readBare(c); });
        const int runs = first > 2.0 ? 2 : kRuns;
        for (int i = 0; i < runs; ++i) {
            reader = std::min(reader, seconds([&] { ok = readThroughStage(c, planes) && ok; }));
            bare = std::min(bare, seconds([&] { ok = readBare(c) && ok; }));
        }
        if (!ok) {
            state.SkipWithError("a read failed");
            return;
        }
        result.reader = reader;
        result.bare = bare;
        if (c.peakMemory) {
            // Forked children of this process: both start from the same pages.
            result.readerPeakKiB = openjpeg_reference::childPeakKiB([&] { return readThroughStage(c, planes); });
            result.barePeakKiB = openjpeg_reference::childPeakKiB([&] { return readBare(c); });
        }
    }
    state.counters["reader_ms"] = result.reader * 1e3;
    state.counters["bare_ms"] = result.bare * 1e3;
    state.counters["ratio"] = result.reader / result.bare;
}
BENCHMARK(BM_ReaderAgainstBareDecode)
    ->DenseRange(0, int(cases().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool ok = true;
    for (size_t i = 0; i < cases().size(); ++i) {
        const Result& r = g_results[i];
        if (r.reader < 0 || r.bare <= 0) {
            std::printf("%s: not measured\n", cases()[i].name.c_str());
            continue;
        }
        const double ratio = r.reader / r.bare;
        std::printf("%s: reader %.1f ms, bare decode %.1f ms: ratio %.3f (limit %.1f)\n", cases()[i].name.c_str(),
                    r.reader * 1e3, r.bare * 1e3, ratio, kLimit);
        ok = ok && ratio <= kLimit;
        if (r.readerPeakKiB > 0 && r.barePeakKiB > 0)
            std::printf("%s: peak memory of the reader %.0f MiB (the caller's 8-bit planes included), "
                        "of the bare decode %.0f MiB\n",
                        cases()[i].name.c_str(), r.readerPeakKiB / 1024.0, r.barePeakKiB / 1024.0);
    }
    for (Image& image : images())
        if (!image.path.empty()) std::remove(image.path.c_str());
    if (!directory().empty()) rmdir(directory().c_str());
    return ok ? 0 : 1;
}
