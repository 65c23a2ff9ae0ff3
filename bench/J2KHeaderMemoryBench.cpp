// Peak memory of a small read from a codestream whose header declares many tiles.
//
// A 1024 x 1024 RGB codestream of one 1024 x 1024 tile is written with opj_compress and its SIZ
// segment is then made to declare an image of 2^20 x 20480 samples: 20480 tiles, for each of
// which OpenJPEG keeps coding parameters as soon as it reads the main header (some 200 MB). A
// 100 x 100 window of the first tile is read in a forked child through the image stage (the
// reader opened as the facade opens it) and, in another child, by a bare OpenJPEG decode of the
// same window (OpenJPEGReference.h). Both children start from this process's pages, so the
// ratio of their peaks is the reader's own overhead; the limit is 1.2 (one copy of the tile
// parameters alive at a time). The program prints the ratio with its limit and fails above it.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCFileSpec.h"
#include "j2k/J2KImageReader.h"
#include "OpenJPEGReference.h"

namespace {

constexpr double kLimit = 1.2;

struct ManyTiles {
    std::string dir, path;
    bool ok = false;
    ManyTiles() {
        char tmpl[] = "/tmp/j2kmemXXXXXX";
        if (mkdtemp(tmpl) == nullptr) return;
        dir = tmpl;
        const uint32_t n = 1024;
        std::vector<uint8_t> planar(size_t(n) * n * 3);
        for (size_t i = 0; i < planar.size(); ++i) planar[i] = uint8_t((i * 7 + (i >> 10) * 3) & 255);
        const std::string one = dir + "/one.j2k";
        if (!openjpeg_reference::encodeWithOpjCompress(planar, n, n, 3, one, {"-t", "1024,1024", "-r", "20"}))
            return;
        std::ifstream in(one, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(one.c_str());
        if (bytes.size() < 16) return;
        // Xsiz and Ysiz: bytes 8 to 15 of the codestream, big-endian.
        const uint32_t xsiz = 1u << 20, ysiz = 20480;
        for (int i = 0; i < 4; ++i) {
            bytes[8 + i] = char(xsiz >> (24 - 8 * i));
            bytes[12 + i] = char(ysiz >> (24 - 8 * i));
        }
        path = dir + "/many.j2k";
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ok = bool(out);
    }
    ~ManyTiles() {
        std::remove(path.c_str());
        rmdir(dir.c_str());
    }
};

ManyTiles& file() {
    static ManyTiles f;
    return f;
}

bool readThroughStage() {
    J2KImageReader* reader = J2KImageReader::create();
    if (reader == nullptr) return false;
    bool ok = reader->initialize(SCFileSpec(file().path.c_str()), true, -1.0f, false, -1) == SC_STATUS_SUCCESS;
    if (ok) {
        SCISceneBuffer buffer(reader->getPixelProps(), 100, 100, nullptr);
        ok = reader->read(SCIScene(0, 0, 100, 100, 1.0), buffer) == SC_STATUS_SUCCESS;
    }
    reader->release();
    return ok;
}

bool readBare() { return openjpeg_reference::decodeRegion(file().path, {0, 0, 100, 100}, {0, {}}); }

long g_stage = -1, g_bare = -1;

void BM_ManyTileHeaderWindowPeak(benchmark::State& state) {
    if (!file().ok) {
        state.SkipWithError("opj_compress did not make the image");
        return;
    }
    for (auto _ : state) {
        g_stage = openjpeg_reference::childPeakKiB(readThroughStage);
        g_bare = openjpeg_reference::childPeakKiB(readBare);
    }
    if (g_stage < 0 || g_bare < 0) {
        state.SkipWithError("a read failed");
        return;
    }
    state.counters["stage_MiB"] = double(g_stage) / 1024;
    state.counters["bare_MiB"] = double(g_bare) / 1024;
}
BENCHMARK(BM_ManyTileHeaderWindowPeak)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_stage < 0 || g_bare < 0) {
        std::printf("peak memory of a window of a 20480-tile header: not measured\n");
        return 1;
    }
    const double ratio = double(g_stage) / double(g_bare);
    std::printf("peak memory of a 100 x 100 window of a 20480-tile header: reader %.1f MiB, bare "
                "decode %.1f MiB: ratio %.3f (limit %.1f)\n",
                g_stage / 1024.0, g_bare / 1024.0, ratio, kLimit);
    return ratio <= kLimit ? 0 : 1;
}
