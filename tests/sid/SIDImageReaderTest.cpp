// The SID reader over files of both generations: what it puts under itself (one image's
// stage, or a mosaic over several), embedded MG2 images, version bytes and world files.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "filters/SCIMosaicFilter.h"
#include "io/SCFileSpec.h"
#include "io/SCIODynamicMemStream.h"
#include "sid/SIDImageReader.h"
#include "sid/SIDImageStageManager.h"
#include "sid/mg2/MG2ImageReader.h"
#include "support/ByteWriter.h"
#include "support/MG3PacketWriter.h"
#include "support/OpenedSID.h"
#include "support/PatternStage.h"
#include "support/SIDTestFiles.h"

namespace {

// The bytes start at 9, a value in none of the expected versions, so one that getVersion leaves
// unset shows up.
std::vector<uint8_t> version(const SIDImageReader& reader) {
    uint8_t b[4] = {9, 9, 9, 9};
    reader.getVersion(b[0], b[1], b[2], b[3]);
    return {b[0], b[1], b[2], b[3]};
}

}  // namespace

TEST(SIDImageReader, PlainMG2FileIsTheReadersInput) {
    const OpenedSID sid = openSID(placedMG2File(40, 24, 3, 1000, 2000));
    // Must hold before going on, as the checks below dereference the reader.
    ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
    EXPECT_EQ(sid.reader->getMosaic(), nullptr);
    // A single image is the direct input of the reader, with no mosaic between them.
    EXPECT_NE(dynamic_cast<MG2ImageReader*>(sid.reader->getPreviousStage()), nullptr);
    EXPECT_EQ(sid.reader->getWidth(), 40u);
    EXPECT_EQ(sid.reader->getHeight(), 24u);
    EXPECT_EQ(sid.reader->getNumLevels(), 3);
    EXPECT_EQ(sid.reader->getStripHeight(), 64u);
    // Three levels, each halving the size: 1 / 2^3 = 0.125.
    EXPECT_DOUBLE_EQ(sid.reader->getMinMagnification(), 0.125);
    EXPECT_EQ(version(*sid.reader), (std::vector<uint8_t>{1, 1, 0, 0}));
}

TEST(SIDImageReader, EmbeddedMG2ImageReadsFromItsPacketData) {
    // The embedded file's offsets count from the packet data's first byte, so it opens only
    // when the reader's byte 0 is that byte; unknown packets before it move it in the file.
    MG3FileAssembler file;
    // A 37-byte payload ahead of the image, so that the embedded file does not begin where the
    // first packet's data does.
    file.addPacket(MG3HeaderSpec::make(9, 0, 0, 0), std::vector<uint8_t>(37, 0xAB));
    file.addPacket(MG3HeaderSpec::make(7, 0, 0, 4), placedMG2File(40, 24, 3, 1000, 2000));
    const OpenedSID sid = openSID(file.bytes());
    ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
    EXPECT_EQ(sid.reader->getMosaic(), nullptr);
    EXPECT_EQ(sid.reader->getWidth(), 40u);
    EXPECT_EQ(sid.reader->getHeight(), 24u);
    EXPECT_EQ(sid.reader->getNumLevels(), 3);
    EXPECT_DOUBLE_EQ(sid.reader->getGeoCoord().getX(), 1000);
    // The version is the container's; the same kind of MG2 file opened by itself reports 1, 1, 0,
    // 0.
    EXPECT_EQ(version(*sid.reader), (std::vector<uint8_t>{3, 0, 26, 116}));
}

TEST(SIDImageReader, SeveralImagesAreJoinedByAMosaic) {
    // Two embedded MG2 images side by side (the second 80 units = 40 pixels east and 20 pixels
    // south of the first), the second with one level more.
    MG3FileAssembler file;
    file.addPacket(MG3HeaderSpec::make(7, 0, 0, 1), placedMG2File(40, 24, 2, 1000, 2000));
    file.addPacket(MG3HeaderSpec::make(7, 0, 0, 2), placedMG2File(30, 16, 3, 1080, 1960));
    // The result must be the same whichever way the stream is used.
    for (SIDStreamUsage usage : {SIDStreamUsageOpenClose, SIDStreamUsageKeepOpen}) {
        SCOPED_TRACE(int(usage));
        const OpenedSID sid = openSID(file.bytes(), SIDMemoryUsageDefault, usage);
        ASSERT_EQ(sid.status, SC_STATUS_SUCCESS);
        SCIMosaicFilter* mosaic = sid.reader->getMosaic();
        ASSERT_NE(mosaic, nullptr);
        EXPECT_EQ(sid.reader->getPreviousStage(), mosaic);
        EXPECT_EQ(mosaic->getMergeMode(), 1);
        EXPECT_TRUE(mosaic->getReleaseUnusedStages());
        EXPECT_EQ(mosaic->getNumTiles(), 2u);
        // The second image starts at pixel (40, 20) and measures 30 x 16, so the union is 40 + 30
        // = 70 wide and 20 + 16 = 36 high.
        EXPECT_EQ(sid.reader->getWidth(), 70u);
        EXPECT_EQ(sid.reader->getHeight(), 36u);
        // The first image lies furthest west and north, so its corner is the corner of the mosaic.
        EXPECT_DOUBLE_EQ(sid.reader->getGeoCoord().getX(), 1000);
        EXPECT_DOUBLE_EQ(sid.reader->getGeoCoord().getY(), 2000);
        EXPECT_EQ(sid.reader->getNumLevels(), 3);  // the largest over the images
        EXPECT_EQ(sid.reader->getStripHeight(), 64u);
        // The tiles were opened for their properties and released again.
        EXPECT_FALSE(mosaic->isTileOpen(0));
        EXPECT_FALSE(mosaic->isTileOpen(1));
    }
}

TEST(SIDImageReader, FailuresOfTheFileAndItsImagesPassUp) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus status;
    };
    MG3FileAssembler empty;
    MG3FileAssembler badEmbedded;
    // The version bytes equal those of a plain MG2 file; only the fourth letter of the magic
    // differs.
    badEmbedded.addPacket(MG3HeaderSpec::make(7, 0, 0, 1), {'m', 's', 'i', 'x', 1, 1, 0, 0});
    // The first image is good and the second is not: the whole open must fail, rather than give a
    // mosaic of the images that work.
    MG3FileAssembler mixed;
    mixed.addPacket(MG3HeaderSpec::make(7, 0, 0, 1), placedMG2File(40, 24, 2, 1000, 2000));
    mixed.addPacket(MG3HeaderSpec::make(7, 0, 0, 2), {'m', 's', 'i', 'd', 2, 0, 0, 0});
    // The same version 2 header gives 8105 embedded or on its own, while a first version byte of 4
    // gives 50607.
    const std::vector<Case> cases = {
        {"no image in the container", empty.bytes(), SC_STATUS_OUT_OF_RANGE},
        {"embedded file without its magic", badEmbedded.bytes(), 8104},
        {"second embedded file of version 2", mixed.bytes(), 8105},
        {"MG2 file of version 2", {'m', 's', 'i', 'd', 2, 0, 0, 0, 0, 0, 0, 0}, 8105},
        {"no SID file", {'m', 's', 'i', 'd', 4, 0, 0, 0}, 50607},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openSID(c.bytes).status, c.status);
    }
}

// Works on real files because the world file is a separate file beside the image, with the same
// base name and the extension sdw.
TEST(SIDImageReader, WorldFileReplacesThePositionOnlyWhenAskedAndReadable) {
    const std::string dir = ::testing::TempDir();
    const std::string image = dir + "/sid-world.sid";
    const std::string world = dir + "/sid-world.sdw";
    const std::vector<uint8_t> bytes = placedMG2File(40, 24, 2, 1000, 2000);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a reader opens it.
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 std::streamsize(bytes.size()));
    struct Case {
        const char* name;
        const char* worldText;  // null: no world file
        bool useWorldFile;
        // The position and resolution expected afterwards: 1000, 2000, 2, -2 when the image's own
        // values stay in force.
        double x, y, xRes, yRes;
    };
    // A world file lists x resolution, two rotation terms, y resolution, then x and y. With only
    // five numbers nothing is taken from it, not even the resolutions that could be read.
    const std::vector<Case> cases = {
        {"world file used", "0.5\n0\n0\n-0.5\n300.25\n400.75\n", true, 300.25, 400.75, 0.5, -0.5},
        {"world file not asked for", "0.5\n0\n0\n-0.5\n300.25\n400.75\n", false, 1000, 2000, 2, -2},
        {"five numbers only", "0.5 0 0 -0.5 300.25\n", true, 1000, 2000, 2, -2},
        {"no world file", nullptr, true, 1000, 2000, 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote; otherwise the case without a world file would find
        // one.
        std::remove(world.c_str());
        if (c.worldText != nullptr) {
            std::ofstream(world) << c.worldText;
        }
        RefPtr<SIDImageReader> reader(SIDImageReader::create());
        // An absent or incomplete world file is no error: opening succeeds in every case and only
        // the coordinates differ.
        ASSERT_EQ(reader->initialize(SCFileSpec(image.c_str()), c.useWorldFile, SIDMemoryUsageDefault,
                                     SIDStreamUsageOpenClose),
                  SC_STATUS_SUCCESS);
        const SCIGeoCoord& geo = reader->getGeoCoord();
        EXPECT_DOUBLE_EQ(geo.getX(), c.x);
        EXPECT_DOUBLE_EQ(geo.getY(), c.y);
        EXPECT_DOUBLE_EQ(geo.getXRes(), c.xRes);
        EXPECT_DOUBLE_EQ(geo.getYRes(), c.yRes);
    }
    // The last case leaves no world file, so this removal may fail, and its result is ignored.
    std::remove(world.c_str());
    std::remove(image.c_str());
}
