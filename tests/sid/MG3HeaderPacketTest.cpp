// The header, planeset and image-record bodies of MG3 files written by the test-side packet
// writer: fields, refusals and round trips.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamReader.h"
#include "sid/SIDDataTypes.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3ImageRecord.h"
#include "sid/mg3/MG3PacketDB.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3Status.h"
#include "support/ByteWriter.h"
#include "support/MG3PacketWriter.h"

namespace {

// Loads the single packet of a file holding one packet of the given key and body.
struct OnePacket {
    // Kept as a member and declared before db, so the stream outlives both the constructor and the
    // database that read from it.
    std::unique_ptr<SCIODynamicMemStream> stream;
    MG3PacketDB db;
    MG3Packet* packet = nullptr;
    // Holds the result of reading the file or, if that succeeded, of the lookup. A refused packet
    // therefore shows here whichever of the two steps reports it, and packet is meaningful only
    // when this is 0.
    SCStatus status = 0;
    // Kept after writing because the planeset tests compare positions with the ones the assembler
    // recorded.
    MG3FileAssembler file;

    // Writes the packet, reads the file back and looks the packet up by its type and keys. The
    // lookup passes 0 for both version fields even when the spec has others; the planeset case
    // with minor version 1 relies on being found all the same.
    OnePacket(const MG3HeaderSpec& spec, const std::vector<uint8_t>& body)
    {
        file.addPacket(spec, body);
        stream = makeMemStream(file.bytes());
        SCIOStreamReader reader(*stream);
        status = db.read(reader);
        if (status == 0)
            status = db.findPacket(MG3PacketType(spec.type, spec.key1, spec.key2, spec.key3, 0, 0), nullptr, packet);
    }
};

// Type 1 is the header packet. The third key, 42, is what the tests expect back as the image id.
const MG3HeaderSpec kHeaderKey = MG3HeaderSpec::make(1, 0, 0, 42);

TEST(MG3HeaderPacket, FlagWordsAndFields)
{
    // One header body and the status expected for it. The fields are compared only where that
    // status is 0.
    struct Case {
        const char* name;
        uint64_t flags;
        MG3TestImageInfo info;
        std::optional<MG3TestCrop> crop;
        SCStatus status;
    };
    MG3TestImageInfo base;
    base.width = 37;
    base.height = 21;
    base.levels = 3;
    base.bands = 3;
    base.subblockSize = 16;
    base.precision = 16;
    base.minValue = -5;
    base.maxValue = 65535;
    base.colorCode = 10;
    base.infoByte1 = 9;
    base.colorTransform = 4;
    // Four different bytes, so a wrong byte order cannot go unnoticed.
    base.infoWord3 = 0x01020304;
    base.infoByte2 = 3;
    base.infoByte3 = 5;
    // Returns a changed copy and leaves base untouched, so each case differs from the accepted
    // header only in what its name says.
    auto with = [&](auto change) {
        MG3TestImageInfo i = base;
        change(i);
        return i;
    };
    // Flag value 6 is bits 1 and 2, and bit 15 announces a crop window after the fields; the
    // cut-short case sets that bit without writing one. The second case leaves bit 2 clear, so
    // hasShortValues() is also seen false. Window corners are inclusive: in the 37 x 21 image x1 =
    // 36 is the last column and 37 is refused. A crop level may not exceed the number of levels,
    // here 3. Refusals differ by cause: flags give a bad version, field values a read error,
    // impossible windows a format error.
    std::vector<Case> cases = {
        {"flag word 6", 6, base, std::nullopt, 0},
        {"ignored bits 1, 3-5, 7, 16", 0x1003A, base, std::nullopt, 0},
        {"bit 0 refused", 7, base, std::nullopt, MG3_STATUS_BAD_VERSION},
        {"bit 6 refused", 6 | 1u << 6, base, std::nullopt, MG3_STATUS_BAD_VERSION},
        {"bit 8 refused", 6 | 1u << 8, base, std::nullopt, MG3_STATUS_BAD_VERSION},
        {"bit 14 refused", 6 | 1u << 14, base, std::nullopt, MG3_STATUS_BAD_VERSION},
        {"bit 18 refused", 6 | 1u << 18, base, std::nullopt, MG3_STATUS_BAD_VERSION},
        {"bit 63 refused", 6 | 1ull << 63, base, std::nullopt, MG3_STATUS_BAD_VERSION},
        {"bit 17 after the crop window", 6 | 1u << 15 | 1u << 17, base, MG3TestCrop{1, 2, 30, 20, 1},
         MG3_STATUS_BAD_VERSION},
        {"crop window cut short", 6 | 1u << 15, base, std::nullopt, MG3_STATUS_READ_ERROR},
        {"infoByte3 0", 6, with([](auto& i) { i.infoByte3 = 0; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"infoByte3 6", 6, with([](auto& i) { i.infoByte3 = 6; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"precision 12 has no data type", 6, with([](auto& i) { i.precision = 12; }), std::nullopt, 0},
        {"odd subblock size", 6, with([](auto& i) { i.subblockSize = 15; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"subblock size 0", 6, with([](auto& i) { i.subblockSize = 0; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"32 levels", 6, with([](auto& i) { i.levels = 32; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"no bands", 6, with([](auto& i) { i.bands = 0; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"16 planes per band", 6, with([](auto& i) { i.planesPerBand = 16; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"width 0", 6, with([](auto& i) { i.width = 0; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"width 2^31", 6, with([](auto& i) { i.width = 0x80000000u; }), std::nullopt, MG3_STATUS_READ_ERROR},
        {"colour transform on one band", 6, with([](auto& i) { i.bands = 1; }), std::nullopt,
         MG3_STATUS_READ_ERROR},
        {"crop window past the image", 6 | 1u << 15, base, MG3TestCrop{0, 0, 37, 20, 0}, MG3_STATUS_FORMAT_ERROR},
        {"crop window inverted", 6 | 1u << 15, base, MG3TestCrop{5, 0, 4, 20, 0}, MG3_STATUS_FORMAT_ERROR},
        {"crop window beyond 31 bits", 6 | 1u << 15, base, MG3TestCrop{0x80000000u, 0, 0xFFFFFFFFu, 20, 0},
         MG3_STATUS_FORMAT_ERROR},
        {"crop level above the levels", 6 | 1u << 15, base, MG3TestCrop{0, 0, 36, 20, 4}, MG3_STATUS_FORMAT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> body = encodeMG3HeaderBody(c.flags, c.info, c.crop);
        OnePacket p(kHeaderKey, body);
        ASSERT_EQ(p.status, c.status);
        // A refused packet has no fields to compare, so the case ends with its status.
        if (c.status != 0)
            continue;
        // The dynamic cast also checks that the database built a header packet for type 1; the
        // other header tests then rely on this with a static cast.
        auto* header = dynamic_cast<MG3HeaderPacket*>(p.packet);
        ASSERT_NE(header, nullptr);
        const MG3ImageInfo* info = header->getImageInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(header->getHeaderFlags(), c.flags);
        EXPECT_EQ(info->getImageId(), 42u);
        EXPECT_EQ(info->getWidth(), c.info.width);
        EXPECT_EQ(info->getHeight(), c.info.height);
        EXPECT_EQ(info->getNumLevels(), c.info.levels);
        EXPECT_EQ(info->getNumBands(), c.info.bands);
        EXPECT_EQ(info->getSubblockSize(), c.info.subblockSize);
        // The expected type comes from the library's own mapping, so the case whose precision has
        // no data type needs no special handling here.
        EXPECT_EQ(info->getDataType(), sidDataTypeFromPrecision(c.info.precision));
        EXPECT_EQ(info->getMinValue(), c.info.minValue);
        EXPECT_EQ(info->getMaxValue(), c.info.maxValue);
        EXPECT_EQ(info->getColorCode(), c.info.colorCode);
        EXPECT_EQ(info->getInfoByte1(), c.info.infoByte1);
        EXPECT_EQ(info->getColorTransform(), c.info.colorTransform);
        EXPECT_EQ(info->getInfoWord3(), c.info.infoWord3);
        EXPECT_EQ(info->getInfoByte2(), c.info.infoByte2);
        EXPECT_EQ(info->getInfoByte3(), c.info.infoByte3);
        // Bit 2 of the flags alone decides this, whatever the other bits are.
        EXPECT_EQ(info->hasShortValues(), (c.flags & 4) != 0);
        EXPECT_FALSE(info->isCropped());
        // Without a window the crop rectangle is the whole image with inclusive corners: 36 and 20
        // for 37 x 21.
        EXPECT_EQ(info->getCropRect().x1, int32_t(c.info.width - 1));
        EXPECT_EQ(info->getCropRect().y1, int32_t(c.info.height - 1));
    }
}

TEST(MG3HeaderPacket, VersionBytesMustBeZero)
{
    MG3HeaderSpec key = kHeaderKey;
    // The header packet accepts no minor version but 0 and answers with a read error, unlike the
    // planeset packet, which takes 0 and 1 and reports a bad version beyond that.
    key.minorVersion = 1;
    OnePacket p(key, encodeMG3HeaderBody(6, MG3TestImageInfo()));
    EXPECT_EQ(p.status, MG3_STATUS_READ_ERROR);
}

TEST(MG3HeaderPacket, CropWindowsAndLevels)
{
    struct Case {
        MG3TestCrop crop;
        bool cropped;
    };
    MG3TestImageInfo info;
    info.width = 30;
    info.height = 20;
    // A window equal to the whole image at level 0 is not a crop. A level of 1 with the same
    // corners is one, and so is a corner moved by a single pixel. The last case is a window of one
    // pixel.
    const Case cases[] = {
        {{0, 0, 29, 19, 0}, false},
        {{0, 0, 29, 19, 1}, true},
        {{1, 0, 29, 19, 0}, true},
        {{0, 0, 29, 18, 0}, true},
        {{3, 4, 3, 4, 2}, true},
    };
    for (const Case& c : cases) {
        // Packs the fields that vary into one number that differs for each case: 190, 191, 1190,
        // 180 and 3042.
        SCOPED_TRACE(c.crop.x0 * 1000 + c.crop.y1 * 10 + c.crop.level);
        // Bit 2 is left out of the flags, which is why short values are expected to be off below.
        OnePacket p(kHeaderKey, encodeMG3HeaderBody(2 | 1u << 15, info, c.crop));
        ASSERT_EQ(p.status, 0u);
        const MG3ImageInfo* i = static_cast<MG3HeaderPacket*>(p.packet)->getImageInfo();
        EXPECT_EQ(i->isCropped(), c.cropped);
        EXPECT_FALSE(i->hasShortValues());
        EXPECT_EQ(i->getCropRect().x0, int32_t(c.crop.x0));
        EXPECT_EQ(i->getCropRect().y0, int32_t(c.crop.y0));
        EXPECT_EQ(i->getCropRect().x1, int32_t(c.crop.x1));
        EXPECT_EQ(i->getCropRect().y1, int32_t(c.crop.y1));
        EXPECT_EQ(i->getLevelOffset(), int8_t(c.crop.level));
    }
}

TEST(MG3HeaderPacket, WritesBackWhatItRead)
{
    MG3TestImageInfo info;
    info.width = 300;
    info.height = 7;
    info.levels = 4;
    info.bands = 4;
    info.precision = 31;
    info.minValue = -100000;
    info.maxValue = 100000;
    info.colorCode = 11;
    info.infoByte1 = 200;
    info.infoWord3 = 7;
    info.infoByte3 = 2;
    const std::optional<MG3TestCrop> crops[] = {std::nullopt, MG3TestCrop{10, 1, 250, 6, 2}};
    for (const auto& crop : crops) {
        SCOPED_TRACE(crop.has_value());
        // With a window the flags carry bit 15 to announce it, and bit 16 as one of the bits the
        // reader ignores. Comparing the bytes then shows that an ignored bit is still written
        // back.
        const uint64_t flags = crop ? (6 | 1u << 15 | 1u << 16) : 2;
        std::vector<uint8_t> body = encodeMG3HeaderBody(flags, info, crop);
        OnePacket p(kHeaderKey, body);
        ASSERT_EQ(p.status, 0u);
        SCIODynamicMemStream out;
        ASSERT_EQ(out.initialize(64, 1.6f), 0u);
        ASSERT_EQ(out.open(), 0u);
        SCIOStreamReader writer(out);
        ASSERT_EQ(p.packet->write(writer), 0u);
        // The comparison is byte for byte with the encoded body, so a field that is read but
        // written at another width, place or order fails here.
        EXPECT_EQ(std::vector<uint8_t>(out.getData(), out.getData() + out.getDataSize()), body);

        // The caller owns the clone. It is changed below while the packet in the database must
        // stay as it was.
        std::unique_ptr<MG3Packet> copy(static_cast<MG3Packet*>(p.packet->clone()));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->equals(*p.packet));
        auto* header = static_cast<MG3HeaderPacket*>(copy.get());
        // Marking the copy incomplete changes nothing but its flags, which shows that equals()
        // takes them into account.
        header->setIncomplete(true);
        EXPECT_FALSE(copy->equals(*p.packet));
        EXPECT_EQ(header->getHeaderFlags() & MG3HeaderPacket::kFlagIncomplete, MG3HeaderPacket::kFlagIncomplete);
        SCIODynamicMemStream out2;
        ASSERT_EQ(out2.initialize(64, 1.6f), 0u);
        ASSERT_EQ(out2.open(), 0u);
        SCIOStreamReader writer2(out2);
        // An incomplete header refuses to be written. It gets a stream of its own, so the refusal
        // cannot be blamed on the earlier output.
        EXPECT_EQ(copy->write(writer2), MG3_STATUS_NOTREACHED);
    }
}

TEST(MG3HeaderPacket, SettingACroppedInformationAnnouncesTheWindow)
{
    MG3ImageHeaderValues v;
    v.width = 10;
    v.height = 10;
    v.numLevels = 1;
    v.numBands = 1;
    v.subblockSize = 4;
    v.dataType = 5;
    MG3HeaderPacket packet(MG3PacketType(1, 0, 0, 3, 0, 0));
    auto* info = new MG3ImageInfo(v);
    SCIRect crop;
    crop.x0 = 2;
    crop.y0 = 2;
    crop.x1 = 5;
    crop.y1 = 9;
    // The window is set before the information is handed to the packet, because setImageInfo() is
    // the step expected to turn it into a header flag.
    ASSERT_EQ(info->setCropRect(crop), 0u);
    packet.setImageInfo(info, true);
    // Compared as a whole word, so any further flag set along the way would fail as well.
    EXPECT_EQ(packet.getHeaderFlags(), MG3HeaderPacket::kNewFlags | MG3HeaderPacket::kFlagCropWindow);
}

TEST(MG3PlanesetPacket, FieldsAndVersions)
{
    struct Case {
        uint8_t major, minor;
        std::vector<uint8_t> body;
        SCStatus status;
    };
    // Ordering 1, layout 2, an eight-byte figure with distinct bytes to expose a wrong byte order,
    // and three bytes of plane data: 13 bytes in all.
    const std::vector<uint8_t> body = encodeMG3PlanesetBody(1, 2, 0x0102030405060708ull, {9, 9, 9});
    // Minor versions 0 and 1 are accepted, while 2 or any major version other than 0 tried here is
    // refused. The last body has 9 bytes, one short of the fixed part of 10.
    const Case cases[] = {
        {0, 0, body, 0},
        {0, 1, body, 0},
        {0, 2, body, MG3_STATUS_BAD_VERSION},
        {1, 0, body, MG3_STATUS_BAD_VERSION},
        {0, 0, std::vector<uint8_t>(body.begin(), body.begin() + 9), MG3_STATUS_READ_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor + 10 * c.major);
        MG3HeaderSpec key = MG3HeaderSpec::make(4, 0, 0, 8);
        key.majorVersion = c.major;
        key.minorVersion = c.minor;
        OnePacket p(key, c.body);
        ASSERT_EQ(p.status, c.status);
        if (c.status != 0)
            continue;
        auto* planeset = dynamic_cast<MG3PlanesetPacket*>(p.packet);
        ASSERT_NE(planeset, nullptr);
        EXPECT_EQ(planeset->getOrdering(), 1);
        EXPECT_EQ(planeset->getPlaneLayout(), 2);
        EXPECT_EQ(planeset->getPlanesetValue(), 0x0102030405060708ll);
        // Plane data begins after the fixed part: 1 byte for the ordering, 1 for the layout and 8
        // for the figure.
        EXPECT_EQ(planeset->getDataPosition(), int64_t(p.file.positions()[0].dataStart + 10));
        // The data length counts the whole body with its 10 fixed bytes, although the data
        // position already lies past them. Subtracting the position from a packet end needs
        // getLayout() rather than this length.
        EXPECT_EQ(planeset->getDataLength(), int64_t(c.body.size()));
        EXPECT_EQ(planeset->getMinorVersion(), c.minor);
        const MG3PlanesetLayout layout = planeset->getLayout();
        EXPECT_EQ(layout.ordering, 1);
        EXPECT_EQ(layout.layout, 2);
        EXPECT_EQ(layout.dataStart, p.file.positions()[0].dataStart + 10);
        EXPECT_EQ(layout.dataEnd, p.file.positions()[0].dataEnd);
        EXPECT_EQ(layout.minorVersion, c.minor);
        EXPECT_EQ(layout.keyHeaderSize, uint32_t(planeset->getType().getHeaderSize()));
        std::unique_ptr<MG3Packet> copy(static_cast<MG3Packet*>(planeset->clone()));
        EXPECT_TRUE(copy->equals(*planeset));
        // A clone does not take over its place in the file. It still equals the original, so
        // equals() leaves the position out.
        EXPECT_EQ(static_cast<MG3PlanesetPacket*>(copy.get())->getDataPosition(), 0);
    }
}

TEST(MG3PlanesetPacket, PlaneDataToTheEndOfTheFile)
{
    MG3HeaderSpec key = MG3HeaderSpec::make(4, 0, 0, 8);
    // A length of all ones marks a packet that runs to the end of the file, so its size is not
    // known from the header.
    key.length = ~0ull;
    OnePacket p(key, encodeMG3PlanesetBody(5, 0, 1, {1, 2, 3}));
    ASSERT_EQ(p.status, 0u);
    const MG3PlanesetLayout layout = static_cast<MG3PlanesetPacket*>(p.packet)->getLayout();
    EXPECT_EQ(layout.dataStart, p.file.positions()[0].dataStart + 10);
    // An end of 0 stands for an open end, so code using the layout must not take it for a position
    // or compute a size from it.
    EXPECT_EQ(layout.dataEnd, 0u);
}

std::unique_ptr<SCIODynamicMemStream> recordStream(const std::vector<uint8_t>& bytes)
{
    return makeMemStream(bytes);
}

TEST(MG3ImageRecord, FlagsGeoValueAndPixels)
{
    // Upper-left x and y come first and the x and y resolutions last. All four differ, so swapped
    // fields would be noticed.
    const double geo[6] = {100.5, 200.25, 0, 0, 2.0, 2.5};
    // Here geo and value are also expected for records that fail part way, since they are checked
    // before the loop skips the failed cases.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus status;
        bool geo, value;
        int noDataBands, backgroundBands;
    };
    // The samples use both bytes and the top bit, so a wrong byte order or a signed reading
    // changes them.
    const std::vector<uint8_t> rgb16 = encodeMG3PixelRecord(3, 7, {0x0102, 0xFFFE, 0x8000});
    const std::vector<uint8_t> grey8 = encodeMG3PixelRecord(1, 5, {200});
    const std::vector<uint8_t> kind9 = encodeMG3PixelRecord(3, 9, {});
    // All four low flag bits are set, so the record holds every optional part: one flags byte, 48
    // bytes of geo values, 4 of the value and then the two pixels.
    std::vector<uint8_t> all = encodeMG3ImageRecord(0x0F, geo, 77, rgb16, grey8);
    // Cutting at 40 bytes ends inside the geo values, which reach byte 49, yet hasGeo() and
    // hasValue() are both true: they reflect the flags byte, not fields read in full. The pixel
    // case stops at 61 bytes, after the 3 leading bytes of the pixel record and 5 of its 6 sample
    // bytes. A record with an unknown kind succeeds but yields no pixel.
    const Case cases[] = {
        {"everything", all, 0, true, true, 3, 1},
        {"nothing", {0}, 0, false, false, 0, 0},
        {"flags 0x10", {0x10}, MG3_STATUS_FORMAT_ERROR, false, false, 0, 0},
        {"no flags byte", {}, MG3_STATUS_READ_ERROR, false, false, 0, 0},
        {"geo cut short", std::vector<uint8_t>(all.begin(), all.begin() + 40), MG3_STATUS_READ_ERROR, true, true, 0,
         0},
        {"pixel values cut short", std::vector<uint8_t>(all.begin(), all.begin() + 1 + 48 + 4 + 3 + 5),
         MG3_STATUS_READ_ERROR, true, true, 0, 0},
        {"kind 9 gives no pixel", encodeMG3ImageRecord(0x04, geo, 0, kind9, {}), 0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = recordStream(c.bytes);
        MG3ImageRecord record;
        ASSERT_EQ(record.read(*stream, 10), c.status);
        // Without a flags byte nothing was learned about the record, so its state is not examined.
        if (c.status == MG3_STATUS_READ_ERROR && c.bytes.empty())
            continue;
        EXPECT_EQ(record.hasGeo(), c.geo);
        EXPECT_EQ(record.hasValue(), c.value);
        if (c.status != 0)
            continue;
        // A missing pixel counts as 0 bands, which lets one number cover both its presence and its
        // size.
        EXPECT_EQ(record.getNoDataPixel() ? record.getNoDataPixel()->getNumBands() : 0, c.noDataBands);
        EXPECT_EQ(record.getBackgroundPixel() ? record.getBackgroundPixel()->getNumBands() : 0, c.backgroundBands);
    }

    auto stream = recordStream(all);
    MG3ImageRecord record;
    ASSERT_EQ(record.read(*stream, 10), 0u);
    // The whole record must be consumed, since anything after it in a stream would be read from
    // this position.
    EXPECT_EQ(stream->tell(), int64_t(all.size()));
    EXPECT_EQ(record.getUpperLeftX(), 100.5);
    EXPECT_EQ(record.getUpperLeftY(), 200.25);
    EXPECT_EQ(record.getXResolution(), 2.0);
    EXPECT_EQ(record.getYResolution(), 2.5);
    EXPECT_EQ(record.getValue(), 77u);
    const SCIPixel* noData = record.getNoDataPixel();
    EXPECT_EQ(noData->getColorSpace(), SCI_COLORSPACE_RGB);
    EXPECT_EQ(noData->getDataType(), SCI_DATATYPE_UINT16);
    EXPECT_EQ(noData->getSample(0).getUint16(), 0x0102);
    EXPECT_EQ(noData->getSample(1).getUint16(), 0xFFFE);
    EXPECT_EQ(noData->getSample(2).getUint16(), 0x8000);
    const SCIPixel* background = record.getBackgroundPixel();
    EXPECT_EQ(background->getDataType(), SCI_DATATYPE_UINT8);
    EXPECT_EQ(background->getSample(0).getUint8(), 200);

    // Keeps a pixel only if its band count is the one given: the no-data pixel with 3 bands stays
    // and the one-band background goes. The background pointer taken above must not be used after
    // this call.
    record.dropPixelsNotMatching(3);
    EXPECT_NE(record.getNoDataPixel(), nullptr);
    EXPECT_EQ(record.getBackgroundPixel(), nullptr);
}

TEST(MG3ImageRecord, SignedKinds)
{
    // Kind 8 holds signed 16-bit samples. They are fetched as raw unsigned bits and cast, so
    // 0xFFFF becomes -1 and 0x7FFF stays 32767.
    auto stream = recordStream(encodeMG3PixelRecord(2, 8, {0xFFFF, 0x7FFF}));
    SCIOStreamReader reader(*stream);
    SCIPixel* pixel = nullptr;
    ASSERT_EQ(readMG3PixelRecord(reader, pixel, SCI_COLORSPACE_GRAYSCALE), 0u);
    // The function hands over a new pixel that the caller must delete, so it is wrapped before any
    // assertion can leave the test.
    std::unique_ptr<SCIPixel> owned(pixel);
    ASSERT_NE(pixel, nullptr);
    EXPECT_EQ(pixel->getDataType(), SCI_DATATYPE_SINT16);
    EXPECT_EQ(int16_t(pixel->getSample(0).getUint16()), -1);
    EXPECT_EQ(int16_t(pixel->getSample(1).getUint16()), 32767);

    // Kind 6 is the signed 8-bit counterpart: 0x80 is read back as -128.
    auto s8 = recordStream(encodeMG3PixelRecord(1, 6, {0x80}));
    SCIOStreamReader r8(*s8);
    ASSERT_EQ(readMG3PixelRecord(r8, pixel, SCI_COLORSPACE_GRAYSCALE), 0u);
    // Frees the first pixel and takes over the second.
    owned.reset(pixel);
    EXPECT_EQ(pixel->getDataType(), SCI_DATATYPE_SINT8);
    EXPECT_EQ(int8_t(pixel->getSample(0).getUint8()), -128);
}

} // namespace
