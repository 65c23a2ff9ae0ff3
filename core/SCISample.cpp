/*
 * Holds one band value as raw bytes in a 16-byte field and sets, reads, compares and range-fills
 * it. Every typed access copies bytes through load and store. The data type fixed at construction
 * or assignment decides how many bytes setValue takes and how the range fills and comparisons
 * interpret the field, while the typed getters and narrow setters ignore it. keepLesser and
 * keepGreater rest on compareTo, so a UINT8 sample put at its maximum and then passed over a
 * series with keepLesser ends as the smallest value.
 */
#include "core/SCISample.h"

#include <cstring>
#include <limits>

namespace {

// Copying the bytes out avoids reading the unsigned char field through a pointer to another type,
// which the aliasing rules forbid.
template <typename T>
T load(const unsigned char* p) noexcept {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The width written is that of T, deduced from the argument unless it is spelled out, so the
// argument's type matters as much as its value.
template <typename T>
void store(unsigned char* p, T v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

// Three-way comparison of a and b; 2 when they cannot be ordered (a NaN on either side).
template <typename T>
int order(T a, T b) noexcept {
    if (a < b) return -1;
    if (b < a) return 1;
    if (a == b) return 0;
    return 2;
}

// The numeric types keep their value in the first 8 bytes; RAW types are never compared.
constexpr size_t NUMERIC_VALUE_BYTES = 8;

}  // namespace

// A null value pointer skips the copy, which leaves the zeroed field as the value 0.
SCISample::SCISample() noexcept : SCISample(SCI_BANDCOLOR_UNKNOWN, SCI_DATATYPE_UINT8, nullptr) {}

// m_precision is computed from m_numBytes, so the class must keep declaring m_numBytes first:
// members are initialised in declaration order, not in the order of this list.
SCISample::SCISample(SCIBandColor color, SCIDataType dataType, const void* value) noexcept
    : m_value{}, m_dataType(dataType), m_color(color), m_numBytes(getDataTypeSize(dataType)),
      m_precision(m_numBytes * 8) {
    if (value) setValue(value);
}

SCISample::SCISample(const SCISample& other) noexcept
    : m_value{}, m_dataType(other.m_dataType), m_color(other.m_color),
      m_numBytes(other.m_numBytes), m_precision(other.m_precision) {
    // The whole field is copied rather than numBytes, because a setter wider than the data type
    // may have written beyond it.
    std::memcpy(m_value, other.m_value, VALUE_BYTES);
}

SCISample::~SCISample() = default;

SCISample& SCISample::operator=(const SCISample& other) noexcept {
    // memmove, because in a self-assignment source and destination are the same bytes.
    std::memmove(m_value, other.m_value, VALUE_BYTES);
    m_dataType = other.m_dataType;
    m_color = other.m_color;
    m_numBytes = other.m_numBytes;
    m_precision = other.m_precision;
    return *this;
}

// The caller's memory must hold at least numBytes readable bytes in machine byte order; field
// bytes past that count keep their old content.
void SCISample::setValue(const void* value) noexcept {
    // numBytes never exceeds 16 (getDataTypeSize), the width of the value field.
    std::memcpy(m_value, value, m_numBytes);
}

void SCISample::setUint8(uint8_t v) noexcept { store(m_value, v); }
void SCISample::setUint16(uint16_t v) noexcept { store(m_value, v); }
void SCISample::setUint32(uint32_t v) noexcept { store(m_value, v); }
void SCISample::setFloat32(float v) noexcept { store(m_value, v); }
void SCISample::setFloat64(double v) noexcept { store(m_value, v); }
void SCISample::setUint64(uint32_t low, uint32_t high) noexcept {
    // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. With high
    // 1 and low 2 the result is 4294967298.
    store(m_value, (static_cast<uint64_t>(high) << 32) | low);
}

uint8_t SCISample::getUint8() const noexcept { return load<uint8_t>(m_value); }
uint16_t SCISample::getUint16() const noexcept { return load<uint16_t>(m_value); }
uint32_t SCISample::getUint32() const noexcept { return load<uint32_t>(m_value); }
float SCISample::getFloat32() const noexcept { return load<float>(m_value); }
double SCISample::getFloat64() const noexcept { return load<double>(m_value); }
uint64_t SCISample::getUint64() const noexcept { return load<uint64_t>(m_value); }

void SCISample::setToMinimum() noexcept {
    switch (m_dataType) {
    // The explicit type is needed: a bare 0 is an int and would make store write four bytes
    // instead of one.
    case SCI_DATATYPE_UINT8: store<uint8_t>(m_value, 0); break;
    case SCI_DATATYPE_SINT8: store(m_value, std::numeric_limits<int8_t>::min()); break;
    case SCI_DATATYPE_UINT16: store<uint16_t>(m_value, 0); break;
    case SCI_DATATYPE_SINT16: store(m_value, std::numeric_limits<int16_t>::min()); break;
    case SCI_DATATYPE_UINT32: store<uint32_t>(m_value, 0); break;
    case SCI_DATATYPE_SINT32: store(m_value, std::numeric_limits<int32_t>::min()); break;
    // The smallest positive normal value, not the most negative finite one.
    case SCI_DATATYPE_FLOAT32: store(m_value, std::numeric_limits<float>::min()); break;
    case SCI_DATATYPE_FLOAT64: store(m_value, std::numeric_limits<double>::min()); break;
    case SCI_DATATYPE_UINT64: store<uint64_t>(m_value, 0); break;
    case SCI_DATATYPE_SINT64: store(m_value, std::numeric_limits<int64_t>::min()); break;
    default: break;
    }
}

void SCISample::setToMaximum() noexcept {
    switch (m_dataType) {
    case SCI_DATATYPE_UINT8: store(m_value, std::numeric_limits<uint8_t>::max()); break;
    case SCI_DATATYPE_SINT8: store(m_value, std::numeric_limits<int8_t>::max()); break;
    case SCI_DATATYPE_UINT16: store(m_value, std::numeric_limits<uint16_t>::max()); break;
    case SCI_DATATYPE_SINT16: store(m_value, std::numeric_limits<int16_t>::max()); break;
    case SCI_DATATYPE_UINT32: store(m_value, std::numeric_limits<uint32_t>::max()); break;
    case SCI_DATATYPE_SINT32: store(m_value, std::numeric_limits<int32_t>::max()); break;
    case SCI_DATATYPE_FLOAT32: store(m_value, std::numeric_limits<float>::max()); break;
    case SCI_DATATYPE_FLOAT64: store(m_value, std::numeric_limits<double>::max()); break;
    case SCI_DATATYPE_UINT64: store(m_value, std::numeric_limits<uint64_t>::max()); break;
    case SCI_DATATYPE_SINT64: store(m_value, std::numeric_limits<int64_t>::max()); break;
    default: break;
    }
}

// Both fields are read as this sample's type, so other should hold the same type for the result to
// mean anything.
int SCISample::compareTo(const SCISample& other) const noexcept {
    const unsigned char* a = m_value;
    const unsigned char* b = other.m_value;
    switch (m_dataType) {
    case SCI_DATATYPE_UINT8: return order(load<uint8_t>(a), load<uint8_t>(b));
    case SCI_DATATYPE_SINT8: return order(load<int8_t>(a), load<int8_t>(b));
    case SCI_DATATYPE_UINT16: return order(load<uint16_t>(a), load<uint16_t>(b));
    case SCI_DATATYPE_SINT16: return order(load<int16_t>(a), load<int16_t>(b));
    case SCI_DATATYPE_UINT32: return order(load<uint32_t>(a), load<uint32_t>(b));
    case SCI_DATATYPE_SINT32: return order(load<int32_t>(a), load<int32_t>(b));
    case SCI_DATATYPE_FLOAT32: return order(load<float>(a), load<float>(b));
    case SCI_DATATYPE_FLOAT64: return order(load<double>(a), load<double>(b));
    case SCI_DATATYPE_UINT64: return order(load<uint64_t>(a), load<uint64_t>(b));
    case SCI_DATATYPE_SINT64: return order(load<int64_t>(a), load<int64_t>(b));
    // Types without an ordering share the NaN result, so both keep methods leave such samples
    // unchanged.
    default: return 2;
    }
}

void SCISample::keepLesser(const SCISample& other) noexcept {
    // Tests for exactly 1, because the unordered result 2 is positive too and must not trigger a
    // copy. For UINT8 values 7 here and 3 in other, compareTo gives 1 and 3 is taken over.
    if (compareTo(other) == 1) std::memmove(m_value, other.m_value, NUMERIC_VALUE_BYTES);
}

void SCISample::keepGreater(const SCISample& other) noexcept {
    // Only a strictly greater other yields -1, so equal and unordered values stay. Colour, data
    // type and precision are not touched.
    if (compareTo(other) == -1) std::memmove(m_value, other.m_value, NUMERIC_VALUE_BYTES);
}
