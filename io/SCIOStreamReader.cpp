/*
 * Turns integers into big-endian bytes and back, and moves raw byte runs, through a stream that
 * must outlive the reader. Two templates serve the integer widths and take the byte count from the
 * type. A transfer is one call to the stream, and a short one may already have moved the position.
 */
#include "io/SCIOStreamReader.h"

namespace {

template <typename T>
bool readBigEndian(SCIOStreamInf& stream, T& value) {
    uint8_t bytes[sizeof(T)];
    if (stream.read(bytes, sizeof(T)) != sizeof(T))
        return false;
    T v = 0;
    // Each step shifts the earlier bytes up by 8 bits: 0x12 then 0x34 gives 0x12, then 0x1234.
    for (uint8_t b : bytes)
        v = T((uint64_t(v) << 8) | b);
    value = v;
    return true;
}

template <typename T>
bool writeBigEndian(SCIOStreamInf& stream, T value) {
    uint8_t bytes[sizeof(T)];
    // The highest byte goes first: for the 32-bit 0x01020304 the shifts are 24, 16, 8 and 0,
    // giving 1, 2, 3, 4.
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = uint8_t(uint64_t(value) >> (8 * (sizeof(T) - 1 - i)));
    return stream.write(bytes, sizeof(T)) == sizeof(T);
}

} // namespace

bool SCIOStreamReader::readBytes(void* buffer, uint32_t count) {
    return m_stream->read(static_cast<uint8_t*>(buffer), count) == count;
}

bool SCIOStreamReader::readUInt8(uint8_t& value) { return readBigEndian(*m_stream, value); }
bool SCIOStreamReader::readUInt16(uint16_t& value) { return readBigEndian(*m_stream, value); }
bool SCIOStreamReader::readUInt32(uint32_t& value) { return readBigEndian(*m_stream, value); }
bool SCIOStreamReader::readUInt64(uint64_t& value) { return readBigEndian(*m_stream, value); }

bool SCIOStreamReader::writeBytes(const void* buffer, uint32_t count) {
    return m_stream->write(static_cast<const uint8_t*>(buffer), count) == count;
}

bool SCIOStreamReader::writeUInt8(uint8_t value) { return writeBigEndian(*m_stream, value); }
bool SCIOStreamReader::writeUInt16(uint16_t value) { return writeBigEndian(*m_stream, value); }
bool SCIOStreamReader::writeUInt32(uint32_t value) { return writeBigEndian(*m_stream, value); }
bool SCIOStreamReader::writeUInt64(uint64_t value) { return writeBigEndian(*m_stream, value); }

bool SCIOStreamReader::getPosition(uint64_t& position) {
    int64_t p = m_stream->tell();
    // The cast would turn a negative failure value into a huge position, so it is refused and the
    // output stays untouched.
    if (p < 0)
        return false;
    position = uint64_t(p);
    return true;
}
