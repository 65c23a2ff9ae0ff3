#pragma once
// Builds JP2/JPX boxes and whole files in memory for tests (ISO/IEC 15444-1 Annex I,
// 15444-2 Annex M). Every function returns the bytes of one box (header included) or of a
// sequence of boxes; nest them by passing boxes as the contents of a super box.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

using J2KBytes = std::vector<uint8_t>;

class J2KBoxWriter {
public:
    // How a box writes its length: LBox with the length, LBox 1 with an XLBox, or LBox 0
    // ("to the end of the container").
    enum class Length { Normal, Extended, ToEnd };

    static J2KBytes box(const char* type, const J2KBytes& contents, Length form = Length::Normal);
    // A box with a raw LBox value, for malformed lengths.
    static J2KBytes boxWithLBox(const char* type, uint32_t lbox, const J2KBytes& contents);
    static J2KBytes superBox(const char* type, std::initializer_list<J2KBytes> children);
    static J2KBytes concat(std::initializer_list<J2KBytes> parts);

    static J2KBytes signature();
    static J2KBytes ftyp(const char* brand = "jp2 ", std::initializer_list<const char*> compat = {"jp2 "});
    static J2KBytes ihdr(uint32_t height, uint32_t width, uint16_t components, uint8_t bpc);
    static J2KBytes colrEnumerated(uint32_t enumCS);
    static J2KBytes colrICC(const char signature[4]);
    // Entries (channel, type, association).
    static J2KBytes cdef(std::initializer_list<std::initializer_list<uint16_t>> entries);
    static J2KBytes jp2c(const J2KBytes& codestream);
    static J2KBytes uuid(const uint8_t id[16], const J2KBytes& payload);
    static J2KBytes xml(const std::string& text);
    static J2KBytes label(const std::string& text);
    static J2KBytes nlst(std::initializer_list<uint32_t> numbers);
    static J2KBytes text(const std::string& s) { return J2KBytes(s.begin(), s.end()); }

    // A JP2 file: signature, ftyp, jp2h (ihdr and an enumerated colr, plus extra header boxes),
    // the boxes `before`, the codestream in a jp2c box, the boxes `after`.
    static J2KBytes jp2File(const J2KBytes& codestream, const J2KBytes& before = {},
                            const J2KBytes& after = {}, uint32_t enumCS = 16,
                            const J2KBytes& extraHeader = {});
};

// The bytes of tests/data/j2k/<name>; throws std::runtime_error when it does not read.
J2KBytes readJ2KTestFile(const std::string& name);
// The path of tests/data/j2k/<name>.
std::string j2kTestPath(const std::string& name);
