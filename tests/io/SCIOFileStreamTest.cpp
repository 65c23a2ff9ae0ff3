/*
 * Exercises SCIOFileStream and the stream helpers against real files, FIFOs, links and device
 * nodes on a POSIX system. The fixture gives each of its tests a fresh temporary directory, and
 * every name handed out by path() is recorded there so that TearDown can empty the directory and
 * remove it. Expected contents come from pattern(), so a test can name the byte it wants at a
 * position without reading the file another way. Tests either drive a stream object directly
 * through initialize, open and close, or get an opened one from the helpers and give it back
 * through closeAndDeleteStream.
 */
#include "io/SCIOFileStream.h"

#include "io/SCFileSpec.h"
#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamHelpers.h"
#include "support/ByteWriter.h"
#include "support/TestTimeout.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class SCIOFileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/sarvo-filestream-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        // std::remove acts on a link itself and also removes an empty directory, so FIFOs, links
        // and folders made under path() go the same way as plain files. Names that were registered
        // but not created just fail here, and the result is ignored.
        for (const std::string& f : m_files)
            std::remove(f.c_str());
        // rmdir takes only an empty directory, so a file created without going through path()
        // would leave the directory behind.
        rmdir(m_dir.c_str());
    }
    // Registers the name before anything exists under it, so cleanup also covers files that the
    // stream under test creates. The string is returned by value and stays valid when m_files
    // grows.
    std::string path(const char* name) {
        m_files.push_back(m_dir + "/" + name);
        return m_files.back();
    }
    std::string makeFile(const char* name, const std::vector<uint8_t>& bytes) {
        std::string p = path(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        // Fatal gtest assertions need a function returning void, hence EXPECT in this helper that
        // returns the path.
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
        return p;
    }

    std::string m_dir;
    std::vector<std::string> m_files;
};

// 13 is odd, so any 256 consecutive bytes are all different and a read from a slightly wrong
// offset shows. For example, index 2 gives 31 and index 7 gives 96.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 13 + 5);
    return v;
}

} // namespace

// The files need not exist, since the identifier is formed without opening anything. The prefix is
// put before the converted path, so a leading slash makes three slashes in a row and a server path
// makes four. A drive path gets the prefix only when it is written with a backslash: C:/x stays as
// it is.
TEST(SCIOFileStreamID, AbsolutePathsBecomeFileURLsWithForwardSlashes) {
    struct Case {
        const char* path;
        const char* id;
    } cases[] = {
        {"C:\\data\\img.sid", "file://C:/data/img.sid"},
        {"img\\a.sid", "img/a.sid"},
        {"/tmp/x.sid", "file:///tmp/x.sid"},
        {"\\\\server\\share\\a.jp2", "file:////server/share/a.jp2"},
        {"C:/x", "C:/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SCIOFileStream s;
        ASSERT_EQ(s.initialize(c.path, "rb"), 0u);
        EXPECT_STREQ(s.getID(), c.id);
        SCIOStreamInf* copy = s.duplicate();
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->getID(), c.id);
        EXPECT_FALSE(copy->isOpen());
        delete copy;
    }
}

TEST_F(SCIOFileStreamTest, InitializeAndOpenStates) {
    std::string p = makeFile("a.bin", pattern(10));
    SCIOFileStream s;
    EXPECT_EQ(s.open(), 145003u) << "not initialized";
    EXPECT_EQ(s.initialize(static_cast<const char*>(nullptr), "rb"), 145011u);
    EXPECT_EQ(s.initialize(p.c_str(), nullptr), 145011u);
    EXPECT_EQ(s.initialize(SCFileSpec(), "rb"), 145011u);
    // The three refused initialize calls have left no path or mode behind, so there is nothing to
    // duplicate.
    EXPECT_EQ(s.duplicate(), nullptr);
    ASSERT_EQ(s.initialize(p.c_str(), "rb"), 0u);
    ASSERT_EQ(s.open(), 0u);
    EXPECT_EQ(s.open(), 145012u) << "already open";
    EXPECT_TRUE(s.isOpen());
    // Initialize closes an open file first.
    ASSERT_EQ(s.initialize(path("missing.bin").c_str(), "rb"), 0u);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.open(), 1u) << "a file that does not open";
    // The stream is closed here, and a closed stream answers a valid direction with 1. Getting
    // 145011 shows that the direction is checked before the open state.
    EXPECT_EQ(s.seek(0, static_cast<SCIOSeekDir>(1)), 145011u);
}

// Operations on a closed stream return their failure values and never reach stdio with a null
// FILE; a failed fclose (the buffered bytes cannot be flushed to /dev/full) forgets the FILE.
TEST_F(SCIOFileStreamTest, ClosedStreamsAndFailedClose) {
    SCIOFileStream s;
    ASSERT_EQ(s.initialize("/dev/full", "wb"), 0u);
    ASSERT_EQ(s.open(), 0u);
    std::vector<uint8_t> data = pattern(100);
    // 100 bytes fit in the stdio buffer, so the write reports success and the device's refusal
    // appears only when fclose flushes.
    EXPECT_EQ(s.write(data.data(), 100), 100u) << "buffered";
    EXPECT_EQ(s.close(), 1u);
    EXPECT_FALSE(s.isOpen());
    // A FILE must not be passed to fclose twice, even when the first call failed, so the second
    // close has to find no FILE at all.
    EXPECT_EQ(s.close(), 0u) << "nothing left to close";
    uint8_t byte;
    EXPECT_EQ(s.read(&byte, 1), 0u);
    EXPECT_EQ(s.write(&byte, 1), 0u);
    EXPECT_EQ(s.seek(0, SCIOSeekDir::Begin), 1u);
    EXPECT_EQ(s.tell(), -1);
    EXPECT_FALSE(s.isEOF());
    EXPECT_EQ(s.getLastError(), 1u);
    EXPECT_EQ(getStreamSize(s), -1);
}

// "w+b": reads and writes alternate without explicit seeks in between; the stream positions
// the FILE itself when the direction changes.
TEST_F(SCIOFileStreamTest, WriteThenReadOnOneFile) {
    std::string p = path("rw.bin");
    SCIOStreamInf* s = openFileStream(SCFileSpec(p.c_str()), "w+b");
    ASSERT_NE(s, nullptr);
    std::vector<uint8_t> data = pattern(10);
    ASSERT_EQ(s->write(data.data(), 10), 10u);
    uint8_t out[16] = {};
    // C requires a positioning call between output and input on one FILE. The stream makes it
    // without moving: the position stays at 10, and the read finds the end of the file.
    EXPECT_EQ(s->read(out, 4), 0u) << "at the end after writing";
    EXPECT_TRUE(s->isEOF());
    ASSERT_EQ(s->seek(2, SCIOSeekDir::Begin), 0u);
    ASSERT_EQ(s->read(out, 3), 3u);
    EXPECT_EQ(out[0], data[2]);
    const uint8_t patch[2] = {0xF0, 0xF1};
    // The read of 3 bytes from position 2 ended at 5, so the patch replaces bytes 5 and 6 and the
    // next read starts at 7.
    ASSERT_EQ(s->write(patch, 2), 2u) << "write right after a read";
    EXPECT_FALSE(s->isEOF());
    ASSERT_EQ(s->read(out, 2), 2u) << "read right after a write";
    EXPECT_EQ(out[0], data[7]);
    EXPECT_EQ(s->tell(), 9);
    EXPECT_EQ(s->getLastError(), 0u);
    ASSERT_EQ(s->seek(0, SCIOSeekDir::Begin), 0u);
    // Asking for 16 of 10 bytes is a short read and sets end of file. The patch overwrote two
    // bytes without lengthening the file.
    ASSERT_EQ(s->read(out, 16), 10u);
    EXPECT_TRUE(s->isEOF());
    EXPECT_EQ(out[5], 0xF0);
    EXPECT_EQ(out[6], 0xF1);
    EXPECT_EQ(out[9], data[9]);
    EXPECT_EQ(closeAndDeleteStream(s), 0u);
}

// The last error is the system error number of the failed transfer and 0 after a good one.
TEST_F(SCIOFileStreamTest, LastErrorIsTheSystemErrorOfTheLastTransfer) {
    std::string p = makeFile("ro.bin", pattern(10));
    SCIOStreamInf* s = openFileStreamForRead(SCFileSpec(p.c_str()));
    ASSERT_NE(s, nullptr);
    uint8_t byte = 0;
    // The file is open for reading only, so the system refuses the write. The read that follows
    // succeeds and must reset the error to 0.
    EXPECT_EQ(s->write(&byte, 1), 0u);
    EXPECT_EQ(s->getLastError(), SCStatus(EBADF));
    EXPECT_EQ(s->read(&byte, 1), 1u);
    EXPECT_EQ(s->getLastError(), 0u);
    EXPECT_EQ(closeAndDeleteStream(s), 0u);

    // A read from a stream opened only for writing fails in the system, not at end of file.
    SCIOStreamInf* sink = openFileStream(SCFileSpec(path("wo.bin").c_str()), "wb");
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->read(&byte, 1), 0u);
    EXPECT_FALSE(sink->isEOF());
    EXPECT_EQ(sink->getLastError(), SCStatus(EBADF));
    EXPECT_EQ(closeAndDeleteStream(sink), 0u);

    EXPECT_EQ(openFileStreamForRead(SCFileSpec(path("none").c_str())), nullptr);
    EXPECT_EQ(openFileStream(SCFileSpec(p.c_str()), nullptr), nullptr);
}

// Positions are 64-bit: a sparse file of 5 GiB is read at its last byte.
TEST_F(SCIOFileStreamTest, SparseFileOfFiveGiB) {
    // 5 GiB is 5368709120, above 2^32. An offset cut to 32 bits would land near 1 GiB, inside the
    // hole, and read 0 instead of 0x5A.
    const int64_t size = 5LL << 30;
    std::string p = path("sparse.bin");
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const uint8_t last = 0x5A;
    // The file is first extended to one byte less than its size, then the last byte is written at
    // size - 1. Only that byte needs storage, and a file system that refuses leads to a skip, not
    // a failure.
    if (ftruncate(fd, size - 1) != 0 || pwrite(fd, &last, 1, size - 1) != 1) {
        ::close(fd);
        GTEST_SKIP() << "the file system does not hold a 5 GiB sparse file";
    }
    ::close(fd);

    SCIOStreamInf* s = openFileStreamForRead(SCFileSpec(p.c_str()));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->seek(size - 1, SCIOSeekDir::Begin), 0u);
    uint8_t byte = 0;
    ASSERT_EQ(s->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 0x5A);
    EXPECT_EQ(s->tell(), size);
    EXPECT_EQ(s->read(&byte, 1), 0u);
    EXPECT_TRUE(s->isEOF());
    // Going back size - 1234 bytes from the end lands on 1234, which also takes a negative offset
    // beyond 32 bits.
    ASSERT_EQ(s->seek(-(size - 1234), SCIOSeekDir::End), 0u);
    EXPECT_EQ(getStreamSize(*s), size);
    EXPECT_EQ(s->tell(), 1234) << "the size query keeps the position";

    SCIOStreamInf* copy = duplicateStream(*s);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isOpen());
    EXPECT_EQ(copy->tell(), 1234);
    EXPECT_EQ(closeAndDeleteStream(copy), 0u);
    EXPECT_EQ(closeAndDeleteStream(s), 0u);
}

// Copying between kinds: file to memory and back reproduces the bytes.
TEST_F(SCIOFileStreamTest, CopyStreamBetweenFileAndMemory) {
    // 150000 bytes is more than two chunks of 65536, so the copy ends with a partial chunk of
    // 18928.
    std::vector<uint8_t> data = pattern(150000);
    std::string p = makeFile("src.bin", data);
    SCIOStreamInf* file = openFileStreamForRead(SCFileSpec(p.c_str()));
    ASSERT_NE(file, nullptr);
    auto memory = makeMemStream(std::vector<uint8_t>{});
    // The count is far above the source size: reaching the end of the source early still counts as
    // success.
    EXPECT_EQ(copyStream(*memory, *file, 1 << 30), 0u);
    ASSERT_EQ(memory->getDataSize(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), memory->getData()));
    EXPECT_EQ(closeAndDeleteStream(file), 0u);

    std::string q = path("dst.bin");
    SCIOStreamInf* out = openFileStream(SCFileSpec(q.c_str()), "wb");
    ASSERT_NE(out, nullptr);
    // The first copy left the memory stream at its end. Copying starts at the current position, so
    // this seek selects bytes 1000 to 100999.
    ASSERT_EQ(memory->seek(1000, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(copyStream(*out, *memory, 100000), 0u);
    EXPECT_EQ(out->tell(), 100000);
    EXPECT_EQ(closeAndDeleteStream(out), 0u);
    SCIOStreamInf* back = openFileStreamForRead(SCFileSpec(q.c_str()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(getStreamSize(*back), 100000);
    std::vector<uint8_t> got(100000);
    ASSERT_EQ(back->read(got.data(), 100000), 100000u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + 1000));
    EXPECT_EQ(closeAndDeleteStream(back), 0u);
}

// Reading streams open regular files only, and at once: a FIFO without a writer, a directory,
// a character device and a link to one are refused like a file that does not open, and none
// of them is read. Writing streams open what fopen opens.
TEST_F(SCIOFileStreamTest, ReadingStreamsOpenOnlyRegularFilesAndNeverWait) {
    // A plain read-only open of a FIFO blocks until a writer appears, so a stream that waited
    // would hang the test instead of failing an expectation.
    ScopedTestTimeout timeout(10);
    const std::string fifo = path("pipe.jp2");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = path("folder.jp2");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string toNull = path("null.j2w");
    ASSERT_EQ(symlink("/dev/null", toNull.c_str()), 0);

    for (const std::string& special : {fifo, dir, std::string("/dev/null"), toNull}) {
        for (const char* mode : {"rb", "r"}) {
            SCOPED_TRACE(testing::Message() << special << " " << mode);
            SCIOFileStream stream;
            ASSERT_EQ(stream.initialize(special.c_str(), mode), 0u);
            EXPECT_EQ(stream.open(), SC_STATUS_FAILURE);
            EXPECT_FALSE(stream.isOpen());
        }
        EXPECT_EQ(openFileStreamForRead(SCFileSpec(special.c_str())), nullptr);
    }

    // With a writer on the FIFO, what it wrote is still there after the refused open.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    EXPECT_EQ(openFileStreamForRead(SCFileSpec(fifo.c_str())), nullptr);
    // The zeroed fourth byte ends the string after the three bytes read back.
    char back[4] = {};
    EXPECT_EQ(::read(writer, back, sizeof back), 3);
    EXPECT_STREQ(back, "abc");
    ::close(writer);

    // A link to a regular file opens that file.
    const std::string real = makeFile("real.jp2", pattern(10));
    const std::string toReal = path("link.jp2");
    ASSERT_EQ(symlink(real.c_str(), toReal.c_str()), 0);
    SCIOStreamInf* linked = openFileStreamForRead(SCFileSpec(toReal.c_str()));
    ASSERT_NE(linked, nullptr);
    uint8_t bytes[16];
    EXPECT_EQ(linked->read(bytes, sizeof bytes), 10u);
    EXPECT_EQ(bytes[9], pattern(10)[9]);
    EXPECT_EQ(closeAndDeleteStream(linked), 0u);

    // The same device was refused for reading above: the regular-file rule does not apply to
    // writing modes.
    SCIOStreamInf* sink = openFileStream(SCFileSpec("/dev/null"), "wb");
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->write(bytes, 4), 4u);
    EXPECT_EQ(closeAndDeleteStream(sink), 0u);
}
