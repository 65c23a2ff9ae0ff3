#pragma once
// Helpers of the JPEG 2000 reader tests: opening readers on files and streams, reading scenes
// through the read driver, the opj_decompress oracles of tests/data/j2k/reader/ and files in a
// temporary directory.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/SCIImageStage.h"
#include "io/SCIODynamicMemStream.h"
#include "support/PatternStage.h"

class J2KImageReader;

// Path of tests/data/j2k/reader/<name>.
std::string j2kReaderDataPath(const std::string& name);
std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void writeTextFile(const std::string& path, const std::string& text);

// A fresh directory under the system's temporary directory, removed with its files at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Opens a file with J2KImageReader::initialize; status receives the result and the reader is
// null unless it is 0.
RefPtr<J2KImageReader> openJ2K(const std::string& path, SCStatus& status, bool useWorldFile = true,
                               int32_t component = -1, bool isPersistent = true, float rate = -1.0f);
// A reader over the bytes of a file built in memory; the stream outlives the reader.
struct MemJ2K {
    std::unique_ptr<SCIODynamicMemStream> stream;
    RefPtr<J2KImageReader> reader;  // null unless status is 0
    SCStatus status = SC_STATUS_FAILURE;
};
MemJ2K openJ2KBytes(const std::vector<uint8_t>& bytes, int32_t component = -1);

// The samples of a scene read through SCIImageStage::read, one plane per band, each plane as
// int32 values row by row (cols x rows of the scene's whole pixels).
struct ScenePlanes {
    uint32_t cols = 0;
    uint32_t rows = 0;
    std::vector<std::vector<int32_t>> planes;
};
SCStatus readScene(SCIImageStage& stage, const SCIScene& scene, ScenePlanes& out);

// An opj_decompress output (.rawl): planes of the given sizes one after another, samples of
// `bytes` bytes (1 or 2), little-endian. opj_decompress writes the low `precision` bits of each
// sample (all of them when 0), so a signed sample is the two's complement of that many bits.
struct RawPlane {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<int32_t> samples;
    int32_t at(uint32_t col, uint32_t row) const { return samples[size_t(row) * width + col]; }
};
std::vector<RawPlane> readRawl(const std::string& path, const std::vector<uint32_t>& widths,
                               const std::vector<uint32_t>& heights, uint32_t bytes, bool isSigned,
                               uint32_t precision = 0);

// The window of the oracle script at a level of width x height samples.
struct LevelWindow {
    uint32_t x, y, w, h;
};
LevelWindow scriptWindow(uint32_t width, uint32_t height);
