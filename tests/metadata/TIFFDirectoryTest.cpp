#include "metadata/TIFFDirectory.h"

#include "io/SCIODynamicMemStream.h"
#include "io/SCIOSubStream.h"
#include "support/ByteWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Endian = ByteWriter::Endian;

template <typename T>
T valueAt(const TIFFDirEntry& e, size_t index) {
    T v;
    std::memcpy(&v, e.getValues() + index * sizeof(T), sizeof(T));
    return v;
}

// One 12-byte entry whose value field is an inline value or an offset.
struct RawEntry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> out; // values stored after the directory (empty: inline)
    uint32_t inlineField;     // used when out is empty, written in the file's order as 4 bytes
    bool inlineShort;         // inline field holds one SHORT at its start
};

// A TIFF file: header, the directory at offset 8, then the out-of-line values.
std::vector<uint8_t> tiff(Endian order, const std::vector<RawEntry>& entries,
                          uint16_t magic = 42) {
    ByteWriter w(order);
    w.str(order == Endian::Big ? "MM" : "II").u16(magic).u32(8);
    w.u16(uint16_t(entries.size()));
    size_t dataAt = 8 + 2 + 12 * entries.size() + 4;
    std::vector<uint8_t> tail;
    for (const RawEntry& e : entries) {
        w.u16(e.tag).u16(e.type).u32(e.count);
        if (!e.out.empty()) {
            w.u32(uint32_t(dataAt + tail.size()));
            tail.insert(tail.end(), e.out.begin(), e.out.end());
        } else if (e.inlineShort) {
            w.u16(uint16_t(e.inlineField)).u16(0);
        } else {
            w.u32(e.inlineField);
        }
    }
    w.u32(0).bytes(tail);
    return w.take();
}

std::vector<uint8_t> doubles(Endian order, std::initializer_list<double> values) {
    ByteWriter w(order);
    for (double v : values)
        w.f64(v);
    return w.take();
}

std::vector<uint8_t> rationals(Endian order, std::initializer_list<uint32_t> halves) {
    ByteWriter w(order);
    for (uint32_t v : halves)
        w.u32(v);
    return w.take();
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string dataPath(const char* name) { return std::string(SARVO_TEST_DATA_DIR) + "/metadata/" + name; }

} // namespace

// Both byte orders give the same host values: inline SHORT, LONG and ASCII, and out-of-line
// DOUBLE and RATIONAL values reversed element by element (each RATIONAL half on its own).
TEST(TIFFDirectory, ReadsBothByteOrdersIntoHostValues) {
    for (Endian order : {Endian::Big, Endian::Little}) {
        SCOPED_TRACE(order == Endian::Big ? "MM" : "II");
        uint32_t ascii;
        std::memcpy(&ascii, "ab\0\0", 4);
        if (order == Endian::Big)
            ascii = __builtin_bswap32(ascii); // the writer reverses it back to "ab"
        std::vector<uint8_t> bytes = tiff(order, {
            {259, TIFF_TYPE_SHORT, 1, {}, 0x0102, true},
            {273, TIFF_TYPE_LONG, 1, {}, 0x01020304, false},
            {269, TIFF_TYPE_ASCII, 3, {}, ascii, false},
            {282, TIFF_TYPE_RATIONAL, 2, rationals(order, {72, 1, 0x01020304, 3}), 0, false},
            {33550, TIFF_TYPE_DOUBLE, 3, doubles(order, {0.5, -1.25e10, 3.0}), 0, false},
        });
        auto stream = makeMemStream(bytes);
        TIFFDirectory dir;
        ASSERT_EQ(dir.read(*stream), 0u);
        ASSERT_EQ(dir.getNumEntries(), 5u);
        const TIFFDirEntry* e = dir.find(259);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->getType(), TIFF_TYPE_SHORT);
        EXPECT_EQ(e->getCount(), 1u);
        EXPECT_EQ(valueAt<uint16_t>(*e, 0), 0x0102);
        ASSERT_NE(e = dir.find(273), nullptr);
        EXPECT_EQ(valueAt<uint32_t>(*e, 0), 0x01020304u);
        ASSERT_NE(e = dir.find(269), nullptr);
        EXPECT_EQ(std::memcmp(e->getValues(), "ab", 3), 0);
        ASSERT_NE(e = dir.find(282), nullptr);
        EXPECT_EQ(valueAt<uint32_t>(*e, 0), 72u);
        EXPECT_EQ(valueAt<uint32_t>(*e, 1), 1u);
        EXPECT_EQ(valueAt<uint32_t>(*e, 2), 0x01020304u);
        EXPECT_EQ(valueAt<uint32_t>(*e, 3), 3u);
        ASSERT_NE(e = dir.find(33550), nullptr);
        EXPECT_EQ(e->getStorageSize(), 24u);
        EXPECT_EQ(valueAt<double>(*e, 0), 0.5);
        EXPECT_EQ(valueAt<double>(*e, 1), -1.25e10);
        EXPECT_EQ(valueAt<double>(*e, 2), 3.0);
        EXPECT_EQ(dir.find(1), nullptr);
    }
}

TEST(TIFFDirectory, EntriesAreSortedAndTheLaterDuplicateWins) {
    std::vector<uint8_t> bytes = tiff(Endian::Big, {
        {300, TIFF_TYPE_SHORT, 1, {}, 1, true},
        {100, TIFF_TYPE_SHORT, 1, {}, 2, true},
        {300, TIFF_TYPE_LONG, 1, {}, 3, false},
        {200, TIFF_TYPE_SHORT, 1, {}, 4, true},
    });
    auto stream = makeMemStream(bytes);
    TIFFDirectory dir;
    ASSERT_EQ(dir.read(*stream), 0u);
    ASSERT_EQ(dir.getNumEntries(), 3u);
    EXPECT_EQ(dir.getEntry(0)->getTag(), 100);
    EXPECT_EQ(dir.getEntry(1)->getTag(), 200);
    EXPECT_EQ(dir.getEntry(2)->getTag(), 300);
    EXPECT_EQ(dir.getEntry(2)->getType(), TIFF_TYPE_LONG);
    EXPECT_EQ(valueAt<uint32_t>(*dir.getEntry(2), 0), 3u);
}

// The largest directory, in descending tag order, read into a directory that holds entries
// already: one is kept, one is replaced. Inserting entry by entry moved every later entry each
// time, over a minute under the sanitizers.
TEST(TIFFDirectory, DescendingDirectoryOfEveryTagMergesInOnePass) {
    ByteWriter w(Endian::Little);
    w.str("II").u16(42).u32(8).u16(65535);
    for (uint32_t tag = 65535; tag >= 1; --tag)
        w.u16(uint16_t(tag)).u16(TIFF_TYPE_SHORT).u32(1).u16(uint16_t(tag ^ 0x5555)).u16(0);
    w.u32(0);
    auto stream = makeMemStream(w);
    TIFFDirectory dir;
    const uint32_t old = 7;
    ASSERT_EQ(dir.insert(new TIFFDirEntry(0, TIFF_TYPE_LONG, 1, &old)), 0u);
    ASSERT_EQ(dir.insert(new TIFFDirEntry(300, TIFF_TYPE_LONG, 1, &old)), 0u);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(dir.read(*stream), 0u);
    // Some 10 ms in a release build, 3 s the old way.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(dir.getNumEntries(), 65536u);
    for (size_t i = 0; i < dir.getNumEntries(); ++i) {
        const TIFFDirEntry& e = *dir.getEntry(i);
        ASSERT_EQ(e.getTag(), i);
        if (i == 0) {
            EXPECT_EQ(valueAt<uint32_t>(e, 0), old);
        } else {
            ASSERT_EQ(e.getType(), TIFF_TYPE_SHORT) << i;
            ASSERT_EQ(valueAt<uint16_t>(e, 0), uint16_t(i ^ 0x5555)) << i;
        }
    }
}

TEST(TIFFDirectory, RefusesWrongHeadersAndEveryTruncation) {
    std::vector<uint8_t> good = tiff(Endian::Big, {
        {259, TIFF_TYPE_SHORT, 1, {}, 1, true},
        {33550, TIFF_TYPE_DOUBLE, 3, doubles(Endian::Big, {1, 2, 3}), 0, false},
    });
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SCStatus expected;
    } cases[] = {
        {"byte order IM", {'I', 'M', 42, 0, 8, 0, 0, 0}, 1},
        {"magic 43", tiff(Endian::Little, {}, 43), 1},
        {"big-endian magic read as little-endian", {'I', 'I', 0, 42, 8, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stream = makeMemStream(c.bytes);
        TIFFDirectory dir;
        EXPECT_EQ(dir.read(*stream), c.expected);
    }
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        auto stream = makeMemStream(ByteWriter().bytes(good).prefix(length));
        TIFFDirectory dir;
        EXPECT_EQ(dir.read(*stream), 51301u);
        // Entries read before the failure stay (the SHORT needs only the first 2 bytes of its
        // value field).
        EXPECT_EQ(dir.getNumEntries(), length >= 8 + 2 + 8 + 2 ? 1u : 0u);
    }
}

// Hostile counts: count x type size is checked in 64 bits against the stream before anything is
// allocated (0xFFFFFFFF doubles would ask for 32 GiB; 0x20000000 x 8 wraps to 0 in 32 bits).
TEST(TIFFDirectory, ValuesBeyondTheStreamAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        uint16_t type;
        uint32_t count;
        uint32_t offset;
    } cases[] = {
        {"0xFFFFFFFF doubles", TIFF_TYPE_DOUBLE, 0xFFFFFFFFu, 8},
        {"count x 8 wraps to 0 in 32 bits", TIFF_TYPE_RATIONAL, 0x20000000u, 8},
        {"offset past the end", TIFF_TYPE_LONG, 2, 0xFFFFFFF0u},
        {"one byte past the end", TIFF_TYPE_BYTE, 9, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteWriter w(Endian::Little);
        w.str("II").u16(42).u32(8).u16(1).u16(700).u16(c.type).u32(c.count).u32(c.offset).u32(0);
        w.zeros(40 - w.size()); // 40 bytes: [32, 40) holds 8 bytes
        auto stream = makeMemStream(w);
        TIFFDirectory dir;
        EXPECT_EQ(dir.read(*stream), 51301u);
        EXPECT_EQ(dir.getNumEntries(), 0u);
    }
}

// Entries whose values overlap can not all be genuine: together they may not exceed the stream,
// or 65535 entries pointing at one large block would each allocate a copy of it.
TEST(TIFFDirectory, OutOfLineValuesTogetherFitTheStream) {
    auto build = [](int entries) {
        ByteWriter w(Endian::Little);
        w.str("II").u16(42).u32(8).u16(uint16_t(entries));
        for (int i = 0; i < entries; ++i)
            w.u16(uint16_t(1000 + i)).u16(TIFF_TYPE_BYTE).u32(200).u32(100);
        w.u32(0).zeros(300 - w.size());
        return w.take();
    };
    TIFFDirectory one;
    auto stream = makeMemStream(build(1));
    EXPECT_EQ(one.read(*stream), 0u);
    TIFFDirectory many;
    stream = makeMemStream(build(10));
    EXPECT_EQ(many.read(*stream), 51301u);
    EXPECT_EQ(many.getNumEntries(), 1u);
}

namespace {

// Refuses every seek beyond a limit without recording an error, like a stdio seek failure.
class LimitedSeekStream : public SCIODynamicMemStream {
public:
    int64_t limit = 0;
    SCStatus seek(int64_t offset, SCIOSeekDir direction) override {
        if (direction == SCIOSeekDir::Begin && offset > limit)
            return 1;
        return SCIODynamicMemStream::seek(offset, direction);
    }
    SCStatus getLastError() const override { return 0; }
};

} // namespace

TEST(TIFFDirectory, FailedSeekWithoutLastErrorIsNotSuccess) {
    ByteWriter w(Endian::Little);
    w.str("II").u16(42).u32(1000);
    LimitedSeekStream s;
    s.limit = 100;
    ASSERT_EQ(s.initialize(64, 1.6f), 0u);
    ASSERT_EQ(s.open(), 0u);
    ASSERT_EQ(s.write(w.data(), uint32_t(w.size())), w.size());
    ASSERT_EQ(s.seek(0, SCIOSeekDir::Begin), 0u);
    TIFFDirectory dir;
    EXPECT_EQ(dir.read(s), 51301u);
}

TEST(TIFFDirectory, BuildingSide) {
    TIFFDirectory dir;
    const double scale[3] = {30, 30, 0};
    EXPECT_EQ(dir.insert(new TIFFDirEntry(33550, TIFF_TYPE_DOUBLE, 3, scale)), 0u);
    EXPECT_EQ(dir.insert(new TIFFDirEntry(34737, TIFF_TYPE_ASCII, 0, nullptr)), 0u);
    const uint16_t keys[4] = {1, 1, 0, 0};
    EXPECT_EQ(dir.insert(new TIFFDirEntry(34735, TIFF_TYPE_SHORT, 4, keys)), 0u);
    ASSERT_EQ(dir.getNumEntries(), 3u);
    EXPECT_EQ(dir.getEntry(1)->getTag(), 34735);
    EXPECT_EQ(dir.find(34737)->getValues(), nullptr) << "count 0 has no storage";

    // Replacing keeps one entry per tag.
    const double scale2[3] = {60, 60, 0};
    EXPECT_EQ(dir.insert(new TIFFDirEntry(33550, TIFF_TYPE_DOUBLE, 3, scale2)), 0u);
    ASSERT_EQ(dir.getNumEntries(), 3u);
    EXPECT_EQ(valueAt<double>(*dir.find(33550), 0), 60.0);

    // resize keeps what fits; the caller sets the count.
    TIFFDirEntry* k = dir.find(34735);
    ASSERT_EQ(k->resize(8), 0u);
    k->setCount(8);
    EXPECT_EQ(k->getStorageSize(), 16u);
    EXPECT_EQ(valueAt<uint16_t>(*k, 1), 1);
    EXPECT_EQ(dir.insert(nullptr), 1u);

    EXPECT_EQ(TIFFDirEntry(1, TIFF_TYPE_LONG, 5, nullptr).getStorageSize(), 20u);
    EXPECT_EQ(TIFFDirEntry(1, 99, 5, nullptr).getStorageSize(), 0u) << "unknown type";
}

// Real files: a big-endian GeoTIFF and the little-endian GeoJP2 payload of a JP2, both written by
// GDAL (scripts/make-geotiff-fixtures.py). Every tag, type, count and value must be what
// tiffdump reports for the same bytes.
namespace {

struct DumpEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::string values;
};

std::vector<DumpEntry> parseTiffdump(const std::string& text) {
    std::vector<DumpEntry> out;
    std::istringstream in(text);
    std::string line;
    const std::regex entry(R"(^(\S+) \((\w+)\) \w+ \((\d+)\) (\d+)<(.*)>$)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_match(line, m, entry))
            continue;
        // Named tags read "Name (tag)", unnamed ones "tag (0xhex)".
        std::string tag = m[2].str().rfind("0x", 0) == 0 ? m[1].str() : m[2].str();
        out.push_back({uint16_t(std::stoul(tag)), uint16_t(std::stoul(m[3].str())),
                       uint32_t(std::stoul(m[4].str())), m[5].str()});
    }
    return out;
}

// The payload of the first top-level GeoJP2 uuid box (ISO/IEC 15444-1 box headers).
bool findGeoJP2(const std::vector<uint8_t>& file, int64_t& start, int64_t& end) {
    static const uint8_t kUuid[16] = {0xb1, 0x4b, 0xf8, 0xbd, 0x08, 0x3d, 0x4b, 0x43,
                                      0xa5, 0xae, 0x8c, 0xd7, 0xd5, 0xa6, 0xce, 0x03};
    size_t at = 0;
    while (at + 8 <= file.size()) {
        uint64_t length = (uint64_t(file[at]) << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) |
                          file[at + 3];
        if (length < 8 || at + length > file.size())
            return false;
        if (std::memcmp(&file[at + 4], "uuid", 4) == 0 && length >= 24 &&
            std::memcmp(&file[at + 8], kUuid, 16) == 0) {
            start = int64_t(at + 24);
            end = int64_t(at + length);
            return true;
        }
        at += length;
    }
    return false;
}

void expectValuesMatch(const TIFFDirEntry& e, const std::string& dumped) {
    if (e.getType() == TIFF_TYPE_ASCII) {
        std::string expected = std::regex_replace(dumped, std::regex(R"(\\0)"), std::string(1, '\0'));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.getValues()), e.getCount()), expected);
        return;
    }
    std::istringstream in(dumped);
    std::vector<double> numbers{std::istream_iterator<double>(in), {}};
    ASSERT_EQ(numbers.size(), e.getCount());
    for (uint32_t i = 0; i < e.getCount(); ++i) {
        double v = 0;
        switch (e.getType()) {
        case TIFF_TYPE_SHORT: v = valueAt<uint16_t>(e, i); break;
        case TIFF_TYPE_LONG: v = valueAt<uint32_t>(e, i); break;
        case TIFF_TYPE_RATIONAL:
            v = double(valueAt<uint32_t>(e, 2 * i)) / valueAt<uint32_t>(e, 2 * i + 1);
            break;
        case TIFF_TYPE_DOUBLE: v = valueAt<double>(e, i); break;
        default: FAIL() << "type " << e.getType() << " not expected in the fixtures";
        }
        // tiffdump prints six significant digits.
        EXPECT_NEAR(v, numbers[i], std::fabs(numbers[i]) * 1e-5) << "value " << i;
    }
}

} // namespace

TEST(TIFFDirectory, MatchesTiffdumpOnFilesGdalWrote) {
    struct Case {
        const char* file;
        const char* dump;
        const char* order;
    } cases[] = {
        {"utm11-big.tif", "utm11-big.tiffdump.txt", "MM"},
        {"rotated-point-big.tif", "rotated-point-big.tiffdump.txt", "MM"},
        {"wgs84-geojp2.jp2", "wgs84-geojp2.tiffdump.txt", "II"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> file = readFile(dataPath(c.file));
        ASSERT_FALSE(file.empty());
        std::ifstream dumpFile(dataPath(c.dump));
        std::string dumpText((std::istreambuf_iterator<char>(dumpFile)), {});
        std::vector<DumpEntry> expected = parseTiffdump(dumpText);
        ASSERT_GE(expected.size(), 10u);

        // The JP2's TIFF is read where it lies, through a window over the whole file.
        auto whole = makeMemStream(file);
        int64_t start = 0;
        int64_t end = int64_t(file.size());
        if (std::string(c.file).find(".jp2") != std::string::npos) {
            ASSERT_TRUE(findGeoJP2(file, start, end));
        }
        SCIOSubStream window;
        ASSERT_EQ(window.initialize(whole.get(), start, end, false), 0u);
        ASSERT_EQ(window.open(), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[size_t(start)]), 2), c.order);

        TIFFDirectory dir;
        ASSERT_EQ(dir.read(window), 0u);
        ASSERT_EQ(dir.getNumEntries(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].tag);
            const TIFFDirEntry* e = dir.getEntry(i);
            EXPECT_EQ(e->getTag(), expected[i].tag);
            EXPECT_EQ(e->getType(), expected[i].type);
            EXPECT_EQ(e->getCount(), expected[i].count);
            expectValuesMatch(*e, expected[i].values);
        }
    }

    // Exact doubles where tiffdump rounds: the tie point of the big-endian file.
    auto stream = makeMemStream(readFile(dataPath("utm11-big.tif")));
    TIFFDirectory dir;
    ASSERT_EQ(dir.read(*stream), 0u);
    const TIFFDirEntry* tiepoint = dir.find(33922);
    ASSERT_NE(tiepoint, nullptr);
    EXPECT_EQ(valueAt<double>(*tiepoint, 3), 440720.0);
    EXPECT_EQ(valueAt<double>(*tiepoint, 4), 3751320.0);
}
