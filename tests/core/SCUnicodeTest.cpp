/*
 * Runs convertUTF16ToUTF8, convertUTF8ToUTF16 and isLegalUTF8 over tables of short sequences, then
 * takes every scalar value through both converters. The converters move the caller's source and
 * target pointers, so a table row states the result code, the output and how far the source
 * advanced. On an error the rows expect both pointers to stop just before the character that
 * failed, with the output of earlier characters kept. The tables cover the edges and the malformed
 * input; the last test covers the valid range.
 */
#include "core/SCUnicode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Units = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// The target is a larger array filled with a marker, so bytes written past targetEnd or
// characters written in part show up.
constexpr uint8_t kMarker8 = 0xEE;
// Neither marker value occurs in the tables' expected output, so a stray character from a row
// cannot pass for an untouched element.
constexpr uint16_t kMarker16 = 0xEEEE;

struct ToUTF8Case {
    const char* name;
    Units source;
    // Bytes the converter may fill, passed as targetEnd; the array behind it is eight bytes
    // longer.
    size_t room;
    int flags;
    SCUTFResult result;
    Bytes written;
    // Counted in 16-bit units from the start of the source, so a converted surrogate pair counts
    // as 2 and a refused character as 0.
    size_t consumed;
};

TEST(SCUnicode, UTF16ToUTF8) {
    // Lenient mode changes only the outcome of unpaired surrogates that are followed by something
    // or are low ones: they become three bytes, as 0xD800 becomes ED A0 80. A high surrogate that
    // ends the source is SC_UTF_SOURCE_EXHAUSTED in both modes, since its second half may still
    // follow.
    const ToUTF8Case cases[] = {
        {"one to three bytes", {0x41, 0xE9, 0x20AC}, 16, SC_UTF_STRICT, SC_UTF_OK, {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, 3},
        {"surrogate pair", {0xD83D, 0xDE00}, 16, SC_UTF_STRICT, SC_UTF_OK, {0xF0, 0x9F, 0x98, 0x80}, 2},
        {"edges of the planes", {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0xDBFF, 0xDFFF}, 32, SC_UTF_STRICT, SC_UTF_OK,
         {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF, 0xF4, 0x8F, 0xBF, 0xBF}, 7},
        {"lone low surrogate, strict", {0xDC00}, 16, SC_UTF_STRICT, SC_UTF_SOURCE_ILLEGAL, {}, 0},
        {"lone low surrogate, lenient", {0xDC00}, 16, SC_UTF_LENIENT, SC_UTF_OK, {0xED, 0xB0, 0x80}, 1},
        {"high surrogate before a letter, strict", {0x78, 0xD800, 0x41}, 16, SC_UTF_STRICT, SC_UTF_SOURCE_ILLEGAL, {0x78}, 1},
        {"high surrogate before a letter, lenient", {0xD800, 0x41}, 16, SC_UTF_LENIENT, SC_UTF_OK, {0xED, 0xA0, 0x80, 0x41}, 2},
        {"high surrogate at the end, strict", {0x41, 0xD83D}, 16, SC_UTF_STRICT, SC_UTF_SOURCE_EXHAUSTED, {0x41}, 1},
        {"high surrogate at the end, lenient", {0x41, 0xD83D}, 16, SC_UTF_LENIENT, SC_UTF_SOURCE_EXHAUSTED, {0x41}, 1},
        {"no room for four bytes", {0xD83D, 0xDE00}, 3, SC_UTF_STRICT, SC_UTF_TARGET_EXHAUSTED, {}, 0},
        {"no room for the second character", {0x41, 0xE9}, 2, SC_UTF_STRICT, SC_UTF_TARGET_EXHAUSTED, {0x41}, 1},
        {"empty source", {}, 0, SC_UTF_STRICT, SC_UTF_OK, {}, 0},
    };
    for (const ToUTF8Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The spare bytes can take a whole four-byte character written past the end, and keep the
        // array non-empty for the row with room 0.
        Bytes target(c.room + 8, kMarker8);
        const uint16_t* source = c.source.data();
        uint8_t* out = target.data();
        EXPECT_EQ(convertUTF16ToUTF8(&source, c.source.data() + c.source.size(), &out, target.data() + c.room, c.flags),
                  c.result);
        EXPECT_EQ(static_cast<size_t>(source - c.source.data()), c.consumed);
        // ASSERT leaves the whole test, so the rows after a wrong length do not run, while the
        // EXPECT lines let the loop go on.
        ASSERT_EQ(static_cast<size_t>(out - target.data()), c.written.size());
        EXPECT_EQ(Bytes(target.begin(), target.begin() + c.written.size()), c.written);
        // Starts at the end of the expected output, not at room, so part of a character written
        // inside the room is caught too: with room 3 and a four-byte character, all 11 bytes must
        // still be markers.
        for (size_t i = c.written.size(); i < target.size(); ++i) ASSERT_EQ(target[i], kMarker8) << "byte " << i;
    }
}

struct ToUTF16Case {
    const char* name;
    Bytes source;
    size_t room;
    SCUTFResult result;  // the same in strict and lenient mode for every row
    Units written;
    size_t consumed;
};

TEST(SCUnicode, UTF8ToUTF16) {
    // Malformed rows sit just outside a limit: F0 8F BF BF would decode to 0xFFFF, which fits
    // three bytes, and F4 90 80 80 to 0x110000. ED A0 80 is refused even in lenient mode, although
    // the lenient UTF-16 converter writes exactly these bytes for 0xD800, so lenient output need
    // not convert back.
    const ToUTF16Case cases[] = {
        {"one to four bytes", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, 16, SC_UTF_OK,
         {0x41, 0xE9, 0x20AC, 0xD83D, 0xDE00}, 10},
        {"highest character", {0xF4, 0x8F, 0xBF, 0xBF}, 16, SC_UTF_OK, {0xDBFF, 0xDFFF}, 4},
        {"overlong two bytes", {0xC0, 0x80}, 16, SC_UTF_SOURCE_ILLEGAL, {}, 0},
        {"overlong three bytes", {0x41, 0xE0, 0x80, 0x80}, 16, SC_UTF_SOURCE_ILLEGAL, {0x41}, 1},
        {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, 16, SC_UTF_SOURCE_ILLEGAL, {}, 0},
        {"encoded surrogate", {0xED, 0xA0, 0x80}, 16, SC_UTF_SOURCE_ILLEGAL, {}, 0},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, 16, SC_UTF_SOURCE_ILLEGAL, {}, 0},
        {"lead byte F5", {0xF5, 0x80, 0x80, 0x80}, 16, SC_UTF_SOURCE_ILLEGAL, {}, 0},
        {"five-byte form", {0xF8, 0x88, 0x80, 0x80, 0x80}, 16, SC_UTF_SOURCE_ILLEGAL, {}, 0},
        {"stray continuation byte", {0x41, 0x80, 0x41}, 16, SC_UTF_SOURCE_ILLEGAL, {0x41}, 1},
        {"letter where a continuation belongs", {0x41, 0xC3, 0x41}, 16, SC_UTF_SOURCE_ILLEGAL, {0x41}, 1},
        {"letter after lead ED", {0xED, 0x5B, 0x80}, 16, SC_UTF_SOURCE_ILLEGAL, {}, 0},
        {"cut off at the end", {0x41, 0xE2, 0x82}, 16, SC_UTF_SOURCE_EXHAUSTED, {0x41}, 1},
        {"room for one unit of a pair", {0xF0, 0x9F, 0x98, 0x80}, 1, SC_UTF_TARGET_EXHAUSTED, {}, 0},
        {"no room for the second character", {0x41, 0x42}, 1, SC_UTF_TARGET_EXHAUSTED, {0x41}, 1},
    };
    for (int flags : {SC_UTF_STRICT, SC_UTF_LENIENT}) {
        for (const ToUTF16Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (flags == SC_UTF_STRICT ? ", strict" : ", lenient"));
            Units target(c.room + 4, kMarker16);
            const uint8_t* source = c.source.data();
            uint16_t* out = target.data();
            EXPECT_EQ(convertUTF8ToUTF16(&source, c.source.data() + c.source.size(), &out, target.data() + c.room, flags),
                      c.result);
            EXPECT_EQ(static_cast<size_t>(source - c.source.data()), c.consumed);
            ASSERT_EQ(static_cast<size_t>(out - target.data()), c.written.size());
            EXPECT_EQ(Units(target.begin(), target.begin() + c.written.size()), c.written);
            // For a pair with room for one unit this demands that the high surrogate was not
            // written alone.
            for (size_t i = c.written.size(); i < target.size(); ++i) ASSERT_EQ(target[i], kMarker16) << "unit " << i;
        }
    }
}

TEST(SCUnicode, IsLegalUTF8) {
    struct Case {
        Bytes sequence;
        bool legal;
    };
    // The first rows are limits of the legal ranges: C2 80 is 0x80, E0 A0 80 is 0x800, ED 9F BF is
    // 0xD7FF and F4 8F BF BF is 0x10FFFF.
    const Case cases[] = {
        {{0x7F}, true},
        {{0xC2, 0x80}, true},
        {{0xE0, 0xA0, 0x80}, true},
        {{0xED, 0x9F, 0xBF}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},
        {{0xED, 0xA0, 0x80}, false},        // encoded surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},  // above U+10FFFF
        {{0xC1, 0xBF}, false},              // overlong
        {{0x80}, false},                    // continuation byte as lead
        {{0xC3}, false},                    // lead byte without its continuation
        {{0x41, 0x80}, false},              // length longer than the lead byte announces
        {{0xE2, 0x82, 0x41}, false},
        // Leads whose second byte has only an upper bound must still see a continuation byte.
        {{0xED, 0x5B, 0x80}, false},
        {{0xF4, 0x41, 0x80, 0x80}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sequence));
        // The length must match what the lead byte announces, so the vector holds one sequence and
        // nothing after it.
        EXPECT_EQ(isLegalUTF8(c.sequence.data(), static_cast<int>(c.sequence.size())), c.legal);
    }
}

// Every scalar value through UTF-8 -> UTF-16 -> UTF-8, against an encoder written out here.
TEST(SCUnicode, EveryScalarValueRoundTrips) {
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are not scalar values, and strict conversion refuses them in either
        // direction.
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        uint8_t utf8[4];
        size_t n;
        // The shortest form is chosen by range, six bits to each continuation byte: 0x20AC gives
        // E0 | 2, 80 | 2 and 80 | 2C, that is E2 82 AC.
        if (cp < 0x80) {
            utf8[0] = static_cast<uint8_t>(cp);
            n = 1;
        } else if (cp < 0x800) {
            utf8[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
            utf8[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            n = 2;
        } else if (cp < 0x10000) {
            utf8[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
            utf8[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            utf8[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            n = 3;
        } else {
            utf8[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
            utf8[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            utf8[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            utf8[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            n = 4;
        }
        uint16_t units[2];
        const uint8_t* s8 = utf8;
        uint16_t* t16 = units;
        ASSERT_EQ(convertUTF8ToUTF16(&s8, utf8 + n, &t16, units + 2, SC_UTF_STRICT), SC_UTF_OK) << cp;
        const size_t unitCount = static_cast<size_t>(t16 - units);
        ASSERT_EQ(unitCount, cp < 0x10000 ? 1u : 2u) << cp;
        // Joins a pair without the converter's help: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        const uint32_t decoded = unitCount == 1 ? units[0] : 0x10000 + ((units[0] - 0xD800u) << 10) + (units[1] - 0xDC00u);
        ASSERT_EQ(decoded, cp);

        uint8_t back[4];
        const uint16_t* s16 = units;
        uint8_t* t8 = back;
        // Reads the units the first conversion produced, already checked against cp, so a failure
        // here belongs to the way back.
        ASSERT_EQ(convertUTF16ToUTF8(&s16, units + unitCount, &t8, back + 4, SC_UTF_STRICT), SC_UTF_OK) << cp;
        // The length is settled first, so memcmp compares only bytes that were written.
        ASSERT_EQ(static_cast<size_t>(t8 - back), n) << cp;
        ASSERT_EQ(0, std::memcmp(back, utf8, n)) << cp;
    }
}

}  // namespace
