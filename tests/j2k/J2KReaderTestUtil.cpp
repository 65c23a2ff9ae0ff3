/*
 * Turns files, byte vectors and scenes into plain values that tests can compare. openJ2K and
 * openJ2KBytes initialize a reader and hand back null beside the status when that fails; readScene
 * drives an opened reader and copies its samples into int32 planes. readRawl decodes reference
 * data into the same row-by-row int32 layout, so the two results match index for index. File and
 * reference data errors throw, while reader errors come back as a status.
 */
#include "J2KReaderTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <ftw.h>
#include <unistd.h>

#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCFileSpec.h"
#include "j2k/J2KImageReader.h"
#include "support/ByteWriter.h"

std::string j2kReaderDataPath(const std::string& name)
{
    return std::string(SARVO_TEST_DATA_DIR) + "/j2k/reader/" + name;
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One check after the write also covers a failed open, since a stream that did not open stays
    // in its failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void writeTextFile(const std::string& path, const std::string& text)
{
    writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sarvo-j2k-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy of
    // the pattern.
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

TempDir::~TempDir()
{
    // FTW_DEPTH visits the contents before their directory, which must be empty for std::remove to
    // delete it. FTW_PHYS keeps the walk from following symbolic links out of the tree.
    nftw(
        m_path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return std::remove(p); }, 8,
        FTW_DEPTH | FTW_PHYS);
}

RefPtr<J2KImageReader> openJ2K(const std::string& path, SCStatus& status, bool useWorldFile,
                               int32_t component, bool isPersistent, float rate)
{
    RefPtr<J2KImageReader> reader(J2KImageReader::create());
    if (!reader) {
        status = SC_STATUS_NO_MEMORY;
        return nullptr;
    }
    status = reader->initialize(SCFileSpec(path.c_str()), isPersistent, rate, useWorldFile, component);
    if (status != SC_STATUS_SUCCESS)
        reader.reset();
    return reader;
}

MemJ2K openJ2KBytes(const std::vector<uint8_t>& bytes, int32_t component)
{
    MemJ2K out;
    out.stream = makeMemStream(bytes);
    out.reader.reset(J2KImageReader::create());
    out.status = out.reader->initialize(out.stream.get(), nullptr, true, -1.0f, component);
    if (out.status != SC_STATUS_SUCCESS)
        out.reader.reset();
    return out;
}

SCStatus readScene(SCIImageStage& stage, const SCIScene& scene, ScenePlanes& out)
{
    const SCIPixel& pixel = stage.getPixelProps();
    out.cols = uint32_t(scene.getNumColsInt());
    out.rows = uint32_t(scene.getNumRowsInt());
    SCISceneBuffer buffer(pixel, out.cols, out.rows, nullptr);
    const SCStatus status = stage.read(scene, buffer);
    // The planes are sized and filled whatever the read returned, so check the status before using
    // the samples.
    out.planes.assign(pixel.getNumBands(), {});
    for (uint16_t b = 0; b < pixel.getNumBands(); ++b) {
        out.planes[b].resize(size_t(out.cols) * out.rows);
        for (uint32_t r = 0; r < out.rows; ++r)
            for (uint32_t c = 0; c < out.cols; ++c)
                out.planes[b][size_t(r) * out.cols + c] =
                    int32_t(readBufferSample(buffer, b, c, r));
    }
    return status;
}

std::vector<RawPlane> readRawl(const std::string& path, const std::vector<uint32_t>& widths,
                               const std::vector<uint32_t>& heights, uint32_t bytes, bool isSigned,
                               uint32_t precision)
{
    const uint32_t bits = precision == 0 ? bytes * 8 : precision;
    const std::vector<uint8_t> data = readFileBytes(path);
    std::vector<RawPlane> planes;
    size_t pos = 0;
    for (size_t p = 0; p < widths.size(); ++p) {
        RawPlane plane;
        plane.width = widths[p];
        plane.height = heights[p];
        const size_t n = size_t(plane.width) * plane.height;
        // Checked for the whole plane up front, so the sample loop can index data without a test
        // of its own.
        if (pos + n * bytes > data.size())
            throw std::runtime_error("short oracle " + path);
        for (size_t i = 0; i < n; ++i, pos += bytes) {
            uint32_t u = bytes == 1 ? data[pos] : uint32_t(data[pos] | (data[pos + 1] << 8));
            u &= (1u << bits) - 1;
            int32_t v = int32_t(u);
            // Sign extension from the top used bit: with 12 bits, 0xFFF is 4095 and becomes 4095 -
            // 4096 = -1, while 0x7FF stays 2047.
            if (isSigned && (u >> (bits - 1)) != 0)
                v -= int32_t(1u << bits);
            plane.samples.push_back(v);
        }
        planes.push_back(std::move(plane));
    }
    // Leftover bytes mean that the given sizes or sample width do not describe this file.
    if (pos != data.size())
        throw std::runtime_error("oracle size differs " + path);
    return planes;
}

LevelWindow scriptWindow(uint32_t width, uint32_t height)
{
    LevelWindow w;
    // The origin is made odd, then clamped into the level. A 67 x 45 level gives x = 17, w = 49, y
    // = 9, h = 36; a 1 x 1 level gives 0, 1, 0, 1. Both sizes must be at least 1, because the
    // subtractions are unsigned.
    w.x = std::min(width - 1, (width / 4) | 1u);
    w.w = std::max(1u, width - w.x - 1);
    w.y = std::min(height - 1, (height / 5) | 1u);
    w.h = std::max(1u, std::min(height - w.y, 37u));
    return w;
}
