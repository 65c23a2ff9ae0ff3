#include "metadata/MSIGBlock.h"

#include "support/ByteWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Chunk {
    uint8_t type;
    std::vector<uint8_t> payload;
    uint32_t lengthField; // the stored payload length (normally payload.size())
};

Chunk geoChunk(double first = 1.0) {
    ByteWriter w;
    for (int i = 0; i < 6; ++i)
        w.f64(first + i);
    return {0, w.vector(), 48};
}

Chunk rawChunk(uint8_t type, std::vector<uint8_t> payload) {
    uint32_t n = uint32_t(payload.size());
    return {type, std::move(payload), n};
}

// An "MSIG" block: magic, version bytes, 8 stored bytes, the 16 long-header bytes when the
// version asks for them, count, one stored byte, the chunks, 6 trailing bytes.
std::vector<uint8_t> block(uint8_t v0, uint8_t v1, const std::vector<Chunk>& chunks) {
    ByteWriter w;
    w.str("MSIG").u8(v0).u8(v1).bytes({1, 2, 3, 4, 5, 6, 7, 8});
    if (v0 == '2' && v1 == 0x10)
        w.zeros(16);
    w.u8(uint8_t(chunks.size())).u8(0x5A);
    for (const Chunk& c : chunks)
        w.u8(c.type).u8(0x77).u32(c.lengthField).bytes(c.payload);
    w.bytes({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    return w.take();
}

// Parses a copy of exactly `length` bytes on the heap, so a read past them shows under ASan.
int parsePrefix(MSIGBlock& b, const std::vector<uint8_t>& bytes, size_t length) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[length > 0 ? length : 1]);
    std::copy(bytes.begin(), bytes.begin() + long(length), exact.get());
    return b.parse(exact.get(), int(length));
}

} // namespace

// The geo block of 14 + 2 + 54 + 6 = 76 bytes with the doubles 1..6: the transform comes back in
// the argument order d0, d3, d1, d2, d4, d5.
TEST(MSIGBlock, GeoBlockYieldsTheTransformInArgumentOrder) {
    std::vector<uint8_t> bytes = block('1', 0x00, {geoChunk(1.0)});
    ASSERT_EQ(bytes.size(), 76u);
    MSIGBlock b;
    ASSERT_EQ(parsePrefix(b, bytes, bytes.size()), 0);
    EXPECT_TRUE(b.hasGeoChunk());
    EXPECT_EQ(b.getVersion(), 0x0031);
    double d0 = 0, d3 = 0, d1 = 0, d2 = 0, d4 = 0, d5 = 0;
    ASSERT_TRUE(b.getGeoTransform(d0, d3, d1, d2, d4, d5));
    EXPECT_EQ(d0, 1.0);
    EXPECT_EQ(d1, 2.0);
    EXPECT_EQ(d2, 3.0);
    EXPECT_EQ(d3, 4.0);
    EXPECT_EQ(d4, 5.0);
    EXPECT_EQ(d5, 6.0);

    // The chunk writes itself back as the 54 bytes it was read from.
    ASSERT_EQ(b.getNumChunks(), 1u);
    uint8_t out[54];
    uint32_t written = 0;
    ASSERT_TRUE(b.getChunk(0)->write(out, written));
    EXPECT_EQ(written, 54u);
    EXPECT_TRUE(std::equal(out, out + 54, bytes.begin() + 16));
}

// Every truncation and one extra byte fail, and nothing outside the given bytes is read.
TEST(MSIGBlock, EveryOtherLengthIsInvalid) {
    const std::vector<std::vector<uint8_t>> blocks = {
        block('1', 0x00, {geoChunk()}),
        block('2', 0x10, {rawChunk(1, {9, 8, 7}), geoChunk(), rawChunk(2, {})}),
    };
    for (const auto& bytes : blocks) {
        SCOPED_TRACE(bytes.size());
        MSIGBlock b;
        for (size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(length);
            EXPECT_NE(parsePrefix(b, bytes, length), 0);
        }
        EXPECT_EQ(parsePrefix(b, bytes, bytes.size()), 0);
        std::vector<uint8_t> longer = bytes;
        longer.push_back(0);
        EXPECT_EQ(parsePrefix(b, longer, longer.size()), 2);
    }
}

// The chunk count sits at 30 only for the version bytes '2', 0x10; otherwise at 14.
TEST(MSIGBlock, HeaderLengthFollowsTheVersionBytes) {
    struct Case {
        uint8_t v0, v1;
        size_t countOffset;
    } cases[] = {{'2', 0x10, 30}, {'2', 0x00, 14}, {'1', 0x10, 14}, {0x10, '2', 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.v0) << "," << int(c.v1));
        std::vector<uint8_t> bytes = block(c.v0, c.v1, {geoChunk(10.0)});
        ASSERT_EQ(bytes[c.countOffset], 1);
        MSIGBlock b;
        EXPECT_EQ(b.parse(bytes.data(), int(bytes.size())), 0);
        EXPECT_TRUE(b.hasGeoChunk());
    }
}

TEST(MSIGBlock, MalformedBlocks) {
    Chunk shortGeo = geoChunk();
    shortGeo.payload.resize(40);
    shortGeo.lengthField = 40;
    Chunk huge = rawChunk(1, {1, 2, 3});
    huge.lengthField = 0xFFFFFFFFu;
    Chunk beyond = rawChunk(2, {1, 2, 3});
    beyond.lengthField = 10;
    std::vector<uint8_t> wrongMagic = block('1', 0, {geoChunk()});
    wrongMagic[3] = 'X';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int expected;
    } cases[] = {
        {"geo chunk of 40 bytes", block('1', 0, {shortGeo}), 2},
        {"payload length 0xFFFFFFFF", block('1', 0, {huge}), 2},
        {"payload length past the block", block('1', 0, {beyond}), 2},
        {"wrong magic", wrongMagic, -1},
        {"empty block without chunks", block('1', 0, {}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MSIGBlock b;
        EXPECT_EQ(parsePrefix(b, c.bytes, c.bytes.size()), c.expected);
        EXPECT_FALSE(b.hasGeoChunk());
    }
    MSIGBlock b;
    EXPECT_EQ(b.parse(nullptr, 0), -1);
    EXPECT_EQ(b.parse(wrongMagic.data(), -5), -1);
}

// Types 1, 7, 0: the user chunk before the unknown type is kept; the geo chunk after it is not.
TEST(MSIGBlock, UnknownChunkTypeStopsStoring) {
    std::vector<uint8_t> bytes =
        block('1', 0, {rawChunk(1, {0xAB, 0xCD}), rawChunk(7, {1, 2, 3, 4}), geoChunk()});
    MSIGBlock b;
    EXPECT_EQ(parsePrefix(b, bytes, bytes.size()), 1);
    EXPECT_FALSE(b.hasGeoChunk());
    ASSERT_EQ(b.getNumChunks(), 1u);
    const auto* user = dynamic_cast<const UserMDChunk*>(b.getChunk(0));
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->getPayloadLength(), 2u);
    EXPECT_EQ(user->getPayload()[1], 0xCD);
    EXPECT_EQ(user->getSecondByte(), 0x77);
    double d = 0;
    EXPECT_FALSE(b.getGeoTransform(d, d, d, d, d, d));

    // A second parse replaces what the first one stored.
    std::vector<uint8_t> geo = block('1', 0, {rawChunk(2, {'-', 'x'}), geoChunk()});
    EXPECT_EQ(b.parse(geo.data(), int(geo.size())), 0);
    ASSERT_EQ(b.getNumChunks(), 2u);
    EXPECT_NE(dynamic_cast<const CmdLineMDChunk*>(b.getChunk(0)), nullptr);
    EXPECT_TRUE(b.hasGeoChunk());
}

TEST(MDChunk, WriteProducesHeaderAndPayload) {
    UserMDChunk user;
    const uint8_t payload[] = {'a', 'b', 'c'};
    ASSERT_TRUE(user.setPayload(payload, 3));
    user.setSecondByte(4);
    std::vector<uint8_t> out(user.getSize());
    uint32_t written = 0;
    ASSERT_TRUE(user.write(out.data(), written));
    EXPECT_EQ(written, 9u);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 4, 3, 0, 0, 0, 'a', 'b', 'c'}));

    GeoMDChunk geo;
    const double values[6] = {0.5, 0, 0, -0.5, 100, 200};
    geo.setValues(values);
    out.assign(geo.getSize(), 0);
    ASSERT_TRUE(geo.write(out.data(), written));
    EXPECT_EQ(written, 54u);
    // What was written parses back to the same transform.
    ByteWriter w;
    w.str("MSIG").u16(1).zeros(8).u8(1).u8(0).bytes(out).zeros(6);
    MSIGBlock b;
    ASSERT_EQ(b.parse(w.data(), int(w.size())), 0);
    double d0, d3, d1, d2, d4, d5;
    ASSERT_TRUE(b.getGeoTransform(d0, d3, d1, d2, d4, d5));
    EXPECT_EQ(d3, -0.5);
    EXPECT_EQ(d5, 200);
}
