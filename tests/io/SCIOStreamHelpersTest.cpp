/*
 * Tests the free helpers that copy, measure, duplicate and close streams, and the big-endian
 * reader and writer on top of a stream. The copy tests run on SpyStream, which logs each requested
 * size and can be scripted to fail, so they check how copyStream divides and retries its work as
 * well as the bytes that arrive. The other tests use memory streams, with a sub stream where a
 * shared position matters.
 */
#include "io/SCIOStreamHelpers.h"

#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamReader.h"
#include "io/SCIOSubStream.h"
#include "support/ByteWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The i / 256 term moves each block of 256 bytes on by one, so index 0 gives 0 and index 256 gives
// 1. Data shifted by a whole block therefore still compares unequal.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i * 7 + i / 256) & 0xFF);
    return v;
}

// A stream that records the sizes asked of it and can be scripted to write short with a given
// last error.
class SpyStream : public SCIOStreamInf {
public:
    explicit SpyStream(std::vector<uint8_t> source = {}) : m_source(std::move(source)) {}

    bool isEOF() const override { return m_eof; }
    bool isOpen() const override { return true; }
    SCStatus open() override { return 0; }
    SCStatus close() override { return 0; }
    // A scripted error returns 0 bytes with end of file off, while a source that runs out returns
    // fewer bytes with it on. That flag is what tells a failed read from a finished one.
    uint32_t read(uint8_t* buffer, uint32_t count) override {
        readSizes.push_back(count);
        if (readError != 0) {
            m_eof = false;
            return 0;
        }
        size_t left = m_source.size() - m_pos;
        uint32_t n = count < left ? count : uint32_t(left);
        std::copy(m_source.begin() + long(m_pos), m_source.begin() + long(m_pos + n), buffer);
        m_pos += n;
        // Set only by a short read: taking exactly the remaining bytes leaves it off, and the next
        // read reports the end.
        m_eof = n < count;
        return n;
    }
    // Each entry of shortWrites limits one call and is then used up. Once the list is empty,
    // writes take everything.
    uint32_t write(const uint8_t* buffer, uint32_t count) override {
        writeSizes.push_back(count);
        uint32_t n = count;
        if (!shortWrites.empty()) {
            n = std::min(count, shortWrites.front());
            shortWrites.erase(shortWrites.begin());
        }
        written.insert(written.end(), buffer, buffer + n);
        return n;
    }
    // Seek and tell fail on purpose, which sends the size and duplicate helpers down their failure
    // paths.
    SCStatus seek(int64_t, SCIOSeekDir) override { return 1; }
    int64_t tell() override { return -1; }
    SCIOStreamInf* duplicate() override { return nullptr; }
    // The scripted error is reported even after a complete write, so a caller may consult it only
    // after a short one.
    SCStatus getLastError() const override { return readError != 0 ? readError : writeError; }
    const char* getID() const override { return "spy"; }

    std::vector<uint32_t> readSizes;
    std::vector<uint32_t> writeSizes;
    std::vector<uint32_t> shortWrites; // byte counts the next writes deliver
    std::vector<uint8_t> written;
    SCStatus writeError = 0;
    SCStatus readError = 0;

private:
    std::vector<uint8_t> m_source;
    size_t m_pos = 0;
    bool m_eof = false;
};

} // namespace

TEST(CopyStream, ReadsInChunksOf65536UntilTheSourceEnds) {
    std::vector<uint8_t> data = pattern(70000);
    SpyStream source(data);
    SpyStream destination;
    EXPECT_EQ(copyStream(destination, source, 100000), 0u);
    // Asked 65536, got 65536; asked 34464, got 4464 (end); asked 30000, got nothing.
    EXPECT_EQ(source.readSizes, (std::vector<uint32_t>{65536, 34464, 30000}));
    // The empty third read leads to no write.
    EXPECT_EQ(destination.writeSizes, (std::vector<uint32_t>{65536, 4464}));
    EXPECT_EQ(destination.written, data);

    SpyStream exact(data);
    SpyStream into;
    // One byte more than a chunk: the second read asks for just that byte, and the copy stops at
    // its count without probing for the end, although the source holds more.
    EXPECT_EQ(copyStream(into, exact, 65537), 0u);
    EXPECT_EQ(exact.readSizes, (std::vector<uint32_t>{65536, 1}));
    EXPECT_EQ(into.written.size(), 65537u);
}

// A retry resumes after the bytes already taken. Of 1000 bytes the first write takes 300, the next
// is offered 700 and takes 200, and the last is offered 500 and takes them all. A short write with
// last error 0 has to become 1, or the lost bytes would be reported as success.
TEST(CopyStream, RetriesShortWritesOnlyForTryAgainErrors) {
    std::vector<uint8_t> data = pattern(1000);
    struct Case {
        const char* name;
        SCStatus error;
        SCStatus expected;
        size_t expectedBytes;
    } cases[] = {
        {"EAGAIN retried", 11, 0, 1000},
        {"EINTR retried", 4, 0, 1000},
        {"other error returned", 5, 5, 300},
        {"short write without error is a failure", 0, 1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpyStream source(data);
        SpyStream destination;
        destination.shortWrites = {300, 200};
        destination.writeError = c.error;
        EXPECT_EQ(copyStream(destination, source, 1000), c.expected);
        ASSERT_EQ(destination.written.size(), c.expectedBytes);
        EXPECT_TRUE(std::equal(destination.written.begin(), destination.written.end(), data.begin()));
        if (c.expected == 0) {
            EXPECT_EQ(destination.writeSizes, (std::vector<uint32_t>{1000, 700, 500}));
        }
    }
}

TEST(CopyStream, ShortReadBeforeTheEndReturnsTheSourceError) {
    // The source does hold 10 bytes, but the scripted error makes the read deliver none of them.
    SpyStream source(pattern(10));
    source.readError = 145013;
    SpyStream destination;
    EXPECT_EQ(copyStream(destination, source, 10), 145013u);
    EXPECT_TRUE(destination.written.empty());
}

TEST(StreamHelpers, SizeKeepsThePositionAndDuplicateReopensAtIt) {
    std::vector<uint8_t> data = pattern(5000);
    auto mem = makeMemStream(data);
    SCIOSubStream sub;
    // The sub stream covers bytes 1000 to 4000 of mem and so has size 3000. It shows mem's
    // position relative to its start: 1234 in mem is 234 in the sub stream. Measuring either one
    // must put that shared position back.
    ASSERT_EQ(sub.initialize(mem.get(), 1000, 4000, false), 0u);
    ASSERT_EQ(sub.open(), 0u);

    ASSERT_EQ(mem->seek(1234, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(getStreamSize(*mem), 5000);
    EXPECT_EQ(mem->tell(), 1234);
    EXPECT_EQ(getStreamSize(sub), 3000);
    EXPECT_EQ(sub.tell(), 234);

    SCIOStreamInf* copy = duplicateStream(*mem);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isOpen());
    EXPECT_EQ(copy->tell(), 1234);
    uint8_t byte = 0;
    ASSERT_EQ(copy->read(&byte, 1), 1u);
    EXPECT_EQ(byte, data[1234]);
    // The helper takes the pointer by reference and nulls it, so a repeated call finds null and
    // returns 0.
    EXPECT_EQ(closeAndDeleteStream(copy), 0u);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(closeAndDeleteStream(copy), 0u);

    ASSERT_EQ(mem->close(), 0u);
    copy = duplicateStream(*mem);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isOpen()) << "a closed stream is duplicated closed";
    EXPECT_EQ(closeAndDeleteStream(copy), 0u);

    SpyStream cannotTell;
    EXPECT_EQ(getStreamSize(cannotTell), -1);
    EXPECT_EQ(duplicateStream(cannotTell), nullptr);
}

TEST(StreamHelpers, OpenDynamicMemStream) {
    SCIOStreamInf* s = openDynamicMemStream();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isOpen());
    auto* mem = dynamic_cast<SCIODynamicMemStream*>(s);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(mem->getCapacity(), 4096u);
    // One byte more than the capacity forces a single growth, and 6553 already exceeds the 4097
    // needed, so the factor decides the new size.
    std::vector<uint8_t> data = pattern(4097);
    ASSERT_EQ(s->write(data.data(), 4097), 4097u);
    EXPECT_EQ(mem->getCapacity(), 6553u) << "1.6 x 4096, truncated";
    EXPECT_EQ(closeAndDeleteStream(s), 0u);
}

TEST(SCIOStreamReader, BigEndianIntegersAndByteRuns) {
    auto mem = makeMemStream(std::vector<uint8_t>{});
    SCIOStreamReader rw(*mem);
    ASSERT_TRUE(rw.writeUInt8(0x01));
    ASSERT_TRUE(rw.writeUInt16(0x0203));
    ASSERT_TRUE(rw.writeUInt32(0x04050607));
    ASSERT_TRUE(rw.writeUInt64(0x08090A0B0C0D0E0FULL));
    ASSERT_TRUE(rw.writeBytes("\x10\x11", 2));
    // The first 17 bytes written count up from 1, so each one shows its own place in the order.
    // This value adds high bits in every byte, which a sign extension or a 32-bit shift while
    // assembling would spoil.
    ASSERT_TRUE(rw.writeUInt64(0xFFFFFFFFFFFFFFFEULL));
    ASSERT_EQ(mem->getDataSize(), 25u);
    for (uint8_t i = 0; i < 17; ++i)
        EXPECT_EQ(mem->getData()[i], i + 1) << "byte " << int(i);

    // Starts at a wrong value, so a call that returned true without storing anything would be
    // noticed.
    uint64_t position = 99;
    ASSERT_TRUE(rw.getPosition(position));
    EXPECT_EQ(position, 25u);
    // The reader works at the stream's own position, so moving mem moves rw as well.
    ASSERT_EQ(mem->seek(0, SCIOSeekDir::Begin), 0u);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    uint8_t run[2] = {};
    ASSERT_TRUE(rw.readUInt8(u8));
    ASSERT_TRUE(rw.readUInt16(u16));
    ASSERT_TRUE(rw.readUInt32(u32));
    ASSERT_TRUE(rw.readUInt64(u64));
    ASSERT_TRUE(rw.readBytes(run, 2));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(u16, 0x0203);
    EXPECT_EQ(u32, 0x04050607u);
    EXPECT_EQ(u64, 0x08090A0B0C0D0E0FULL);
    EXPECT_EQ(run[1], 0x11);
    ASSERT_TRUE(rw.readUInt64(u64));
    EXPECT_EQ(u64, 0xFFFFFFFFFFFFFFFEULL);
    // Every width fails on a short read.
    EXPECT_FALSE(rw.readUInt8(u8));
    // This seek and the next two leave one byte less than the width being read: 1 of 2, 3 of 4 and
    // 7 of 8.
    ASSERT_EQ(mem->seek(-1, SCIOSeekDir::End), 0u);
    EXPECT_FALSE(rw.readUInt16(u16));
    ASSERT_EQ(mem->seek(-3, SCIOSeekDir::End), 0u);
    EXPECT_FALSE(rw.readUInt32(u32));
    ASSERT_EQ(mem->seek(-7, SCIOSeekDir::End), 0u);
    EXPECT_FALSE(rw.readUInt64(u64));
    ASSERT_EQ(mem->seek(-1, SCIOSeekDir::End), 0u);
    EXPECT_FALSE(rw.readBytes(run, 2));
    ASSERT_EQ(mem->close(), 0u);
    EXPECT_FALSE(rw.writeUInt32(1)) << "a closed stream takes nothing";
}
