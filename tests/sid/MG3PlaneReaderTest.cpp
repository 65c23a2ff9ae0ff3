// MG3 plane readers against the test writer: one logical plane map written in every layout,
// header form, 16-bit-value setting and order, read back through plane-store clients with and
// without read-ahead windows and with full and partial tables, also from a planeset packet of an
// assembled file.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamHelpers.h"
#include "sid/mg3/MG3FilePlaneReader.h"
#include "sid/mg3/MG3FileSimpleContainer.h"
#include "sid/mg3/MG3FileSimpleImageSource.h"
#include "sid/mg3/MG3PlaneReaders.h"
#include "sid/mg3/MG3PlaneSource.h"
#include "sid/mg3/MG3Status.h"
#include "support/ByteWriter.h"
#include "support/InstrumentedStream.h"
#include "support/MG3PacketWriter.h"
#include "support/MG3PlaneStoreFixture.h"
#include "support/MG3PlaneWriter.h"
#include "support/MG3TestImage.h"

namespace {

constexpr uint32_t P = MG3TestGeometry::kPlanes;

MG3TestPlane plane(std::mt19937& rng, size_t length)
{
    MG3TestPlane p;
    p.present = true;
    p.raw = rng() % 3 == 0;
    p.shortValue = uint16_t(rng());
    p.bytes.resize(length);
    for (auto& b : p.bytes)
        b = uint8_t(rng());
    return p;
}

// A map with every feature the readers must carry: present and raw planes, 16-bit values, empty
// bodies, absent slots and whole subblocks without planes, skips across bands and subblocks,
// bodies longer than a read-ahead window, and subblocks whose first slot is present right after a
// present last slot of the subblock before them in both orders.
MG3TestPlaneMap makeMap(const MG3TestGeometry& g, uint32_t seed)
{
    std::mt19937 rng(seed);
    MG3TestPlaneMap map;
    const uint32_t slots = g.bands * P;
    for (uint8_t ordering : {uint8_t(1), uint8_t(5)}) {
        const auto sequence = mg3TestSubblockSequence(g, ordering);
        for (size_t k = 0; k < sequence.size(); ++k) {
            if (map.count(sequence[k]))
                continue;
            if (rng() % 5 == 0)
                continue; // no planes at all
            std::vector<MG3TestPlane> planes(slots);
            for (uint32_t i = 0; i < slots; ++i) {
                const uint32_t r = rng() % 10;
                if (r < 4)
                    planes[i] = plane(rng, rng() % 40);
                else if (r == 4)
                    planes[i] = plane(rng, 0);
            }
            if (rng() % 2 == 0) {
                planes[0] = plane(rng, 3);
                planes[slots - 1] = plane(rng, 5);
            }
            map[sequence[k]] = std::move(planes);
        }
    }
    // Two bodies larger than the 4096-byte windows.
    auto first = map.begin();
    first->second[1] = plane(rng, 5000);
    std::next(first, 3)->second[slots / 2] = plane(rng, 9000);
    return map;
}

struct Combination {
    uint8_t layout;
    bool wide;
    bool shortValues;
    uint8_t ordering;
    uint64_t maxSkip;
};

std::string name(const Combination& c, bool windows, int model)
{
    return "layout " + std::to_string(c.layout) + (c.wide ? " wide" : " narrow") + (c.shortValues ? " short" : "") +
           " ordering " + std::to_string(c.ordering) + " maxSkip " + std::to_string(c.maxSkip) +
           (windows ? " windows" : "") + " model " + std::to_string(model);
}

TEST(MG3PlaneReaders, EveryLayoutFormAndOrderReadsBackThePlaneMap)
{
    const MG3TestGeometry g{40, 24, 2, 4, 3};
    const MG3TestPlaneMap map = makeMap(g, 7);
    for (uint8_t layout : {uint8_t(0), uint8_t(2), uint8_t(3)})
        for (bool wide : {false, true})
            for (bool shortValues : {false, true})
                for (uint8_t ordering : {uint8_t(5), uint8_t(1)})
                    for (uint64_t maxSkip : {uint64_t(0), uint64_t(7)}) {
                        const Combination c{layout, wide, shortValues, ordering, maxSkip};
                        MG3PlaneWriterOptions o;
                        o.layout = layout;
                        o.wide = wide;
                        o.shortValues = shortValues;
                        o.ordering = ordering;
                        o.maxSkip = maxSkip;
                        o.blocks = 3;
                        const MG3PlaneFile file = writeMG3Planes(g, map, o);
                        for (bool windows : {false, true})
                            for (int model : {MG3_MEMORY_MODEL_FULL, MG3_MEMORY_MODEL_PARTIAL}) {
                                SCOPED_TRACE(name(c, windows, model));
                                ScopedEnv buffers("MG3_USE_STREAM_BUFFERS", windows ? "" : nullptr);
                                ScopedEnv memory("SC_MG3_MEMORY_MODEL", nullptr);
                                MG3PlaneStoreHarness h(g, file, shortValues);
                                ASSERT_EQ(h.setUp(model), SC_STATUS_SUCCESS);
                                const bool partial = layout == 2 && ordering == 1 && model == MG3_MEMORY_MODEL_PARTIAL;
                                EXPECT_EQ(h.store->getMemoryModel(), partial ? MG3_MEMORY_MODEL_PARTIAL
                                                                             : MG3_MEMORY_MODEL_FULL);
                                auto client = h.client();
                                ASSERT_TRUE(client);
                                EXPECT_EQ(mg3CompareAllSubblocks(*client, h.info, map, shortValues, false), "");
                                EXPECT_EQ(mg3CompareAllSubblocks(*client, h.info, map, shortValues, true), "");
                            }
                    }
}

TEST(MG3PlaneReaders, PartialTablesFindASubblockThatStartsRightAfterAPresentPlane)
{
    // One row of four subblocks in pipe order: subblock 0 ends in a present plane and subblock 1
    // begins with one, so its start directly follows a present header; subblock 2 has no planes.
    const MG3TestGeometry g{8, 2, 0, 2, 1};
    MG3TestPlaneMap map;
    std::vector<MG3TestPlane> first(P), second(P), fourth(P);
    first[31].present = true;
    first[31].bytes = {0x31};
    second[0].present = true;
    second[0].bytes = {0x10, 0x11};
    second[1].present = true;
    fourth[5].present = true;
    fourth[5].bytes = {0x45};
    map[{0, 0}] = std::move(first);
    map[{0, 1}] = std::move(second);
    map[{0, 3}] = std::move(fourth);
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        MG3PlaneWriterOptions o;
        o.layout = MG3PlanesetLayout::kDataFirst;
        o.ordering = 1;
        o.wide = wide;
        ScopedEnv memory("SC_MG3_MEMORY_MODEL", "partial");
        MG3PlaneStoreHarness h(g, writeMG3Planes(g, map, o), false);
        ASSERT_EQ(h.setUp(MG3_MEMORY_MODEL_FULL), SC_STATUS_SUCCESS);
        ASSERT_EQ(h.store->getMemoryModel(), MG3_MEMORY_MODEL_PARTIAL);
        auto client = h.client();
        ASSERT_TRUE(client);
        std::vector<MG3PlaneRecord> records(P);
        ASSERT_EQ(client->getPlanes(0, 1, records.data()), SC_STATUS_SUCCESS);
        ASSERT_TRUE(records[0].isPresent());
        EXPECT_EQ(records[0].length, 2u);
        EXPECT_EQ(records[0].data[1], 0x11);
        EXPECT_TRUE(records[1].isPresent());
        EXPECT_FALSE(records[31].isPresent());
        EXPECT_FALSE(client->hasPlanes(0, 2, 2));
        EXPECT_TRUE(client->hasPlanes(0, 2, 3));
        EXPECT_EQ(mg3CompareAllSubblocks(*client, h.info, map, false, false), "");
        EXPECT_EQ(mg3CompareAllSubblocks(*client, h.info, map, false, true), "");
    }
}

TEST(MG3PlaneReaders, ClientsReopenTheirStreamsBetweenSteps)
{
    const MG3TestGeometry g{40, 24, 2, 4, 2};
    const MG3TestPlaneMap map = makeMap(g, 11);
    for (uint8_t layout : {uint8_t(0), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(layout));
        MG3PlaneWriterOptions o;
        o.layout = layout;
        o.ordering = 1;
        const MG3PlaneFile file = writeMG3Planes(g, map, o);
        ScopedEnv buffers("MG3_USE_STREAM_BUFFERS", "1");
        MG3PlaneStoreHarness h(g, file, false);
        ASSERT_EQ(h.setUp(MG3_MEMORY_MODEL_PARTIAL, false), SC_STATUS_SUCCESS);
        auto client = h.client(false);
        ASSERT_TRUE(client);
        std::vector<MG3PlaneRecord> records(g.bands * P);
        // A read while the stream is closed fails; once it is open again the same subblock reads.
        const auto& firstEntry = *map.begin();
        ASSERT_EQ(client->closeStream(), SC_STATUS_SUCCESS);
        EXPECT_NE(client->getPlanes(firstEntry.first.first, firstEntry.first.second, records.data()),
                  SC_STATUS_SUCCESS);
        for (const auto& entry : map) {
            ASSERT_EQ(client->openStream(), SC_STATUS_SUCCESS);
            ASSERT_EQ(client->getPlanes(entry.first.first, entry.first.second, records.data()), SC_STATUS_SUCCESS);
            ASSERT_EQ(client->closeStream(), SC_STATUS_SUCCESS);
            for (uint32_t i = 0; i < records.size(); ++i)
                ASSERT_EQ(records[i].isPresent(), entry.second[i].present) << i;
        }
    }
}

TEST(MG3PlaneReaders, WindowsTurnSmallReadsIntoFewAndStreamFailuresAreReported)
{
    const MG3TestGeometry g{64, 64, 2, 4, 2};
    const MG3TestPlaneMap map = makeMap(g, 13);
    for (uint8_t layout : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(layout));
        MG3PlaneWriterOptions o;
        o.layout = layout;
        const MG3PlaneFile file = writeMG3Planes(g, map, o);
        MG3PlaneStoreHarness h(g, file, false);
        ASSERT_EQ(h.setUp(MG3_MEMORY_MODEL_FULL), SC_STATUS_SUCCESS);
        uint32_t reads[2] = {0, 0};
        for (bool windows : {false, true}) {
            ScopedEnv buffers("MG3_USE_STREAM_BUFFERS", windows ? "" : nullptr);
            // The instrumented stream (owned by the client's reader) closes what it wraps when it
            // is deleted: each wraps a duplicate of its own.
            std::unique_ptr<SCIOStreamInf> inner(duplicateStream(*h.stream));
            auto* counted = new InstrumentedStream(inner.get());
            std::unique_ptr<MG3FilePlaneStoreClient> client(MG3FilePlaneStoreClient::create(*h.store, counted, true));
            ASSERT_TRUE(client);
            EXPECT_EQ(mg3CompareAllSubblocks(*client, h.info, map, false, false), "");
            reads[windows] = counted->reads;
        }
        EXPECT_LT(reads[1] * 8, reads[0]) << reads[1] << " reads with windows, " << reads[0] << " without";

        // A stream that stops reading or seeking makes the set-up and the reads fail, never succeed.
        for (int failure = 0; failure < 2; ++failure) {
            SCOPED_TRACE(failure);
            std::unique_ptr<SCIOStreamInf> inner(duplicateStream(*h.stream));
            std::unique_ptr<SCIOStreamInf> clientInner(duplicateStream(*h.stream));
            auto* failing = new InstrumentedStream(inner.get());
            (failure == 0 ? failing->m_failReads : failing->m_failSeeks) = true;
            std::unique_ptr<MG3FilePlaneStore> store;
            EXPECT_NE(MG3FilePlaneStore::create(&h.info, file.planeset, MG3_MEMORY_MODEL_FULL, failing, true, store),
                      SC_STATUS_SUCCESS);
            auto* failingClientStream = new InstrumentedStream(clientInner.get());
            std::unique_ptr<MG3FilePlaneStoreClient> client(
                MG3FilePlaneStoreClient::create(*h.store, failingClientStream, true));
            ASSERT_TRUE(client);
            (failure == 0 ? failingClientStream->m_failReads : failingClientStream->m_failSeeks) = true;
            std::vector<MG3PlaneRecord> records(g.bands * P);
            const auto& entry = *std::next(map.begin(), 2);
            EXPECT_NE(client->getPlanes(entry.first.first, entry.first.second, records.data()), SC_STATUS_SUCCESS);
        }
    }
}

// ---- inside a real MG3 file --------------------------------------------------------------

// An MG3 file with a header packet, the test writer's plane data moved into a planeset packet
// and a metadata packet: the data-first offsets count from the packet, so they stay valid.
std::vector<uint8_t> assembleFile(const MG3TestGeometry& g, const MG3TestPlaneMap& map, uint8_t layout, bool wide,
                                  bool planesetPacket = true)
{
    MG3PlaneWriterOptions o;
    o.layout = layout;
    o.wide = wide;
    o.shortValues = true;
    o.ordering = 1;
    o.sizeFigure = 123456;
    const MG3PlaneFile planes = writeMG3Planes(g, map, o);
    const std::vector<uint8_t> planeData(planes.bytes.begin() + planes.planeset.dataStart,
                                         planes.bytes.begin() + planes.planeset.dataEnd);
    MG3TestImageInfo image;
    image.width = g.width;
    image.height = g.height;
    image.levels = g.levels;
    image.bands = g.bands;
    image.subblockSize = g.S;
    MG3FileAssembler file;
    file.addPacket(MG3HeaderSpec::make(1, 0, 0, 9), encodeMG3HeaderBody(0x4, image));
    MG3HeaderSpec planesetKey = MG3HeaderSpec::make(4, 0, 0, 9);
    planesetKey.minorVersion = wide ? 1 : 0;
    if (planesetPacket)
        file.addPacket(planesetKey, encodeMG3PlanesetBody(1, layout, 123456, planeData));
    file.addPacket(MG3HeaderSpec::make(2, 0, 0, 9), encodeMG3MetadataBody({1, 2, 3}));
    return file.bytes();
}

TEST(MG3PlaneSource, ReadsThePlanesOfAnImageInAnAssembledFile)
{
    const MG3TestGeometry g{40, 24, 2, 4, 3};
    const MG3TestPlaneMap map = makeMap(g, 5);
    for (uint8_t layout : {uint8_t(0), uint8_t(2), uint8_t(3)})
        for (bool wide : {false, true})
            for (bool keepOpen : {false, true}) {
                SCOPED_TRACE(std::to_string(layout) + (wide ? " wide" : "") + (keepOpen ? " open" : ""));
                ScopedEnv memory("SC_MG3_MEMORY_MODEL", nullptr);
                const std::vector<uint8_t> bytes = assembleFile(g, map, layout, wide);
                auto stream = makeMemStream(bytes);
                MG3FileSimpleContainer container(stream.get(), keepOpen);
                ASSERT_EQ(container.initialize(), SC_STATUS_SUCCESS);
                MG3FileSimpleImageSource source(container, 9);
                ASSERT_EQ(source.initialize(), SC_STATUS_SUCCESS);
                MG3FileSimplePlaneSource planes(source, MG3_MEMORY_MODEL_PARTIAL);
                ASSERT_EQ(planes.initialize(), SC_STATUS_SUCCESS);
                MG3PlaneStore* const store = planes.getPlaneStore();
                EXPECT_EQ(planes.initialize(), MG3_STATUS_BAD_CONTEXT);
                EXPECT_EQ(planes.getPlaneStore(), store);
                EXPECT_EQ(planes.getMemoryModel(), layout == 2 ? MG3_MEMORY_MODEL_PARTIAL : MG3_MEMORY_MODEL_FULL);
                EXPECT_EQ(stream->isOpen(), keepOpen);
                EXPECT_EQ(planes.getImageInfo()->getPlaneLayout(), layout);
                EXPECT_EQ(planes.getImageInfo()->getPlanesetOrdering(), 1);
                EXPECT_EQ(planes.getPhysicalFileSize(), int64_t(bytes.size()));
                std::unique_ptr<MG3PlaneStoreClient> client(planes.createPlaneStoreClient());
                ASSERT_TRUE(client);
                auto& fileClient = static_cast<MG3FilePlaneStoreClient&>(*client);
                ASSERT_EQ(fileClient.openStream(), SC_STATUS_SUCCESS);
                EXPECT_EQ(mg3CompareAllSubblocks(*client, *planes.getImageInfo(), map, true, false), "");
                ASSERT_EQ(fileClient.closeStream(), SC_STATUS_SUCCESS);

                ASSERT_EQ(container.openStream(), SC_STATUS_SUCCESS);
                uint64_t estimate = 0;
                ASSERT_EQ(estimateMG3StoreSize(container, 9, estimate), SC_STATUS_SUCCESS);
                EXPECT_EQ(estimate, computeMG3StoreEstimate(*planes.getImageInfo(), 123456));
                EXPECT_EQ(estimateMG3StoreSize(container, 8, estimate), MG3_STATUS_BAD_CONTEXT);
                ASSERT_EQ(container.closeStream(), SC_STATUS_SUCCESS);
            }
}

TEST(MG3PlaneSource, ImageWithoutPlanesetOrWithAnUnknownLayoutHasNoStore)
{
    const MG3TestGeometry g{8, 8, 1, 4, 1};
    const MG3TestPlaneMap map = makeMap(g, 3);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus status;
    };
    std::vector<uint8_t> unknownLayout = assembleFile(g, map, 0, false);
    // The layout byte is the second byte of the planeset's data: find the planeset body after the
    // header packet by its ordering byte 1 followed by layout 0 and the figure 123456.
    const std::vector<uint8_t> figure = {0, 0, 0, 0, 0, 1, 0xE2, 0x40};
    for (size_t k = 0; k + 10 <= unknownLayout.size(); ++k)
        if (unknownLayout[k] == 1 && unknownLayout[k + 1] == 0 &&
            std::equal(figure.begin(), figure.end(), unknownLayout.begin() + k + 2)) {
            unknownLayout[k + 1] = 1;
            break;
        }
    const std::vector<Case> cases = {
        {"no planeset packet", assembleFile(g, map, 0, false, false), MG3_STATUS_BAD_CONTEXT},
        {"unknown layout", unknownLayout, MG3_STATUS_FORMAT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = makeMemStream(c.bytes);
        MG3FileSimpleContainer container(stream.get(), false);
        ASSERT_EQ(container.initialize(), SC_STATUS_SUCCESS);
        MG3FileSimpleImageSource source(container, 9);
        ASSERT_EQ(source.initialize(), SC_STATUS_SUCCESS);
        MG3FileSimplePlaneSource planes(source, MG3_MEMORY_MODEL_FULL);
        EXPECT_EQ(planes.initialize(), c.status);
        EXPECT_EQ(planes.getPlaneStore(), nullptr);
        EXPECT_EQ(planes.createPlaneStoreClient(), nullptr);
        EXPECT_FALSE(stream->isOpen());
    }
}

// ---- plane data spelled out byte by byte -------------------------------------------------

// Two subblocks (a 4 x 2 image without levels, S = 2) of two bands, 128 slots, with 16-bit values:
//   subblock 0: slot 0 raw, 0x1111, bytes AA BB; slots 1-32 skipped; slot 33 0x2222, byte CC;
//   a skip of 33 runs over its last 30 slots into
//   subblock 1: slot 3 0x3333 and no bytes; slot 4 0x4444 and 40 bytes 0..39; slots 5-63 skipped.
// The planeset packet's header is not written canonically (a two-byte key1, key4, version bytes
// even when both are 0, a four-byte length): a 32-bit data-first offset still counts from where the
// canonical header (two-byte key1, key3, no version bytes when both are 0, eight-byte length: 16
// bytes) would begin, a 64-bit one from the first body byte.
std::vector<uint8_t> handWrittenPlaneFile(uint8_t layout, bool wide)
{
    using Bytes = std::vector<uint8_t>;
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    Bytes forty(40);
    for (uint8_t i = 0; i < 40; ++i)
        forty[i] = i;
    const Bytes body0 = {0x11, 0x11, 0xAA, 0xBB}, body1 = {0x22, 0x22, 0xCC}, body2 = {0x33, 0x33};
    const Bytes body3 = cat({{0x44, 0x44}, forty});
    // Headers: present raw 2 (C2), skip 32 (20 01), present 1 (81), skip 33 (21 01), present 0 (80),
    // present 40 (A8 01), skip 59 (3B 01).
    const Bytes h0 = {0xC2}, skip32 = {0x20, 0x01}, h1 = {0x81}, skip33 = {0x21, 0x01}, h2 = {0x80};
    const Bytes h3 = {0xA8, 0x01}, skip59 = {0x3B, 0x01};
    // A data-first section: the offset from the section's first byte (the data start, or a block's
    // first byte) to its headers is offsetField + bodies; the stored offset adds the 10 fixed body
    // bytes, and in the 32-bit form the 16 bytes of the canonical header too.
    auto section = [&](const Bytes& bodies, const Bytes& headers) {
        ByteWriter w(ByteWriter::Endian::Big);
        if (wide)
            w.u64(8 + bodies.size() + 10);
        else
            w.u32(uint32_t(4 + bodies.size() + 10 + 16));
        w.bytes(bodies).bytes(headers);
        return w.take();
    };
    Bytes planes;
    if (layout == 0) {
        planes = cat({h0, body0, skip32, h1, body1, skip33, h2, body2, h3, body3, skip59});
    } else if (layout == 2) {
        planes = section(cat({body0, body1, body2, body3}), cat({h0, skip32, h1, skip33, h2, h3, skip59}));
    } else {
        // Two blocks, each listing all 128 slots: subblock 0's planes, then subblock 1's.
        const Bytes skip94 = {0x3E, 0x02}, skip67 = {0x23, 0x02};
        planes = cat({{0, 0, 0, 0, 0, 0, 0, 2}, section(cat({body0, body1}), cat({h0, skip32, h1, skip94})),
                      section(cat({body2, body3}), cat({skip67, h2, h3, skip59}))});
    }
    MG3TestImageInfo image;
    image.width = 4;
    image.height = 2;
    image.levels = 0;
    image.bands = 2;
    image.subblockSize = 2;
    MG3FileAssembler file;
    file.addPacket(MG3HeaderSpec::make(1, 0, 0, 9), encodeMG3HeaderBody(0x4, image));
    MG3HeaderSpec key = MG3HeaderSpec::make(4, 300, 0, 9);
    key.key4 = 0x01020304;
    key.versionsPresent = 1;
    key.minorVersion = wide ? 1 : 0;
    key.lengthWidth = 4;
    file.addPacket(key, encodeMG3PlanesetBody(1, layout, 1000, planes));
    file.addPacket(MG3HeaderSpec::make(2, 0, 0, 9), encodeMG3MetadataBody({1, 2, 3}));
    return file.bytes();
}

TEST(MG3PlaneSource, ReadsHandWrittenPlaneDataOfEveryLayoutAndForm)
{
    struct Expected {
        uint32_t subblock, slot;
        bool raw;
        uint16_t shortValue;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> forty(40);
    for (uint8_t i = 0; i < 40; ++i)
        forty[i] = i;
    const std::vector<Expected> expected = {
        {0, 0, true, 0x1111, {0xAA, 0xBB}}, {0, 33, false, 0x2222, {0xCC}},
        {1, 3, false, 0x3333, {}},          {1, 4, false, 0x4444, forty},
    };
    for (uint8_t layout : {uint8_t(0), uint8_t(2), uint8_t(3)})
        for (bool wide : {false, true})
            for (int model : {MG3_MEMORY_MODEL_FULL, MG3_MEMORY_MODEL_PARTIAL})
                for (bool windows : {false, true}) {
                    SCOPED_TRACE(std::to_string(layout) + (wide ? " wide" : "") + " model " + std::to_string(model) +
                                 (windows ? " windows" : ""));
                    ScopedEnv memory("SC_MG3_MEMORY_MODEL", nullptr);
                    ScopedEnv buffers("MG3_USE_STREAM_BUFFERS", windows ? "1" : nullptr);
                    auto stream = makeMemStream(handWrittenPlaneFile(layout, wide));
                    MG3FileSimpleContainer container(stream.get(), true);
                    ASSERT_EQ(container.initialize(), SC_STATUS_SUCCESS);
                    MG3FileSimpleImageSource source(container, 9);
                    ASSERT_EQ(source.initialize(), SC_STATUS_SUCCESS);
                    MG3FileSimplePlaneSource planes(source, model);
                    ASSERT_EQ(planes.initialize(), SC_STATUS_SUCCESS);
                    std::unique_ptr<MG3PlaneStoreClient> client(planes.createPlaneStoreClient());
                    ASSERT_TRUE(client);
                    // Later subblock first, so that a partial table walks from the row's page.
                    for (uint32_t subblock : {1u, 0u, 1u}) {
                        SCOPED_TRACE(subblock);
                        std::vector<MG3PlaneRecord> records(64);
                        ASSERT_EQ(client->getPlanes(0, subblock, records.data()), SC_STATUS_SUCCESS);
                        for (uint32_t slot = 0; slot < 64; ++slot) {
                            const MG3PlaneRecord& r = records[slot];
                            const Expected* e = nullptr;
                            for (const Expected& x : expected)
                                if (x.subblock == subblock && x.slot == slot)
                                    e = &x;
                            ASSERT_EQ(r.isPresent(), e != nullptr) << slot;
                            if (e == nullptr)
                                continue;
                            EXPECT_EQ(r.isRaw(), e->raw) << slot;
                            EXPECT_TRUE(r.hasShortValue()) << slot;
                            EXPECT_EQ(r.shortValue, e->shortValue) << slot;
                            ASSERT_EQ(r.length, e->bytes.size()) << slot;
                            EXPECT_EQ(r.ownsData(), !e->bytes.empty()) << slot;
                            if (!e->bytes.empty()) {
                                EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.length), e->bytes) << slot;
                            }
                        }
                    }
                    EXPECT_TRUE(client->hasPlanes(0, 1, 1));
                }
}

} // namespace
