/*
 * Checks how numeric SID data type and colour codes translate into sample sizes, precision,
 * signedness and SCI enumerators. A table drives the forward lookups, including codes outside the
 * known range, and a second test feeds each precision back through the inverse lookup. Unknown
 * input is expected to give zeros or an invalid or none value.
 */
#include "sid/SIDDataTypes.h"

#include <gtest/gtest.h>

namespace {

struct DataTypeCase {
    uint32_t code;
    uint8_t bits;
    uint8_t bytes;
    // Signed integer codes count one bit less than their storage, as in 15 for code 8, which keeps
    // precisions distinct and the inverse lookup unambiguous.
    uint8_t precision;
    bool isSigned;
    SCIDataType sciType;
};

TEST(SIDDataTypes, TableOfCodes)
{
    const DataTypeCase cases[] = {
        {0, 0, 0, 0, false, SCI_DATATYPE_INVALID},
        {1, 8, 1, 0, false, SCI_DATATYPE_INVALID},
        {2, 16, 2, 0, false, SCI_DATATYPE_INVALID},
        {3, 24, 3, 0, false, SCI_DATATYPE_INVALID},
        {4, 32, 4, 0, false, SCI_DATATYPE_INVALID},
        {5, 8, 1, 8, false, SCI_DATATYPE_UINT8},
        {6, 8, 1, 7, true, SCI_DATATYPE_SINT8},
        {7, 16, 2, 16, false, SCI_DATATYPE_UINT16},
        {8, 16, 2, 15, true, SCI_DATATYPE_SINT16},
        {9, 32, 4, 32, false, SCI_DATATYPE_UINT32},
        {10, 32, 4, 31, true, SCI_DATATYPE_SINT32},
        {11, 64, 8, 64, false, SCI_DATATYPE_INVALID},
        {12, 64, 8, 63, true, SCI_DATATYPE_INVALID},
        {13, 32, 4, 24, false, SCI_DATATYPE_INVALID},
        {14, 64, 8, 48, false, SCI_DATATYPE_INVALID},
        {15, 0, 0, 0, false, SCI_DATATYPE_INVALID},
        {0xFFFFFFFFu, 0, 0, 0, false, SCI_DATATYPE_INVALID},
    };
    for (const DataTypeCase& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(sidBitsPerSample(c.code), c.bits);
        EXPECT_EQ(sidBytesPerSample(c.code), c.bytes);
        EXPECT_EQ(sidPrecision(c.code), c.precision);
        EXPECT_EQ(sidIsSigned(c.code), c.isSigned);
        EXPECT_EQ(sidToSCIDataType(c.code), c.sciType);
    }
}

TEST(SIDDataTypes, PrecisionRoundTripsForEveryCodeWithSignificantBits)
{
    // Starts at 5 because codes 1 to 4 have a size but precision 0.
    for (uint32_t code = 5; code <= 14; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(sidDataTypeFromPrecision(sidPrecision(code)), code);
    }
    // Only exact precisions match: 12 is not rounded up to 15 or 16.
    for (uint32_t bits : {0u, 1u, 6u, 9u, 12u, 17u, 33u, 65u, 256u})
        EXPECT_EQ(sidDataTypeFromPrecision(bits), SID_DATATYPE_NONE) << bits;
}

TEST(SIDDataTypes, ColourCodes)
{
    // 257 has the low byte 1, so narrowing the code to a byte would wrongly give grayscale.
    const std::pair<uint32_t, SCIColorSpace> cases[] = {
        {1, SCI_COLORSPACE_GRAYSCALE}, {5, SCI_COLORSPACE_MULTISPECTRAL}, {10, SCI_COLORSPACE_RGB},
        {11, SCI_COLORSPACE_CMYK},     {0, SCI_COLORSPACE_INVALID},       {2, SCI_COLORSPACE_INVALID},
        {3, SCI_COLORSPACE_INVALID},   {12, SCI_COLORSPACE_INVALID},      {257, SCI_COLORSPACE_INVALID},
    };
    for (const auto& [code, space] : cases)
        EXPECT_EQ(sidToSCIColorSpace(code), space) << code;
}

}  // namespace
