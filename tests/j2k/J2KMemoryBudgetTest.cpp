// Codestreams whose declared size would make OpenJPEG allocate without bound are refused with
// 50907 before OpenJPEG sets them up, quickly, while ordinary files read as before.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/SCIScene.h"
#include "core/SCStatusStrings.h"
#include "j2k/J2KCodec.h"
#include "j2k/J2KImageReader.h"
#include "j2k/J2KMemoryBudget.h"
#include "j2k/J2KStatus.h"
#include "support/ByteWriter.h"
#include "support/J2KBoxWriter.h"
#include "J2KReaderTestUtil.h"

namespace {

void putBE32(J2KBytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// rgb-single.j2k (one tile, three components) with the image and the tile declared w x h.
J2KBytes rgbSingleDeclaring(uint32_t w, uint32_t h) {
    J2KBytes b = readJ2KTestFile("rgb-single.j2k");
    putBE32(b, 8, w);    // Xsiz
    putBE32(b, 12, h);   // Ysiz
    putBE32(b, 24, w);   // XTsiz
    putBE32(b, 28, h);   // YTsiz
    return b;
}

// A main header of `tiles` tiles of 16 x 16 in one row with `components` 8-bit components, one
// empty tile-part and EOC: small files that declare a great many tile components.
J2KBytes manyTileComponents(uint32_t tiles, uint16_t components) {
    ByteWriter siz(ByteWriter::Endian::Big);
    siz.u16(0).u32(tiles * 16).u32(16).u32(0).u32(0).u32(16).u32(16).u32(0).u32(0).u16(components);
    for (uint32_t c = 0; c < components; ++c) siz.u8(7).u8(1).u8(1);
    ByteWriter cs(ByteWriter::Endian::Big);
    cs.u16(0xFF4F).u16(0xFF51).u16(uint16_t(siz.size() + 2)).bytes(siz.vector());
    cs.bytes({0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x04, 0x04, 0x00, 0x01});
    cs.bytes({0xFF, 0x5C, 0x00, 0x0D, 0x40, 0x40, 0x48, 0x48, 0x50, 0x48, 0x48, 0x50, 0x48, 0x48, 0x50});
    cs.bytes({0xFF, 0x90, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x01, 0xFF, 0x93});
    cs.u16(0xFFD9);
    return cs.take();
}

// A COD segment: one layer, five levels, 64 x 64 code-blocks, maximal precincts.
const J2KBytes kPlainCod = {0xFF, 0x52, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x01, 0x01, 0x05, 0x04, 0x04, 0x00, 0x01};

// One tile of side x side with three 8-bit components and the coding style `cod` in the main
// header, and one tile-part whose header holds `tileHeader` and no packet data.
J2KBytes singleTileWithTileHeader(uint32_t side, const J2KBytes& tileHeader,
                                  const J2KBytes& cod = kPlainCod) {
    ByteWriter cs(ByteWriter::Endian::Big);
    cs.u16(0xFF4F).u16(0xFF51).u16(47).u16(0).u32(side).u32(side).u32(0).u32(0).u32(side).u32(side)
        .u32(0).u32(0).u16(3).bytes({7, 1, 1, 7, 1, 1, 7, 1, 1});
    cs.bytes(cod);
    cs.u16(0xFF5C).u16(19).u8(0x40);
    for (int band = 0; band < 16; ++band) cs.u8(0x48);
    cs.u16(0xFF90).u16(10).u16(0).u32(uint32_t(12 + tileHeader.size() + 2)).u8(0).u8(1);
    cs.bytes(tileHeader).u16(0xFF93).u16(0xFFD9);
    return cs.take();
}

// Restores the process-wide budget when a test ends.
struct BudgetScope {
    uint64_t saved = getJ2KMemoryBudget();
    ~BudgetScope() { setJ2KMemoryBudget(saved); }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(J2KMemoryBudgetTest, TheRefusalHasItsOwnText) {
    EXPECT_STREQ(lookupStatusString(SC_STATUS_JP2_INVALID_DIMENSIONS),
                 "JP2: invalid/unsupported dimensions");
}

// A 912-byte file declaring one tile of 4390912 x 2949120 samples: OpenJPEG would set up its
// code-blocks for the whole tile (gigabytes) for the smallest read. The header itself is cheap,
// so the file opens; every read is refused.
TEST(J2KMemoryBudgetTest, AHugeDeclaredTileIsRefusedAtEveryMagnification) {
    MemJ2K j2k = openJ2KBytes(rgbSingleDeclaring(4390912, 2949120));
    ASSERT_EQ(j2k.status, SC_STATUS_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    for (double mag : {1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0}) {
        SCOPED_TRACE(mag);
        ScenePlanes planes;
        EXPECT_EQ(readScene(*j2k.reader, SCIScene(0, 0, 16, 16, mag), planes),
                  SC_STATUS_JP2_INVALID_DIMENSIONS);
    }
    EXPECT_LT(secondsSince(start), 2.0);
}

// Main headers that make OpenJPEG allocate per tile and component as it reads them: 65535
// tiles of 256 components ran out of 2 GB, of 16384 components (a 49 KB file) took minutes.
TEST(J2KMemoryBudgetTest, TooManyTileComponentsAreRefusedAtOpen) {
    struct Case {
        uint32_t tiles;
        uint16_t components;
    };
    for (const Case& c : {Case{65535, 256}, Case{65535, 16384}, Case{4096, 16384}}) {
        SCOPED_TRACE(std::to_string(c.tiles) + " tiles of " + std::to_string(c.components));
        const auto start = std::chrono::steady_clock::now();
        MemJ2K j2k = openJ2KBytes(manyTileComponents(c.tiles, c.components));
        EXPECT_EQ(j2k.status, SC_STATUS_JP2_INVALID_DIMENSIONS);
        EXPECT_LT(secondsSince(start), 2.0);
    }
    // The same layout with few tile components is an ordinary (empty) codestream.
    EXPECT_EQ(openJ2KBytes(manyTileComponents(64, 3)).status, SC_STATUS_SUCCESS);
}

// A tile-part header may give its tile a finer coding style than the main header: here 4 x 4
// code-blocks (COD with xcb = ycb = 0), which made OpenJPEG set up three million code-blocks
// for a 4000 x 4000 tile (seconds and gigabytes). The tile-part headers count in the estimate.
TEST(J2KMemoryBudgetTest, ATilePartCodingStyleCountsInTheEstimate) {
    J2KBytes fineCod = kPlainCod;
    fineCod[10] = fineCod[11] = 0;  // xcb, ycb
    struct Case {
        const char* name;
        J2KBytes tileHeader;
        bool refused;
    };
    for (const Case& c : {Case{"main header style", {}, false}, Case{"4 x 4 code-blocks", fineCod, true},
                          Case{"4 x 4 code-blocks after unknown bytes", fineCod, true}}) {
        SCOPED_TRACE(c.name);
        J2KBytes file = singleTileWithTileHeader(4000, c.tileHeader);
        if (std::string(c.name).find("unknown") != std::string::npos) {
            // OpenJPEG skips bytes that are no marker to the next one it knows (a fuzz find):
            // the walk of the main header stops there, the SOT is still found.
            const J2KBytes sot = {0xFF, 0x90, 0x00, 0x0A};
            auto at = std::search(file.begin(), file.end(), sot.begin(), sot.end());
            file.insert(at, 16, 0xFF);
        }
        MemJ2K j2k = openJ2KBytes(file);
        ASSERT_EQ(j2k.status, SC_STATUS_SUCCESS);
        const auto start = std::chrono::steady_clock::now();
        ScenePlanes planes;
        const SCStatus status = readScene(*j2k.reader, SCIScene(0, 0, 16, 16, 1.0), planes);
        EXPECT_EQ(status == SC_STATUS_JP2_INVALID_DIMENSIONS, c.refused) << status;
        if (c.refused) {
            EXPECT_LT(secondsSince(start), 2.0);
        }
    }
}

// OpenJPEG keeps an inclusion flag per layer, resolution, component and precinct of a tile:
// 65535 layers over 16 x 16 precincts of a 600 x 600 tile made it ask for 3.4 GB at once.
TEST(J2KMemoryBudgetTest, LayersTimesPrecinctsCountInTheEstimate) {
    struct Case {
        uint16_t layers;
        bool refused;
    };
    for (const Case& c : {Case{1, false}, Case{65535, true}}) {
        SCOPED_TRACE(c.layers);
        // Explicit precincts (Scod bit 0) of 2^4 x 2^4 at all six resolutions.
        const J2KBytes cod = {0xFF, 0x52, 0x00, 0x12, 0x01, 0x00, uint8_t(c.layers >> 8), uint8_t(c.layers),
                              0x01, 0x05, 0x04, 0x04, 0x00, 0x01, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44};
        MemJ2K j2k = openJ2KBytes(singleTileWithTileHeader(600, {}, cod));
        ASSERT_EQ(j2k.status, SC_STATUS_SUCCESS);
        ScenePlanes planes;
        const SCStatus status = readScene(*j2k.reader, SCIScene(0, 0, 16, 16, 1.0), planes);
        EXPECT_EQ(status == SC_STATUS_JP2_INVALID_DIMENSIONS, c.refused) << status;
    }
}

// A SIZ segment too short for its fields (Lsiz 0 to 40) is not read ahead of OpenJPEG, which
// refuses it with its own text.
TEST(J2KMemoryBudgetTest, AShortSizeSegmentIsLeftToTheCodec) {
    for (uint16_t lsiz : {0, 1, 2, 40}) {
        SCOPED_TRACE(lsiz);
        J2KBytes b = manyTileComponents(1, 3);
        b[4] = uint8_t(lsiz >> 8);
        b[5] = uint8_t(lsiz);
        EXPECT_EQ(openJ2KBytes(b).status, SC_STATUS_JP2_CODEC);
        b.resize(4 + std::min<size_t>(lsiz, 2));
        EXPECT_EQ(openJ2KBytes(b).status, SC_STATUS_JP2_CODEC);
    }
}

// The budget is what refuses: below what an ordinary file needs its reads fail with 50907, and
// the same reader reads again once the budget is back.
TEST(J2KMemoryBudgetTest, TheBudgetBoundsOrdinaryFilesToo) {
    BudgetScope scope;
    MemJ2K j2k = openJ2KBytes(readJ2KTestFile("rgb-tiled.j2k"));
    ASSERT_EQ(j2k.status, SC_STATUS_SUCCESS);
    ScenePlanes planes;
    setJ2KMemoryBudget(1024);
    EXPECT_EQ(readScene(*j2k.reader, SCIScene(0, 0, 20, 20, 1.0), planes),
              SC_STATUS_JP2_INVALID_DIMENSIONS);
    setJ2KMemoryBudget(scope.saved);
    ASSERT_EQ(readScene(*j2k.reader, SCIScene(0, 0, 20, 20, 1.0), planes), SC_STATUS_SUCCESS);
    EXPECT_EQ(planes.cols, 20u);

    // A budget below the header's needs refuses the open.
    setJ2KMemoryBudget(1024);
    EXPECT_EQ(openJ2KBytes(readJ2KTestFile("rgb-tiled.j2k")).status,
              SC_STATUS_JP2_INVALID_DIMENSIONS);
}

// The default budget admits a single tile of 20000 x 20000 RGB samples (a plain opj_compress
// output of that size) and refuses one a hundred times larger.
TEST(J2KMemoryBudgetTest, TheDefaultBudgetAdmitsLargeOrdinaryTiles) {
    ASSERT_EQ(getJ2KMemoryBudget(), kJ2KDefaultMemoryBudgetBytes);
    struct Case {
        uint32_t side;
        bool admitted;
    };
    for (const Case& c : {Case{20000, true}, Case{200000, false}}) {
        SCOPED_TRACE(c.side);
        const J2KBytes bytes = rgbSingleDeclaring(c.side, c.side);
        std::unique_ptr<SCIODynamicMemStream> stream = makeMemStream(bytes);
        std::unique_ptr<J2KCodec> codec;
        ASSERT_EQ(J2KCodec::create(stream.get(), {0, int64_t(bytes.size())}, {}, codec), 0u);
        const uint64_t estimate = estimateJ2KTileDecodeBytes(codec->getInfo(), 0);
        EXPECT_EQ(estimate <= getJ2KMemoryBudget(), c.admitted) << estimate;
    }
}
