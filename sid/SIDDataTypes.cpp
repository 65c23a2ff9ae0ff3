/*
 * Answers questions about SID sample codes from one constant table and translates codes for the
 * pipeline. The per-code accessors all go through row(), which falls back to an all-zero row, so
 * no code value makes them fail. The way back from significant bits and the colour mapping are
 * separate switches, so a change to the table has to be repeated there by hand.
 */
#include "sid/SIDDataTypes.h"

namespace {

struct SIDDataTypeRow {
    uint8_t bits;
    uint8_t precision;
    bool isSigned;
    SCIDataType sciType;
};

// Rows for the codes 1 to 14 (index code - 1).
constexpr SIDDataTypeRow kDataTypes[] = {
    {8, 0, false, SCI_DATATYPE_INVALID},    // 1
    {16, 0, false, SCI_DATATYPE_INVALID},   // 2
    {24, 0, false, SCI_DATATYPE_INVALID},   // 3
    {32, 0, false, SCI_DATATYPE_INVALID},   // 4
    {8, 8, false, SCI_DATATYPE_UINT8},      // 5
    {8, 7, true, SCI_DATATYPE_SINT8},       // 6
    {16, 16, false, SCI_DATATYPE_UINT16},   // 7
    {16, 15, true, SCI_DATATYPE_SINT16},    // 8
    {32, 32, false, SCI_DATATYPE_UINT32},   // 9
    {32, 31, true, SCI_DATATYPE_SINT32},    // 10
    {64, 64, false, SCI_DATATYPE_INVALID},  // 11
    {64, 63, true, SCI_DATATYPE_INVALID},   // 12
    {32, 24, false, SCI_DATATYPE_INVALID},  // 13
    {64, 48, false, SCI_DATATYPE_INVALID},  // 14
};

constexpr SIDDataTypeRow kUnknown = {0, 0, false, SCI_DATATYPE_INVALID};

// Code 0 needs its own test: code - 1 would wrap round to a huge index. Code 14 reaches the last
// row, index 13, and 15 gives kUnknown.
const SIDDataTypeRow& row(uint32_t code) noexcept
{
    if (code == 0 || code > sizeof(kDataTypes) / sizeof(kDataTypes[0]))
        return kUnknown;
    return kDataTypes[code - 1];
}

}  // namespace

uint8_t sidBitsPerSample(uint32_t code) noexcept { return row(code).bits; }

// Rounds up to whole bytes: 24 bits give 31 / 8 = 3, and an unknown code gives 7 / 8 = 0.
uint8_t sidBytesPerSample(uint32_t code) noexcept { return static_cast<uint8_t>((row(code).bits + 7) / 8); }

uint8_t sidPrecision(uint32_t code) noexcept { return row(code).precision; }

bool sidIsSigned(uint32_t code) noexcept { return row(code).isSigned; }

SCIDataType sidToSCIDataType(uint32_t code) noexcept { return row(code).sciType; }

// Inverse of sidPrecision for the codes 5 to 14. The argument counts significant bits, not
// storage: 24 gives code 13, whose samples occupy 32 bits, and not the 24-bit code 3.
uint32_t sidDataTypeFromPrecision(uint32_t bits) noexcept
{
    switch (bits) {
    case 7: return 6;
    case 8: return 5;
    case 15: return 8;
    case 16: return 7;
    case 24: return 13;
    case 31: return 10;
    case 32: return 9;
    case 48: return 14;
    case 63: return 12;
    case 64: return 11;
    default: return SID_DATATYPE_NONE;
    }
}

SCIColorSpace sidToSCIColorSpace(uint32_t code) noexcept
{
    switch (code) {
    case 1: return SCI_COLORSPACE_GRAYSCALE;
    case 5: return SCI_COLORSPACE_MULTISPECTRAL;
    case 10: return SCI_COLORSPACE_RGB;
    case 11: return SCI_COLORSPACE_CMYK;
    default: return SCI_COLORSPACE_INVALID;
    }
}
