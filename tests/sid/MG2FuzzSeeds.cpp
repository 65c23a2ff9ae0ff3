// Writes the coded seed files of the MG2 fuzz target when SARVO_WRITE_MG2_SEEDS names a folder
// (fuzz/corpus/fuzz_mg2_index); skipped otherwise.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/MG2ImageEncoder.h"

// Builds small synthetic images from a table of shapes, encodes each in memory with two levels and
// a step of 2, and stores the bytes under the row's name. The rows differ in band count, blocking,
// tile size and dithering. The folder has to exist beforehand, because fopen creates files but not
// directories.
TEST(MG2FuzzSeeds, WriteWhenAsked)
{
    const char* dir = std::getenv("SARVO_WRITE_MG2_SEEDS");
    if (!dir)
        GTEST_SKIP() << "set SARVO_WRITE_MG2_SEEDS to the corpus folder to write the seeds";
    struct Seed {
        const char* name;
        uint32_t bands, w, h;
        uint32_t block, tile;
        bool dither;
    };
    const Seed seeds[] = {
        {"coded-rgb-blocks-tiles.mg2", 3, 24, 20, 6, 4, true},
        {"coded-grey-tiles-nodither.mg2", 1, 30, 17, 0, 5, false},
        {"coded-cmyk-blocks.mg2", 4, 16, 16, 5, 3, true},
    };
    for (const Seed& s : seeds) {
        std::vector<std::vector<uint8_t>> planes(s.bands, std::vector<uint8_t>(size_t(s.w) * s.h));
        // The pattern depends only on band and position, so another run encodes the same planes.
        // In band 1 of the 24-wide image, i = 28 is in row 1, giving 196 + 50 + 13 = 259, stored
        // as 3.
        for (uint32_t b = 0; b < s.bands; ++b)
            for (size_t i = 0; i < planes[b].size(); ++i)
                planes[b][i] = uint8_t((i * 7 + b * 50 + (i / s.w) * 13) % 256);
        MG2EncodeOptions o;
        o.levels = 2;
        o.step = 2.0f;
        o.blockSize = s.block;
        o.tileWidth = o.tileHeight = s.tile;
        o.dither = s.dither;
        const std::vector<uint8_t> bytes = encodeMG2Image(planes, s.w, s.h, o).build().vector();
        const std::string path = std::string(dir) + "/" + s.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
}
