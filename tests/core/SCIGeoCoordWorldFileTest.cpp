#include "core/SCIGeoCoord.h"
#include "io/SCFileSpec.h"
#include "io/SCIODynamicMemStream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// A world file held in a memory stream, opened at position 0 as the readers pass it.
struct MemWorldFile {
    SCIODynamicMemStream stream;
    explicit MemWorldFile(const std::string& text) {
        EXPECT_EQ(stream.initialize(4096, 1.5f), 0u);
        EXPECT_EQ(stream.open(), 0u);
        EXPECT_EQ(stream.write(reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<uint32_t>(text.size())),
                  text.size());
        EXPECT_EQ(stream.seek(0, SCIOSeekDir::Begin), 0u);
    }
};

// A stream that claims size bytes but delivers only the first delivered of them, with a last
// error of the test's choosing: a file that shrank between measuring and reading.
class ShortStream : public SCIOStreamInf {
public:
    ShortStream(int64_t size, uint32_t delivered, SCStatus lastError)
        : m_size(size), m_delivered(delivered), m_lastError(lastError) {}
    bool isEOF() const override { return m_pos >= m_delivered; }
    bool isOpen() const override { return true; }
    SCStatus open() override { return 0; }
    SCStatus close() override { return 0; }
    uint32_t read(uint8_t* buffer, uint32_t count) override {
        const int64_t left = m_pos < m_delivered ? m_delivered - m_pos : 0;
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(count, left));
        std::memset(buffer, '1', n);
        for (uint32_t i = 1; i < n; i += 2) buffer[i] = ' ';
        m_pos += n;
        return n;
    }
    uint32_t write(const uint8_t*, uint32_t) override { return 0; }
    SCStatus seek(int64_t offset, SCIOSeekDir dir) override {
        m_pos = dir == SCIOSeekDir::End ? m_size + offset : offset;
        return 0;
    }
    int64_t tell() override { return m_pos; }
    SCIOStreamInf* duplicate() override { return nullptr; }
    SCStatus getLastError() const override { return m_lastError; }
    const char* getID() const override { return "short"; }

private:
    int64_t m_size;
    int64_t m_pos = 0;
    int64_t m_delivered;
    SCStatus m_lastError;
};

SCIGeoCoord marked() { return SCIGeoCoord(7, 8, 9, 10, 11, 12, "GEOGCS[\"kept\"]"); }

void expectFields(const SCIGeoCoord& g, double xRes, double xRot, double yRot, double yRes,
                  double x, double y) {
    EXPECT_EQ(g.getXRes(), xRes);
    EXPECT_EQ(g.getXRot(), xRot);
    EXPECT_EQ(g.getYRot(), yRot);
    EXPECT_EQ(g.getYRes(), yRes);
    EXPECT_EQ(g.getX(), x);
    EXPECT_EQ(g.getY(), y);
}

}  // namespace

TEST(SCIGeoCoordWorldFile, ReadsSixNumbersInFileOrderAndKeepsTheWKT) {
    struct Case {
        const char* name;
        const char* text;
        double xRes, xRot, yRot, yRes, x, y;
    };
    const Case cases[] = {
        {"one per line", "1.0\n0.0\n0.0\n-1.0\n100.5\n200.5\n", 1, 0, 0, -1, 100.5, 200.5},
        // The second number is the row term of ground x, the third the column term of ground y.
        {"rotation terms", "2 0.25 -0.75 -2 10 20", 2, 0.25, -0.75, -2, 10, 20},
        {"seventh ignored", "1 2 3 4 5 6 7", 1, 2, 3, 4, 5, 6},
        {"trailing text ignored", "1 2 3 4 5 6 garbage", 1, 2, 3, 4, 5, 6},
        {"signs exponents crlf", "  +1.5e1\r\n-2E-1\r\n3\r\n4.\r\n-.5\r\n6e+2\r\n", 15, -0.2,
         3, 4, -0.5, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemWorldFile file(c.text);
        SCIGeoCoord g = marked();
        ASSERT_EQ(g.readWorldFile(file.stream), 0u);
        expectFields(g, c.xRes, c.xRot, c.yRot, c.yRes, c.x, c.y);
        EXPECT_STREQ(g.getWKT(), "GEOGCS[\"kept\"]");
    }
}

TEST(SCIGeoCoordWorldFile, FailuresLeaveTheCoordinateUnchanged) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"five numbers", "1 0 0 -1 100.5"},
        {"no numbers", ""},
        {"only blanks", " \n\t "},
        {"text in the middle", "1 0 x 0 -1 100 200"},
        {"comma decimals", "1,0 0,0 0,0 -1,0 100,5 200,5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemWorldFile file(c.text);
        SCIGeoCoord g = marked();
        EXPECT_EQ(g.readWorldFile(file.stream), 50006u);
        expectFields(g, 9, 11, 12, 10, 7, 8);
        EXPECT_STREQ(g.getWKT(), "GEOGCS[\"kept\"]");
    }
}

TEST(SCIGeoCoordWorldFile, SizeAndShortReadFailures) {
    struct Case {
        const char* name;
        int64_t size;
        uint32_t delivered;
        SCStatus lastError;
        SCStatus expected;
    };
    const Case cases[] = {
        {"complete", 12, 12, 0, 0},
        // A short read reports the stream's error, and 50006 when the stream recorded none.
        {"short with error", 40, 12, 5, 5},
        {"short without error", 40, 12, 0, 50006},
        {"no size", -1, 0, 0, 50006},
        {"2^31 bytes", int64_t(1) << 31, 0, 0, 50006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortStream stream(c.size, c.delivered, c.lastError);
        SCIGeoCoord g = marked();
        EXPECT_EQ(g.readWorldFile(stream), c.expected);
        if (c.expected == 0) {
            expectFields(g, 1, 1, 1, 1, 1, 1);
        } else {
            expectFields(g, 9, 11, 12, 10, 7, 8);
        }
    }
}

// Host programs may run under a locale whose decimal separator is a comma; a world file is
// always written with '.'. The test builds such a locale with localedef and skips when the
// machine lacks the locale sources.
TEST(SCIGeoCoordWorldFile, NumbersReadTheSameUnderACommaDecimalLocale) {
    char dir[] = "/tmp/sarvo-locale-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string command = std::string("localedef -i de_DE -f UTF-8 ") + dir +
                                "/de_DE.UTF-8 >/dev/null 2>&1";
    const bool built = std::system(command.c_str()) == 0;
    setenv("LOCPATH", dir, 1);
    const bool set = built && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                     std::strcmp(std::localeconv()->decimal_point, ",") == 0;

    SCIGeoCoord g = marked();
    SCStatus status = 1;
    if (set) {
        MemWorldFile file("1.0 0.0 0.0 -1.0 100.5 200.5");
        status = g.readWorldFile(file.stream);
    }
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::system((std::string("rm -rf ") + dir).c_str());
    if (!set) GTEST_SKIP() << "no comma-decimal locale can be built here";

    ASSERT_EQ(status, 0u);
    expectFields(g, 1, 0, 0, -1, 100.5, 200.5);
}

TEST(SCIGeoCoordWorldFile, ExtensionFromFirstAndLastCharacter) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"photo.sid", "sdw"},
        {"PHOTO.SID", "SDW"},
        {"photo.Sid", "Sdw"},
        {"photo.JP2", "J2w"},
        {"/data/photo.TIF", "TFW"},
        {"photo.j", "xxx"},
        {"photo", "xxx"},
        {"photo.", "xxx"},
        // The only '.' lies in a directory name: the "extension" runs from it to the end.
        {"dir.old/photo", "oow"},
        {"dir.old\\photo", "oow"},
        // Only ASCII letters count as upper case; other bytes give 'w'.
        {"x.\xC3\x89T", "\xC3Tw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char out[4] = {'?', '?', '?', '?'};
        ASSERT_EQ(SCIGeoCoord::getWorldFileExtension(SCFileSpec(c.path), out), 0u);
        EXPECT_STREQ(out, c.expected);
    }

    char out[4];
    EXPECT_EQ(SCIGeoCoord::getWorldFileExtension(SCFileSpec(), out), 50010u);
    EXPECT_EQ(SCIGeoCoord::getWorldFileExtension(SCFileSpec("a.sid"), nullptr), 50010u);
}
