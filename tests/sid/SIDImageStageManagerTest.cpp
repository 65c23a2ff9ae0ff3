// The SID file head: which first bytes make a SID file of which generation, and what the
// manager makes of them before any image reader is involved.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/SCIImageStage.h"
#include "io/SCFileSpec.h"
#include "io/SCIODynamicMemStream.h"
#include "sid/SIDImageStageManager.h"
#include "sid/SIDStatus.h"
#include "support/ByteWriter.h"
#include "support/MG3PacketWriter.h"
#include "support/PatternStage.h"

namespace {

std::vector<uint8_t> head(std::vector<uint8_t> version, size_t padding = 0) {
    ByteWriter w;
    w.str("msid").bytes(version).zeros(padding);
    return w.take();
}

struct HeadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    SCStatus status;
};

}  // namespace

TEST(SIDImageStageManager, RefusesWhatIsNoSIDFileHead) {
    const std::vector<HeadCase> cases = {
        {"empty", {}, SID_STATUS_INVALID_FILE_FORMAT},
        {"three magic bytes", {'m', 's', 'i'}, SID_STATUS_INVALID_FILE_FORMAT},
        {"magic only", head({}), SID_STATUS_INVALID_FILE_FORMAT},
        {"seven bytes", head({1, 1, 0}), SID_STATUS_INVALID_FILE_FORMAT},
        {"wrong magic", {'m', 's', 'i', 'x', 1, 1, 0, 0}, SID_STATUS_INVALID_FILE_FORMAT},
        {"upper-case magic", {'M', 'S', 'I', 'D', 1, 1, 0, 0}, SID_STATUS_INVALID_FILE_FORMAT},
        {"version 0", head({0, 1, 0, 0}, 32), SID_STATUS_INVALID_FILE_FORMAT},
        {"version 4", head({4, 0, 0, 0}, 32), SID_STATUS_INVALID_FILE_FORMAT},
        {"version 255", head({255, 0, 0, 0}, 32), SID_STATUS_INVALID_FILE_FORMAT},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = makeMemStream(c.bytes);
        RefPtr<SIDImageStageManager> manager(SIDImageStageManager::create());
        ASSERT_TRUE(manager);
        EXPECT_EQ(manager->initialize(*stream, SIDMemoryUsageDefault, SIDStreamUsageOpenClose), c.status);
        EXPECT_EQ(manager->getNumImages(), 0u);
    }
}

TEST(SIDImageStageManager, FileHeadGivesTheVersionBytesAndRewinds) {
    // Exactly eight bytes are enough for the head; the stream is left at its start for the
    // image reader, which reads the head again.
    auto stream = makeMemStream(head({2, 7, 9, 200}));
    ASSERT_EQ(stream->seek(5, SCIOSeekDir::Begin), SC_STATUS_SUCCESS);
    uint8_t version[4] = {};
    EXPECT_EQ(SIDImageStageManager::readFileHeader(*stream, version), SC_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(version, version + 4), (std::vector<uint8_t>{2, 7, 9, 200}));
    EXPECT_EQ(stream->tell(), 0);
}

TEST(SIDImageStageManager, FirstVersionByteOneOrTwoMakesOneMG2Image) {
    for (uint8_t major : {1, 2}) {
        SCOPED_TRACE(int(major));
        auto stream = makeMemStream(head({major, 1, 3, 4}, 16));
        RefPtr<SIDImageStageManager> manager(SIDImageStageManager::create());
        ASSERT_EQ(manager->initialize(*stream, SIDMemoryUsageHigh, SIDStreamUsageKeepOpen), SC_STATUS_SUCCESS);
        ASSERT_EQ(manager->getNumImages(), 1u);
        ASSERT_EQ(manager->getImageTable().size(), 1u);
        EXPECT_EQ(manager->getImageTable()[0].kind, SIDImageStageManager::KindMG2);
        EXPECT_EQ(manager->getImageTable()[0].imageId, 0);
        EXPECT_EQ(manager->getMemoryUsage(), SIDMemoryUsageHigh);  // an MG2 file keeps it
        EXPECT_EQ(manager->getStreamUsage(), SIDStreamUsageKeepOpen);
        uint8_t b[4] = {};
        manager->getVersion(b[0], b[1], b[2], b[3]);
        EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{major, 1, 3, 4}));

        SCIImageStage* stage = reinterpret_cast<SCIImageStage*>(1);
        EXPECT_EQ(manager->createImageStage(1, stage), SC_STATUS_OUT_OF_RANGE);
        EXPECT_EQ(stage, nullptr);
    }
}

TEST(SIDImageStageManager, MG3ContainerListsItsImagesInFileOrder) {
    // Header packets announce MG3 images, embedded MG2 packets MG2 images; the first packet of
    // an id decides its kind (id 5 is an MG2 image although a header packet follows).
    MG3FileAssembler file;
    const MG3TestImageInfo info;
    file.addPacket(MG3HeaderSpec::make(1, 0, 0, 7), encodeMG3HeaderBody(0, info));
    file.addPacket(MG3HeaderSpec::make(7, 0, 0, 5), head({1, 1, 0, 0}));
    file.addPacket(MG3HeaderSpec::make(1, 0, 0, 5), encodeMG3HeaderBody(0, info));
    file.addPacket(MG3HeaderSpec::make(1, 0, 0, 2), encodeMG3HeaderBody(0, info));
    auto stream = makeMemStream(file.bytes());
    RefPtr<SIDImageStageManager> manager(SIDImageStageManager::create());
    ASSERT_EQ(manager->initialize(*stream, SIDMemoryUsageMedium, SIDStreamUsageOpenClose), SC_STATUS_SUCCESS);
    ASSERT_NE(manager->getContainer(), nullptr);
    ASSERT_EQ(manager->getNumImages(), 3u);
    const auto& table = manager->getImageTable();
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {7, SIDImageStageManager::KindMG3},
        {5, SIDImageStageManager::KindMG2},
        {2, SIDImageStageManager::KindMG3},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].imageId, expected[i].first);
        EXPECT_EQ(table[i].kind, expected[i].second);
    }
    uint8_t b[4] = {};
    manager->getVersion(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{3, 0, 26, 116}));
    // With stream usage 3 the container leaves the file closed between accesses.
    EXPECT_FALSE(stream->isOpen());
}

TEST(SIDImageStageManager, MG3ContainerFailuresPassUp) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus status;
    };
    MG3FileAssembler empty;
    MG3FileAssembler newer(3, 0, 26, 117);  // a fourth version byte above 116 is refused
    const std::vector<Case> cases = {
        {"no packets: no images", empty.bytes(), SC_STATUS_SUCCESS},
        {"newer file version", newer.bytes(), 2006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = makeMemStream(c.bytes);
        RefPtr<SIDImageStageManager> manager(SIDImageStageManager::create());
        EXPECT_EQ(manager->initialize(*stream, SIDMemoryUsageDefault, SIDStreamUsageOpenClose), c.status);
        EXPECT_EQ(manager->getNumImages(), 0u);
        SCIImageStage* stage = nullptr;
        EXPECT_EQ(manager->createImageStage(0, stage), SC_STATUS_OUT_OF_RANGE);
    }
}

TEST(SIDImageStageManager, FailedSetUpOfAFileLeavesNothingOverItsClosedStream) {
    // The container reads its packets, then the store estimate fails for want of a planeset
    // packet: the manager closes the file it opened, and no image may be made afterwards over
    // the stream that is gone.
    MG3FileAssembler file;
    file.addPacket(MG3HeaderSpec::make(1, 0, 0, 1), encodeMG3HeaderBody(0, MG3TestImageInfo()));
    const std::vector<uint8_t> bytes = file.bytes();
    const std::string path = ::testing::TempDir() + "/sid-manager-failed.sid";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    RefPtr<SIDImageStageManager> manager(SIDImageStageManager::create());
    EXPECT_EQ(manager->initialize(SCFileSpec(path.c_str()), SIDMemoryUsageDefault, SIDStreamUsageOpenClose),
              2010u);
    EXPECT_EQ(manager->getContainer(), nullptr);
    EXPECT_EQ(manager->getNumImages(), 0u);
    SCIImageStage* stage = nullptr;
    EXPECT_EQ(manager->createImageStage(0, stage), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(stage, nullptr);
    std::remove(path.c_str());
}
