/*
 * Runs the file helpers against real files in a temporary directory and checks the text
 * conversions by themselves. The fixture creates the directory, the tests put files into it with
 * plain system calls, and the helpers are then asked about them through an SCFileSpec. getFileStat
 * returns 0 or a system error number, while the other helpers report failure as false or null. A
 * path that is empty or not valid UTF-8 must look like a missing file to all of them.
 */
#include "io/SCFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A fresh directory under TMPDIR (or /tmp), removed with its files afterwards.
class SCFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the directory would be created in the root.
        std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/scfs-XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of the
        // string. m_dir is set only after it succeeds.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        m_dir = pattern;
    }
    void TearDown() override {
        // The files go first because rmdir removes only an empty directory. A test that creates a
        // file without makeFile must add its name to m_files itself.
        for (const std::string& name : m_files) ::unlink(name.c_str());
        ::rmdir(m_dir.c_str());
    }

    std::string makeFile(const std::string& name, const std::string& contents) {
        std::string path = m_dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // string.
        EXPECT_NE(f, nullptr) << path;
        if (f != nullptr) {
            std::fwrite(contents.data(), 1, contents.size(), f);
            std::fclose(f);
        }
        m_files.push_back(path);
        return path;
    }

    std::string m_dir;
    std::vector<std::string> m_files;
};

TEST_F(SCFileSystemTest, RegularFile) {
    const std::string path = makeFile("image.sid", std::string(1234, 'x'));
    // Known times, set by the system's own call, are the oracle.
    const struct timespec times[2] = {{1100000000, 0}, {1000000000, 0}};
    // The access time comes first and the write time second. They differ so that a swap of the two
    // would be caught.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    SCFileSpec spec(m_dir.c_str(), "image.sid");
    EXPECT_TRUE(fileExists(spec));
    EXPECT_FALSE(isDirectory(spec));
    SCFileStat st;
    ASSERT_EQ(getFileStat(spec, st), 0u);
    EXPECT_EQ(st.size, 1234u);
    EXPECT_EQ(st.lastAccessTime, 1100000000u);
    EXPECT_EQ(st.lastWriteTime, 1000000000u);
    EXPECT_FALSE(st.directoryFlag);
    // Only some file systems keep a creation time; when they do it is the file's birth.
    if (st.creationTime != 0) {
        const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
        EXPECT_LE(st.creationTime, now);
        // The birth time is close to now, not the write time set above. The slack is added on the
        // left because subtracting from an unsigned value could wrap.
        EXPECT_GE(st.creationTime + 600, now);
    }

    // Opened only after the times were checked, since reading may update the access time.
    FILE* f = openFile(spec, "rb");
    ASSERT_NE(f, nullptr);
    // Larger than the file, so fread stops at its end and the count proves the full length.
    char buffer[2000];
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 1234u);
    std::fclose(f);
}

TEST_F(SCFileSystemTest, DirectoryAndMissingNames) {
    SCFileSpec dir(m_dir.c_str());
    EXPECT_TRUE(fileExists(dir));
    EXPECT_TRUE(isDirectory(dir));
    SCFileStat st;
    ASSERT_EQ(getFileStat(dir, st), 0u);
    EXPECT_TRUE(st.directoryFlag);

    SCFileSpec missing(m_dir.c_str(), "missing.jp2");
    EXPECT_FALSE(fileExists(missing));
    EXPECT_FALSE(isDirectory(missing));
    EXPECT_EQ(getFileStat(missing, st), 2u) << "ENOENT";
    EXPECT_EQ(openFile(missing, "rb"), nullptr);

    makeFile("plain", "");
    // Uses a regular file as if it were a directory. The system reports ENOTDIR here and not
    // ENOENT, and the name still counts as not existing.
    SCFileSpec below(m_dir.c_str(), "plain", "x");
    EXPECT_EQ(getFileStat(below, st), static_cast<uint32_t>(ENOTDIR));
    EXPECT_FALSE(fileExists(below));
}

TEST_F(SCFileSystemTest, OpenFileWritesAndNullModeTouchesNothing) {
    SCFileSpec spec(m_dir.c_str(), "new.jgw");
    // Registered before the file exists, so it is removed even if an assertion ends the test
    // early.
    m_files.push_back(m_dir + "/new.jgw");
    EXPECT_EQ(openFile(spec, nullptr), nullptr);
    EXPECT_FALSE(fileExists(spec)) << "a null mode must not create the file";

    FILE* f = openFile(spec, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("1.0\n", f);
    std::fclose(f);
    SCFileStat st;
    ASSERT_EQ(getFileStat(spec, st), 0u);
    EXPECT_EQ(st.size, 4u);
}

// A name with a bad UTF-8 byte must never reach the file system cut short at that byte: with a
// decoy named like the prefix and the real file both present, every helper fails as for a
// missing file.
TEST_F(SCFileSystemTest, InvalidUTF8NameNeverOpensATruncatedName) {
    makeFile("abc", "decoy");
    makeFile("abc\xFF" "def", "real");
    SCFileSpec spec(m_dir.c_str(), "abc\xFF" "def");
    EXPECT_FALSE(fileExists(spec));
    EXPECT_FALSE(isDirectory(spec));
    SCFileStat st;
    EXPECT_EQ(getFileStat(spec, st), 2u);
    EXPECT_EQ(openFile(spec, "rb"), nullptr);
    // The dangerous case: cut at the bad byte, this call would empty the decoy, whose size of 5 is
    // checked below.
    EXPECT_EQ(openFile(spec, "wb"), nullptr);
    SCFileSpec decoy(m_dir.c_str(), "abc");
    ASSERT_EQ(getFileStat(decoy, st), 0u);
    EXPECT_EQ(st.size, 5u) << "the decoy was not overwritten";
}

TEST(SCFileSystem, EmptySpecificationIsAMissingFile) {
    SCFileSpec empty;
    SCFileStat st;
    EXPECT_FALSE(fileExists(empty));
    EXPECT_FALSE(isDirectory(empty));
    EXPECT_EQ(getFileStat(empty, st), 2u);
    EXPECT_EQ(openFile(empty, "rb"), nullptr);
}

TEST(SCFileSystem, TextConversions) {
    // The conversions return arrays from new[] that the caller must release with delete[]. One
    // deleter serves both character types.
    struct Deleter {
        void operator()(char* p) const { delete[] p; }
        void operator()(uint16_t* p) const { delete[] p; }
    };
    using Text = std::unique_ptr<char[], Deleter>;
    using Wide = std::unique_ptr<uint16_t[], Deleter>;

    EXPECT_EQ(convertANSIToUTF8(nullptr), nullptr);
    EXPECT_EQ(convertUTF8ToANSI(nullptr), nullptr);
    EXPECT_EQ(makeUTF8FromUTF16(nullptr), nullptr);
    EXPECT_EQ(makeUTF16FromUTF8(nullptr), nullptr);

    // Covers the empty string, which must give an empty text and not null, and UTF-8 sequences of
    // two, three and four bytes.
    const char* valid[] = {"", "plain", "/d\xC3\xA9j\xC3\xA0/\xE2\x82\xAC\xF0\x9F\x98\x80.sid"};
    for (const char* s : valid) {
        SCOPED_TRACE(s);
        Text ansi(convertUTF8ToANSI(s));
        ASSERT_NE(ansi, nullptr);
        EXPECT_STREQ(ansi.get(), s);
        Text utf8(convertANSIToUTF8(s));
        ASSERT_NE(utf8, nullptr);
        EXPECT_STREQ(utf8.get(), s);
        Wide wide(makeUTF16FromUTF8(s));
        ASSERT_NE(wide, nullptr);
        Text back(makeUTF8FromUTF16(wide.get()));
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back.get(), s);
    }
    Wide wide(makeUTF16FromUTF8("\xE2\x82\xAC\xF0\x9F\x98\x80"));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], 0x20AC);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give 0xD83D, and
    // its lower ten, 0x200, added to 0xDC00 give 0xDE00.
    EXPECT_EQ(wide[1], 0xD83D);
    EXPECT_EQ(wide[2], 0xDE00);
    EXPECT_EQ(wide[3], 0);

    // Errors give no text at all, never the part before the error.
    EXPECT_EQ(Text(convertUTF8ToANSI("ab\xFF" "cd")), nullptr);
    // The last sequence announces three bytes but ends after two.
    EXPECT_EQ(Wide(makeUTF16FromUTF8("ab\xE2\x82")), nullptr);
    // 0xDC00 is the second half of a surrogate pair and has no first half before it.
    const uint16_t loneSurrogate[] = {'a', 0xDC00, 'b', 0};
    EXPECT_EQ(Text(makeUTF8FromUTF16(loneSurrogate)), nullptr);
    // The ANSI code page is UTF-8: ANSI to UTF-8 keeps the bytes, bad ones included.
    Text kept(convertANSIToUTF8("ab\xFF"));
    ASSERT_NE(kept, nullptr);
    EXPECT_STREQ(kept.get(), "ab\xFF");
}

}  // namespace
