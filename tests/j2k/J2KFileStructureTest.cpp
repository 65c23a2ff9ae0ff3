// The JP2/JPX file structure: brands, codestream windows and the colour and channel
// description of compositing layer 0, from real files and from boxes built in memory.

#include <gtest/gtest.h>

#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KFileStructure.h"
#include "j2k/J2KStatus.h"
#include "support/ByteWriter.h"
#include "support/J2KBoxWriter.h"

using W = J2KBoxWriter;

namespace {
// The stream lives only for this call, so the tests judge the result by what was stored in out.
SCStatus readStructure(const J2KBytes& bytes, J2KFileStructure& out) {
    auto stream = makeMemStream(bytes);
    return readJ2KFileStructure(*stream, int64_t(bytes.size()), out);
}

// Writes one entry per colour so that a whole mapping compares as a string. "0L1 " is component 0
// through lookup column 1, "2 " is component 2 used directly (negative lut), and "- " is a colour
// without a source. Each entry ends in a space, which the expected strings must repeat.
std::string sources(const std::vector<J2KChannelSource>& v) {
    std::string s;
    for (const J2KChannelSource& c : v)
        s += c.present ? std::to_string(c.component) + (c.lut >= 0 ? "L" + std::to_string(c.lut) : "") + " " : "- ";
    return s;
}
}  // namespace

TEST(J2KFileStructure, RealFiles) {
    // The offsets point at the codestream itself, behind the box header. In rgb-single.jp2 that is
    // 12 (signature) + 20 (file type) + 45 (header boxes) + 8 (jp2c header) = 85. A cdef box for
    // four channels adds 8 + 2 + 4 * 6 = 34 bytes, giving the 119 of rgba.jp2.
    struct Case {
        const char* name;
        int64_t csOffset, csLength;
        uint32_t space, colours;
        std::string colour, opacity;
        bool jpx;  // GDAL marks files with GMLJP2 associations as compatible with JPX
    } cases[] = {
        {"rgb-single.jp2", 85, 797, 16, 3, "0 1 2 ", "- - - ", false},
        {"geo-before.jp2", 2450, 1135, 16, 3, "0 1 2 ", "- - - ", true},
        {"geo-after.jp2", 110, 1135, 16, 3, "0 1 2 ", "- - - ", true},
        // GDAL's alpha: cdef (0,0,1) (1,0,2) (2,0,3) (3,1,0), one opacity for every colour.
        {"rgba.jp2", 119, 743, 16, 3, "0 1 2 ", "3 3 3 ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        J2KBytes bytes = readJ2KTestFile(c.name);
        J2KFileStructure s;
        ASSERT_EQ(readStructure(bytes, s), 0u);
        EXPECT_EQ(s.brand, J2K_BRAND_JP2);
        EXPECT_EQ(s.isJPX, c.jpx);
        // Fatal, because the following checks index the first codestream and use its offset to
        // look into the file.
        ASSERT_EQ(s.codestreams.size(), 1u);
        EXPECT_EQ(s.codestreams[0].offset, c.csOffset);
        EXPECT_EQ(s.codestreams[0].length, c.csLength);
        // The window starts with SOC SIZ.
        EXPECT_EQ(bytes[c.csOffset], 0xFF);
        EXPECT_EQ(bytes[c.csOffset + 1], 0x4F);
        EXPECT_TRUE(s.imageHeader.present);
        ASSERT_TRUE(s.layer0.present);
        // Method 1 is an enumerated colour space, so space holds its number: 16 for sRGB here.
        EXPECT_EQ(s.layer0.method, 1u);
        EXPECT_EQ(s.layer0.space, c.space);
        EXPECT_EQ(s.layer0.numColours, c.colours);
        EXPECT_EQ(sources(s.layer0.colour), c.colour);
        EXPECT_EQ(sources(s.layer0.opacity), c.opacity);
        EXPECT_EQ(sources(s.layer0.premultipliedOpacity), "- - - ");
    }
}

TEST(J2KFileStructure, ColourAndChannelsOfLayer0) {
    J2KBytes cs = readJ2KTestFile("rgb-single.j2k");
    // The cdef triples are channel, type and association. Type 0 is colour, 1 opacity and 2
    // premultiplied opacity; association 0 means the whole image and n means colour n. With {0, 0,
    // 3} channel 0 supplies the third colour, so the list reads "2 1 0 ". With {3, 1, 3} only the
    // third colour gets an opacity, "- - 3 ".
    struct Case {
        const char* what;
        J2KBytes file;
        uint32_t space, colours;
        std::string colour, opacity, premultiplied;
    } cases[] = {
        {"grey", W::jp2File(cs, {}, {}, 17), 17, 1, "0 ", "- ", "- "},
        {"CMYK", W::jp2File(cs, {}, {}, 12), 12, 4, "0 1 2 3 ", "- - - - ", "- - - - "},
        {"colours in another order, a premultiplied opacity for each",
         W::jp2File(cs, {}, {}, 16, W::cdef({{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 2, 0}})), 16, 3, "2 1 0 ", "- - - ",
         "3 3 3 "},
        {"opacity for blue only", W::jp2File(cs, {}, {}, 16, W::cdef({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 3}})), 16, 3,
         "0 1 2 ", "- - 3 ", "- - - "},
        {"ICC grey", W::concat({W::signature(), W::ftyp(), W::superBox("jp2h", {W::ihdr(1, 1, 1, 7), W::colrICC("GRAY")}),
                                W::jp2c(cs)}),
         J2K_COLOUR_ICC_GREY, 1, "0 ", "- ", "- "},
        {"palette mapping", W::jp2File(cs, {}, {}, 16, [] {
             // JP2 boxes are big-endian. Each cmap entry takes 4 bytes: the component (16 bits),
             // the mapping type, where 1 means through the palette, and the palette column. The
             // three entries make three colours out of the one component, listed as "0L0 0L1 0L2
             // ".
             ByteWriter w(ByteWriter::Endian::Big);
             for (int k = 0; k < 3; ++k) w.u16(0).u8(1).u8(uint8_t(k));  // component 0 through columns 0..2
             return W::box("cmap", w.take());
         }()),
         16, 3, "0L0 0L1 0L2 ", "- - - ", "- - - "},
        {"JPX layer header replaces the file header's colour",
         W::concat({W::signature(), W::ftyp("jpx ", {"jpx ", "jp2 "}),
                    W::superBox("jp2h", {W::ihdr(1, 1, 3, 7), W::colrEnumerated(16)}),
                    W::superBox("jplh", {W::superBox("cgrp", {W::colrEnumerated(17)})}), W::jp2c(cs)}),
         17, 1, "0 ", "- ", "- "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        J2KFileStructure s;
        ASSERT_EQ(readStructure(c.file, s), 0u);
        // Without a layer 0 the colour fields below would say nothing about the case, so the test
        // stops.
        ASSERT_TRUE(s.layer0.present);
        EXPECT_EQ(s.layer0.space, c.space);
        EXPECT_EQ(s.layer0.numColours, c.colours);
        EXPECT_EQ(sources(s.layer0.colour), c.colour);
        EXPECT_EQ(sources(s.layer0.opacity), c.opacity);
        EXPECT_EQ(sources(s.layer0.premultipliedOpacity), c.premultiplied);
    }
}

TEST(J2KFileStructure, EveryCodestreamOfAJPXFile) {
    J2KBytes a = readJ2KTestFile("rgb-single.j2k"), b = readJ2KTestFile("grey12.j2k");
    // The two codestreams are kept apart by an xml box, so the search has to step over boxes of
    // other types. The second uses the extended form, whose 64-bit length makes the box header 16
    // bytes long instead of 8.
    J2KBytes file = W::concat({W::signature(), W::ftyp("jpx ", {"jpx "}), W::superBox("jp2h", {W::ihdr(1, 1, 3, 7), W::colrEnumerated(16)}),
                               W::jp2c(a), W::xml("<m/>"), W::box("jp2c", b, W::Length::Extended)});
    J2KFileStructure s;
    ASSERT_EQ(readStructure(file, s), 0u);
    EXPECT_TRUE(s.isJPX);
    ASSERT_EQ(s.codestreams.size(), 2u);
    EXPECT_EQ(s.codestreams[0].length, int64_t(a.size()));
    EXPECT_EQ(s.codestreams[1].length, int64_t(b.size()));
    // The second codestream ends the file, so its window must close exactly at the file size. This
    // holds only if the start lies behind the longer header.
    EXPECT_EQ(s.codestreams[1].offset + s.codestreams[1].length, int64_t(file.size()));
}

TEST(J2KFileStructure, FilesThatAreNotJP2) {
    J2KBytes cs = readJ2KTestFile("rgb-single.j2k");
    // A valid header shared by most cases, so that each of them fails for the one fault it names.
    J2KBytes header = W::superBox("jp2h", {W::ihdr(1, 1, 3, 7), W::colrEnumerated(16)});
    // A box length of 2 to 7 is reserved, being shorter than the 8-byte box header, so 3 and 5 are
    // invalid both at the top level and inside jp2h. The signature case changes only the last
    // content byte, 0x0A to 0x0B, and the short image header has 2 of the 14 bytes it needs.
    struct Case { const char* what; J2KBytes file; SCStatus status; } cases[] = {
        {"signature contents wrong", W::concat({W::box("jP  ", {0x0D, 0x0A, 0x87, 0x0B}), W::ftyp(), header, W::jp2c(cs)}),
         SC_STATUS_JP2_NOT_JPEG2000},
        {"no file type box", W::concat({W::signature(), header, W::jp2c(cs)}), SC_STATUS_JP2_NOT_JPEG2000},
        {"neither JP2 nor JPX brand", W::concat({W::signature(), W::ftyp("mjp2", {"mjp2"}), header, W::jp2c(cs)}),
         SC_STATUS_JP2_NOT_JPEG2000},
        {"top-level box of invalid length", W::concat({W::signature(), W::ftyp(), W::boxWithLBox("xml ", 3, {}), W::jp2c(cs)}),
         SC_STATUS_JP2_NOT_JPEG2000},
        {"damaged header box", W::concat({W::signature(), W::ftyp(), W::box("jp2h", W::boxWithLBox("ihdr", 5, {})), W::jp2c(cs)}),
         SC_STATUS_JP2_NOT_JPEG2000},
        {"image header too short", W::concat({W::signature(), W::ftyp(), W::superBox("jp2h", {W::box("ihdr", {1, 2})}), W::jp2c(cs)}),
         SC_STATUS_JP2_NOT_JPEG2000},
        {"no codestream", W::concat({W::signature(), W::ftyp(), header}), SC_STATUS_JP2_NOT_JPEG2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        J2KFileStructure s;
        // Not fatal: the remaining cases still run when one returns another status.
        EXPECT_EQ(readStructure(c.file, s), c.status);
    }
}
