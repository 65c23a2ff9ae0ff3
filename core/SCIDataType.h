#pragma once
// The three enumerations that say what a pixel is made of: the numeric type of one sample,
// the colour model of a pixel and the colour that one band carries.

#include <cstdint>

// Numeric type of one sample. Held as a signed 32-bit integer; 0 is no type (a pixel whose
// samples mix types answers 0). Values are stored in machine byte order.
enum SCIDataType : int32_t {
    SCI_DATATYPE_INVALID = 0,
    SCI_DATATYPE_UINT8 = 1,
    SCI_DATATYPE_SINT8 = 2,
    SCI_DATATYPE_UINT16 = 3,
    SCI_DATATYPE_SINT16 = 4,
    SCI_DATATYPE_UINT32 = 5,
    SCI_DATATYPE_SINT32 = 6,
    SCI_DATATYPE_FLOAT32 = 7,
    SCI_DATATYPE_FLOAT64 = 8,
    SCI_DATATYPE_UINT64 = 9,
    SCI_DATATYPE_SINT64 = 10,
    SCI_DATATYPE_RAW64 = 11,   // 8 opaque bytes, no numeric range
    SCI_DATATYPE_RAW128 = 12,  // 16 opaque bytes, no numeric range
};

// Byte size of one sample of the type: 1, 2, 4, 8 or 16; 0 for any code outside 1-12.
uint8_t getDataTypeSize(SCIDataType type) noexcept;

// Colour model of a pixel. Held as a signed 32-bit integer. In a base value the high byte is
// the number of colour bands (0xFF: any number) and the low byte the model.
enum SCIColorSpace : int32_t {
    SCI_COLORSPACE_INVALID = 0,
    SCI_COLORSPACE_GRAYSCALE = 0x0101,      // 257
    SCI_COLORSPACE_RGB = 0x0301,            // 769
    SCI_COLORSPACE_CMY = 0x0302,            // 770
    SCI_COLORSPACE_GENERIC3 = 0x0303,       // 771
    SCI_COLORSPACE_CMYK = 0x0402,           // 1026
    SCI_COLORSPACE_GENERIC4 = 0x0403,       // 1027
    SCI_COLORSPACE_MULTISPECTRAL = 0xFF01,  // 65281
};

// Added to a base value: one alpha band follows the colour bands.
constexpr int32_t SCI_COLORSPACE_ALPHA_FLAG = 0x10000;
// Used only together with the alpha flag (0x30000 in all): the alpha is premultiplied.
constexpr int32_t SCI_COLORSPACE_PREMULTIPLIED_FLAG = 0x20000;

// The colour space with both flag bits cleared.
SCIColorSpace getBaseColorSpace(SCIColorSpace space) noexcept;

// Adds flag bits to a colour space (e.g. SCI_COLORSPACE_RGB | SCI_COLORSPACE_ALPHA_FLAG).
constexpr SCIColorSpace operator|(SCIColorSpace space, int32_t flags) noexcept {
    return static_cast<SCIColorSpace>(static_cast<int32_t>(space) | flags);
}

// Colour of one band. Held as a signed 32-bit integer.
enum SCIBandColor : int32_t {
    SCI_BANDCOLOR_RED = 1,
    SCI_BANDCOLOR_GREEN = 2,
    SCI_BANDCOLOR_BLUE = 3,
    SCI_BANDCOLOR_CYAN = 4,
    SCI_BANDCOLOR_MAGENTA = 5,
    SCI_BANDCOLOR_YELLOW = 6,
    SCI_BANDCOLOR_BLACK = 7,
    SCI_BANDCOLOR_GRAY = 8,
    SCI_BANDCOLOR_UNKNOWN = 9,  // colour unspecified; the default
    SCI_BANDCOLOR_ALPHA = 10,
};
