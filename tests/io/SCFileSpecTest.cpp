/*
 * Checks how SCFileSpec joins, classifies and edits paths, and how it makes the ANSI and UTF-16
 * forms of a path on demand. Most tests walk a table of inputs, build a specification from each
 * row and compare what its getters return. The later tests follow the cached forms through
 * setPath, replaceExtension, copying and assignment, asking for the forms before a change so that
 * a stale one would be noticed. The last test has many threads request the forms at once; the path
 * itself is only changed while no reader runs.
 */
#include "io/SCFileSpec.h"

#include "core/SCUtilException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Makes a null pointer printable and comparable, and keeps it distinct from an empty string, which
// several tests depend on.
std::string text(const char* p) { return p != nullptr ? p : "<null>"; }

// Copies unit by unit because uint16_t and char16_t are distinct types. Null and an empty text
// both give an empty result, so tests that expect null compare the pointer itself.
std::u16string utf16(const uint16_t* p) {
    std::u16string out;
    if (p != nullptr)
        for (; *p != 0; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
}

// Both lazy forms of spec agree with expected (an ASCII or UTF-8 path).
void expectForms(const SCFileSpec& spec, const std::string& expected, const std::u16string& expected16) {
    EXPECT_EQ(text(spec.getPath()), expected);
    // The ANSI form must equal the path byte for byte, because the ANSI code page is taken to be
    // UTF-8.
    EXPECT_EQ(text(spec.getANSIPath()), expected);
    EXPECT_EQ(utf16(spec.getUTF16Path()), expected16);
}

TEST(SCFileSpec, JoinsPartsWithOneSeparator) {
    struct Case {
        const char* p1;
        const char* p2;
        const char* p3;
        const char* joined;  // null: the empty specification
    };
    // Trailing separators of the left side, of either kind, are dropped before one '/' is added.
    // In the row "/a", "", "c" the first join gives "/a/"; its trailing separator is dropped again
    // before "c" is added, so the result is "/a/c" without a doubled slash.
    const Case cases[] = {
        {"/images/", "a.sid", nullptr, "/images/a.sid"},
        {"/images//", "a.sid", nullptr, "/images/a.sid"},
        {"/images\\/\\", "a.sid", nullptr, "/images/a.sid"},
        {"C:\\images\\", "a.sid", nullptr, "C:\\images/a.sid"},
        {"/a", "/b", nullptr, "/a//b"},  // a leading separator of a part stays
        {"", "x", nullptr, "/x"},
        {"//", "x", nullptr, "/x"},     // never shortened past the start
        {"/a", nullptr, "c", "/a"},     // the third part counts only with the second
        {"/a/", "b/", "c", "/a/b/c"},
        {"/a", "", "c", "/a/c"},
        {"/a/", nullptr, nullptr, "/a/"},  // a single part is kept as it is
        {nullptr, "b", "c", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.p1) + " + " + text(c.p2) + " + " + text(c.p3));
        SCFileSpec constructed(c.p1, c.p2, c.p3);
        EXPECT_EQ(text(constructed.getPath()), text(c.joined));
        // Starts from another path so that anything left over from the old one would show; setPath
        // must give the same result as the constructor.
        SCFileSpec set("/old/path.sid");
        set.setPath(c.p1, c.p2, c.p3);
        EXPECT_EQ(text(set.getPath()), text(c.joined));
    }
}

// The arguments are read from the specification that is being changed. setPath must therefore
// finish building the new path before it releases or overwrites the old one.
TEST(SCFileSpec, PartMayBeItsOwnPath) {
    SCFileSpec spec("/data/dir/");
    spec.setPath(spec.getPath(), "image.jp2");
    EXPECT_STREQ(spec.getPath(), "/data/dir/image.jp2");
    spec.setPath(spec.getPath(), spec.getExtension());
    EXPECT_STREQ(spec.getPath(), "/data/dir/image.jp2/jp2");
}

TEST(SCFileSpec, IsAbsolute) {
    struct Case {
        const char* path;
        bool absolute;
    };
    // Absolute means a leading '/', two leading backslashes, or a drive character followed by a
    // colon and a backslash. '@' and '{' are the neighbours just below 'A' and just above 'z' and
    // are rejected, while '_', which lies between 'Z' and 'a', is accepted.
    const Case cases[] = {
        {"/x", true},         {"//server/share", true}, {"\\\\server\\share", true}, {"C:\\x", true},
        {"c:\\x", true},      {"_:\\x", true},          {"A:\\", true},              {"z:\\", true},
        {"C:/x", false},      {"C:x", false},           {"\\x", false},              {"x/y", false},
        {"@:\\x", false},     {"{:\\x", false},         {"", false},                 {"C", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(SCFileSpec(c.path).isAbsolute(), c.absolute);
    }
}

TEST(SCFileSpec, ExtensionIsTheTextAfterTheLastDot) {
    struct Case {
        const char* path;
        const char* extension;
    };
    // The search covers the whole path, not only its last component, so a dot in a directory name
    // counts when the file name has none. A path without a dot gives an empty string, not null.
    const Case cases[] = {
        {"/x/img.jp2", "jp2"},
        {"/img.old/file", "old/file"},
        {"/file", ""},
        {"/a/b.tar.gz", "gz"},
        {"name.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(SCFileSpec(c.path).getExtension(), c.extension);
    }
}

TEST(SCFileSpec, ReplaceExtension) {
    struct Case {
        const char* path;  // null: the empty specification
        const char* ext;
        const char* result;
    };
    // Everything after the last dot is replaced, or a dot is added when there is none. A null
    // extension acts like an empty one and leaves the trailing dot.
    const Case cases[] = {
        {"/x/img.jp2", "jgw", "/x/img.jgw"},
        {"/x/img", "jgw", "/x/img.jgw"},
        {nullptr, "jgw", ".jgw"},
        {"/x/img.jp2", nullptr, "/x/img."},
        {"/x/img", nullptr, "/x/img."},
        {"/x/img.", "j2w", "/x/img.j2w"},
        {"/x.d/img", "sdw", "/x.sdw"},  // the last dot anywhere in the path
        {"/x/img.jp2", "", "/x/img."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.path) + " <- " + text(c.ext));
        SCFileSpec spec(c.path);
        spec.replaceExtension(c.ext);
        // Widening each char to one UTF-16 unit is right only for ASCII, which all results in this
        // table are.
        expectForms(spec, c.result, std::u16string(c.result, c.result + std::strlen(c.result)));
    }
}

TEST(SCFileSpec, EmptySpecificationHasNoForms) {
    SCFileSpec empty;
    EXPECT_EQ(empty.getPath(), nullptr);
    EXPECT_EQ(empty.getANSIPath(), nullptr);
    EXPECT_EQ(empty.getUTF16Path(), nullptr);
    // Null here, unlike the empty string for a path that merely lacks a dot.
    EXPECT_EQ(empty.getExtension(), nullptr);
    EXPECT_FALSE(empty.isAbsolute());

    SCFileSpec copy(empty);
    EXPECT_EQ(copy.getPath(), nullptr);
    // The ANSI form is requested before the assignment, so the empty specification has a cached
    // form to displace.
    SCFileSpec assigned("/a.sid");
    (void)assigned.getANSIPath();
    assigned = empty;
    EXPECT_EQ(assigned.getPath(), nullptr);
    EXPECT_EQ(assigned.getANSIPath(), nullptr);
    EXPECT_EQ(assigned.getUTF16Path(), nullptr);
}

// Every change of the path drops both cached forms; copies make their own.
TEST(SCFileSpec, CachedFormsFollowEveryChange) {
    SCFileSpec spec("/tmp/a.sid");
    expectForms(spec, "/tmp/a.sid", u"/tmp/a.sid");

    spec.setPath("/tmp/b", "\xC3\xA9t\xC3\xA9.jp2");  // "été.jp2"
    expectForms(spec, "/tmp/b/\xC3\xA9t\xC3\xA9.jp2", u"/tmp/b/\u00E9t\u00E9.jp2");

    spec.replaceExtension("j2w");
    expectForms(spec, "/tmp/b/\xC3\xA9t\xC3\xA9.j2w", u"/tmp/b/\u00E9t\u00E9.j2w");

    // This character takes four bytes in UTF-8 and a surrogate pair in UTF-16. Only the ANSI form
    // is made before the assignment, so the source is copied with one form present.
    SCFileSpec other("/srv/\xF0\x9F\x98\x80.sid");
    (void)other.getANSIPath();
    spec = other;
    expectForms(spec, "/srv/\xF0\x9F\x98\x80.sid", u"/srv/\U0001F600.sid");

    SCFileSpec copy(spec);
    expectForms(copy, "/srv/\xF0\x9F\x98\x80.sid", u"/srv/\U0001F600.sid");
    // The copy must own separate buffers; with shared ones, a change to either object or its
    // destruction would leave the other with dangling pointers.
    EXPECT_NE(copy.getPath(), spec.getPath());
    EXPECT_NE(copy.getANSIPath(), spec.getANSIPath());
    EXPECT_NE(copy.getUTF16Path(), spec.getUTF16Path());

    spec = spec;  // self-assignment keeps the path
    expectForms(spec, "/srv/\xF0\x9F\x98\x80.sid", u"/srv/\U0001F600.sid");
}

// A path that is not valid UTF-8 has no forms at all rather than a form cut at the bad byte.
TEST(SCFileSpec, InvalidUTF8GivesNoForms) {
    // In order: a byte that never occurs in UTF-8, a lead byte without its continuation, an
    // encoded surrogate, and an overlong '/'. The first literal is split because "def" would
    // otherwise be read as further hex digits of the escape.
    for (const char* path : {"/tmp/abc\xFF" "def", "/tmp/abc\xC3", "/tmp/\xED\xA0\x80", "/tmp/\xC0\xAF"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(path)));
        SCFileSpec spec(path);
        // The raw path is still returned unchanged; only the converted forms are refused.
        EXPECT_STREQ(spec.getPath(), path);
        EXPECT_EQ(spec.getANSIPath(), nullptr);
        EXPECT_EQ(spec.getUTF16Path(), nullptr);
    }
}

// Eight threads ask for both forms of one specification at once, over many fresh paths: all see
// the same, complete forms (made once), and the sanitizers see no race or leak.
TEST(SCFileSpec, ConcurrentReadersShareOneLazyForm) {
    constexpr int kThreads = 8;
    SCFileSpec spec;
    for (int round = 0; round < 100; ++round) {
        const std::string path = "/data/round" + std::to_string(round) + "/image.sid";
        // Runs while no reader thread exists. It drops the forms of the previous round, so each
        // round races to make them anew.
        spec.setPath(path.c_str());
        // A start gate: each thread counts itself in and waits for all eight, so that the first
        // requests really overlap.
        std::atomic<int> ready{0};
        // Each thread writes only its own slot, so the vectors need no lock. They must have their
        // full size before the threads start.
        std::vector<const char*> ansi(kThreads);
        std::vector<const uint16_t*> wide(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value because the loop goes on changing it; the rest can be
            // captured by reference since the threads are joined within the round.
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                // Even and odd threads ask in opposite order, so both forms are contended and a
                // lock-order deadlock would show as a hang.
                if (t % 2 == 0) {
                    ansi[t] = spec.getANSIPath();
                    wide[t] = spec.getUTF16Path();
                } else {
                    wide[t] = spec.getUTF16Path();
                    ansi[t] = spec.getANSIPath();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        ASSERT_EQ(text(ansi[0]), path);
        ASSERT_EQ(utf16(wide[0]), std::u16string(path.begin(), path.end()));
        for (int t = 1; t < kThreads; ++t) {
            // Compares addresses, not text: equal pointers prove that one buffer was made and
            // shared.
            ASSERT_EQ(ansi[t], ansi[0]);
            ASSERT_EQ(wide[t], wide[0]);
        }
    }
}

}  // namespace
