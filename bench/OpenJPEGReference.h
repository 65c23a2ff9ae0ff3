#pragma once
// The reference that the decoding benchmarks compare with: a bare in-process OpenJPEG decode of
// one region of a JPEG 2000 file at one reduction, on the caller's thread, made with the calls
// a program of its own would make (file stream, codec, header, resolution, components, area,
// decode) and nothing else: no conversion of the samples, no copy, no output file.
//
// Also: making the files such a reference decodes (opj_compress over planar 8-bit samples),
// running a program without a shell, and peak resident memory of a child process.
//
// Header-only, so that every benchmark program can include it; it links OpenJPEG only.
//
// Use: #include "OpenJPEGReference.h" in a bench/*.cpp program, make the file once with
// encodeWithOpjCompress (or take one of tests/data), then time
//     openjpeg_reference::decodeRegion(path, {x, y, width, height}, {level, {0, 1, 2}});
// beside the same read through the library, and print the ratio with its limit. The first
// call after the file is written pays the page cache; time the best of a few calls.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <openjpeg.h>

namespace openjpeg_reference {

// A rectangle of the image at the reduction: pixels of the reduced image counted from its first
// column and row (so (0, 0, w, h) is the whole reduced image of w x h pixels).
struct Region {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct DecodeOptions {
    uint32_t level = 0;                 // resolution levels discarded (opj_decompress -r)
    std::vector<uint32_t> components;   // components decoded, increasing; empty for all
};

namespace detail {
inline uint64_t ceilShift(uint64_t v, uint32_t s) { return (v + (uint64_t(1) << s) - 1) >> s; }
inline void quiet(const char*, void*) {}
}  // namespace detail

// Decodes the region and returns true when OpenJPEG decoded it. A raw codestream is decoded
// with the codestream codec, a JP2 file with the JP2 codec (its boxes cost nothing next to the
// decode). When `decoded` is given it receives the image (the caller destroys it with
// opj_image_destroy); otherwise the image is destroyed here.
inline bool decodeRegion(const std::string& path, const Region& region, const DecodeOptions& options,
                         opj_image_t** decoded = nullptr) {
    unsigned char magic[4] = {0, 0, 0, 0};
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        if (std::fread(magic, 1, 4, f) != 4) magic[0] = 0;
        std::fclose(f);
    }
    const bool raw = magic[0] == 0xFF && magic[1] == 0x4F && magic[2] == 0xFF && magic[3] == 0x51;

    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    if (stream == nullptr) return false;
    opj_codec_t* codec = opj_create_decompress(raw ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    opj_image_t* image = nullptr;
    bool ok = codec != nullptr;
    if (ok) {
        opj_set_error_handler(codec, detail::quiet, nullptr);
        opj_set_warning_handler(codec, detail::quiet, nullptr);
        opj_set_info_handler(codec, detail::quiet, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        ok = opj_setup_decoder(codec, &parameters) != 0;
    }
    // One thread: the caller's, whatever OPJ_NUM_THREADS says.
    if (ok) (void)opj_codec_set_threads(codec, 0);
    ok = ok && opj_read_header(stream, codec, &image) && image != nullptr;
    ok = ok && opj_set_decoded_resolution_factor(codec, options.level);
    if (ok && !options.components.empty())
        ok = opj_set_decoded_components(codec, OPJ_UINT32(options.components.size()),
                                        options.components.data(), OPJ_FALSE) != 0;
    if (ok) {
        // The region on the reference grid: pixel c of the reduced image starts at
        // (ceil(x0 / 2^level) + c) * 2^level.
        const uint32_t l = options.level;
        const uint64_t cx = detail::ceilShift(image->x0, l), cy = detail::ceilShift(image->y0, l);
        auto clip = [](uint64_t v, uint64_t lo, uint64_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
        const uint64_t x0 = clip((cx + region.x) << l, image->x0, image->x1);
        const uint64_t y0 = clip((cy + region.y) << l, image->y0, image->y1);
        const uint64_t x1 = clip((cx + region.x + region.width) << l, image->x0, image->x1);
        const uint64_t y1 = clip((cy + region.y + region.height) << l, image->y0, image->y1);
        ok = opj_set_decode_area(codec, image, OPJ_INT32(x0), OPJ_INT32(y0), OPJ_INT32(x1), OPJ_INT32(y1)) &&
             opj_decode(codec, stream, image);
    }
    if (ok && decoded != nullptr) {
        *decoded = image;
        image = nullptr;
    }
    if (image != nullptr) opj_image_destroy(image);
    if (codec != nullptr) opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return ok;
}

// Runs a program found on PATH with the given arguments, no shell, its standard output
// discarded. True when it exits with 0; peakKiB (when given) receives its peak resident memory.
inline bool runProgram(std::vector<std::string> args, long* peakKiB = nullptr) {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    if (peakKiB != nullptr) *peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs f in a forked child of this process and gives the child's peak resident memory in KiB
// (with the pages it shares with this process at the fork, so two children of one parent
// compare on the same base), or -1 when the child could not run or f answered false.
template <class F>
long childPeakKiB(F&& f) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) _exit(f() ? 0 : 1);
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

// Writes planar 8-bit samples (components one after another, rows top to bottom) to a file
// and encodes it with opj_compress into `out` (".j2k" for a raw codestream, ".jp2" for JP2),
// with the extra options given (e.g. {"-I", "-r", "20"} for a lossy 9/7 file, {"-t",
// "1024,1024"} for tiles). True when opj_compress succeeded.
inline bool encodeWithOpjCompress(const std::vector<uint8_t>& planar, uint32_t width, uint32_t height,
                                  uint32_t components, const std::string& out,
                                  const std::vector<std::string>& options) {
    const std::string raw = out + ".raw";
    {
        std::ofstream file(raw, std::ios::binary);
        file.write(reinterpret_cast<const char*>(planar.data()), std::streamsize(planar.size()));
        if (!file) return false;
    }
    std::vector<std::string> args = {"opj_compress", "-i", raw, "-o", out, "-F",
                                      std::to_string(width) + "," + std::to_string(height) + "," +
                                          std::to_string(components) + ",8,u"};
    args.insert(args.end(), options.begin(), options.end());
    const bool ok = runProgram(args);
    std::remove(raw.c_str());
    return ok;
}

}  // namespace openjpeg_reference
