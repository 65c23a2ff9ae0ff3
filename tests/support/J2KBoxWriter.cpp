/*
 * Assembles JP2 boxes as byte vectors for tests. The functions for particular box types lay out
 * their contents, big-endian where they hold integers, and pass them to box, which puts the length
 * and type in front. Since a finished box is itself plain bytes, concat and superBox nest boxes
 * without further bookkeeping, and jp2File joins them into a complete file. The two functions at
 * the end load stored test files instead.
 */
#include "support/J2KBoxWriter.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/ByteWriter.h"

namespace {
// Packs exactly four characters, the first in the highest byte, so a big-endian u32 writes them in
// reading order. Shorter types need padding with spaces, as in "xml ". The uint8_t casts stop
// characters above 127 from sign-extending over the other bytes.
uint32_t fourcc(const char* t) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}
}  // namespace

J2KBytes J2KBoxWriter::box(const char* type, const J2KBytes& contents, Length form) {
    ByteWriter w(ByteWriter::Endian::Big);
    switch (form) {
    // The length counts the 8 header bytes too: the signature box with 4 content bytes gets 12.
    case Length::Normal: w.u32(uint32_t(contents.size() + 8)).u32(fourcc(type)); break;
    // The 64-bit length follows the type, making the header 16 bytes; 4 content bytes give a
    // length of 20.
    case Length::Extended: w.u32(1).u32(fourcc(type)).u64(contents.size() + 16); break;
    // Length 0 runs to the end of the enclosing data, so a box written this way has to come last.
    case Length::ToEnd: w.u32(0).u32(fourcc(type)); break;
    }
    w.bytes(contents);
    return w.take();
}

J2KBytes J2KBoxWriter::boxWithLBox(const char* type, uint32_t lbox, const J2KBytes& contents) {
    ByteWriter w(ByteWriter::Endian::Big);
    w.u32(lbox).u32(fourcc(type)).bytes(contents);
    return w.take();
}

J2KBytes J2KBoxWriter::concat(std::initializer_list<J2KBytes> parts) {
    J2KBytes out;
    for (const J2KBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

J2KBytes J2KBoxWriter::superBox(const char* type, std::initializer_list<J2KBytes> children) {
    return box(type, concat(children));
}

J2KBytes J2KBoxWriter::signature() { return box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}); }

J2KBytes J2KBoxWriter::ftyp(const char* brand, std::initializer_list<const char*> compat) {
    ByteWriter w(ByteWriter::Endian::Big);
    w.u32(fourcc(brand)).u32(0);
    for (const char* c : compat) w.u32(fourcc(c));
    return box("ftyp", w.take());
}

J2KBytes J2KBoxWriter::ihdr(uint32_t height, uint32_t width, uint16_t components, uint8_t bpc) {
    ByteWriter w(ByteWriter::Endian::Big);
    // After bpc, which holds the bit depth minus one (7 for 8 bits), come compression type 7, the
    // only one JP2 defines, and zeros for the colourspace-unknown and intellectual property flags.
    w.u32(height).u32(width).u16(components).u8(bpc).u8(7).u8(0).u8(0);
    return box("ihdr", w.take());
}

J2KBytes J2KBoxWriter::colrEnumerated(uint32_t enumCS) {
    ByteWriter w(ByteWriter::Endian::Big);
    // Method 1 announces an enumerated colour space; precedence and approximation are 0.
    w.u8(1).u8(0).u8(0).u32(enumCS);
    return box("colr", w.take());
}

J2KBytes J2KBoxWriter::colrICC(const char signature[4]) {
    ByteWriter w(ByteWriter::Endian::Big);
    // Method 2 announces an embedded ICC profile in place of the enumerated number.
    w.u8(2).u8(0).u8(0);
    // A 128-byte profile header, of which only the colour space signature matters here.
    J2KBytes profile(128, 0);
    // An ICC header keeps its colour space signature at bytes 16 to 19. Four characters are copied
    // without a terminator, so "RGB" needs its trailing space.
    std::memcpy(&profile[16], signature, 4);
    w.bytes(profile);
    return box("colr", w.take());
}

J2KBytes J2KBoxWriter::cdef(std::initializer_list<std::initializer_list<uint16_t>> entries) {
    ByteWriter w(ByteWriter::Endian::Big);
    // Counts entries, not values: one entry of three values gives 2 + 6 = 8 content bytes.
    w.u16(uint16_t(entries.size()));
    for (const auto& e : entries)
        for (uint16_t v : e) w.u16(v);
    return box("cdef", w.take());
}

J2KBytes J2KBoxWriter::jp2c(const J2KBytes& codestream) { return box("jp2c", codestream); }

J2KBytes J2KBoxWriter::uuid(const uint8_t id[16], const J2KBytes& payload) {
    // Sized once and filled by copies: growing the vector by insert trips a false array-bounds
    // warning of g++ 12 at -O3.
    J2KBytes contents(16 + payload.size());
    std::copy(id, id + 16, contents.begin());
    std::copy(payload.begin(), payload.end(), contents.begin() + 16);
    return box("uuid", contents);
}

J2KBytes J2KBoxWriter::xml(const std::string& s) { return box("xml ", text(s)); }

J2KBytes J2KBoxWriter::label(const std::string& s) { return box("lbl ", text(s)); }

J2KBytes J2KBoxWriter::nlst(std::initializer_list<uint32_t> numbers) {
    ByteWriter w(ByteWriter::Endian::Big);
    for (uint32_t n : numbers) w.u32(n);
    return box("nlst", w.take());
}

J2KBytes J2KBoxWriter::jp2File(const J2KBytes& codestream, const J2KBytes& before,
                               const J2KBytes& after, uint32_t enumCS, const J2KBytes& extraHeader) {
    // ihdr dimensions are descriptive only; readers take them from the codestream.
    J2KBytes header = concat({ihdr(1, 1, 3, 7), colrEnumerated(enumCS), extraHeader});
    // The signature and ftyp boxes must open a JP2 file, and jp2h must precede the codestream.
    return concat({signature(), ftyp(), box("jp2h", header), before, jp2c(codestream), after});
}

std::string j2kTestPath(const std::string& name) {
    return std::string(SARVO_TEST_DATA_DIR) + "/j2k/" + name;
}

J2KBytes readJ2KTestFile(const std::string& name) {
    std::ifstream in(j2kTestPath(name), std::ios::binary);
    if (!in) throw std::runtime_error("cannot read test file " + name);
    return J2KBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
