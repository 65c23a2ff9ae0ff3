/*
 * Builds byte sequences in memory for tests and wraps them in streams. The integer and float
 * writers go through put, which grows the buffer and lets patch fill in the new bytes, so appended
 * and patched values share one byte-order rule. The order is read at each call, so setEndian
 * affects later writes and patches but not bytes already stored. makeMemStream then copies the
 * finished bytes into an opened, rewound stream.
 */
#include "support/ByteWriter.h"

#include "io/SCIODynamicMemStream.h"

#include <cstring>
#include <stdexcept>

ByteWriter& ByteWriter::setEndian(Endian endian) {
    m_endian = endian;
    return *this;
}

void ByteWriter::put(uint64_t v, int width) {
    size_t at = m_data.size();
    // Grow first: patch refuses to write past the current end.
    m_data.resize(at + size_t(width));
    patch(at, v, width);
}

void ByteWriter::patch(size_t at, uint64_t v, int width) {
    if (at + size_t(width) > m_data.size())
        throw std::out_of_range("ByteWriter: patch outside the written bytes");
    for (int i = 0; i < width; ++i) {
        // For 0x1234 in two bytes, little-endian shifts by 0 then 8 and stores 34 12; big-endian
        // shifts by 8 then 0 and stores 12 34.
        int shift = (m_endian == Endian::Little ? i : width - 1 - i) * 8;
        m_data[at + size_t(i)] = uint8_t(v >> shift);
    }
}

ByteWriter& ByteWriter::u8(uint8_t v) {
    put(v, 1);
    return *this;
}
ByteWriter& ByteWriter::u16(uint16_t v) {
    put(v, 2);
    return *this;
}
ByteWriter& ByteWriter::u32(uint32_t v) {
    put(v, 4);
    return *this;
}
ByteWriter& ByteWriter::u64(uint64_t v) {
    put(v, 8);
    return *this;
}

ByteWriter& ByteWriter::f32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

ByteWriter& ByteWriter::f64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return u64(bits);
}

ByteWriter& ByteWriter::bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + size);
    return *this;
}

ByteWriter& ByteWriter::bytes(std::initializer_list<uint8_t> data) {
    m_data.insert(m_data.end(), data.begin(), data.end());
    return *this;
}

ByteWriter& ByteWriter::zeros(size_t count) {
    m_data.resize(m_data.size() + count, 0);
    return *this;
}

ByteWriter& ByteWriter::align(size_t alignment) {
    // At size 5 with alignment 4 this adds 3 zeros; at size 8 it adds none. Testing alignment
    // first keeps 0 away from the modulo.
    if (alignment > 1 && m_data.size() % alignment != 0)
        zeros(alignment - m_data.size() % alignment);
    return *this;
}

void ByteWriter::patchU8(size_t at, uint8_t v) { patch(at, v, 1); }
void ByteWriter::patchU16(size_t at, uint16_t v) { patch(at, v, 2); }
void ByteWriter::patchU32(size_t at, uint32_t v) { patch(at, v, 4); }
void ByteWriter::patchU64(size_t at, uint64_t v) { patch(at, v, 8); }

std::vector<uint8_t> ByteWriter::prefix(size_t length) const {
    if (length > m_data.size())
        length = m_data.size();
    return std::vector<uint8_t>(m_data.begin(), m_data.begin() + std::ptrdiff_t(length));
}

std::unique_ptr<SCIODynamicMemStream> makeMemStream(const std::vector<uint8_t>& bytes) {
    auto stream = std::make_unique<SCIODynamicMemStream>();
    if (stream->initialize(uint32_t(bytes.size()), 1.6f) != 0 || stream->open() != 0)
        throw std::runtime_error("makeMemStream: memory stream set-up failed");
    if (!bytes.empty() && stream->write(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        throw std::runtime_error("makeMemStream: write failed");
    // Writing leaves the position after the data, so rewind for the reader.
    if (stream->seek(0, SCIOSeekDir::Begin) != 0)
        throw std::runtime_error("makeMemStream: seek failed");
    return stream;
}

std::unique_ptr<SCIODynamicMemStream> makeMemStream(const ByteWriter& writer) {
    return makeMemStream(writer.vector());
}
