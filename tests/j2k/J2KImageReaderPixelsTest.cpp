// Pixels read through the whole pipeline (J2KImageReader over JPCReader, the read driver's
// 16-row strips) against opj_decompress of the same codestream: whole images and a window at
// odd offsets, at levels 0, 1 and the coarsest (scripts/make-j2k-reader-fixtures.sh).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "J2KReaderTestUtil.h"
#include "core/SCIScene.h"
#include "core/SCLevelMath.h"
#include "j2k/J2KImageReader.h"
#include "j2k/JPCReader.h"
#include "support/J2KBoxWriter.h"

namespace {

// One file with the levels to compare and the layout of its expected samples. The levels must end
// with the coarsest one the file offers, since the test takes the last entry for it.
struct PixelCase {
    const char* file;      // under tests/data/j2k/ (reader/ when inReaderDir)
    bool inReaderDir;
    std::vector<int32_t> levels;
    uint16_t bands;
    uint32_t bytes;
    bool isSigned;
    uint32_t precision = 0;  // bits of the samples when fewer than the bytes hold
};

std::string oracleName(const char* file)
{
    std::string name = file;
    name[name.rfind('.')] = '-';
    return name;
}

// Compares band by band. The fatal checks on plane count and size come first, because the loops
// index both sides with the same coordinates; they leave only this function, not the calling test.
void expectEqualPlanes(const ScenePlanes& got, const std::vector<RawPlane>& want)
{
    ASSERT_EQ(got.planes.size(), want.size());
    for (size_t b = 0; b < want.size(); ++b) {
        ASSERT_EQ(got.cols, want[b].width);
        ASSERT_EQ(got.rows, want[b].height);
        // Counts each differing pixel but describes only the first three of a band. The counter
        // stands after &&, so equal pixels don't advance it.
        size_t mismatches = 0;
        for (uint32_t r = 0; r < got.rows; ++r)
            for (uint32_t c = 0; c < got.cols; ++c)
                if (got.planes[b][size_t(r) * got.cols + c] != want[b].at(c, r) && mismatches++ < 3)
                    ADD_FAILURE() << "band " << b << " (" << c << ", " << r << "): "
                                  << got.planes[b][size_t(r) * got.cols + c]
                                  << " != " << want[b].at(c, r);
        EXPECT_EQ(mismatches, 0u) << "band " << b;
    }
}

} // namespace

TEST(J2KImageReaderPixels, WholeImagesAndOddWindowsEqualOpjDecompressAtEachLevel)
{
    // Only signed12.j2k names a precision: its samples are signed and fill 12 of the 16 bits in
    // which they are stored.
    const std::vector<PixelCase> cases = {
        {"rgb-single.j2k", false, {0, 1, 3}, 3, 1, false},
        {"rgb-single.jp2", false, {0, 1, 3}, 3, 1, false},
        {"rgb-tiled.j2k", false, {0, 1, 2}, 3, 1, false},
        {"grey12.j2k", false, {0, 1, 4}, 1, 2, false},
        {"signed8.j2k", false, {0, 1, 2}, 1, 1, true},
        {"four.jp2", false, {0, 1, 2}, 4, 1, false},
        {"four.j2k", false, {0, 1, 2}, 4, 1, false},
        {"rgb-tiles-lossless.j2k", false, {0, 1, 2}, 3, 1, false},
        {"geo-before.jp2", false, {0}, 3, 1, false},
        {"rgba.jp2", true, {0, 1, 2}, 4, 1, false},
        {"palette.jp2", true, {0}, 1, 1, false},
        {"signed12.j2k", true, {0, 1, 2}, 1, 2, true, 12},
    };
    for (const PixelCase& tc : cases) {
        SCOPED_TRACE(tc.file);
        const std::string path = tc.inReaderDir ? j2kReaderDataPath(tc.file)
                                                : std::string(SARVO_TEST_DATA_DIR) + "/j2k/" + tc.file;
        SCStatus status;
        RefPtr<J2KImageReader> reader = openJ2K(path, status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        ASSERT_EQ(reader->getNumBands(), tc.bands);
        const int32_t coarsest = tc.levels.back();
        // The smallest magnification on offer must be that of the last listed level, so a reader
        // that offers too many or too few levels fails here.
        EXPECT_DOUBLE_EQ(reader->getMinMagnification(), levelToMagnification(coarsest));
        EXPECT_DOUBLE_EQ(reader->getMaxMagnification(), 1.0);

        for (int32_t level : tc.levels) {
            SCOPED_TRACE("level " + std::to_string(level));
            const double mag = levelToMagnification(level);
            uint32_t w = 0, h = 0;
            // These are the dimensions at this level, and the scenes below are given in the same
            // pixels, not in those of the full image.
            ASSERT_EQ(reader->getDimsAtMag(mag, w, h), SC_STATUS_SUCCESS);
            // For level 1 of rgb-single.j2k the stem ends in "rgb-single-j2k.r1"; ".rawl" is the
            // whole image and ".win.rawl" the window.
            const std::string stem = j2kReaderDataPath(oracleName(tc.file) + ".r" + std::to_string(level));
            // One size serves all bands, as no image in the table has subsampled components.
            const std::vector<uint32_t> ws(tc.bands, w), hs(tc.bands, h);

            ScenePlanes whole;
            ASSERT_EQ(readScene(*reader, SCIScene(0, 0, w, h, mag), whole), SC_STATUS_SUCCESS);
            expectEqualPlanes(whole, readRawl(stem + ".rawl", ws, hs, tc.bytes, tc.isSigned, tc.precision));

            // The window is computed from the level's size and has to match the one the fixture
            // script cut out, or the expected file would show another part of the image.
            const LevelWindow win = scriptWindow(w, h);
            ScenePlanes window;
            ASSERT_EQ(readScene(*reader, SCIScene(win.x, win.y, win.w, win.h, mag), window),
                      SC_STATUS_SUCCESS);
            const std::vector<uint32_t> ww(tc.bands, win.w), wh(tc.bands, win.h);
            expectEqualPlanes(window, readRawl(stem + ".win.rawl", ww, wh, tc.bytes, tc.isSigned, tc.precision));
        }
    }
}
