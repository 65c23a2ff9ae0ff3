/*
 * Builds big-endian record streams byte by byte, feeds them to SCIMetadataClassicalReader and
 * checks the returned status together with what ended up in the database. header(), record(),
 * u32Record() and end() compose a stream, cases() pairs streams with expected results, and dump()
 * turns a database into text lines that can be compared. A failing read is expected to leave the
 * records completed before the failure in place, so status and contents are checked for failures
 * too. Separate tests cover the stream position, replacement of existing records, reading time and
 * a stream that cannot report its size.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "metadata/SCIMetadataClassicalReader.h"
#include "metadata/SCIMetadataDatabase.h"
#include "support/ByteWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Classical record streams are big-endian.
ByteWriter header(uint16_t version = 0) {
    // The header is four bytes, a version and a second 16-bit word. That word is 0x1234 here and 0
    // in the position test, and both streams must read successfully.
    ByteWriter w(ByteWriter::Endian::Big);
    w.u16(version).u16(0x1234);
    return w;
}

// Lead word, name, type code, count, dimensions; the caller writes the elements.
ByteWriter& record(ByteWriter& w, const std::string& name, uint32_t code, uint32_t count,
                   const std::vector<uint32_t>& dims) {
    // The count and the dimensions are written as given, without comparing them, so a case can
    // make them disagree on purpose.
    w.u32(0xDEADBEEF).cstr(name).u32(code).u32(count).u32(uint32_t(dims.size()));
    for (uint32_t d : dims) w.u32(d);
    return w;
}

// Stream code 3 becomes database type 5, so u32Record(w, "A", 1) is dumped as "A 5 [1] 1".
ByteWriter& u32Record(ByteWriter& w, const std::string& name, uint32_t value) {
    return record(w, name, 3, 1, {1}).u32(value);
}

// The end marker is a full record with one element, not a bare name. The position test expects the
// reader to consume that element as well.
ByteWriter& end(ByteWriter& w) { return record(w, "IMAGE::EOM", 3, 1, {1}).u32(0); }

// "NAME type [dims] values" for every record, in database order.
std::vector<std::string> dump(const SCIMetadataDatabase& db) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < db.getCount(); ++i) {
        const SCIMetadataEntry* e = nullptr;
        EXPECT_EQ(db.getByIndex(i, e), 0u);
        std::ostringstream s;
        s << e->getName() << ' ' << e->getDataType() << " [";
        for (uint32_t d = 0; d < e->getNumDims(); ++d) s << (d ? "," : "") << e->getDims()[d];
        s << ']';
        // Numbers are copied out with memcpy at their byte offset, which needs no alignment of the
        // buffer. Texts are fetched through getTexts() instead.
        const auto* p = static_cast<const unsigned char*>(e->getData());
        // With no elements nothing follows the bracket, as in "empty 5 [4,0]".
        for (uint64_t k = 0; k < e->getNumElements(); ++k) {
            s << (k ? "," : " ");
            switch (e->getDataType()) {
                // Without the cast to int the stream would print the byte as a character.
                case SCI_METADATA_DATATYPE_UINT8: s << int(p[k]); break;
                case SCI_METADATA_DATATYPE_SINT8: s << int(int8_t(p[k])); break;
                case SCI_METADATA_DATATYPE_UINT16: { uint16_t v; std::memcpy(&v, p + 2 * k, 2); s << v; break; }
                case SCI_METADATA_DATATYPE_SINT16: { int16_t v; std::memcpy(&v, p + 2 * k, 2); s << v; break; }
                case SCI_METADATA_DATATYPE_UINT32: { uint32_t v; std::memcpy(&v, p + 4 * k, 4); s << v; break; }
                case SCI_METADATA_DATATYPE_SINT32: { int32_t v; std::memcpy(&v, p + 4 * k, 4); s << v; break; }
                case SCI_METADATA_DATATYPE_FLOAT32: { float v; std::memcpy(&v, p + 4 * k, 4); s << v; break; }
                // Streams print six significant digits by default, so 4100000.25 appears as
                // 4.1e+06 and the expected strings check no more than that.
                case SCI_METADATA_DATATYPE_FLOAT64: { double v; std::memcpy(&v, p + 8 * k, 8); s << v; break; }
                case SCI_METADATA_DATATYPE_ASCII: s << '\'' << e->getTexts()[k] << '\''; break;
                default: s << '?';
            }
        }
        out.push_back(s.str());
    }
    return out;
}

// The reader and the stream are destroyed on return, so the records dumped afterwards must not
// depend on either.
SCStatus readInto(SCIMetadataDatabase& db, const Bytes& bytes) {
    auto stream = makeMemStream(bytes);
    SCIMetadataClassicalReader reader(db, *stream);
    return reader.read();
}

struct Case {
    const char* what;
    Bytes bytes;
    SCStatus status;
    // Expected contents after the read, also when status is an error.
    std::vector<std::string> records;
};

// Many failing cases store a good record "A" first and break on "B". The expected list then shows
// both that "A" survives and that no part of "B" was added.
std::vector<Case> cases() {
    std::vector<Case> out;
    const SCStatus bad = SC_STATUS_METADATA_CLASSICAL_ERROR;
    auto add = [&](const char* what, const ByteWriter& w, SCStatus status,
                   std::vector<std::string> records) {
        out.push_back({what, w.vector(), status, std::move(records)});
    };

    add("empty stream", ByteWriter(), bad, {});
    add("header cut short", ByteWriter(ByteWriter::Endian::Big).u16(0).u8(0), bad, {});
    {
        ByteWriter w = header(0);
        // The lead word is followed by a single zero byte, which is a name of length zero. The
        // stream stops there without a type code or an end marker and still succeeds.
        w.u32(0).u8(0);
        add("empty name ends the stream", w, 0, {});
    }
    {
        ByteWriter w = header(0xFFFF);
        u32Record(w, "A", 1);
        end(w);
        add("version 0xFFFF counts as -1", w, 0, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header(1);
        end(w);
        add("version 1", w, 0, {});
    }
    {
        ByteWriter w = header(2);
        end(w);
        add("version 2 refused", w, bad, {});
    }
    {
        ByteWriter w = header();
        u32Record(w, "IMAGE::SOM", 7);
        u32Record(w, "A", 1);
        u32Record(w, "IMAGE::SOM", 8);
        end(w);
        add("start markers are dropped wherever they stand", w, 0, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        end(w);
        // "B" is a valid record, so reading on would show up in the dump.
        u32Record(w, "B", 2);
        w.bytes({0xFF, 0xFF});
        add("nothing after the end marker is read", w, 0, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        // The stream's type codes are not the database's: 1, 2, 3, 5, 6, 7, 8, 9 and 10 turn into
        // 1, 3, 5, 11, 9, 10, 2, 4 and 6.
        record(w, "u8", 1, 2, {2}).u8(0).u8(255);
        record(w, "u16", 2, 2, {2}).u16(1).u16(0xABCD);
        // The bytes 01 02 03 04 must give 16909060. Read in little-endian order they would give
        // 67305985.
        record(w, "u32", 3, 1, {1}).u32(0x01020304);
        record(w, "text", 5, 2, {2}).cstr("a").cstr("bc");
        record(w, "f32", 6, 1, {1}).f32(-1.5f);
        record(w, "f64", 7, 2, {2}).f64(0.25).f64(-1e300);
        record(w, "s8", 8, 2, {2}).u8(0x80).u8(0x7F);
        record(w, "s16", 9, 1, {1}).i16(-2);
        record(w, "s32", 10, 1, {1}).i32(-100000);
        record(w, "IMAGE::XY_ORIGIN", 7, 2, {2}).f64(500000.5).f64(4100000.25);
        end(w);
        add("every type code", w, 0,
            {"u8 1 [2] 0,255", "u16 3 [2] 1,43981", "u32 5 [1] 16909060", "text 11 [2] 'a','bc'",
             "f32 9 [1] -1.5", "f64 10 [2] 0.25,-1e+300", "s8 2 [2] -128,127", "s16 4 [1] -2",
             "s32 6 [1] -100000", "IMAGE::XY_ORIGIN 10 [2] 500000,4.1e+06"});
    }
    {
        ByteWriter w = header();
        record(w, "grid", 2, 6, {2, 3}).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6);
        // The product over no dimensions is 1, so a count of 1 agrees with it.
        record(w, "none", 3, 1, {}).u32(9);
        // 4 x 0 = 0 elements, so the next record starts right after the dimensions.
        record(w, "empty", 3, 0, {4, 0});
        // Ten dimensions are accepted, while a later case with eleven is refused.
        record(w, "ten", 1, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}).u8(5);
        end(w);
        add("shapes", w, 0,
            {"grid 3 [2,3] 1,2,3,4,5,6", "none 5 [] 9", "empty 5 [4,0]", "ten 1 [1,1,1,1,1,1,1,1,1,1] 5"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        u32Record(w, "A", 2);
        end(w);
        add("a later record replaces an earlier one", w, 0, {"A 5 [1] 2"});
    }
    // Together the two names pin the length limit: 99 characters are stored, 100 end the read with
    // an error.
    const std::string name99(99, 'n');
    {
        ByteWriter w = header();
        u32Record(w, name99, 1);
        u32Record(w, name99 + "x", 2);
        end(w);
        add("a 100-character name", w, bad, {name99 + " 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        record(w, "B", 1, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}).u8(0);
        end(w);
        add("11 dimensions", w, bad, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        // Written by hand because record() takes the number of dimensions from its vector and
        // cannot produce -1.
        w.u32(0).cstr("B").u32(3).u32(1).i32(-1).u32(1);
        add("negative number of dimensions", w, bad, {"A 5 [1] 1"});
    }
    // The accepted codes run from 1 to 3 and from 5 to 10, so 0, 4 and 11 are the values just
    // outside them.
    for (uint32_t code : {0u, 4u, 11u, 0xFFFFFFFFu}) {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        record(w, "B", code, 1, {1}).u32(0);
        end(w);
        add("unsupported type code", w, bad, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        add("missing end marker", w, bad, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        // Three doubles need 24 bytes and only 16 follow.
        record(w, "B", 7, 3, {3}).f64(1).f64(2);
        add("data cut short", w, bad, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        record(w, "B", 5, 2, {2}).cstr("a").str("b");
        add("text without its terminator", w, bad, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        // All three elements are present, so the refusal comes from the mismatch of 2 and 3 and
        // not from missing data.
        record(w, "B", 3, 2, {3}).u32(1).u32(2).u32(3);
        end(w);
        add("count below the product of the dimensions", w, bad, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        record(w, "B", 3, 3, {1}).u32(1).u32(2).u32(3);
        end(w);
        add("count above the product of the dimensions", w, bad, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        u32Record(w, "A", 1);
        // Count and dimension agree here, so the size has to give it away: 2^30 x 8 is 2^33 bytes,
        // which would wrap to 0 in 32 bits, against 16 bytes present.
        record(w, "B", 7, 1u << 30, {1u << 30}).f64(1).f64(2);
        add("2^30 doubles claimed by a short stream", w, bad, {"A 5 [1] 1"});
    }
    {
        ByteWriter w = header();
        record(w, "B", 5, 0xFFFFFFFFu, {0xFFFFFFFFu}).cstr("a");
        add("2^32 - 1 texts claimed by a short stream", w, bad, {});
    }
    return out;
}

TEST(ClassicalMetadataReader, StreamsGiveStatusAndRecords) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // A fresh database for each case keeps records from leaking into the next expectation.
        SCIMetadataDatabase db;
        EXPECT_EQ(readInto(db, c.bytes), c.status);
        EXPECT_EQ(dump(db), c.records);
    }
}

TEST(ClassicalMetadataReader, ReadsFromTheCurrentPositionAndStopsAfterTheEndMarker) {
    ByteWriter w(ByteWriter::Endian::Big);
    w.bytes({0xFF, 0xD1});  // what precedes the records in the caller's file
    w.u16(0).u16(0);
    u32Record(w, "A", 1);
    end(w);
    // Taken before the four trailing bytes are added. It includes the two leading bytes, as tell()
    // counts from the start of the stream.
    const size_t endOfRecords = w.size();
    w.bytes({1, 2, 3, 4});
    auto stream = makeMemStream(w);
    ASSERT_EQ(stream->seek(2, SCIOSeekDir::Begin), 0u);

    SCIMetadataDatabase db;
    SCIMetadataClassicalReader reader(db, *stream);
    ASSERT_EQ(reader.read(), 0u);
    EXPECT_EQ(stream->tell(), int64_t(endOfRecords));
    // The stream belongs to the caller, so reading must not close it.
    EXPECT_TRUE(stream->isOpen());
}

TEST(ClassicalMetadataReader, RecordsReplaceThoseAlreadyInTheDatabase) {
    SCIMetadataDatabase db;
    const double old[2] = {1, 2};
    ASSERT_EQ(db.add(SCIMetadataEntry("IMAGE::XY_ORIGIN", SCI_METADATA_DATATYPE_FLOAT64, old, 2u)), 0u);
    // Without a count the entry is a scalar, so only old[0] is stored and the dump shows "keep 10
    // [1] 1". The replaced origin moves behind it.
    ASSERT_EQ(db.add(SCIMetadataEntry("keep", SCI_METADATA_DATATYPE_FLOAT64, old)), 0u);
    ByteWriter w = header();
    record(w, "IMAGE::XY_ORIGIN", 7, 2, {2}).f64(3).f64(4);
    end(w);
    ASSERT_EQ(readInto(db, w.vector()), 0u);
    EXPECT_EQ(dump(db), (std::vector<std::string>{"keep 10 [1] 1", "IMAGE::XY_ORIGIN 10 [2] 3,4"}));
}

// A stream of 45000 one-byte records, the first half of whose names come back in
// reverse order: each repeat replaces its record and moves it to the end. Reading it took
// minutes while every add and remove scanned (and every add reallocated) the whole database.
TEST(ClassicalMetadataReader, TensOfThousandsOfRecordsReadInLinearTime) {
    const int n = 30000;
    ByteWriter w = header();
    auto name = [](int i) { return "r" + std::to_string(i); };
    for (int i = 0; i < n; ++i) record(w, name(i), 1, 1, {1}).u8(uint8_t(i));
    // Repeats run from r14999 down to r0 and store i + 1, so r0 changes from 0 to 1 and the last
    // check can tell the new record from the old.
    for (int i = n / 2 - 1; i >= 0; --i) record(w, name(i), 1, 1, {1}).u8(uint8_t(i + 1));
    end(w);
    // The clock starts once the stream is built, so the limit applies to reading.
    const auto start = std::chrono::steady_clock::now();
    SCIMetadataDatabase db;
    ASSERT_EQ(readInto(db, w.vector()), 0u);
    // Half a second in a release build, 8 s the old way.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(db.getCount(), uint32_t(n));
    const SCIMetadataEntry* e = nullptr;
    ASSERT_EQ(db.getByIndex(0, e), 0u);
    // r15000 to r29999 now fill indexes 0 to 14999, followed by r14999 down to r0.
    EXPECT_EQ(e->getName(), name(n / 2));
    ASSERT_EQ(db.getByIndex(n / 2, e), 0u);
    EXPECT_EQ(e->getName(), name(n / 2 - 1));
    ASSERT_EQ(db.getByIndex(n - 1, e), 0u);
    EXPECT_EQ(e->getName(), name(0));
    EXPECT_EQ(*static_cast<const uint8_t*>(e->getScalarData()), 1);
}

// A stream that cannot report its size: the reader must still hold only bytes that arrive.
class UnsizedStream : public SCIOStreamInf {
public:
    // Wraps a memory stream but forwards only read() and isEOF().
    explicit UnsizedStream(const Bytes& bytes) : m_inner(makeMemStream(bytes)) {}
    bool isEOF() const override { return m_inner->isEOF(); }
    bool isOpen() const override { return true; }
    SCStatus open() override { return 0; }
    SCStatus close() override { return 0; }
    uint32_t read(uint8_t* b, uint32_t n) override {
        // Records the size asked for, not the size delivered, so an oversized request shows even
        // when few bytes arrive.
        m_largestRead = std::max(m_largestRead, n);
        return m_inner->read(b, n);
    }
    uint32_t write(const uint8_t*, uint32_t) override { return 0; }
    // With seek() failing and tell() returning -1, the size cannot be found by moving to the end.
    SCStatus seek(int64_t, SCIOSeekDir) override { return 1; }
    int64_t tell() override { return -1; }
    SCIOStreamInf* duplicate() override { return nullptr; }
    SCStatus getLastError() const override { return 1; }
    const char* getID() const override { return "unsized:"; }
    uint32_t m_largestRead = 0;

private:
    std::unique_ptr<SCIODynamicMemStream> m_inner;
};

TEST(ClassicalMetadataReader, HugeCountsOnAnUnsizedStreamFailWithoutHugeReads) {
    ByteWriter w = header();
    record(w, "B", 7, 1u << 30, {1u << 30}).f64(1).f64(2);
    UnsizedStream stream(w.vector());
    SCIMetadataDatabase db;
    SCIMetadataClassicalReader reader(db, stream);
    EXPECT_EQ(reader.read(), SC_STATUS_METADATA_CLASSICAL_ERROR);
    // The record claims 2^33 bytes, yet no single read may ask for more than 64 KiB.
    EXPECT_LE(stream.m_largestRead, 65536u);
    EXPECT_EQ(db.getCount(), 0u);
}

}  // namespace
