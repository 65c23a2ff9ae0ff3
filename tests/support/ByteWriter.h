#pragma once
// A small byte builder for tests: integers in a chosen byte order, raw bytes, text, and patching
// of values (lengths, offsets) once what they count is known.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

class SCIODynamicMemStream;

class ByteWriter {
public:
    enum class Endian { Little, Big };

    explicit ByteWriter(Endian endian = Endian::Little) : m_endian(endian) {}

    // Later integers use this byte order.
    ByteWriter& setEndian(Endian endian);
    Endian getEndian() const { return m_endian; }

    ByteWriter& u8(uint8_t v);
    ByteWriter& u16(uint16_t v);
    ByteWriter& u32(uint32_t v);
    ByteWriter& u64(uint64_t v);
    ByteWriter& i16(int16_t v) { return u16(uint16_t(v)); }
    ByteWriter& i32(int32_t v) { return u32(uint32_t(v)); }
    ByteWriter& i64(int64_t v) { return u64(uint64_t(v)); }
    ByteWriter& f32(float v);   // IEEE 754 bits in the current byte order
    ByteWriter& f64(double v);
    ByteWriter& bytes(const void* data, size_t size);
    ByteWriter& bytes(std::initializer_list<uint8_t> data);
    ByteWriter& bytes(const std::vector<uint8_t>& data) { return bytes(data.data(), data.size()); }
    // The characters of the text, without a terminator.
    ByteWriter& str(std::string_view text) { return bytes(text.data(), text.size()); }
    // The characters of the text and a terminating zero byte.
    ByteWriter& cstr(std::string_view text) { return str(text).u8(0); }
    ByteWriter& zeros(size_t count);
    // Zero bytes up to the next multiple of `alignment`.
    ByteWriter& align(size_t alignment);

    // Overwrites an earlier value at byte offset `at` (which must lie inside what was written).
    void patchU8(size_t at, uint8_t v);
    void patchU16(size_t at, uint16_t v);
    void patchU32(size_t at, uint32_t v);
    void patchU64(size_t at, uint64_t v);
    // Patches the 32-bit value at `at` with the number of bytes written from offset `from` on
    // (size() - from): for lengths that count from a header's start or from just past the field.
    void patchLength32(size_t at, size_t from) { patchU32(at, uint32_t(size() - from)); }

    size_t size() const { return m_data.size(); }
    const uint8_t* data() const { return m_data.data(); }
    const std::vector<uint8_t>& vector() const { return m_data; }
    std::vector<uint8_t> take() { return std::move(m_data); }
    // The first `length` bytes (all of them when larger).
    std::vector<uint8_t> prefix(size_t length) const;

private:
    void put(uint64_t v, int width);
    void patch(size_t at, uint64_t v, int width);

    Endian m_endian;
    std::vector<uint8_t> m_data;
};

// An open memory stream holding `bytes`, positioned at 0.
std::unique_ptr<SCIODynamicMemStream> makeMemStream(const std::vector<uint8_t>& bytes);
std::unique_ptr<SCIODynamicMemStream> makeMemStream(const ByteWriter& writer);
