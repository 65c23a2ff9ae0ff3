// The MG3 packet header codec, key matching and the packet database over files written by the
// test-side packet writer: lazy loading, malformed files and writing a database back.

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "core/SCIImageStage.h"
#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamReader.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3MG2Packet.h"
#include "sid/mg3/MG3MetadataPacket.h"
#include "sid/mg3/MG3PacketDB.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3Status.h"
#include "sid/mg3/MG3UnknownPacket.h"
#include "support/ByteWriter.h"
#include "support/InstrumentedStream.h"
#include "support/MG3OpenedPacketDB.h"
#include "support/MG3PacketWriter.h"

namespace {

// Byte i is seed + 7 * i cut to eight bits, so payload(3, 1) is 1, 8, 15. Neighbouring bytes
// differ, which makes a copy that starts one byte off show up in a comparison. A size of 0 gives
// an empty vector.
std::vector<uint8_t> payload(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

// Walks i steps from the first proxy, so i must be below the number of listed packets; nothing
// here checks it against the end. The static_cast is unchecked too and relies on the keys in this
// database being MG3PacketType.
const MG3PacketType& keyAt(const MG3PacketDB& db, size_t i)
{
    auto it = db.getProxies().begin();
    std::advance(it, i);
    return static_cast<const MG3PacketType&>((*it)->getKey());
}

TEST(MG3PacketHeader, DecodesEveryFieldWidth)
{
    struct Case {
        const char* name;
        MG3HeaderSpec spec;
        // Serves as the length written to the header as long as the spec sets no length of its
        // own. The data itself is never appended, so readHeader has to report the length without
        // comparing it with the stream's size.
        uint64_t dataSize;
        SCStatus status;
        int64_t expectLength;
    };
    // Takes a width and a value for key1 and key2, where width 0 leaves the key out, but a
    // presence flag and a value for key3 and key4. Key3 comes before key4 in this argument list,
    // the reverse of their order in the header.
    auto spec = [](uint8_t type, int w1, uint32_t k1, int w2, uint32_t k2, int k3p, uint32_t k3, int k4p,
                   uint32_t k4, int vp, uint8_t maj, uint8_t min, int lw) {
        MG3HeaderSpec s;
        s.type = type;
        s.key1Width = w1;
        s.key1 = k1;
        s.key2Width = w2;
        s.key2 = k2;
        s.key3Present = k3p;
        s.key3 = k3;
        s.key4Present = k4p;
        s.key4 = k4;
        s.versionsPresent = vp;
        s.majorVersion = maj;
        s.minorVersion = min;
        s.lengthWidth = lw;
        return s;
    };
    // The third case stores key1 = 7 in four bytes although one would do, so the reader must take
    // the width from the header and not from the value. The fourth gives every key a different
    // value, so swapped keys fail. In the last, skipping the two zero version bytes would shift
    // the length field.
    std::vector<Case> cases = {
        {"no keys, one-byte length", spec(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 5, 0, 5},
        {"one-byte keys, two-byte length", spec(2, 1, 200, 1, 3, 1, 9, 0, 0, 0, 0, 0, 2), 300, 0, 300},
        {"non-canonical four-byte key1", spec(1, 4, 7, 2, 513, 1, 70000, 0, 0, 0, 0, 0, 4), 9, 0, 9},
        {"key4 before key3", spec(4, 2, 65535, 4, 0x01020304, 1, 0xA0B0C0D0, 1, 0x11223344, 1, 0, 1, 8), 12, 0,
         12},
        {"version bytes present but zero", spec(7, 0, 0, 0, 0, 1, 5, 0, 0, 1, 0, 0, 8), 3, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> header = encodeMG3PacketHeader(c.spec, c.dataSize);
        auto stream = makeMemStream(header);
        SCIOStreamReader reader(*stream);
        // The version bytes start at 255 so that a header without them has to set both to 0; a
        // reader that left the old values in place would fail the version checks below.
        MG3PacketType key(0, 0, 0, 0, 255, 255);
        // No case expects -5, so a length that readHeader never stored cannot pass for a result.
        int64_t length = -5;
        ASSERT_EQ(key.readHeader(reader, length), c.status);
        EXPECT_EQ(length, c.expectLength);
        EXPECT_EQ(key.getPacketType(), c.spec.type);
        EXPECT_EQ(key.getKey1(), c.spec.key1);
        EXPECT_EQ(key.getKey2(), c.spec.key2);
        // A key the header leaves out must read as 0, whatever value the spec holds for it.
        EXPECT_EQ(key.getKey3(), c.spec.key3Present ? c.spec.key3 : 0u);
        EXPECT_EQ(key.getKey4(), c.spec.key4Present ? c.spec.key4 : 0u);
        EXPECT_EQ(key.getMajorVersion(), c.spec.majorVersion);
        EXPECT_EQ(key.getMinorVersion(), c.spec.minorVersion);
        EXPECT_TRUE(key.isFromStream());
        // The header starts at the first byte of the stream and is all the stream holds, so its
        // position is 0 and its length is the whole vector.
        EXPECT_EQ(key.getHeaderPosition(), 0);
        EXPECT_EQ(key.getHeaderLength(), int64_t(header.size()));
    }
}

// Each bit is set in turn on an otherwise valid header. The status alone would not tell when the
// refusal happens; the stream position and key3 do, since both need the fields after the type bits
// to have been read.
TEST(MG3PacketHeader, ReservedBitsAreRefusedAfterTheWholeHeader)
{
    for (uint8_t bit : {0x10, 0x20, 0x80}) {
        SCOPED_TRACE(int(bit));
        MG3HeaderSpec s = MG3HeaderSpec::make(1, 300, 2, 77);
        s.extraTypeBits = bit;
        std::vector<uint8_t> header = encodeMG3PacketHeader(s, 4);
        auto stream = makeMemStream(header);
        SCIOStreamReader reader(*stream);
        MG3PacketType key(0, 0, 0, 0, 0, 0);
        int64_t length = 0;
        EXPECT_EQ(key.readHeader(reader, length), MG3_STATUS_BAD_VERSION);
        EXPECT_EQ(stream->tell(), int64_t(header.size()));
        EXPECT_EQ(key.getKey3(), 77u);
    }
}

TEST(MG3PacketHeader, TruncatedHeadersGiveReadError)
{
    MG3HeaderSpec s = MG3HeaderSpec::make(1, 300, 2, 77);
    s.majorVersion = 1;
    std::vector<uint8_t> header = encodeMG3PacketHeader(s, 4);
    // Tries every proper prefix, from the empty stream at cut 0 to a header lacking its last byte,
    // so the end of data falls inside each field in turn. The complete header is left out because
    // it would succeed.
    for (size_t cut = 0; cut < header.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto stream = makeMemStream(std::vector<uint8_t>(header.begin(), header.begin() + cut));
        SCIOStreamReader reader(*stream);
        MG3PacketType key(0, 0, 0, 0, 0, 0);
        int64_t length = 0;
        EXPECT_EQ(key.readHeader(reader, length), MG3_STATUS_READ_ERROR);
    }
}

// Follows the order a packet is written in: header with a provisional length, then the data, then
// the real length patched into the header. The bytes are compared with those of the test-side
// writer before the patch and read back after it.
TEST(MG3PacketHeader, CanonicalWritingMatchesTheWriterAndReadsBack)
{
    struct Case {
        int32_t type;
        uint32_t key1, key2, key3, key4;
        uint8_t major, minor;
    };
    // The keys sit on both sides of the width limits: 255 and 256, 65535 and 65536. 0xFFFFFFFE is
    // the largest key that is not the wildcard value.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0, 0},           {2, 255, 256, 1, 0, 0, 0},     {4, 65535, 65536, 9, 0, 0, 1},
        {7, 0xFFFFFFFE, 1, 0, 0, 3, 0},  {0, 12, 0, 0x80000000u, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key1);
        MG3PacketType key(c.type, c.key1, c.key2, c.key3, c.major, c.minor);
        // The constructor has no parameter for key4, so it has to be set separately.
        key.setKey4(c.key4);
        SCIODynamicMemStream out;
        ASSERT_EQ(out.initialize(64, 1.6f), 0u);
        ASSERT_EQ(out.open(), 0u);
        SCIOStreamReader writer(out);
        int64_t lengthField = -1;
        ASSERT_EQ(key.writeHeader(writer, lengthField), 0u);
        ASSERT_EQ(int64_t(out.getDataSize()), key.getHeaderSize());
        // writeHeader hands back the position of the length field, which takes the last eight
        // bytes of the header. Starting from -1 shows that it was stored. The header begins at
        // position 0 here, so position and offset are the same.
        EXPECT_EQ(lengthField, key.getHeaderSize() - 8);

        MG3HeaderSpec s = MG3HeaderSpec::make(uint8_t(c.type), c.key1, c.key2, c.key3);
        s.key4 = c.key4;
        s.majorVersion = c.major;
        s.minorVersion = c.minor;
        // Until it is patched, the eight-byte field holds 0xFFFFFFFF in its low half and zeros in
        // its high half. This is not the all-ones value that means "to the end of the file".
        // Setting it in the spec overrides the data size of 0 passed to the encoder.
        s.length = 0x00000000FFFFFFFFull;
        std::vector<uint8_t> expected = encodeMG3PacketHeader(s, 0);
        EXPECT_EQ(std::vector<uint8_t>(out.getData(), out.getData() + out.getDataSize()), expected);

        // Data, then the real length patched in.
        const uint8_t data[3] = {1, 2, 3};
        ASSERT_EQ(out.write(data, 3), 3u);
        ASSERT_EQ(key.patchLength(writer, lengthField, 3), 0u);
        // patchLength goes back into the header and must then return to the end of the data. If it
        // stayed at the length field, the next packet written would overwrite this one.
        EXPECT_EQ(out.tell(), key.getHeaderSize() + 3);
        // The same reader object serves for writing and reading and follows the stream's single
        // position, so the stream is rewound before the header is read back.
        ASSERT_EQ(out.seek(0, SCIOSeekDir::Begin), 0u);
        MG3PacketType back(0, 0, 0, 0, 0, 0);
        int64_t length = 0;
        ASSERT_EQ(back.readHeader(writer, length), 0u);
        EXPECT_EQ(length, 3);
        EXPECT_EQ(back.getKey1(), c.key1);
        EXPECT_EQ(back.getKey2(), c.key2);
        EXPECT_EQ(back.getKey3(), c.key3);
        EXPECT_EQ(back.getKey4(), c.key4);
        EXPECT_EQ(back.getMajorVersion(), c.major);
        EXPECT_EQ(back.getMinorVersion(), c.minor);
    }
}

// With no keys the header takes 10 bytes, eight of them the length. A key of 65536 would fit in
// three bytes but adds four, giving 14, so the widths go from two straight to four.
TEST(MG3PacketHeader, KeyWidthsAreTheNarrowestThatHoldTheValue)
{
    // key1 0: absent; 255: one byte; 256: two; 65536: four.
    const std::pair<uint32_t, int64_t> cases[] = {{0, 10}, {255, 11}, {256, 12}, {65535, 12}, {65536, 14}};
    for (auto [key1, size] : cases) {
        SCOPED_TRACE(key1);
        EXPECT_EQ(MG3PacketType(1, key1, 0, 0, 0, 0).getHeaderSize(), size);
    }
}

// A clone is not a full copy: key4 = 99 becomes 0, while the mark of coming from a stream and the
// header length are kept. Code that needs key4 has to read it from the original.
TEST(MG3PacketHeader, CloneDropsKey4AndKeepsStreamFieldsOnlyFromAStream)
{
    MG3HeaderSpec s = MG3HeaderSpec::make(2, 3, 4, 5);
    s.key4 = 99;
    auto stream = makeMemStream(encodeMG3PacketHeader(s, 0));
    SCIOStreamReader reader(*stream);
    MG3PacketType read(0, 0, 0, 0, 0, 0);
    int64_t length = 0;
    ASSERT_EQ(read.readHeader(reader, length), 0u);
    ASSERT_EQ(read.getKey4(), 99u);
    // The caller owns what clone() returns, hence the unique_ptr. The result comes back as a base
    // type and is cast down to reach the MG3 fields.
    std::unique_ptr<MG3PacketType> copy(static_cast<MG3PacketType*>(read.clone()));
    EXPECT_EQ(copy->getKey4(), 0u);
    EXPECT_TRUE(copy->isFromStream());
    EXPECT_EQ(copy->getHeaderLength(), read.getHeaderLength());

    MG3PacketType made(2, 3, 4, 5, 0, 0);
    std::unique_ptr<MG3PacketType> copy2(static_cast<MG3PacketType*>(made.clone()));
    EXPECT_FALSE(copy2->isFromStream());
}

TEST(MG3PacketHeader, MatchingTreatsMinusOneAsAnyOnEitherSide)
{
    const uint32_t A = MG3_KEY_ANY;
    struct Case {
        MG3PacketType query, stored;
        bool match;
    };
    // Each refused pair differs in a single field, so one skipped comparison is enough to fail the
    // test: key3 5 against 6, key1 1 against 3, type 4 against 1, and key2 2 against 9.
    const Case cases[] = {
        {{1, A, A, 5, 255, 255}, {1, 9, 8, 5, 0, 0}, true},
        {{1, A, A, 5, 0, 0}, {1, 9, 8, 6, 0, 0}, false},
        {{2, 3, 0, 5, 0, 0}, {2, 3, 0, 5, 7, 7}, true}, // version bytes take no part
        {{2, 1, 0, 5, 0, 0}, {2, 3, 0, 5, 0, 0}, false},
        {{MG3_PACKET_TYPE_ANY, A, A, A, 0, 0}, {7, 1, 2, 3, 0, 0}, true},
        {{4, 1, 2, 3, 0, 0}, {1, 1, 2, 3, 0, 0}, false},
        {{4, 1, 2, 3, 0, 0}, {4, A, A, A, 0, 0}, true}, // a wildcard stored key matches too
        {{4, 1, 2, 3, 0, 0}, {4, 1, 9, 3, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.getKey1());
        EXPECT_EQ(c.query.matchKeys(c.stored), c.match);
        // Matching must give the same answer with the two keys exchanged, because a wildcard may
        // stand in the query or in the stored key.
        EXPECT_EQ(c.stored.matchKeys(c.query), c.match);
        EXPECT_EQ(c.query.matches(c.stored), c.match);
    }
}

TEST(MG3PacketDB, FileHeads)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus status;
    };
    // The head is four magic bytes and four version bytes. The last one is compared as a signed
    // byte: 116 is the highest accepted value and 117 is refused, yet 0xFF is -1 and passes.
    // Compared as unsigned, 255 would be refused like 117.
    const Case cases[] = {
        {"valid head, no packets", MG3FileAssembler().bytes(), 0},
        {"fourth byte 0xFF counts as negative", MG3FileAssembler(3, 0, 26, 0xFF).bytes(), 0},
        {"fourth byte 116", MG3FileAssembler(3, 0, 26, 116).bytes(), 0},
        {"fourth byte 117", MG3FileAssembler(3, 0, 26, 117).bytes(), MG3_STATUS_BAD_VERSION},
        {"third byte 25", MG3FileAssembler(3, 0, 25, 116).bytes(), MG3_STATUS_BAD_VERSION},
        {"MG2 version", MG3FileAssembler(2, 0, 26, 116).bytes(), MG3_STATUS_BAD_VERSION},
        {"wrong magic", {'m', 's', 'i', 'x', 3, 0, 26, 116}, MG3_STATUS_BAD_VERSION},
        {"short head", {'m', 's', 'i', 'd', 3, 0, 26}, MG3_STATUS_READ_ERROR},
        {"empty", {}, MG3_STATUS_READ_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MG3OpenedPacketDB open(c.bytes);
        EXPECT_EQ(open.status, c.status);
        // Holds for the accepted heads because no packets follow them, and for the refused ones
        // because nothing may be listed after a bad head.
        EXPECT_EQ(open.db.getNumObjects(), 0u);
    }
}

TEST(MG3PacketDB, MalformedPacketWalks)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus status;
        // Counted after a failure as well: packets listed before the walk stopped stay in the
        // database, so a non-zero status does not imply an empty list.
        size_t listed;
    };
    std::vector<Case> cases;
    {
        MG3FileAssembler f;
        f.addPacket(MG3HeaderSpec::make(0, 1, 0, 0), payload(4, 1));
        f.addRaw({0x00, 0x03, 0x00}); // header cut inside its key
        cases.push_back({"truncated second header", f.bytes(), MG3_STATUS_READ_ERROR, 1});
    }
    {
        MG3FileAssembler f;
        f.addPacket(MG3HeaderSpec::make(0, 1, 0, 0), payload(4, 1));
        MG3HeaderSpec bad = MG3HeaderSpec::make(0, 2, 0, 0);
        bad.extraTypeBits = 0x10;
        f.addPacket(bad, payload(2, 1));
        // This packet is valid, but the walk ends at the refused header before it, so the count
        // stays at 1.
        f.addPacket(MG3HeaderSpec::make(0, 3, 0, 0), payload(2, 1));
        cases.push_back({"reserved bit stops the walk", f.bytes(), MG3_STATUS_BAD_VERSION, 1});
    }
    {
        MG3FileAssembler f;
        MG3HeaderSpec s = MG3HeaderSpec::make(0, 1, 0, 0);
        // The header claims 1000 bytes and 10 follow. The walk does not treat that as an error:
        // the packet is listed and the next position lies past the end. The shortage is reported
        // when the packet is loaded, as PacketBodiesShorterThanTheirLengths shows.
        s.length = 1000;
        f.addPacket(s, payload(10, 1));
        cases.push_back({"length past the end ends the walk", f.bytes(), 0, 1});
    }
    {
        MG3FileAssembler f;
        f.addPacket(MG3HeaderSpec::make(0, 1, 0, 0), payload(3, 1));
        MG3HeaderSpec s = MG3HeaderSpec::make(0, 2, 0, 0);
        // All ones stands for "up to the end of the file", so this packet takes in everything
        // after its header. Two packets are listed although three were added.
        s.length = ~0ull;
        f.addPacket(s, payload(20, 1));
        // Bytes that look like another header are part of the last packet's data.
        f.addPacket(MG3HeaderSpec::make(0, 3, 0, 0), payload(3, 1));
        cases.push_back({"all-ones length makes the last packet", f.bytes(), 0, 2});
    }
    // As signed 64-bit numbers these are all negative; ~0 - 1, for example, is -2. Added to a
    // position they would lead back to bytes already walked, perhaps without end. Only all ones,
    // which is -1, has a meaning of its own. The packet with such a length is not listed either.
    for (uint64_t huge : {1ull << 63, ~0ull - 1, (1ull << 63) + 5}) {
        MG3FileAssembler f;
        MG3HeaderSpec s = MG3HeaderSpec::make(0, 1, 0, 0);
        s.length = huge;
        f.addPacket(s, payload(30, 1));
        cases.push_back({"length of 2^63 or more cannot move backwards", f.bytes(), MG3_STATUS_READ_ERROR, 0});
    }
    {
        MG3FileAssembler f;
        f.addPacket(MG3HeaderSpec::make(3, 1, 0, 0), payload(3, 1));
        f.addPacket(MG3HeaderSpec::make(6, 1, 0, 0), payload(3, 1));
        // An empty packet puts the next header position exactly at the end of the file, which has
        // to end the walk without a read error.
        f.addPacket(MG3HeaderSpec::make(15, 1, 0, 0), {});
        cases.push_back({"types without a class are listed", f.bytes(), 0, 3});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MG3OpenedPacketDB open(c.bytes);
        EXPECT_EQ(open.status, c.status);
        EXPECT_EQ(open.db.getNumObjects(), c.listed);
    }
}

TEST(MG3PacketDB, FailedPositionQueryIsNeverSuccess)
{
    MG3FileAssembler f;
    f.addPacket(MG3HeaderSpec::make(0, 1, 0, 0), payload(3, 1));
    auto inner = makeMemStream(f.bytes());
    InstrumentedStream stream(inner.get());
    SCIOStreamReader reader(stream);
    MG3PacketDB db;
    MG3FileVersion version;
    // readRange expects the stream to be past the file head already, so the head is read here
    // first. That also lets the position queries fail in the packet walk alone.
    ASSERT_EQ(version.read(stream), 0u);
    stream.m_failTells = true;
    EXPECT_NE(db.readRange(reader, -1), 0u);
}

TEST(MG3PacketDB, ListsHeadersOnlyAndLoadsOnlyWhatAQueryMatches)
{
    MG3FileAssembler f;
    const std::vector<uint8_t> big = payload(5000, 3);
    const std::vector<uint8_t> small = payload(40, 9);
    f.addPacket(MG3HeaderSpec::make(0, 1, 0, 0), big);
    f.addPacket(MG3HeaderSpec::make(0, 2, 0, 0), small);
    f.addPacket(MG3HeaderSpec::make(0, 3, 0, 0), big);
    // Starts with the 8 bytes of the file head and adds the length of each packet header. The
    // exact comparison after db.read() then fails if any packet data is read or any header byte is
    // read twice.
    uint64_t headerBytes = 8;
    for (const MG3PacketPosition& p : f.positions())
        headerBytes += p.dataStart - p.headerStart;

    auto inner = makeMemStream(f.bytes());
    InstrumentedStream stream(inner.get());
    SCIOStreamReader reader(stream);
    MG3PacketDB db;
    ASSERT_EQ(db.read(reader), 0u);
    ASSERT_EQ(db.getNumObjects(), 3u);
    EXPECT_EQ(stream.bytesRead, headerBytes);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(keyAt(db, i).getKey1(), i + 1);
        EXPECT_EQ(keyAt(db, i).getHeaderPosition(), int64_t(f.positions()[i].headerStart));
    }

    MG3Packet* packet = nullptr;
    // Puts the stream at a position that has nothing to do with the packet, so that the check on
    // tell() after the query can see whether loading restored it.
    ASSERT_EQ(stream.seek(17, SCIOSeekDir::Begin), 0u);
    ASSERT_EQ(db.findPacket(MG3PacketType(0, 2, MG3_KEY_ANY, MG3_KEY_ANY, 0, 0), nullptr, packet), 0u);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(stream.bytesRead, headerBytes + small.size());
    EXPECT_EQ(stream.tell(), 17); // the shared stream is put back
    // Packets of type 0 are loaded as MG3UnknownPacket, which keeps their bytes as they are. The
    // dynamic_cast confirms the class before the data is used.
    auto* unknown = dynamic_cast<MG3UnknownPacket*>(packet);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(unknown->getData(), unknown->getData() + unknown->getLength()), small);

    // A second query hands out the same loaded object without reading.
    MG3Packet* again = nullptr;
    ASSERT_EQ(db.findPacket(MG3PacketType(0, 2, 0, 0, 0, 0), nullptr, again), 0u);
    // The pointer belongs to the database, which keeps the loaded object for later queries;
    // callers must not delete it.
    EXPECT_EQ(again, packet);
    EXPECT_EQ(stream.bytesRead, headerBytes + small.size());
}

TEST(MG3PacketDB, QueriesFindOneOrAllInFileOrder)
{
    MG3FileAssembler f;
    f.addPacket(MG3HeaderSpec::make(2, 1, 0, 5), encodeMG3MetadataBody({'a'}));
    f.addPacket(MG3HeaderSpec::make(2, 1, 0, 6), encodeMG3MetadataBody({'b'}));
    f.addPacket(MG3HeaderSpec::make(2, 3, 0, 6), encodeMG3MetadataBody({'c'}));
    MG3OpenedPacketDB open(f.bytes());
    ASSERT_EQ(open.status, 0u);

    MG3Packet* one = nullptr;
    // Status 0 does not mean that a packet was found. Here key3 = 6 fits both 'b' and 'c', and the
    // result is a null pointer without an error, so callers have to check the pointer as well.
    ASSERT_EQ(open.db.findPacket(MG3PacketType(2, MG3_KEY_ANY, MG3_KEY_ANY, 6, 0, 0), nullptr, one), 0u);
    EXPECT_EQ(one, nullptr); // two match: like none
    ASSERT_EQ(open.db.findPacket(MG3PacketType(2, 3, MG3_KEY_ANY, 6, 0, 0), nullptr, one), 0u);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(static_cast<MG3MetadataPacket*>(one)->getData()[0], 'c');

    MG3List<MG3Packet*> all;
    ASSERT_EQ(open.db.findPackets(MG3PacketType(2, MG3_KEY_ANY, MG3_KEY_ANY, MG3_KEY_ANY, 0, 0), nullptr, all),
              0u);
    std::string order;
    for (MG3Packet* p : all)
        order += char(static_cast<MG3MetadataPacket*>(p)->getData()[0]);
    EXPECT_EQ(order, "abc");

    // A custom matcher: only key3 counts.
    auto byImage = [](const MG3PacketType& key, const MG3PacketType& other) {
        return key.getKey3() == other.getKey3();
    };
    MG3List<MG3Packet*> image5;
    // With the built-in matching, which a null matcher selects, type 9 and keys 9 would find
    // nothing here. The custom matcher replaces it entirely, so the packet with key3 = 5 is found.
    ASSERT_EQ(open.db.findPackets(MG3PacketType(9, 9, 9, 5, 0, 0), byImage, image5), 0u);
    EXPECT_EQ(image5.size(), 1u);
}

TEST(MG3PacketDB, LoadFailuresAreReturnedAndRetried)
{
    MG3FileAssembler f;
    f.addPacket(MG3HeaderSpec::make(0, 1, 0, 0), payload(30, 2));
    f.addPacket(MG3HeaderSpec::make(3, 1, 0, 0), payload(3, 1));
    auto inner = makeMemStream(f.bytes());
    InstrumentedStream stream(inner.get());
    SCIOStreamReader reader(stream);
    MG3PacketDB db;
    ASSERT_EQ(db.read(reader), 0u);

    MG3Packet* packet = nullptr;
    // Reads fail only from here on, after the headers were listed, so the error comes from loading
    // the packet's data.
    stream.m_failReads = true;
    EXPECT_EQ(db.findPacket(MG3PacketType(0, 1, 0, 0, 0, 0), nullptr, packet), MG3_STATUS_READ_ERROR);
    EXPECT_EQ(packet, nullptr);
    stream.m_failReads = false;
    // The failed load must leave its entry unloaded. If the failure were remembered, or a
    // half-filled object kept, this second query could not return all 30 bytes.
    ASSERT_EQ(db.findPacket(MG3PacketType(0, 1, 0, 0, 0, 0), nullptr, packet), 0u);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(static_cast<MG3UnknownPacket*>(packet)->getLength(), 30u);

    // A type this system has no class for is listed but cannot be loaded.
    EXPECT_EQ(db.findPacket(MG3PacketType(3, 1, 0, 0, 0, 0), nullptr, packet), MG3_STATUS_BAD_CONTEXT);
    MG3List<MG3Packet*> all;
    // Packets are taken in file order: the one of type 0 is already loaded and goes into the list,
    // then type 3 fails and ends the query. The list can therefore hold results even when the
    // status is an error.
    EXPECT_EQ(db.findPackets(MG3PacketType(MG3_PACKET_TYPE_ANY, MG3_KEY_ANY, MG3_KEY_ANY, MG3_KEY_ANY, 0, 0),
                             nullptr, all),
              MG3_STATUS_BAD_CONTEXT);
    EXPECT_EQ(all.size(), 1u); // what loaded before the failure stays
}

TEST(MG3PacketDB, PacketBodiesShorterThanTheirLengths)
{
    struct Case {
        const char* name;
        uint8_t type;
        std::vector<uint8_t> data;
        // Without a value the header gets the true size of the data; a value is written as it
        // stands, even when it does not fit the data.
        std::optional<uint64_t> length;
        SCStatus status;
    };
    // A length of 2^32 cut to 32 bits would be 0 and load as an empty packet without an error. An
    // inner length of 0xFFFFFFFF would wrap round if the size of the length word were added to it
    // in 32 bits. Both must end in a read error.
    const Case cases[] = {
        {"unknown packet past the end", 0, payload(10, 1), 11, MG3_STATUS_READ_ERROR},
        {"unknown packet of 4 GiB", 0, payload(10, 1), 1ull << 32, MG3_STATUS_READ_ERROR},
        {"metadata inner length past the packet", 2, encodeMG3MetadataBody(payload(10, 1), 11), std::nullopt,
         MG3_STATUS_READ_ERROR},
        {"metadata inner length of 4 GiB - 1", 2, encodeMG3MetadataBody(payload(10, 1), 0xFFFFFFFF), ~0ull,
         MG3_STATUS_READ_ERROR},
        {"metadata without its length word", 2, {0, 0}, std::nullopt, MG3_STATUS_READ_ERROR},
        {"metadata to the end", 2, encodeMG3MetadataBody(payload(10, 1)), ~0ull, 0},
        {"unknown to the end", 0, payload(10, 1), ~0ull, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MG3FileAssembler f;
        MG3HeaderSpec s = MG3HeaderSpec::make(c.type, 1, 0, 4);
        s.length = c.length;
        f.addPacket(s, c.data);
        MG3OpenedPacketDB open(f.bytes());
        // Opening succeeds in every case, even with a bad length, because the walk reads headers
        // only. The bodies are first checked by findPacket.
        ASSERT_EQ(open.status, 0u);
        MG3Packet* packet = nullptr;
        EXPECT_EQ(open.db.findPacket(MG3PacketType(c.type, 1, 0, 4, 0, 0), nullptr, packet), c.status);
        // The pointer is set exactly when the load succeeds, so a failed load never hands out a
        // partly read packet.
        EXPECT_EQ(packet != nullptr, c.status == 0);
    }
}

// The packet reports where its data lies, as absolute positions in the file. The first has an
// explicit length of 25, while the second has the all-ones length and must take its end from the
// size of the file.
TEST(MG3PacketDB, EmbeddedMG2PacketBounds)
{
    MG3FileAssembler f;
    f.addPacket(MG3HeaderSpec::make(7, 0, 0, 3), payload(25, 1));
    MG3HeaderSpec toEnd = MG3HeaderSpec::make(7, 0, 0, 4);
    toEnd.length = ~0ull;
    f.addPacket(toEnd, payload(17, 1));
    MG3OpenedPacketDB open(f.bytes());
    ASSERT_EQ(open.status, 0u);
    MG3Packet* packet = nullptr;
    ASSERT_EQ(open.db.findPacket(MG3PacketType(7, 0, 0, 3, 0, 0), nullptr, packet), 0u);
    auto* mg2 = static_cast<MG3MG2Packet*>(packet);
    EXPECT_EQ(mg2->getDataStart(), int64_t(f.positions()[0].dataStart));
    EXPECT_EQ(mg2->getDataEnd(), int64_t(f.positions()[0].dataEnd));
    ASSERT_EQ(open.db.findPacket(MG3PacketType(7, 0, 0, 4, 0, 0), nullptr, packet), 0u);
    mg2 = static_cast<MG3MG2Packet*>(packet);
    EXPECT_EQ(mg2->getDataStart(), int64_t(f.positions()[1].dataStart));
    EXPECT_EQ(mg2->getDataEnd(), int64_t(f.bytes().size()));
}

TEST(MG3PacketDB, WritesItselfBackCanonically)
{
    // Non-canonical headers (wide keys, short lengths, key4) are written back canonically, with
    // key4 dropped; stream-form packets are copied byte for byte, loaded metadata from its object.
    MG3FileAssembler f;
    MG3HeaderSpec wide = MG3HeaderSpec::make(0, 5, 0, 0);
    wide.key1Width = 4;
    wide.lengthWidth = 1;
    wide.key4 = 8;
    f.addPacket(wide, payload(20, 4));
    f.addPacket(MG3HeaderSpec::make(2, 1, 0, 9), encodeMG3MetadataBody({'x', 'y', 'z'}));
    MG3HeaderSpec ps = MG3HeaderSpec::make(4, 0, 0, 9);
    ps.minorVersion = 1;
    f.addPacket(ps, encodeMG3PlanesetBody(1, 2, 77, payload(33, 6)));
    MG3OpenedPacketDB open(f.bytes());
    ASSERT_EQ(open.status, 0u);
    MG3Packet* meta = nullptr;
    // Loads just the metadata packet, so the write below takes both routes: this packet from its
    // object, the other two by copying from the source stream.
    ASSERT_EQ(open.db.findPacket(MG3PacketType(2, 1, 0, 9, 0, 0), nullptr, meta), 0u);
    ASSERT_NE(meta, nullptr);

    SCIODynamicMemStream out;
    ASSERT_EQ(out.initialize(256, 1.6f), 0u);
    ASSERT_EQ(out.open(), 0u);
    SCIOStreamReader writer(out);
    ASSERT_EQ(open.db.write(writer), 0u);

    MG3FileAssembler expected;
    MG3HeaderSpec canonical = MG3HeaderSpec::make(0, 5, 0, 0);
    expected.addPacket(canonical, payload(20, 4));
    expected.addPacket(MG3HeaderSpec::make(2, 1, 0, 9), encodeMG3MetadataBody({'x', 'y', 'z'}));
    // The same spec serves as input and as expected output: the minor version of 1 must survive
    // the rewrite, unlike key4.
    expected.addPacket(ps, encodeMG3PlanesetBody(1, 2, 77, payload(33, 6)));
    EXPECT_EQ(std::vector<uint8_t>(out.getData(), out.getData() + out.getDataSize()), expected.bytes());

    // A loaded planeset cannot be written from its object.
    MG3Packet* planeset = nullptr;
    // Loading changes how a packet is written. The write above copied this planeset from the
    // stream; once its object exists the write goes through the object and fails, so a mere query
    // can make a later write of the same database fail.
    ASSERT_EQ(open.db.findPacket(MG3PacketType(4, 0, 0, 9, 0, 0), nullptr, planeset), 0u);
    SCIODynamicMemStream out2;
    ASSERT_EQ(out2.initialize(256, 1.6f), 0u);
    ASSERT_EQ(out2.open(), 0u);
    SCIOStreamReader writer2(out2);
    EXPECT_EQ(open.db.write(writer2), MG3_STATUS_NOTREACHED);
}

TEST(MG3PacketDB, WritingReportsProgressAndStopsWhenInterrupted)
{
    struct Progress : SCIProgressDelegate {
        std::vector<float> seen;
        SCStatus reportProgress(float f) override
        {
            seen.push_back(f);
            return 0;
        }
    };
    struct Interrupt : SCIInterruptDelegate {
        int calls = 0;
        int stopAt = 0;
        // calls is raised before the comparison, so the first check compares 1. A stopAt of 0 is
        // therefore never reached and the write runs to its end, while 2 interrupts at the second
        // check.
        SCStatus checkInterrupt() override { return ++calls == stopAt ? MG3_STATUS_INTERRUPT : 0; }
    };
    MG3FileAssembler f;
    for (uint32_t k = 1; k <= 4; ++k)
        f.addPacket(MG3HeaderSpec::make(0, k, 0, 0), payload(k, 1));
    for (int stopAt : {0, 2}) {
        SCOPED_TRACE(stopAt);
        MG3OpenedPacketDB open(f.bytes());
        ASSERT_EQ(open.status, 0u);
        Progress progress;
        Interrupt interrupt;
        interrupt.stopAt = stopAt;
        open.db.setProgressDelegate(&progress);
        open.db.setInterruptDelegate(&interrupt);
        SCIODynamicMemStream out;
        ASSERT_EQ(out.initialize(64, 1.6f), 0u);
        ASSERT_EQ(out.open(), 0u);
        SCIOStreamReader writer(out);
        if (stopAt == 0) {
            ASSERT_EQ(open.db.write(writer), 0u);
            // Progress is the number of finished packets divided by four, reported before each
            // packet and once at the end. Quarters are exact in binary floating point, so the
            // vectors can be compared directly.
            EXPECT_EQ(progress.seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
            EXPECT_EQ(std::vector<uint8_t>(out.getData(), out.getData() + out.getDataSize()), f.bytes());
        } else {
            EXPECT_EQ(open.db.write(writer), MG3_STATUS_INTERRUPT);
            // The second packet's 0.25 has already been reported when the second check stops the
            // write, so progress comes before the interrupt check for each packet. The final 1.0
            // is missing.
            EXPECT_EQ(progress.seen, (std::vector<float>{0.0f, 0.25f}));
        }
    }
}

TEST(MG3PacketDB, EqualityNeedsLoadedObjects)
{
    MG3FileAssembler f;
    f.addPacket(MG3HeaderSpec::make(2, 1, 0, 9), encodeMG3MetadataBody({'x', 0, 'a'}));
    MG3OpenedPacketDB a(f.bytes());
    MG3OpenedPacketDB b(f.bytes());
    ASSERT_EQ(a.status, 0u);
    // Both databases come from the same bytes, yet they compare unequal until the packets are
    // loaded on both sides. A false result therefore does not prove that the files differ.
    EXPECT_FALSE(a.db.equals(b.db)); // nothing loaded yet
    MG3Packet* pa = nullptr;
    MG3Packet* pb = nullptr;
    ASSERT_EQ(a.db.findPacket(MG3PacketType(2, 1, 0, 9, 0, 0), nullptr, pa), 0u);
    ASSERT_EQ(b.db.findPacket(MG3PacketType(2, 1, 0, 9, 0, 0), nullptr, pb), 0u);
    EXPECT_TRUE(a.db.equals(b.db));
    EXPECT_TRUE(pa->equals(*pb));

    // Text comparison: bytes after a shared zero do not count.
    MG3MetadataPacket m1(MG3PacketType(2, 1, 0, 9, 0, 0));
    MG3MetadataPacket m2(MG3PacketType(2, 1, 0, 9, 0, 0));
    const uint8_t t1[3] = {'x', 0, 'a'};
    const uint8_t t2[3] = {'x', 0, 'b'};
    const uint8_t t3[3] = {'y', 0, 'a'};
    ASSERT_EQ(m1.setData(t1, 3), 0u);
    ASSERT_EQ(m2.setData(t2, 3), 0u);
    // Both hold three bytes, and the comparison ends at the zero in second place, so 'a' against
    // 'b' is not seen. With t3 the first byte already differs.
    EXPECT_TRUE(m1.equals(m2));
    ASSERT_EQ(m2.setData(t3, 3), 0u);
    EXPECT_FALSE(m1.equals(m2));
    // The text up to the zero is still "x" on both sides, but 2 bytes against 3 is enough to make
    // the packets unequal. setData also replaces the earlier contents, so one object can be used
    // again.
    ASSERT_EQ(m2.setData(t1, 2), 0u);
    EXPECT_FALSE(m1.equals(m2)); // different lengths
    MG3UnknownPacket u(MG3PacketType(0, 1, 0, 9, 0, 0));
    EXPECT_FALSE(m1.equals(u));
}

} // namespace
