// An MG2 file spelled out byte by byte, independent of the test writer: the index and the reader
// must find every field where the file format puts it, and the test writer must lay the same
// description out as exactly these bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataEntry.h"
#include "sid/mg2/MG2BlockSet.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2SubbandInfo.h"
#include "support/ClassicalMetadataWriter.h"
#include "MG2TestUtil.h"

namespace {

// Byte offsets of the parts of the file below.
constexpr uint32_t METADATA = 69, SUBBAND0 = 142, BAND0 = 190, TILE00 = 230, TILE01 = 234,
                   SUBBAND2 = 237, SUBBAND3 = 245, BAND3 = 273, TILE30 = 309, FILE_END = 314;

// Appends x most significant byte first, so 0x3F000000 becomes the bytes 3F 00 00 00 on a host of
// either byte order.
void be32(std::vector<uint8_t>& v, uint32_t x)
{
    // The counter has to be signed: after the pass with shift 0 it becomes -8 and the loop ends,
    // where an unsigned one would wrap and keep going.
    for (int shift = 24; shift >= 0; shift -= 8)
        v.push_back(uint8_t(x >> shift));
}

// The braced list takes uint8_t, so a constant above 255 is refused at compile time instead of
// being cut down.
void append(std::vector<uint8_t>& v, std::initializer_list<uint8_t> bytes)
{
    v.insert(v.end(), bytes);
}

// 6 x 4 pixels, one band, one level; presents the region (1, 0, 2, 1) of level 1. Subband 0
// has two blocks side by side, the second without data; subband 1 has offset 0, subband 2 a
// header of 0 blocks, subband 3 one block with one tile that runs to the end of the file.
std::vector<uint8_t> handWrittenFile()
{
    // Parts are appended strictly in file order and no offset is patched afterwards, so pointers
    // to later parts come from the constants above. The size checks between parts catch a constant
    // that no longer matches the bytes; after adding or removing a byte, every later constant has
    // to move too.
    std::vector<uint8_t> f;
    append(f, {'m', 's', 'i', 'd', 1, 1, 9});
    be32(f, 1);   // bands
    be32(f, 1);   // levels
    be32(f, 6);   // width
    be32(f, 4);   // height
    // One offset for each of the four subbands of a one-level file; 0 stands for a subband that is
    // not there.
    for (uint32_t offset : {SUBBAND0, 0u, SUBBAND2, SUBBAND3})
        be32(f, offset);
    append(f, {0xFF, 0xD0});
    be32(f, METADATA);
    append(f, {0xFF, 0xD2});
    for (uint32_t v : {1u, 0u, 2u, 1u, 1u})   // x0, y0, x1, y1, level offset
        be32(f, v);
    append(f, {0xFF, 0xD3});
    EXPECT_EQ(f.size(), METADATA);

    append(f, {0xFF, 0xD1, 0x00, 0x01, 0x00, 0x00});   // version 1, second word
    be32(f, 0);                                        // lead word
    // Record names end with a zero byte and are not padded, so the words after them can start at
    // any byte offset.
    f.insert(f.end(), {'U', 'S', 'E', 'R', ':', ':', 'X', 0});
    for (uint32_t v : {3u, 1u, 1u, 1u, 42u})   // uint32, one element, one dimension of 1
        be32(f, v);
    be32(f, 0);
    f.insert(f.end(), {'I', 'M', 'A', 'G', 'E', ':', ':', 'E', 'O', 'M', 0});
    for (uint32_t v : {3u, 1u, 1u, 1u, 0u})
        be32(f, v);
    EXPECT_EQ(f.size(), SUBBAND0);

    append(f, {0xFF, 0xAC, 5, 7});   // dither column 5, row 7
    be32(f, 2);
    // Five words for each block: the offset of its band, then x0, y0, x1, y1 with both corners
    // included. The first block covers columns 0 to 1 and the second only column 2; its band
    // offset of 0 means no data.
    for (uint32_t v : {BAND0, 0u, 0u, 1u, 1u, 0u, 2u, 0u, 2u, 1u})
        be32(f, v);
    EXPECT_EQ(f.size(), BAND0);
    // After the marker come 16 code counts by length, then as many symbols as the counts add up
    // to: 1 + 1 = 2, here 0x10 and 0x20.
    append(f, {0xFF, 0xAA, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20});
    be32(f, 0x3F000000);   // step 0.5
    be32(f, 1);            // tile width
    be32(f, 2);            // tile height: ceil(2 / 2) x ceil(2 / 1) = 2 tiles
    be32(f, TILE00);
    be32(f, TILE01);
    EXPECT_EQ(f.size(), TILE00);
    // Two tiles of 4 and 3 bytes. No length is stored, so a reader has to derive each one from
    // where the next part starts.
    append(f, {0xFF, 0xA3, 0x11, 0x22, 0xFF, 0xA3, 0x33});
    EXPECT_EQ(f.size(), SUBBAND2);

    append(f, {0xFF, 0xAC, 0, 0});
    be32(f, 0);
    EXPECT_EQ(f.size(), SUBBAND3);
    append(f, {0xFF, 0xAC, 1, 2});
    be32(f, 1);
    for (uint32_t v : {BAND3, 0u, 0u, 2u, 1u})
        be32(f, v);
    EXPECT_EQ(f.size(), BAND3);
    append(f, {0xFF, 0xAA, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02});
    be32(f, 0x40400000);   // step 3.0
    // An 8 x 8 tile is larger than the 3 x 2 block, so a single tile offset follows.
    be32(f, 8);
    be32(f, 8);
    be32(f, TILE30);
    EXPECT_EQ(f.size(), TILE30);
    append(f, {0xFF, 0xA3, 0x44, 0x55, 0x66});
    EXPECT_EQ(f.size(), FILE_END);
    return f;
}

// Copies the half-open byte range [from, to); to must not exceed the file size.
std::vector<uint8_t> tile(const std::vector<uint8_t>& file, uint32_t from, uint32_t to)
{
    return std::vector<uint8_t>(file.begin() + from, file.begin() + to);
}

TEST(MG2ByteLayout, IndexFindsEveryFieldOfAHandWrittenFile)
{
    const std::vector<uint8_t> file = handWrittenFile();
    const OpenedIndex opened = readMG2Index(file);
    ASSERT_EQ(opened.status, 0u);
    const MG2FileDBInfo& index = *opened.index;
    EXPECT_EQ(index.getWidth(), 6u);
    EXPECT_EQ(index.getHeight(), 4u);
    EXPECT_EQ(index.getNumLevels(), 1u);
    EXPECT_EQ(index.getNumBands(), 1u);
    uint8_t version[3] = {};
    index.getVersion(version[0], version[1], version[2]);
    EXPECT_EQ(std::vector<uint8_t>(version, version + 3), (std::vector<uint8_t>{1, 1, 9}));
    EXPECT_EQ(index.getMetadataOffset(), METADATA);
    EXPECT_TRUE(index.hasRegion());
    const SCIRect& region = index.getRegion();
    EXPECT_EQ(std::vector<int32_t>({region.x0, region.y0, region.x1, region.y1}),
              (std::vector<int32_t>{1, 0, 2, 1}));
    EXPECT_EQ(index.getLevelOffset(), 1);
    // Two different causes give the same null: subband 1 has offset 0, while subband 2 has a
    // header that lists 0 blocks.
    EXPECT_EQ(index.getSubband(1), nullptr);
    EXPECT_EQ(index.getSubband(2), nullptr);

    MG2SubbandInfo* sb0 = index.getSubband(0);
    ASSERT_NE(sb0, nullptr);
    EXPECT_EQ(sb0->getDitherOffsets()[0], 5);
    EXPECT_EQ(sb0->getDitherOffsets()[1], 7);
    // Boundaries are the first column of each block plus one past the last: columns 0-1 and 2-2
    // give 0, 2, 3.
    EXPECT_EQ(sb0->getColBoundaries(), (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(sb0->getRowBoundaries(), (std::vector<uint32_t>{0, 2}));

    ASSERT_EQ(opened.index->openStream(), 0u);
    MG2BlockSet* set = nullptr;
    bool owns = false;
    ASSERT_EQ(sb0->loadBlockSet(0, set, owns), 0u);
    // The flag tells whether the caller must delete the set. It is turned into a holder before the
    // next load, which reuses the same variable; a set that is not owned leaves the holder null
    // and is not deleted here.
    std::unique_ptr<MG2BlockSet> held(owns ? set : nullptr);
    MG2Band* band = set->getBand(0);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(band->getCodeCounts(), band->getCodeCounts() + 16),
              (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(band->getSymbols(), band->getSymbols() + band->getNumSymbols()),
              (std::vector<uint8_t>{0x10, 0x20}));
    EXPECT_EQ(band->getStep(), 0.5f);
    uint32_t tw = 0, th = 0;
    band->getTileSize(tw, th);
    EXPECT_EQ(tw, 1u);
    EXPECT_EQ(th, 2u);
    ASSERT_EQ(band->getNumTiles(), 2u);
    // The block after has no data: the band's last tile ends at the next subband's header.
    EXPECT_EQ(band->getTileLength(0), TILE01 - TILE00);
    EXPECT_EQ(band->getTileLength(1), SUBBAND2 - TILE01);
    const uint8_t* data = nullptr;
    ASSERT_EQ(band->readTile(1, data), 0u);
    // The tile is 3 bytes long but 5 are compared: the data must also provide the two bytes that
    // follow, here FF AC from the header of subband 2.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 5), tile(file, TILE01, SUBBAND2 + 2));

    // Loading a block without data still succeeds; the absence shows only as a null band.
    MG2BlockSet* empty = nullptr;
    ASSERT_EQ(sb0->loadBlockSet(1, empty, owns), 0u);
    std::unique_ptr<MG2BlockSet> heldEmpty(owns ? empty : nullptr);
    EXPECT_EQ(empty->getBand(0), nullptr);

    MG2SubbandInfo* sb3 = index.getSubband(3);
    ASSERT_NE(sb3, nullptr);
    EXPECT_EQ(sb3->getDitherOffsets()[0], 1);
    EXPECT_EQ(sb3->getDitherOffsets()[1], 2);
    MG2BlockSet* last = nullptr;
    ASSERT_EQ(sb3->loadBlockSet(0, last, owns), 0u);
    std::unique_ptr<MG2BlockSet> heldLast(owns ? last : nullptr);
    band = last->getBand(0);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->getStep(), 3.0f);
    ASSERT_EQ(band->getNumTiles(), 1u);
    EXPECT_EQ(band->getTileLength(0), FILE_END - TILE30);
    ASSERT_EQ(band->readTile(0, data), 0u);
    // This tile ends with the file at 314, so only its own 5 bytes are compared and none after
    // them.
    EXPECT_EQ(std::vector<uint8_t>(data, data + 5), tile(file, TILE30, FILE_END));
    EXPECT_EQ(opened.index->closeStream(), 0u);
}

TEST(MG2ByteLayout, ReaderPresentsTheRegionAndTheRecordsOfAHandWrittenFile)
{
    const OpenedMG2 opened = openMG2(handWrittenFile());
    ASSERT_EQ(opened.status, 0u);
    MG2ImageReader& r = *opened.reader;
    // Corners are inclusive, so columns 1 to 2 and rows 0 to 1 give 2 x 2 pixels rather than the 6
    // x 4 in the header.
    EXPECT_EQ(r.getWidth(), 2u);
    EXPECT_EQ(r.getHeight(), 2u);
    // The file has one level and the region sits at level offset 1, which leaves 1 - 1 = 0 levels
    // below the presented image.
    EXPECT_EQ(r.getNumLevels(), 0u);
    EXPECT_EQ(r.getMinMagnification(), 1.0);
    uint32_t w = 0, h = 0;
    // Magnification 2 is twice the minimum of 1.0, so each side of the 2 x 2 region doubles to 4.
    ASSERT_EQ(r.getDimsAtMag(2.0, w, h), 0u);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 4u);
    uint8_t b[4] = {};
    r.getVersion(b[0], b[1], b[2], b[3]);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{1, 1, 9, 0}));
    const SCIMetadataEntry* entry = nullptr;
    ASSERT_EQ(r.getMetadata().get("USER::X", entry), 0u);
    uint32_t value = 0;
    ASSERT_EQ(entry->getDataSize(), 4u);
    // The file stores 42 big-endian, but the copy is compared as a host integer, so the entry must
    // already hold the value in host byte order.
    std::memcpy(&value, entry->getData(), 4);
    EXPECT_EQ(value, 42u);
    EXPECT_TRUE(r.getDither());
}

TEST(MG2ByteLayout, TestWriterLaysOutTheSameBytes)
{
    MG2Writer w(6, 4, 1, 1);
    w.version = {{1, 1, 9}};
    // Only USER::X is requested; the FF D1 header and the closing IMAGE::EOM record have to come
    // from the metadata writer for the bytes to match.
    w.metadata = ClassicalMetadataWriter().u32("USER::X", 42).bytes();
    w.region = SCIRect{1, 0, 2, 1};
    w.levelOffset = 1;
    w.subbands[0].ditherColOffset = 5;
    w.subbands[0].ditherRowOffset = 7;
    MG2WriterBand band0;
    // Counts left out are zero, so this is one code of length 1 and one of length 2, matching the
    // two symbols below.
    band0.codeCounts = {{1, 1}};
    band0.symbols = {0x10, 0x20};
    band0.step = 0.5f;
    band0.tileWidth = 1;
    band0.tileHeight = 2;
    band0.tiles = {{0xFF, 0xA3, 0x11, 0x22}, {0xFF, 0xA3, 0x33}};
    MG2WriterBlock left, right;
    left.rect = SCIRect{0, 0, 1, 1};
    left.bands = {band0};
    right.rect = SCIRect{2, 0, 2, 1};
    // The entry stays in the list without a value, which must come out as a band offset of 0 in
    // the block's five words.
    right.bands = {std::nullopt};
    w.subbands[0].blocks = {left, right};
    // An absent subband takes only a zero in the offset table, whereas the cleared block list
    // below still produces an 8-byte header with a count of 0.
    w.subbands[1].present = false;
    w.subbands[2].blocks.clear();
    MG2WriterBand band3;
    band3.codeCounts = {{2}};
    band3.symbols = {0x01, 0x02};
    band3.step = 3.0f;
    band3.tileWidth = 8;
    band3.tileHeight = 8;
    band3.tiles = {{0xFF, 0xA3, 0x44, 0x55, 0x66}};
    w.subbands[3].ditherColOffset = 1;
    w.subbands[3].ditherRowOffset = 2;
    MG2WriterBlock whole;
    whole.rect = SCIRect{0, 0, 2, 1};
    whole.bands = {band3};
    w.subbands[3].blocks = {whole};
    // No offset is given to the writer, so equality also proves that it computes the same
    // positions as the constants.
    EXPECT_EQ(w.build().vector(), handWrittenFile());
}

}  // namespace
