// The MG3 container over files written by the test-side packet writer: image list, stream
// handling per stream usage, metadata, embedded MG2 windows, and the image source on top.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "io/SCIOFileStream.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOSubStream.h"
#include "sid/mg3/MG3ContainerMetadata.h"
#include "sid/mg3/MG3FileSimpleContainer.h"
#include "sid/mg3/MG3FileSimpleImageSource.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3ImageRecord.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3Status.h"
#include "support/ByteWriter.h"
#include "support/InstrumentedStream.h"
#include "support/MG3PacketWriter.h"

namespace {

// Byte i is seed + 13 * i modulo 256, so seed 5 gives 5, 18, 31 and so on. Since 13 is odd, no
// value repeats within 256 bytes, and a window that starts a few bytes off cannot compare equal.
std::vector<uint8_t> payload(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 13);
    return v;
}

// Fields not set here keep the defaults of MG3TestImageInfo, so a test that depends on another
// field has to set it itself.
MG3TestImageInfo rgbInfo(uint32_t w, uint32_t h, uint8_t levels)
{
    MG3TestImageInfo i;
    i.width = w;
    i.height = h;
    i.levels = levels;
    i.bands = 3;
    i.colorCode = 10;
    return i;
}

// The image id travels as key3 of a type 1 packet. The shift binds tighter than the bitwise or, so
// a crop turns the flags 6 into 0x8006, the same two low bytes the hand-written file below
// carries. The flag and the crop fields must go together, which is why both follow from the one
// optional argument.
void addHeader(MG3FileAssembler& f, uint32_t id, const MG3TestImageInfo& info,
               const std::optional<MG3TestCrop>& crop = std::nullopt)
{
    f.addPacket(MG3HeaderSpec::make(1, 0, 0, id), encodeMG3HeaderBody(crop ? (6 | 1u << 15) : 6, info, crop));
}

// The metadata kind is stored as key1 and the image id as key3, so one image can own several
// metadata packets that differ by kind.
void addMetadata(MG3FileAssembler& f, uint32_t kind, uint32_t id, const std::vector<uint8_t>& bytes)
{
    f.addPacket(MG3HeaderSpec::make(2, kind, 0, id), encodeMG3MetadataBody(bytes));
}

// A temporary file that goes away with the test.
struct TempFile {
    std::string path;
    // Writing happens in the initializer, so the path is known before any member declared after a
    // TempFile is constructed. An empty path is what FileUnderTest checks for as a failed write.
    explicit TempFile(const std::vector<uint8_t>& bytes) : path(writeTempFile(bytes)) {}
    ~TempFile() { std::remove(path.c_str()); }
};

// A file stream over a temporary file, counted through an InstrumentedStream.
struct FileUnderTest {
    // The member order matters. The file has to exist before the stream is initialized on its
    // path, and counted holds a pointer to stream. Destruction runs in reverse, so the stream is
    // gone before the file is removed, which matters on platforms that refuse to delete an open
    // file.
    TempFile file;
    SCIOFileStream stream;
    InstrumentedStream counted;
    explicit FileUnderTest(const std::vector<uint8_t>& bytes) : file(bytes), counted(&stream)
    {
        // EXPECT is used because the ASSERT macros of GoogleTest cannot be used in a constructor.
        // A failure is recorded and the test body still runs.
        EXPECT_FALSE(file.path.empty());
        EXPECT_EQ(stream.initialize(file.path.c_str(), "rb"), 0u);
    }
};

// Writes each entry as id, colon, kind and a space, so order, ids and kinds are compared in one
// string. Kind 2 is an MG3 image and kind 3 an embedded MG2 file; the trailing space is part of
// the expected text.
std::string listOf(const MG3Container& c)
{
    std::string s;
    for (const MG3ImageDesc& d : c.getImageList())
        s += std::to_string(d.id) + ":" + std::to_string(d.kind) + " ";
    return s;
}

TEST(MG3Container, ImageListInOrderOfFirstAppearance)
{
    MG3FileAssembler f(3, 0, 26, 0x90);
    f.addPacket(MG3HeaderSpec::make(7, 0, 0, 5), payload(20, 1)); // id 5 first as embedded MG2
    addHeader(f, 5, rgbInfo(8, 8, 1));                             // ... so this one is ignored
    addHeader(f, 2, rgbInfo(8, 8, 1));
    addMetadata(f, 1, 2, {'m'});
    // A type 0 packet between the images must be stepped over without adding an entry or ending
    // the scan.
    f.addPacket(MG3HeaderSpec::make(0, 1, 0, 0), payload(3, 1));
    addHeader(f, 9, rgbInfo(8, 8, 1));
    f.addPacket(MG3HeaderSpec::make(7, 0, 0, 9), payload(20, 1));
    f.addPacket(MG3HeaderSpec::make(4, 0, 0, 11), encodeMG3PlanesetBody(1, 0, 0)); // no image by itself
    auto stream = makeMemStream(f.bytes());
    MG3FileSimpleContainer container(stream.get(), true);
    ASSERT_EQ(container.initialize(), 0u);
    // Ids 5 and 9 both occur as a header and as an embedded file. The packet that comes first
    // decides the kind, so 5 is listed as 3 and 9 as 2, each once. Image 11 has just a planeset
    // and is absent.
    EXPECT_EQ(listOf(container), "5:3 2:2 9:2 ");
    MG3ImageDesc desc;
    ASSERT_EQ(container.getImageDesc(9, desc), 0u);
    EXPECT_EQ(desc.kind, MG3ImageDesc::kKindMG3);
    EXPECT_EQ(container.getImageDesc(11, desc), MG3_STATUS_BAD_ARGUMENT);
    uint8_t b[4];
    container.getVersion(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[2], 26);
    EXPECT_EQ(b[3], 0x90);
    // A container is initialized once; a second call is refused even though the first succeeded.
    EXPECT_EQ(container.initialize(), MG3_STATUS_BAD_CONTEXT);
}

// Having no image is a valid state of a container, so callers must check the list and not rely on
// the status of initialize.
TEST(MG3Container, FileWithoutImagesOpensEmpty)
{
    MG3FileAssembler f;
    f.addPacket(MG3HeaderSpec::make(0, 1, 0, 0), payload(3, 1));
    auto stream = makeMemStream(f.bytes());
    MG3FileSimpleContainer container(stream.get(), true);
    ASSERT_EQ(container.initialize(), 0u);
    EXPECT_TRUE(container.getImageList().empty());
}

TEST(MG3Container, OpenFailures)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus status;
    };
    std::vector<Case> cases;
    {
        MG3FileAssembler f;
        addHeader(f, 1, rgbInfo(8, 8, 1));
        // The body is encoded with 500 as its second argument while the payload has five bytes.
        // The error comes out of initialize, so metadata packets are already examined during the
        // opening scan and not first when they are read.
        f.addPacket(MG3HeaderSpec::make(2, 1, 0, 1), encodeMG3MetadataBody(payload(5, 1), 500));
        cases.push_back({"corrupt metadata packet", f.bytes(), MG3_STATUS_READ_ERROR});
    }
    {
        MG3FileAssembler f;
        addHeader(f, 1, rgbInfo(8, 8, 1));
        // A lone type byte with no key or length bytes after it. The valid image in front shows
        // that a partly scanned file is reported as an error and not opened with the images found
        // so far.
        f.addRaw({0x01});
        cases.push_back({"truncated header", f.bytes(), MG3_STATUS_READ_ERROR});
    }
    // The fourth version byte decides here: 120 is refused, while the tests above and below open
    // files with 0x90 and 0x80 after the same first three bytes.
    cases.push_back({"bad version", MG3FileAssembler(3, 0, 26, 120).bytes(), MG3_STATUS_BAD_VERSION});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = makeMemStream(c.bytes);
        MG3FileSimpleContainer container(stream.get(), false);
        EXPECT_EQ(container.initialize(), c.status);
    }
    // A null stream is accepted by the constructor and reported by initialize. The check asks for
    // any nonzero status, so the exact code is not part of what is tested.
    MG3FileSimpleContainer none(nullptr, false);
    EXPECT_NE(none.initialize(), 0u);
}

TEST(MG3Container, StreamStaysOpenOnlyWhenKeptOpen)
{
    MG3FileAssembler f;
    addHeader(f, 1, rgbInfo(8, 8, 1));
    addMetadata(f, 1, 1, {'a', 'b'});
    for (bool keepOpen : {false, true}) {
        SCOPED_TRACE(keepOpen);
        FileUnderTest t(f.bytes());
        MG3FileSimpleContainer container(&t.counted, keepOpen);
        ASSERT_EQ(container.initialize(), 0u);
        EXPECT_EQ(t.stream.isOpen(), keepOpen);
        // One open must cover the whole scan of the packets, and no read may reach the stream
        // outside it.
        EXPECT_EQ(t.counted.opens, 1u);
        EXPECT_EQ(t.counted.readsWhileClosed, 0u);
        EXPECT_EQ(container.getFileSize(), int64_t(f.bytes().size()));
        // Asking for the size needs the stream too, so this checks that the call puts the open
        // state back as it found it in both modes.
        EXPECT_EQ(t.stream.isOpen(), keepOpen);

        // A bracketed metadata read.
        ASSERT_EQ(container.openStream(), 0u);
        SCIODynamicMemStream target;
        ASSERT_EQ(target.initialize(16, 1.6f), 0u);
        ASSERT_EQ(target.open(), 0u);
        MG3MetadataDesc desc;
        desc.kind = 1;
        desc.imageId = 1;
        ASSERT_EQ(container.getMetadataSupport()->readMetadata(desc, target), 0u);
        // The close has to balance the openStream above. With keepOpen the stream stays open after
        // it, without keepOpen it closes again, as the next check shows.
        ASSERT_EQ(container.closeStream(), 0u);
        EXPECT_EQ(t.stream.isOpen(), keepOpen);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.getData()), target.getDataSize()), "ab");
        // Image 2 has no metadata. The call comes after the bracket, so without keepOpen the
        // stream is closed here, and the missing packet must still be reported as a bad argument.
        desc.imageId = 2;
        EXPECT_EQ(container.getMetadataSupport()->readMetadata(desc, target), MG3_STATUS_BAD_ARGUMENT);
    }
}

TEST(MG3Container, EmbeddedMG2WindowShowsExactlyThePayload)
{
    const std::vector<uint8_t> mg2 = payload(300, 5);
    MG3FileAssembler f;
    addHeader(f, 1, rgbInfo(8, 8, 1));
    f.addPacket(MG3HeaderSpec::make(7, 0, 0, 4), mg2);
    // Two embedded packets share id 6 with different contents. The file still opens, and the
    // ambiguity is refused later, when the window is requested.
    f.addPacket(MG3HeaderSpec::make(7, 0, 0, 6), payload(10, 1));
    f.addPacket(MG3HeaderSpec::make(7, 0, 0, 6), payload(10, 2));
    MG3HeaderSpec toEnd = MG3HeaderSpec::make(7, 0, 0, 8);
    // An all-ones length means that the payload runs to the end of the file, so this packet has to
    // be added last.
    toEnd.length = ~0ull;
    f.addPacket(toEnd, mg2);
    FileUnderTest t(f.bytes());
    MG3FileSimpleContainer container(&t.stream, false);
    ASSERT_EQ(container.initialize(), 0u);

    for (uint32_t id : {4u, 8u}) {
        SCOPED_TRACE(id);
        SCIOSubStream* window = nullptr;
        ASSERT_EQ(container.openMG2Substream(id, window), 0u);
        ASSERT_NE(window, nullptr);
        // The caller owns the window. It is handed to the unique_ptr before the next ASSERT, which
        // would leave the function early and leak it.
        std::unique_ptr<SCIOSubStream> owned(window);
        EXPECT_FALSE(t.stream.isOpen()); // the window has a stream of its own
        ASSERT_EQ(window->open(), 0u);
        // The buffer asks for 400 bytes where the payload has 300, and the resize keeps what read
        // returned. For id 4 more packets follow in the file, so a window that ran past its
        // payload would give a longer vector.
        std::vector<uint8_t> got(400);
        got.resize(window->read(got.data(), 400));
        EXPECT_EQ(got, mg2);
    }
    SCIOSubStream* window = nullptr;
    EXPECT_EQ(container.openMG2Substream(6, window), MG3_STATUS_BAD_ARGUMENT); // two packets
    EXPECT_EQ(container.openMG2Substream(1, window), MG3_STATUS_BAD_ARGUMENT); // an MG3 image
    // The pointer started as null, and the failed calls must leave it so; a caller then has
    // nothing to release after an error.
    EXPECT_EQ(window, nullptr);
}

TEST(MG3Container, EmbeddedMG2LengthPastTheEndIsCutAtTheEnd)
{
    // The embedded reader checks its counts against the window's size: a length that claims
    // more than the file holds must not become a window larger than the file.
    const std::vector<uint8_t> mg2 = payload(64, 3);
    MG3FileAssembler f;
    MG3HeaderSpec s = MG3HeaderSpec::make(7, 0, 0, 2);
    // Unlike the all-ones value, this is an ordinary length of 2 to the power 40, far beyond the
    // 64 bytes that follow. Opening the container accepts it, and the window is then cut to those
    // 64 bytes.
    s.length = 1ull << 40;
    f.addPacket(s, mg2);
    FileUnderTest t(f.bytes());
    MG3FileSimpleContainer container(&t.stream, true);
    ASSERT_EQ(container.initialize(), 0u);
    SCIOSubStream* window = nullptr;
    ASSERT_EQ(container.openMG2Substream(2, window), 0u);
    std::unique_ptr<SCIOSubStream> owned(window);
    ASSERT_EQ(window->open(), 0u);
    EXPECT_EQ(getStreamSize(*window), int64_t(mg2.size()));
}

TEST(MG3ImageSource, PresentsTheHeaderAndTheRecord)
{
    // The order is upper left x, upper left y, two zeros, then x and y resolution, as the getters
    // in the byte-by-byte test confirm.
    const double geo[6] = {500.0, 800.0, 0, 0, 0.5, 1.5};
    MG3FileAssembler f;
    addHeader(f, 3, rgbInfo(37, 21, 3));
    f.addPacket(MG3HeaderSpec::make(4, 0, 0, 3), encodeMG3PlanesetBody(1, 2, 0));
    // Flags 0x0D are 0x05, geo data and no-data pixel, plus 0x08 for the background pixel. The
    // background has one band against the image's three, so it is dropped while the rest of the
    // record stays usable.
    addMetadata(f, 3, 3,
                encodeMG3ImageRecord(0x0D, geo, 0, encodeMG3PixelRecord(3, 5, {1, 2, 3}),
                                     encodeMG3PixelRecord(1, 5, {9}))); // background of 1 band: dropped
    addHeader(f, 4, rgbInfo(100, 60, 4), MG3TestCrop{10, 20, 59, 49, 1});
    FileUnderTest t(f.bytes());
    MG3FileSimpleContainer container(&t.counted, false);
    ASSERT_EQ(container.initialize(), 0u);

    MG3FileSimpleImageSource plain(container, 3);
    // The count is taken after the container's own opening, so the difference below covers just
    // the source: header and image record must be read within a single open.
    uint32_t opens = t.counted.opens;
    ASSERT_EQ(plain.initialize(), 0u);
    EXPECT_EQ(t.counted.opens, opens + 1);
    EXPECT_FALSE(t.stream.isOpen());
    EXPECT_EQ(plain.initialize(), MG3_STATUS_BAD_CONTEXT);
    EXPECT_FALSE(plain.isWindowed());
    EXPECT_EQ(plain.getPresentedWidth(), 37u);
    EXPECT_EQ(plain.getPresentedHeight(), 21u);
    EXPECT_EQ(plain.getNumLevels(), 3);
    EXPECT_EQ(plain.getImageInfo().getNumBands(), 3);
    // The addresses differ, so the source does not hand out the packet's own image info object.
    EXPECT_NE(&plain.getImageInfo(), plain.getHeaderPacket()->getImageInfo()); // an own copy
    ASSERT_TRUE(plain.hasImageRecord());
    EXPECT_TRUE(plain.getImageRecord().hasGeo());
    EXPECT_EQ(plain.getImageRecord().getYResolution(), 1.5);
    ASSERT_NE(plain.getImageRecord().getNoDataPixel(), nullptr);
    EXPECT_EQ(plain.getImageRecord().getBackgroundPixel(), nullptr);

    struct Level {
        int level;
        uint32_t w, h;
    };
    // Sizes are halved with rounding up: 37 x 21 gives 19 x 11 at level 1, and at level 3 37 / 8
    // and 21 / 8 round up to 5 x 3. Negative levels enlarge, so level -1 doubles both sides.
    for (Level l : {Level{0, 37, 21}, Level{1, 19, 11}, Level{3, 5, 3}, Level{-1, 74, 42}}) {
        SCOPED_TRACE(l.level);
        uint32_t w = 0, h = 0;
        ASSERT_EQ(plain.getDimsAtLevel(l.level, w, h), 0u);
        EXPECT_EQ(w, l.w);
        EXPECT_EQ(h, l.h);
    }

    MG3FileSimpleImageSource windowed(container, 4);
    ASSERT_EQ(windowed.initialize(), 0u);
    EXPECT_TRUE(windowed.isWindowed());
    // Crop corners are inclusive: 59 - 10 + 1 = 50 columns and 49 - 20 + 1 = 30 rows.
    EXPECT_EQ(windowed.getPresentedWidth(), 50u);
    EXPECT_EQ(windowed.getPresentedHeight(), 30u);
    EXPECT_EQ(windowed.getNumLevels(), 3); // 4 levels less the crop level
    EXPECT_FALSE(windowed.hasImageRecord());
    uint32_t w = 0, h = 0;
    ASSERT_EQ(windowed.getDimsAtLevel(1, w, h), 0u);
    EXPECT_EQ(w, 25u);
    EXPECT_EQ(h, 15u);
    // The window's origin at level 1 is (5, 10).
    SCIRect in;
    // The origin is subtracted from both corners: x 7 to 9 becomes 2 to 4, and y 10 to 24 becomes
    // 0 to 14. Corners are inclusive, so 14 is the last of the window's 15 rows at level 1.
    in.x0 = 7;
    in.y0 = 10;
    in.x1 = 9;
    in.y1 = 24;
    SCIRect out;
    ASSERT_EQ(windowed.getSceneRectAtLevel(in, 1, out), 0u);
    EXPECT_EQ(out.x0, 2);
    EXPECT_EQ(out.y0, 0);
    EXPECT_EQ(out.x1, 4);
    EXPECT_EQ(out.y1, 14);
}

TEST(MG3ImageSource, AFileWrittenByteByByte)
{
    // Every byte written out by hand from the layout, without the test writer: narrow and
    // non-canonical key widths, key4 before key3, version bytes, each length width, a negative
    // fourth version byte, a cropped header, an image record and an embedded file to the end.
    const std::vector<uint8_t> file = {
        'm', 's', 'i', 'd', 3, 0, 26, 0x80,
        // Header packet of image 261: key3 only, one-byte length 57.
        0x01, 0x04, 0x00, 0x00, 0x01, 0x05, 0x39,
        0, 0, 0, 0, 0, 0, 0x80, 0x06,                // flags: bits 1, 2 and 15 (crop window)
        0, 0, 0, 100, 0, 0, 0, 60, 3, 0, 3, 32, 0, 16, // 100 x 60, 3 levels, 3 bands, 32 planes, S 16
        8, 0, 0, 0, 0, 0, 0, 0, 255,                 // precision 8, minimum 0, maximum 255
        10, 7, 4, 0, 0, 0, 0, 0, 2,                  // RGB, infoByte1 7, transform 4, 0, 0, infoByte3 2
        0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 59, 0, 0, 0, 49, 1, // crop (10, 20)-(59, 49), level 1
        // Metadata packet kind 3 of image 261: one-byte key1, two-byte length 62.
        0x02, 0x45, 0x03, 0x00, 0x00, 0x01, 0x05, 0x00, 0x3E,
        0, 0, 0, 58,                                 // record length
        0x05,                                        // geo and no-data pixel
        0x40, 0x7F, 0x40, 0, 0, 0, 0, 0,             // 500.0
        0x40, 0x89, 0x00, 0, 0, 0, 0, 0,             // 800.0
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x3F, 0xE0, 0, 0, 0, 0, 0, 0,                // 0.5
        0x3F, 0xF8, 0, 0, 0, 0, 0, 0,                // 1.5
        0, 3, 7, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, // 3 bands of unsigned 16-bit
        // Planeset of image 261 with versions 0.1: key1 0 in two bytes, key4, key3, 4-byte length.
        0x44, 0x8E, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x00, 0x01, 0x05, 0x00, 0x01,
        0x00, 0x00, 0x00, 0x0D,
        1, 2, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0xAA, 0xBB, 0xCC, // plane data from offset 171
        // Embedded file of image 7, eight-byte all-ones length: to the end.
        0x07, 0x07, 0x00, 0x00, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        'm', 's', 'i', 'd', 1, 2, 3,
    };
    auto stream = makeMemStream(file);
    MG3FileSimpleContainer container(stream.get(), true);
    ASSERT_EQ(container.initialize(), 0u);
    uint8_t v[4];
    container.getVersion(v[0], v[1], v[2], v[3]);
    EXPECT_EQ(std::vector<uint8_t>(v, v + 4), (std::vector<uint8_t>{3, 0, 26, 0x80}));
    // 261 is 0x0105, so both bytes of the two-byte key3 must be read in the right order. Image 7
    // uses a one-byte key, and the two widths have to lead to the same kind of id.
    EXPECT_EQ(listOf(container), "261:2 7:3 ");

    MG3FileSimpleImageSource source(container, 261);
    ASSERT_EQ(source.initialize(), 0u);
    const MG3ImageInfo& info = source.getImageInfo();
    EXPECT_EQ(info.getWidth(), 100u);
    EXPECT_EQ(info.getHeight(), 60u);
    EXPECT_EQ(info.getNumLevels(), 3);
    EXPECT_EQ(info.getNumBands(), 3);
    EXPECT_EQ(info.getSubblockSize(), 16);
    EXPECT_EQ(info.getDataType(), 5u);
    EXPECT_EQ(info.getMaxValue(), 255);
    EXPECT_EQ(info.getColorCode(), 10);
    EXPECT_EQ(info.getInfoByte1(), 7);
    EXPECT_EQ(info.getColorTransform(), 4);
    EXPECT_EQ(info.getInfoByte3(), 2);
    EXPECT_TRUE(info.hasShortValues());
    EXPECT_EQ(info.getLevelOffset(), 1);
    EXPECT_TRUE(source.isWindowed());
    EXPECT_EQ(source.getPresentedWidth(), 50u);
    EXPECT_EQ(source.getPresentedHeight(), 30u);
    // The header stores 3 levels and the crop sits at level 1, which leaves 2. The image info
    // above still reports the stored 3.
    EXPECT_EQ(source.getNumLevels(), 2);
    const MG3ImageRecord& record = source.getImageRecord();
    ASSERT_TRUE(record.hasGeo());
    EXPECT_EQ(record.getUpperLeftX(), 500.0);
    EXPECT_EQ(record.getUpperLeftY(), 800.0);
    EXPECT_EQ(record.getXResolution(), 0.5);
    EXPECT_EQ(record.getYResolution(), 1.5);
    ASSERT_NE(record.getNoDataPixel(), nullptr);
    // Samples are stored high byte first, so 0x01, 0x02 reads as 0x0102. The pixel record has a
    // type byte of its own, which lets it hold 16-bit samples although the image has 8-bit
    // precision.
    EXPECT_EQ(record.getNoDataPixel()->getSample(0).getUint16(), 0x0102);
    EXPECT_EQ(record.getNoDataPixel()->getSample(2).getUint16(), 0x0506);

    MG3Packet* packet = nullptr;
    // Key1 and key2 are wildcards, so the search goes by packet type 4 and image 261.
    ASSERT_EQ(container.findPacket(MG3PacketType(4, MG3_KEY_ANY, MG3_KEY_ANY, 261, 0, 0), packet), 0u);
    auto* planeset = dynamic_cast<MG3PlanesetPacket*>(packet);
    ASSERT_NE(planeset, nullptr);
    EXPECT_EQ(planeset->getOrdering(), 1);
    EXPECT_EQ(planeset->getPlaneLayout(), 2);
    EXPECT_EQ(planeset->getPlanesetValue(), 0x1234);
    EXPECT_EQ(planeset->getMinorVersion(), 1);
    // The signature and version take 8 bytes, the header packet 7 + 57 and the metadata packet 9 +
    // 62, so the planeset starts at 143. Its header takes 18 bytes and its fixed fields 10, which
    // gives 171.
    EXPECT_EQ(planeset->getDataPosition(), 171);
    EXPECT_EQ(planeset->getType().getKey4(), 0u);      // never kept
    // The header in the file is 18 bytes long, so a data position computed from this canonical 16
    // would be off. Positions have to come from what was actually read.
    EXPECT_EQ(planeset->getType().getHeaderSize(), 16); // as written canonically for this key

    SCIOSubStream* window = nullptr;
    ASSERT_EQ(container.openMG2Substream(7, window), 0u);
    std::unique_ptr<SCIOSubStream> owned(window);
    ASSERT_EQ(window->open(), 0u);
    std::vector<uint8_t> got(16);
    // The payload starts with a file signature of its own, which must come through as plain data.
    // The read asks for 16 bytes and ends with the 7 that remain in the file.
    got.resize(window->read(got.data(), 16));
    EXPECT_EQ(got, (std::vector<uint8_t>{'m', 's', 'i', 'd', 1, 2, 3}));
}

TEST(MG3ImageSource, Refusals)
{
    MG3FileAssembler f;
    addHeader(f, 1, rgbInfo(8, 8, 1));
    addHeader(f, 1, rgbInfo(8, 8, 1)); // two headers for image 1
    f.addPacket(MG3HeaderSpec::make(7, 0, 0, 2), payload(5, 1));
    addHeader(f, 3, rgbInfo(8, 8, 1));
    addMetadata(f, 3, 3, {0x10}); // image record with refused flags
    auto stream = makeMemStream(f.bytes());
    MG3FileSimpleContainer container(stream.get(), true);
    // None of these contents stops the container from opening; each problem surfaces when a source
    // is initialized for the image concerned.
    ASSERT_EQ(container.initialize(), 0u);
    struct Case {
        uint32_t id;
        SCStatus status;
    };
    // Image 1 has two headers, image 2 is an embedded MG2 file and image 7 does not exist, and all
    // three give the same status. Image 3 has a good header, so its distinct status comes from the
    // image record.
    for (Case c : {Case{1, MG3_STATUS_BAD_CONTEXT}, Case{2, MG3_STATUS_BAD_CONTEXT}, Case{7, MG3_STATUS_BAD_CONTEXT},
                   Case{3, MG3_STATUS_FORMAT_ERROR}}) {
        SCOPED_TRACE(c.id);
        MG3FileSimpleImageSource source(container, c.id);
        EXPECT_EQ(source.initialize(), c.status);
    }
}

TEST(MG3ImageSource, AFailedOpenIsReturnedAtOnce)
{
    MG3FileAssembler f;
    addHeader(f, 1, rgbInfo(8, 8, 1));
    FileUnderTest t(f.bytes());
    MG3FileSimpleContainer container(&t.counted, false);
    ASSERT_EQ(container.initialize(), 0u);
    // Set after the container has finished its scan, so the open that fails is the source's own.
    // With keepOpen false the stream is closed at this point and the source has to open it.
    t.counted.m_failOpens = true;
    MG3FileSimpleImageSource source(container, 1);
    EXPECT_EQ(source.initialize(), SC_STATUS_FAILURE);
    // After the failed open no read may be attempted; a read on the closed stream would be counted
    // here.
    EXPECT_EQ(t.counted.readsWhileClosed, 0u);
}

} // namespace
