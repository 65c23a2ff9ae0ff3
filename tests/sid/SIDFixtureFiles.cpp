// Writes the SID files that are committed outside the tests: the seed corpus of the whole-file
// fuzz target. Run through scripts/make-sid-fixtures.sh, which sets SARVO_SID_FIXTURE_DIR; the
// writer test is disabled otherwise.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/ClassicalMetadataWriter.h"
#include "support/MG2Writer.h"
#include "support/MG3PacketWriter.h"

namespace {

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// An MG2 file of several blocks per subband, placed on the ground with 2-unit pixels.
std::vector<uint8_t> placedMG2(uint32_t width, uint32_t height, uint32_t levels, double x, double y) {
    MG2Writer w(width, height, levels, 3);
    w.setBlockSize(8);
    w.metadata = ClassicalMetadataWriter()
                     .f64Vector("IMAGE::XY_ORIGIN", {x, y})
                     .f64("IMAGE::X_RESOLUTION", 2.0)
                     .f64("IMAGE::Y_RESOLUTION", 2.0)
                     .bytes();
    return w.build().vector();
}

}  // namespace

TEST(SIDFixtureFiles, DISABLED_Write) {
    const char* dir = std::getenv("SARVO_SID_FIXTURE_DIR");
    ASSERT_NE(dir, nullptr) << "set SARVO_SID_FIXTURE_DIR";
    const std::string seeds = std::string(dir) + "/fuzz/corpus/fuzz_sid_reader/";

    writeFile(seeds + "mg2-blocks", placedMG2(40, 24, 3, 1000, 2000));
    {
        MG2Writer w(33, 17, 2, 1);
        w.region = SCIRect{2, 1, 12, 7};
        w.levelOffset = 1;
        writeFile(seeds + "mg2-region", w.build().vector());
    }
    {
        MG3FileAssembler file;
        file.addPacket(MG3HeaderSpec::make(9, 0, 0, 0), std::vector<uint8_t>(5, 0xAB));
        file.addPacket(MG3HeaderSpec::make(7, 0, 0, 4), placedMG2(40, 24, 3, 1000, 2000));
        writeFile(seeds + "mg3-embedded-mg2", file.bytes());
    }
    {
        MG3FileAssembler file;
        file.addPacket(MG3HeaderSpec::make(7, 0, 0, 1), placedMG2(40, 24, 2, 1000, 2000));
        file.addPacket(MG3HeaderSpec::make(7, 0, 0, 2), placedMG2(30, 16, 3, 1080, 1960));
        writeFile(seeds + "mg3-two-embedded-mg2", file.bytes());
    }
}
