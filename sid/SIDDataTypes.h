#pragma once
// The sample data-type and colour codes that SID headers store (MG2 and MG3 share one table),
// and their translation into the pipeline's SCIDataType and SCIColorSpace.
//
// Data-type codes:
//
//   code  bits  significant  signed  SCIDataType
//    1      8       0          no     none
//    2     16       0          no     none
//    3     24       0          no     none
//    4     32       0          no     none
//    5      8       8          no     1 (unsigned 8-bit)
//    6      8       7          yes    2 (signed 8-bit)
//    7     16      16          no     3 (unsigned 16-bit)
//    8     16      15          yes    4 (signed 16-bit)
//    9     32      32          no     5 (unsigned 32-bit)
//   10     32      31          yes    6 (signed 32-bit)
//   11     64      64          no     none
//   12     64      63          yes    none
//   13     32      24          no     none
//   14     64      48          no     none
//  other    0       0          no     none
//
// "none" is SCI_DATATYPE_INVALID (0): the pipeline has no type for such samples.

#include <cstdint>

#include "core/SCIDataType.h"

// The code of no data type.
constexpr uint32_t SID_DATATYPE_NONE = 0;

// Bits one sample occupies: 8, 16, 24, 32 or 64; 0 for an unknown code.
uint8_t sidBitsPerSample(uint32_t code) noexcept;
// (bits per sample + 7) / 8.
uint8_t sidBytesPerSample(uint32_t code) noexcept;
// Significant bits of a sample (0 for the codes 1 to 4 and unknown codes).
uint8_t sidPrecision(uint32_t code) noexcept;
bool sidIsSigned(uint32_t code) noexcept;
// The pipeline's type of the samples; SCI_DATATYPE_INVALID where there is none.
SCIDataType sidToSCIDataType(uint32_t code) noexcept;
// The code whose significant bits are `bits`: 7, 8, 15, 16, 24, 31, 32, 48, 63, 64 give 6, 5, 8,
// 7, 13, 10, 9, 14, 12, 11; any other count gives 0.
uint32_t sidDataTypeFromPrecision(uint32_t bits) noexcept;

// Colour codes: 1 grey (257), 5 multispectral (65281), 10 RGB (769), 11 CMYK (1026); any other
// code gives SCI_COLORSPACE_INVALID (0).
SCIColorSpace sidToSCIColorSpace(uint32_t code) noexcept;
