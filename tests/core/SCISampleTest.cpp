/*
 * Checks how one sample stores, limits and compares its value, judging the results by raw bytes
 * instead of typed getters. Small helpers turn a number into a 64-bit word and a word into a
 * sample, so the tables can list inputs and expected results in hexadecimal. The expected words
 * hold for a little-endian machine, where the first byte in memory is the lowest byte of the word.
 * Table-driven tests build fresh samples for each case, so no state passes from one case to the
 * next.
 */
#include "core/SCISample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The first 8 bytes of a sample's value field, read as one machine-order word.
uint64_t valueBits(const SCISample& s) {
    // Copying the bytes avoids reading the value field through a pointer of another type, which
    // alignment and aliasing rules may forbid.
    uint64_t bits;
    std::memcpy(&bits, s.getValuePtr(), sizeof bits);
    return bits;
}

template <typename T>
uint64_t bitsOf(T v) {
    // The zero start matters for types narrower than 8 bytes: 1.0f fills only four of them and
    // gives 0x3F800000 with a clear upper half. T must not be wider than 8 bytes, or the copy
    // would overrun the word.
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    return bits;
}

SCISample sampleWithBits(SCIDataType type, uint64_t bits) {
    // The array has the full value width because the constructor reads as many bytes as the type
    // needs, which is 16 for RAW128; the upper 8 are then zero.
    unsigned char value[SCISample::VALUE_BYTES] = {};
    std::memcpy(value, &bits, sizeof bits);
    return SCISample(SCI_BANDCOLOR_UNKNOWN, type, value);
}

}  // namespace

TEST(SCISample, ConstructionSetsSizePrecisionAndCopiesOnlyTheTypesBytes) {
    const unsigned char bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    SCISample u16(SCI_BANDCOLOR_RED, SCI_DATATYPE_UINT16, bytes);
    EXPECT_EQ(u16.getNumBytes(), 2u);
    EXPECT_EQ(u16.getPrecision(), 16u);
    EXPECT_EQ(u16.getColor(), SCI_BANDCOLOR_RED);
    // Bytes 01 02 read as 0x0201. The six zero bytes above them show that the 03 and later input
    // bytes were not taken over.
    EXPECT_EQ(valueBits(u16), 0x0201u);

    // A RAW128 value is 16 bytes and is held whole.
    SCISample raw(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_RAW128, bytes);
    EXPECT_EQ(raw.getNumBytes(), 16u);
    EXPECT_EQ(std::memcmp(raw.getValuePtr(), bytes, 16), 0);
    SCISample copy(raw);
    EXPECT_EQ(std::memcmp(copy.getValuePtr(), bytes, 16), 0);
    raw.setValue(bytes);  // a full-width write must stay inside the sample

    SCISample def;
    EXPECT_EQ(def.getDataType(), SCI_DATATYPE_UINT8);
    EXPECT_EQ(def.getColor(), SCI_BANDCOLOR_UNKNOWN);
    EXPECT_EQ(def.getPrecision(), 8u);
    EXPECT_EQ(valueBits(def), 0u);
}

TEST(SCISample, NarrowSettersLeaveTheBytesBeyondTheirWidth) {
    SCISample s(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_UINT64, nullptr);
    // The low half comes first: 0x44332211 fills bytes 0 to 3 and 0x88776655 fills bytes 4 to 7.
    s.setUint64(0x44332211u, 0x88776655u);
    EXPECT_EQ(valueBits(s), 0x8877665544332211u);
    s.setUint8(0xAA);
    EXPECT_EQ(valueBits(s), 0x88776655443322AAu);
    s.setUint16(0xBBCC);
    EXPECT_EQ(valueBits(s), 0x887766554433BBCCu);
    s.setFloat32(1.0f);
    EXPECT_EQ(valueBits(s), 0x887766553F800000u);
}

TEST(SCISample, MinimumAndMaximumPerTypeAsExactBytes) {
    struct Case {
        SCIDataType type;
        uint64_t min;
        uint64_t max;
    };
    const Case cases[] = {
        {SCI_DATATYPE_UINT8, 0, 0xFF},
        {SCI_DATATYPE_SINT8, 0x80, 0x7F},
        {SCI_DATATYPE_UINT16, 0, 0xFFFF},
        {SCI_DATATYPE_SINT16, 0x8000, 0x7FFF},
        {SCI_DATATYPE_UINT32, 0, 0xFFFFFFFF},
        {SCI_DATATYPE_SINT32, 0x80000000, 0x7FFFFFFF},
        // Float minima are the smallest positive normal values, not the most negative ones.
        {SCI_DATATYPE_FLOAT32, bitsOf(1.1754943508222875e-38f), bitsOf(3.4028234663852886e+38f)},
        {SCI_DATATYPE_FLOAT64, bitsOf(2.2250738585072014e-308), bitsOf(1.7976931348623157e+308)},
        {SCI_DATATYPE_UINT64, 0, 0xFFFFFFFFFFFFFFFFu},
        {SCI_DATATYPE_SINT64, 0x8000000000000000u, 0x7FFFFFFFFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SCISample s(SCI_BANDCOLOR_UNKNOWN, c.type, nullptr);
        // The maximum goes first, so that an unsigned minimum of 0 has to overwrite set bits.
        // Comparing all 8 bytes also shows that a narrow signed value is not sign-extended: the
        // SINT8 minimum is 0x80 and nothing above it.
        s.setToMaximum();
        EXPECT_EQ(valueBits(s), c.max);
        s.setToMinimum();
        EXPECT_EQ(valueBits(s), c.min);
    }
    EXPECT_EQ(bitsOf(1.1754943508222875e-38f), 0x00800000u);

    // Types without a numeric range keep what they hold.
    for (SCIDataType type : {SCI_DATATYPE_RAW64, SCI_DATATYPE_RAW128, SCIDataType(13)}) {
        SCOPED_TRACE(type);
        SCISample s = sampleWithBits(type, 0x0123456789ABCDEFu);
        s.setToMinimum();
        s.setToMaximum();
        // Type 13 reads as zero because construction took none of the given bytes for it, while
        // the two raw types keep the word unchanged.
        EXPECT_EQ(valueBits(s), type == 13 ? 0u : 0x0123456789ABCDEFu);
    }
}

TEST(SCISample, KeepLesserAndGreaterCompareByTheSamplesType) {
    const uint64_t fnan = bitsOf(std::numeric_limits<float>::quiet_NaN());
    const uint64_t dnan = bitsOf(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        const char* name;
        SCIDataType type;
        uint64_t self;
        uint64_t other;
        bool lesserReplaces;
        bool greaterReplaces;
    };
    // The 64-bit rows differ in one half in a way that a wrong comparison would reverse:
    // 0x100000000 has the smaller low half but is the larger number. For -0.0f against 0.0f the
    // numbers are equal but the bits are not, so a needless replacement would show. A NaN on
    // either side makes both comparisons false, so the sample keeps its own value.
    const Case cases[] = {
        {"uint8 unsigned", SCI_DATATYPE_UINT8, 0x7F, 0xFF, false, true},
        {"sint8 127 vs -1", SCI_DATATYPE_SINT8, 0x7F, 0xFF, true, false},
        {"sint16 signed", SCI_DATATYPE_SINT16, 0x0001, 0x8000, true, false},
        {"uint32 unsigned", SCI_DATATYPE_UINT32, 0x00000001, 0x80000000, false, true},
        {"sint32 signed", SCI_DATATYPE_SINT32, 0x00000001, 0x80000000, true, false},
        {"uint64 high half first", SCI_DATATYPE_UINT64, 0x100000000u, 0x0FFFFFFFFu, true, false},
        {"uint64 low half unsigned", SCI_DATATYPE_UINT64, 0x1, 0x80000000u, false, true},
        {"sint64 -1 vs 1", SCI_DATATYPE_SINT64, 1, 0xFFFFFFFFFFFFFFFFu, true, false},
        {"sint64 low half unsigned", SCI_DATATYPE_SINT64, 0x1, 0x80000000u, false, true},
        {"float32", SCI_DATATYPE_FLOAT32, bitsOf(1.5f), bitsOf(-2.0f), true, false},
        {"float32 equal", SCI_DATATYPE_FLOAT32, bitsOf(0.0f), bitsOf(-0.0f), false, false},
        {"float32 other NaN", SCI_DATATYPE_FLOAT32, bitsOf(1.0f), fnan, false, false},
        {"float32 own NaN", SCI_DATATYPE_FLOAT32, fnan, bitsOf(1.0f), false, false},
        {"float64", SCI_DATATYPE_FLOAT64, bitsOf(1e300), bitsOf(1e301), false, true},
        {"float64 NaN", SCI_DATATYPE_FLOAT64, dnan, bitsOf(1.0), false, false},
        {"raw64", SCI_DATATYPE_RAW64, 5, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SCISample other = sampleWithBits(c.type, c.other);
        SCISample lesser = sampleWithBits(c.type, c.self);
        lesser.keepLesser(other);
        EXPECT_EQ(valueBits(lesser), c.lesserReplaces ? c.other : c.self);
        // A second sample is built from the same bits because keepLesser may already have changed
        // the first.
        SCISample greater = sampleWithBits(c.type, c.self);
        greater.keepGreater(other);
        EXPECT_EQ(valueBits(greater), c.greaterReplaces ? c.other : c.self);
    }
}
