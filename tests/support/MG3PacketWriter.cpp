/*
 * Builds MG3 bytes from plain values, with multi-byte numbers big-endian. The body encoders make
 * the data of one packet, MG3FileAssembler appends it behind a header from encodeMG3PacketHeader
 * and notes the offsets, and writeTempFile puts finished bytes on disk. Values are not checked
 * against each other, so a test can write widths, lengths or flags that disagree with the data.
 */
#include "support/MG3PacketWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "support/ByteWriter.h"

namespace {

// Value 0 takes no bytes at all, 255 takes one, 256 two and 65536 four; there is no three-byte
// width.
int narrowest(uint32_t v)
{
    return v == 0 ? 0 : v < 256 ? 1 : v < 65536 ? 2 : 4;
}

uint8_t widthCode(int bytes)
{
    return bytes == 0 ? 0 : bytes == 1 ? 1 : bytes == 2 ? 2 : 3;
}

// Numbered differently from widthCode, since a length has no code for absent: one byte is code 0
// here but code 1 for a key.
uint8_t lengthCode(int bytes)
{
    return bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
}

void putWidth(ByteWriter& w, int bytes, uint64_t v)
{
    switch (bytes) {
    case 0:
        break;
    case 1:
        w.u8(uint8_t(v));
        break;
    case 2:
        w.u16(uint16_t(v));
        break;
    case 4:
        w.u32(uint32_t(v));
        break;
    default:
        w.u64(v);
        break;
    }
}

} // namespace

MG3HeaderSpec MG3HeaderSpec::make(uint8_t type, uint32_t key1, uint32_t key2, uint32_t key3)
{
    MG3HeaderSpec s;
    s.type = type;
    s.key1 = key1;
    s.key2 = key2;
    s.key3 = key3;
    return s;
}

// A negative width or presence setting is derived from the value; others are obeyed even if the
// value does not fit. With key1 300, key3 1 and the rest default, key1 takes two bytes (code 2)
// and the eight-byte length has code 3, so the width byte is 0x80 | 0x04 | 0x03 = 0x87.
std::vector<uint8_t> encodeMG3PacketHeader(const MG3HeaderSpec& s, uint64_t dataSize)
{
    const int k1 = s.key1Width >= 0 ? s.key1Width : narrowest(s.key1);
    const int k2 = s.key2Width >= 0 ? s.key2Width : narrowest(s.key2);
    const bool k3 = s.key3Present >= 0 ? s.key3Present != 0 : s.key3 != 0;
    const bool k4 = s.key4Present >= 0 ? s.key4Present != 0 : s.key4 != 0;
    const bool versions =
        s.versionsPresent >= 0 ? s.versionsPresent != 0 : (s.majorVersion != 0 || s.minorVersion != 0);

    ByteWriter w(ByteWriter::Endian::Big);
    w.u8(uint8_t((s.type & 0x0F) | (versions ? 0x40 : 0) | s.extraTypeBits));
    w.u8(uint8_t(widthCode(k1) << 6 | widthCode(k2) << 4 | (k4 ? 0x08 : 0) | (k3 ? 0x04 : 0) |
                 lengthCode(s.lengthWidth)));
    putWidth(w, k1, s.key1);
    putWidth(w, k2, s.key2);
    if (k4)
        w.u32(s.key4);
    if (k3)
        w.u32(s.key3);
    if (versions)
        w.u8(s.majorVersion).u8(s.minorVersion);
    // Only the low bytes that fit the width are written: 300 in a one-byte field comes out as 44.
    putWidth(w, s.lengthWidth, s.length ? *s.length : dataSize);
    return w.take();
}

MG3FileAssembler::MG3FileAssembler(uint8_t v0, uint8_t v1, uint8_t v2, uint8_t v3)
{
    m_bytes = {'m', 's', 'i', 'd', v0, v1, v2, v3};
}

// Offsets come from the buffer size around each append, so dataEnd marks the bytes really added
// even when spec.length announces another size.
size_t MG3FileAssembler::addPacket(const MG3HeaderSpec& spec, const std::vector<uint8_t>& data)
{
    MG3PacketPosition p;
    p.headerStart = m_bytes.size();
    std::vector<uint8_t> header = encodeMG3PacketHeader(spec, data.size());
    m_bytes.insert(m_bytes.end(), header.begin(), header.end());
    p.dataStart = m_bytes.size();
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    p.dataEnd = m_bytes.size();
    m_positions.push_back(p);
    return m_positions.size() - 1;
}

void MG3FileAssembler::addRaw(const std::vector<uint8_t>& bytes)
{
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> encodeMG3HeaderBody(uint64_t flags, const MG3TestImageInfo& i,
                                         const std::optional<MG3TestCrop>& crop)
{
    ByteWriter w(ByteWriter::Endian::Big);
    w.u64(flags);
    w.u32(i.width).u32(i.height).u8(i.levels).u16(i.bands).u8(i.planesPerBand).u16(i.subblockSize);
    w.u8(i.precision).i32(i.minValue).i32(i.maxValue).u8(i.colorCode).u8(i.infoByte1).u8(i.colorTransform);
    w.u32(i.infoWord3).u8(i.infoByte2).u8(i.infoByte3);
    if (crop)
        w.u32(crop->x0).u32(crop->y0).u32(crop->x1).u32(crop->y1).u8(crop->level);
    return w.take();
}

std::vector<uint8_t> encodeMG3MetadataBody(const std::vector<uint8_t>& bytes, std::optional<uint32_t> innerLength)
{
    ByteWriter w(ByteWriter::Endian::Big);
    w.u32(innerLength ? *innerLength : uint32_t(bytes.size()));
    w.bytes(bytes);
    return w.take();
}

std::vector<uint8_t> encodeMG3PlanesetBody(uint8_t ordering, uint8_t layout, uint64_t value,
                                           const std::vector<uint8_t>& planeData)
{
    ByteWriter w(ByteWriter::Endian::Big);
    w.u8(ordering).u8(layout).u64(value).bytes(planeData);
    return w.take();
}

// Negative samples are passed as two's complement: 0xFFFFFFFF with kind 8 is written as 0xFFFF,
// which is -1. The band count is not compared with the number of values.
std::vector<uint8_t> encodeMG3PixelRecord(uint16_t bands, uint8_t kind, const std::vector<uint32_t>& values)
{
    ByteWriter w(ByteWriter::Endian::Big);
    w.u16(bands).u8(kind);
    for (uint32_t v : values) {
        if (kind == 7 || kind == 8)
            w.u16(uint16_t(v));
        else
            w.u8(uint8_t(v));
    }
    return w.take();
}

// The pixel records are copied as given, so they must already be encoded, as encodeMG3PixelRecord
// does. Flags 3 give 1 + 48 + 4 = 53 bytes.
std::vector<uint8_t> encodeMG3ImageRecord(uint8_t flags, const double (&geo)[6], uint32_t value,
                                          const std::vector<uint8_t>& noDataPixel,
                                          const std::vector<uint8_t>& backgroundPixel)
{
    ByteWriter w(ByteWriter::Endian::Big);
    w.u8(flags);
    if (flags & 1)
        for (double d : geo)
            w.f64(d);
    if (flags & 2)
        w.u32(value);
    if (flags & 4)
        w.bytes(noDataPixel);
    if (flags & 8)
        w.bytes(backgroundPixel);
    return w.take();
}

std::string writeTempFile(const std::vector<uint8_t>& bytes, const char* tag)
{
    std::string pattern = std::string("/tmp/sarvo-") + tag + "-XXXXXX";
    // mkstemp replaces the XXXXXX in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return std::string();
    size_t done = 0;
    // write may take fewer bytes than asked, so it resumes where it stopped; a result of 0 counts
    // as failure, which keeps the loop from spinning.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return std::string();
        }
        done += size_t(n);
    }
    ::close(fd);
    return std::string(name.data());
}
