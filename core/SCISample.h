#pragma once
// One band of a pixel: its data type, its colour, its size, its precision and one value.

#include <cstdint>

#include "core/SCIDataType.h"

// A plain value; copies are complete. The value lies in the data type's own representation at
// the start of the value field, in machine byte order; the field is zero beyond it after
// construction, and the narrow setters leave the bytes beyond their width alone.
class SCISample {
public:
    // Bytes of the value field: wide enough for a RAW128 sample.
    static constexpr uint32_t VALUE_BYTES = 16;

    // UINT8, colour unspecified, 1 byte, precision 8, value 0.
    SCISample() noexcept;
    // Sets colour and type, numBytes from the type and precision to numBytes * 8, zeroes the
    // value and then, when value is non-null, copies numBytes bytes from it.
    SCISample(SCIBandColor color, SCIDataType dataType, const void* value) noexcept;
    SCISample(const SCISample& other) noexcept;
    virtual ~SCISample();
    virtual SCISample& operator=(const SCISample& other) noexcept;

    SCIDataType getDataType() const noexcept { return m_dataType; }
    SCIBandColor getColor() const noexcept { return m_color; }
    uint32_t getNumBytes() const noexcept { return m_numBytes; }
    // Significant bits: numBytes * 8 unless a reader lowered it to the file's bit depth.
    uint32_t getPrecision() const noexcept { return m_precision; }
    void setPrecision(uint32_t bits) noexcept { m_precision = bits; }

    // The first byte of the value field (VALUE_BYTES long).
    const void* getValuePtr() const noexcept { return m_value; }
    void* getValuePtr() noexcept { return m_value; }

    // Copies numBytes bytes from value.
    void setValue(const void* value) noexcept;

    // Narrow setters: each stores into the first bytes of the value and leaves the rest alone.
    void setUint8(uint8_t v) noexcept;    // also SINT8
    void setUint16(uint16_t v) noexcept;  // also SINT16
    void setUint32(uint32_t v) noexcept;  // also SINT32
    void setFloat32(float v) noexcept;
    void setFloat64(double v) noexcept;
    void setUint64(uint32_t low, uint32_t high) noexcept;  // also SINT64; low half first

    // Typed reads of the first bytes of the value (no check against the data type).
    uint8_t getUint8() const noexcept;
    uint16_t getUint16() const noexcept;
    uint32_t getUint32() const noexcept;
    float getFloat32() const noexcept;
    double getFloat64() const noexcept;
    uint64_t getUint64() const noexcept;

    // Store the data type's minimum or maximum. The float minima are the smallest positive
    // normal values (FLT_MIN, DBL_MIN), the maxima the largest finite ones. RAW64, RAW128 and
    // unknown codes are left unchanged.
    void setToMinimum() noexcept;
    void setToMaximum() noexcept;

    // Replace the whole value by other's when other's is less (greater), compared by this
    // sample's data type. Equal or unordered (NaN) float values leave the value; RAW64,
    // RAW128 and unknown codes never change.
    void keepLesser(const SCISample& other) noexcept;
    void keepGreater(const SCISample& other) noexcept;

private:
    // <0, 0, >0 for this < other, equal, this > other; 2 when the two cannot be ordered.
    int compareTo(const SCISample& other) const noexcept;

    alignas(8) unsigned char m_value[VALUE_BYTES];
    SCIDataType m_dataType;
    SCIBandColor m_color;
    uint32_t m_numBytes;
    uint32_t m_precision;
};
