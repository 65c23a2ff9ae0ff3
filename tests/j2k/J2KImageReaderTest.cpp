// The JPEG 2000 image reader and its manager: several codestreams, codec errors with their
// text, world files beside the image, and the failures of an open.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "J2KReaderTestUtil.h"
#include "support/ByteWriter.h"
#include "core/SCIGeoCoord.h"
#include "core/SCIScene.h"
#include "core/SCStatusStrings.h"
#include "j2k/J2KImageReader.h"
#include "j2k/J2KStatus.h"
#include "j2k/JPCReader.h"
#include "j2k/Jpeg2000ReaderManager.h"
#include "j2k/Jpeg2000ReaderSource.h"
#include "support/InstrumentedStream.h"
#include "support/J2KBoxWriter.h"
#include "j2k/J2KUUIDMetadata.h"

namespace {

using W = J2KBoxWriter;

std::string dataPath(const std::string& name)
{
    return std::string(SARVO_TEST_DATA_DIR) + "/j2k/" + name;
}

std::vector<int32_t> oraclePlane(const std::string& name, uint32_t w, uint32_t h, uint32_t band,
                                 uint32_t bands, uint32_t bytes)
{
    return readRawl(j2kReaderDataPath(name), std::vector<uint32_t>(bands, w),
                    std::vector<uint32_t>(bands, h), bytes, false)[band]
        .samples;
}

} // namespace

TEST(J2KImageReader, JPXWithTwoCodestreamsShowsTheFirstAndOffersBoth)
{
    const J2KBytes jpx = W::concat({W::signature(), W::ftyp("jpx ", {"jpx ", "jp2 "}),
                                    W::box("jp2h", W::concat({W::ihdr(45, 67, 3, 7), W::colrEnumerated(16)})),
                                    W::jp2c(readJ2KTestFile("rgb-single.j2k")),
                                    W::jp2c(readJ2KTestFile("grey12.j2k"))});
    MemJ2K j2k = openJ2KBytes(jpx);
    ASSERT_EQ(j2k.status, SC_STATUS_SUCCESS);
    Jpeg2000ReaderManager* manager = j2k.reader->getManager();
    ASSERT_EQ(manager->getNumImages(), 2u);

    // No header codec outlives the set-up: each decode opens its own, and a second one alive
    // would double OpenJPEG's per-tile coding parameters.
    EXPECT_EQ(manager->getSource()->getCodestream(0), nullptr);
    EXPECT_EQ(manager->getSource()->getCodestream(1), nullptr);

    // The reader is codestream 0.
    EXPECT_EQ(j2k.reader->getWidth(), 67u);
    EXPECT_EQ(j2k.reader->getHeight(), 45u);
    EXPECT_EQ(j2k.reader->getNumBands(), 3);
    ScenePlanes first;
    ASSERT_EQ(readScene(*j2k.reader, SCIScene(0, 0, 67, 45, 1.0), first), SC_STATUS_SUCCESS);
    EXPECT_EQ(first.planes[1], oraclePlane("rgb-single-j2k.r0.rawl", 67, 45, 1, 3, 1));

    // Summary 1 describes codestream 1 (one 12-bit component; the layer's three colours do not
    // describe it).
    const Jpeg2000ReaderManager::CodestreamSummary* s = manager->getSummary(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 61u);
    EXPECT_EQ(s->height, 47u);
    EXPECT_EQ(s->numBands, 1);
    EXPECT_EQ(s->dataType, SCI_DATATYPE_UINT16);
    EXPECT_EQ(uint32_t(s->colorSpace), uint32_t(SCI_COLORSPACE_MULTISPECTRAL));
    EXPECT_EQ(manager->getSummary(0)->numBands, 3);
    EXPECT_EQ(manager->getSummary(2), nullptr);

    SCIImageStage* raw = nullptr;
    ASSERT_EQ(manager->createImageStage(1, raw), SC_STATUS_SUCCESS);
    RefPtr<SCIImageStage> second(raw);
    ScenePlanes grey;
    ASSERT_EQ(readScene(*second, SCIScene(0, 0, 61, 47, 1.0), grey), SC_STATUS_SUCCESS);
    EXPECT_EQ(grey.planes[0], oraclePlane("grey12-j2k.r0.rawl", 61, 47, 0, 1, 2));

    // Indices beyond the codestreams are refused before any table is touched.
    raw = reinterpret_cast<SCIImageStage*>(0x1);
    EXPECT_EQ(manager->createImageStage(2, raw), SC_STATUS_JP2_INVALID_CODESTREAM);
    EXPECT_EQ(raw, nullptr);
    JPCReader* jpc = nullptr;
    EXPECT_EQ(manager->createJPCReader(-1, jpc), SC_STATUS_JP2_INVALID_CODESTREAM);
    EXPECT_EQ(manager->setCodestreamOptions(2, true, -1.0f, -1), SC_STATUS_JP2_INVALID_CODESTREAM);
    EXPECT_EQ(manager->setCodestreamOptions(-1, true, -1.0f, -1), SC_STATUS_JP2_INVALID_CODESTREAM);

    // Options of codestream 1 apply to the readers made afterwards.
    ASSERT_EQ(manager->setCodestreamOptions(1, false, -1.0f, 0), SC_STATUS_SUCCESS);
    ASSERT_EQ(manager->createImageStage(1, raw), SC_STATUS_SUCCESS);
    RefPtr<SCIImageStage> third(raw);
    EXPECT_FALSE(static_cast<JPCReader*>(raw)->isPersistent());
    EXPECT_EQ(static_cast<JPCReader*>(raw)->getComponent(), 0);

    // A stage outlives the reader it came from (it holds the manager, which holds the file).
    j2k.reader.reset();
    ASSERT_EQ(readScene(*second, SCIScene(3, 5, 20, 17, 1.0), grey), SC_STATUS_SUCCESS);
}

TEST(J2KImageReader, ManyCodestreamsAreSetUpWithoutSearchingTheFileForEach)
{
    // 200 codestreams and a uuid box behind them. Every codestream is set up once during the
    // open; the uuid boxes are looked for once, not once per codestream (which would read the
    // headers of all 201 boxes three times for each of the 200 codestreams).
    const J2KBytes cs = readJ2KTestFile("signed8.j2k");
    std::vector<J2KBytes> parts = {W::signature(), W::ftyp("jpx ", {"jpx ", "jp2 "}),
                                   W::box("jp2h", W::concat({W::ihdr(41, 53, 1, 7), W::colrEnumerated(17)}))};
    const uint32_t n = 200;
    for (uint32_t i = 0; i < n; ++i)
        parts.push_back(W::jp2c(cs));
    const double geo[6] = {1, 0, 0, 1, 10, 20};
    ByteWriter msig(ByteWriter::Endian::Little);
    msig.str("MSIG").u16(1).zeros(8).u8(1).u8(0).u8(0).u8(0).u32(48);
    for (double v : geo)
        msig.f64(v);
    msig.zeros(6);
    parts.push_back(W::uuid(kJ2KMSIGUUID, msig.take()));
    J2KBytes file;
    for (const J2KBytes& p : parts)
        file.insert(file.end(), p.begin(), p.end());

    std::unique_ptr<SCIODynamicMemStream> inner = makeMemStream(file);
    InstrumentedStream stream(inner.get());
    RefPtr<J2KImageReader> reader(J2KImageReader::create());
    ASSERT_EQ(reader->initialize(&stream, nullptr, true, -1.0f, -1), SC_STATUS_SUCCESS);
    EXPECT_EQ(reader->getManager()->getNumImages(), n);
    EXPECT_DOUBLE_EQ(reader->getManager()->getSummary(n - 1)->geoCoord.getX(), 10.0);
    EXPECT_DOUBLE_EQ(reader->getGeoCoord().getY(), 20.0);
    EXPECT_LT(stream.reads, 40u * n) << "reads of the file during the open";
}

TEST(J2KImageReader, CodecErrorsCarryTheCodecTextAndTheNextOpenIsUnaffected)
{
    ASSERT_TRUE(isStatusDataInitialized() || initializeStatusStrings() == SC_STATUS_SUCCESS);
    J2KBytes bad = readJ2KTestFile("rgb-single.j2k");
    // Xsiz (bytes 8 to 11 of the codestream, in SIZ) of 0: no image area.
    bad[8] = bad[9] = bad[10] = bad[11] = 0;
    for (const J2KBytes& file : {bad, W::jp2File(bad)}) {
        MemJ2K j2k = openJ2KBytes(file);
        EXPECT_EQ(j2k.status, SC_STATUS_JP2_CODEC);
        const std::string text = getLastStatusString(SC_STATUS_JP2_CODEC);
        EXPECT_EQ(text.rfind("JP2: internal error (E", 0), 0u) << text;
        EXPECT_GT(text.size(), std::string("JP2: internal error (E) [50905]").size()) << text;
        EXPECT_EQ(text.substr(text.size() - 9), ") [50905]") << text;
    }
    SCStatus status;
    RefPtr<J2KImageReader> good = openJ2K(dataPath("rgb-single.j2k"), status);
    ASSERT_EQ(status, SC_STATUS_SUCCESS);
    ScenePlanes planes;
    ASSERT_EQ(readScene(*good, SCIScene(0, 0, 67, 45, 1.0), planes), SC_STATUS_SUCCESS);
    EXPECT_EQ(planes.planes[2], oraclePlane("rgb-single-j2k.r0.rawl", 67, 45, 2, 3, 1));

    // A codestream cut after its main header opens and fails only when decoded, after another
    // file was opened: its own messages still make the error, and the other reader is unharmed.
    J2KBytes cut = readJ2KTestFile("rgb-tiled.j2k");
    cut.resize(cut.size() / 3);
    MemJ2K truncated = openJ2KBytes(cut);
    ASSERT_EQ(truncated.status, SC_STATUS_SUCCESS);
    RefPtr<J2KImageReader> other = openJ2K(dataPath("rgb-single.jp2"), status);
    ASSERT_EQ(status, SC_STATUS_SUCCESS);
    EXPECT_EQ(readScene(*truncated.reader, SCIScene(0, 0, 100, 90, 1.0), planes), SC_STATUS_JP2_CODEC);
    const std::string text = getLastStatusString(SC_STATUS_JP2_CODEC);
    EXPECT_EQ(text.rfind("JP2: internal error (E", 0), 0u) << text;
    EXPECT_EQ(readScene(*other, SCIScene(0, 0, 67, 45, 1.0), planes), SC_STATUS_SUCCESS);
    EXPECT_EQ(planes.planes[0], oraclePlane("rgb-single-jp2.r0.rawl", 67, 45, 0, 3, 1));
}

TEST(J2KImageReader, FailuresOfAnOpen)
{
    TempDir dir;
    writeTextFile(dir.path("text.jp2"), "this is not a JPEG 2000 file at all");
    J2KBytes truncated = readJ2KTestFile("rgb-single.jp2");
    truncated.resize(60);  // inside the header boxes, before any codestream
    writeFileBytes(dir.path("short.jp2"), truncated);
    // Signature, file type and header boxes, but no codestream box.
    writeFileBytes(dir.path("empty.jp2"),
                   W::concat({W::signature(), W::ftyp(),
                              W::superBox("jp2h", {W::ihdr(1, 1, 3, 7), W::colrEnumerated(16)})}));
    ASSERT_TRUE(isStatusDataInitialized() || initializeStatusStrings() == SC_STATUS_SUCCESS);
    struct Case {
        std::string path;
        SCStatus status;
    };
    const std::vector<Case> cases = {
        {dir.path("missing.jp2"), SC_STATUS_JP2_FILE_NOT_FOUND},
        {dir.path("text.jp2"), SC_STATUS_JP2_NOT_JPEG2000},
        {dir.path("empty.jp2"), SC_STATUS_JP2_NOT_JPEG2000},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.path);
        SCStatus status;
        EXPECT_FALSE(openJ2K(tc.path, status));
        EXPECT_EQ(status, tc.status);
        if (tc.status == SC_STATUS_JP2_NOT_JPEG2000) {
            EXPECT_EQ(std::string(getLastStatusString(status)), "JP2: not valid JPEG 2000 file [50952]");
        }
    }
    SCStatus status;
    EXPECT_FALSE(openJ2K(dir.path("short.jp2"), status));
    EXPECT_NE(status, SC_STATUS_SUCCESS);

    // A raw codestream has no boxes: the position is the reader base's default.
    RefPtr<J2KImageReader> raw = openJ2K(dataPath("rgb-single.j2k"), status);
    ASSERT_EQ(status, SC_STATUS_SUCCESS);
    EXPECT_TRUE(raw->isGeoCoordImplicit());
    EXPECT_EQ(raw->getManager()->getSource()->getNumBoxes(), 0u);
    EXPECT_EQ(raw->getPhysicalFileSize(), int64_t(readJ2KTestFile("rgb-single.j2k").size()));
}

TEST(J2KImageReader, WorldFileBesideTheImageReplacesThePosition)
{
    struct Case {
        const char* source;  // under tests/data/j2k/
        const char* image;
        const char* world;
    };
    const std::vector<Case> cases = {
        {"geo-before.jp2", "img.jp2", "img.j2w"},
        {"rgb-single.j2k", "img.j2k", "img.jkw"},
        {"geo-before.jp2", "IMG.JP2", "IMG.J2w"},
        {"rgb-single.j2k", "IMG.J2K", "IMG.JKW"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.image);
        TempDir dir;
        writeFileBytes(dir.path(tc.image), readJ2KTestFile(tc.source));
        writeTextFile(dir.path(tc.world), "2.5\n0.125\n-0.25\n-2.5\n1000.25\n2000.75\n");
        SCStatus status;
        RefPtr<J2KImageReader> reader = openJ2K(dir.path(tc.image), status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        const SCIGeoCoord& g = reader->getGeoCoord();
        EXPECT_DOUBLE_EQ(g.getX(), 1000.25);
        EXPECT_DOUBLE_EQ(g.getY(), 2000.75);
        EXPECT_DOUBLE_EQ(g.getXRes(), 2.5);
        EXPECT_DOUBLE_EQ(g.getYRes(), -2.5);
        EXPECT_DOUBLE_EQ(g.getXRot(), 0.125);
        EXPECT_DOUBLE_EQ(g.getYRot(), -0.25);
        EXPECT_FALSE(reader->isGeoCoordImplicit());
        // The coordinate system of the boxes stays.
        EXPECT_EQ(g.getWKT() != nullptr, std::string(tc.source) == "geo-before.jp2");

        // Not asked for: the world file is left alone.
        RefPtr<J2KImageReader> without = openJ2K(dir.path(tc.image), status, false);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        EXPECT_NE(without->getGeoCoord().getX(), 1000.25);

        writeTextFile(dir.path(tc.world), "2.5 0 0 -2.5 1000.25\n");
        EXPECT_FALSE(openJ2K(dir.path(tc.image), status));
        EXPECT_EQ(status, 50006u);
    }
}

TEST(J2KImageReader, WorldFileThatDoesNotOpenIsNoWorldFile)
{
    // A socket bound at the world file's name exists but does not open as a file, also for
    // root; the image opens with the position from its boxes, as without a world file.
    TempDir dir;
    writeFileBytes(dir.path("img.jp2"), readJ2KTestFile("geo-before.jp2"));
    const std::string world = dir.path("img.j2w");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(world.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, world.c_str(), world.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);

    SCStatus status;
    RefPtr<J2KImageReader> without = openJ2K(dir.path("img.jp2"), status, false);
    ASSERT_EQ(status, SC_STATUS_SUCCESS);
    RefPtr<J2KImageReader> reader = openJ2K(dir.path("img.jp2"), status, true);
    ASSERT_EQ(status, SC_STATUS_SUCCESS);
    EXPECT_EQ(reader->getManager()->getSource()->getWorldFileStream(), nullptr);
    EXPECT_DOUBLE_EQ(reader->getGeoCoord().getX(), without->getGeoCoord().getX());
    EXPECT_DOUBLE_EQ(reader->getGeoCoord().getY(), without->getGeoCoord().getY());
}
