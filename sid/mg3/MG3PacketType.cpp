/*
 * Reads and writes the variable-length packet header and matches packet keys. The width byte
 * decides how many bytes the later fields take, so a header can only be read in order. Writing has
 * two phases: writeHeader leaves a placeholder length and reports its position, the caller writes
 * the data, and patchLength goes back to fill in the size. The width byte, writeHeader and
 * getHeaderSize must keep to the same rules for which fields are present and how wide they are.
 */
#include "sid/mg3/MG3PacketType.h"

#include <new>

#include "sid/mg3/MG3Status.h"

namespace {

constexpr uint8_t kVersionFlag = 0x40;
constexpr uint8_t kReservedBits = 0x80 | 0x20 | 0x10;

// A big-endian unsigned field of 0, 1, 2, 4 or 8 bytes (0 bytes: absent, reads as 0).
bool readField(SCIOStreamReader& reader, uint32_t bytes, uint64_t& value)
{
    value = 0;
    switch (bytes) {
    case 1: {
        uint8_t v = 0;
        if (!reader.readUInt8(v))
            return false;
        value = v;
        return true;
    }
    case 2: {
        uint16_t v = 0;
        if (!reader.readUInt16(v))
            return false;
        value = v;
        return true;
    }
    case 4: {
        uint32_t v = 0;
        if (!reader.readUInt32(v))
            return false;
        value = v;
        return true;
    }
    case 8:
        return reader.readUInt64(value);
    // From the width tables only 0 gets here: nothing is read and the 0 set above stands.
    default:
        return true;
    }
}

bool readKey(SCIOStreamReader& reader, uint32_t bytes, uint32_t& value)
{
    uint64_t v = 0;
    if (!readField(reader, bytes, v))
        return false;
    // The cast loses nothing, as the callers ask for at most 4 bytes.
    value = uint32_t(v);
    return true;
}

// Takes a width code, not a byte count as readKey does: code 3 writes four bytes, and code 0
// writes nothing and succeeds.
bool writeKey(SCIOStreamReader& writer, uint8_t code, uint32_t value)
{
    switch (code) {
    case 1:
        return writer.writeUInt8(uint8_t(value));
    case 2:
        return writer.writeUInt16(uint16_t(value));
    case 3:
        return writer.writeUInt32(value);
    default:
        return true;
    }
}

// The 64-bit parameters hold both the key wildcard 0xFFFFFFFF and the type wildcard -1 unchanged,
// so one test serves both.
bool keysDiffer(int64_t a, int64_t b, int64_t any)
{
    return a != any && b != any && a != b;
}

} // namespace

MG3PacketType::MG3PacketType(int32_t packetType, uint32_t key1, uint32_t key2, uint32_t key3,
                             uint8_t majorVersion, uint8_t minorVersion)
    : m_packetType(packetType),
      m_majorVersion(majorVersion),
      m_minorVersion(minorVersion),
      m_key1(key1),
      m_key2(key2),
      m_key3(key3)
{
}

DBObjectType* MG3PacketType::clone() const
{
    MG3PacketType* copy =
        new (std::nothrow) MG3PacketType(m_packetType, m_key1, m_key2, m_key3, m_majorVersion, m_minorVersion);
    if (copy && m_fromStream) {
        copy->m_fromStream = true;
        copy->m_headerPosition = m_headerPosition;
        copy->m_headerLength = m_headerLength;
    }
    return copy;
}

bool MG3PacketType::matches(const DBObjectType& other) const
{
    const MG3PacketType* key = dynamic_cast<const MG3PacketType*>(&other);
    return key && matchKeys(*key);
}

bool MG3PacketType::matchKeys(const MG3PacketType& other) const
{
    // A wildcard works on either side: a query of type 2, key1 3 and the rest wildcards matches a
    // stored 2, 3, 0, 9, and a stored key of 0xFFFFFFFF matches any query value. Matching is
    // therefore not an equality: two keys that match a third need not match each other.
    return !(keysDiffer(m_packetType, other.m_packetType, MG3_PACKET_TYPE_ANY) ||
             keysDiffer(m_key1, other.m_key1, MG3_KEY_ANY) || keysDiffer(m_key2, other.m_key2, MG3_KEY_ANY) ||
             keysDiffer(m_key3, other.m_key3, MG3_KEY_ANY));
}

bool matchPacketKeys(const MG3PacketType& key, const MG3PacketType& other)
{
    return key.matchKeys(other);
}

uint8_t MG3PacketType::keyWidthCode(uint32_t value)
{
    // Zero needs no bytes, because readHeader gives 0 for an absent key.
    if (value == 0)
        return 0;
    if (value < 256)
        return 1;
    if (value < 65536)
        return 2;
    return 3;
}

uint32_t MG3PacketType::keyWidthBytes(uint8_t code)
{
    static const uint32_t kBytes[4] = {0, 1, 2, 4};
    // The mask keeps the index inside the four-entry table for any code.
    return kBytes[code & 3];
}

uint32_t MG3PacketType::lengthWidthBytes(uint8_t code)
{
    static const uint32_t kBytes[4] = {1, 2, 4, 8};
    return kBytes[code & 3];
}

uint8_t MG3PacketType::makeWidthByte() const
{
    // The low bits 3 select an eight-byte length, which must agree with the placeholder in
    // writeHeader. With key1 1, key2 0, key3 9 and key4 0 the result is 0x40 | 0x03 | 0x04 = 0x47.
    uint8_t width = uint8_t(keyWidthCode(m_key1) << 6 | keyWidthCode(m_key2) << 4 | 3);
    if (m_key4 != 0)
        width |= 0x08;
    if (m_key3 != 0)
        width |= 0x04;
    return width;
}

void MG3PacketType::decodeWidthByte(uint8_t widthByte, uint8_t& key1Code, uint8_t& key2Code, bool& hasKey4,
                                    bool& hasKey3, uint8_t& lengthCode)
{
    // For 0x47 this gives key1 code 1, key2 code 0, no key4, a key3 and length code 3.
    key1Code = uint8_t(widthByte >> 6 & 3);
    key2Code = uint8_t(widthByte >> 4 & 3);
    hasKey4 = (widthByte & 0x08) != 0;
    hasKey3 = (widthByte & 0x04) != 0;
    lengthCode = uint8_t(widthByte & 3);
}

SCStatus MG3PacketType::readHeader(SCIOStreamReader& reader, int64_t& dataLength)
{
    SCIOStreamInf& stream = reader.getStream();
    m_fromStream = true;
    // Taken before the first byte is read, so that the header length can be worked out as a
    // difference at the end.
    m_headerPosition = stream.tell();
    if (m_headerPosition < 0)
        return MG3_STATUS_READ_ERROR;

    uint8_t typeByte = 0;
    uint8_t widthByte = 0;
    if (!reader.readUInt8(typeByte) || !reader.readUInt8(widthByte))
        return MG3_STATUS_READ_ERROR;
    m_packetType = typeByte & 0x0F;
    uint8_t key1Code, key2Code, lengthCode;
    bool hasKey4, hasKey3;
    decodeWidthByte(widthByte, key1Code, key2Code, hasKey4, hasKey3, lengthCode);

    // An absent key is set to 0 instead of keeping its old value; otherwise the wildcards from
    // createType would survive and match everything.
    if (!readKey(reader, keyWidthBytes(key1Code), m_key1) || !readKey(reader, keyWidthBytes(key2Code), m_key2) ||
        !readKey(reader, hasKey4 ? 4 : 0, m_key4) || !readKey(reader, hasKey3 ? 4 : 0, m_key3))
        return MG3_STATUS_READ_ERROR;

    // Cleared first, since the stream holds version bytes only when the flag is set.
    m_majorVersion = 0;
    m_minorVersion = 0;
    if ((typeByte & kVersionFlag) && (!reader.readUInt8(m_majorVersion) || !reader.readUInt8(m_minorVersion)))
        return MG3_STATUS_READ_ERROR;

    uint64_t length = 0;
    if (!readField(reader, lengthWidthBytes(lengthCode), length))
        return MG3_STATUS_READ_ERROR;
    // Eight bytes of FF become -1 here, while a four-byte FFFFFFFF stays the plain length
    // 4294967295.
    dataLength = int64_t(length);

    int64_t end = stream.tell();
    if (end < 0)
        return MG3_STATUS_READ_ERROR;
    m_headerLength = end - m_headerPosition;
    // Reserved bits are tested last, so the header length and dataLength are already set when the
    // header is refused.
    return (typeByte & kReservedBits) ? MG3_STATUS_BAD_VERSION : SC_STATUS_SUCCESS;
}

SCStatus MG3PacketType::writeHeader(SCIOStreamReader& writer, int64_t& lengthFieldPosition)
{
    const bool versions = m_majorVersion != 0 || m_minorVersion != 0;
    uint8_t typeByte = uint8_t(m_packetType & 0x0F);
    if (versions)
        typeByte |= kVersionFlag;
    // The order must mirror readHeader, with key4 before key3; the || chain stops at the first
    // failed write.
    if (!writer.writeUInt8(typeByte) || !writer.writeUInt8(makeWidthByte()) ||
        !writeKey(writer, keyWidthCode(m_key1), m_key1) || !writeKey(writer, keyWidthCode(m_key2), m_key2) ||
        (m_key4 != 0 && !writer.writeUInt32(m_key4)) || (m_key3 != 0 && !writer.writeUInt32(m_key3)) ||
        (versions && (!writer.writeUInt8(m_majorVersion) || !writer.writeUInt8(m_minorVersion))))
        return MG3_STATUS_WRITE_ERROR;
    lengthFieldPosition = writer.getStream().tell();
    if (lengthFieldPosition < 0)
        return MG3_STATUS_WRITE_ERROR;
    // Eight bytes are reserved whatever the size, so patchLength can overwrite them in place
    // without moving the data.
    return writer.writeUInt64(0x00000000FFFFFFFFull) ? SC_STATUS_SUCCESS : MG3_STATUS_WRITE_ERROR;
}

SCStatus MG3PacketType::patchLength(SCIOStreamReader& writer, int64_t lengthFieldPosition, int64_t dataLength)
{
    SCIOStreamInf& stream = writer.getStream();
    // The end of the data is kept so that the last seek can return there and the next write
    // continues after the packet.
    int64_t end = stream.tell();
    if (end < 0)
        return MG3_STATUS_IO_ERROR;
    SCStatus status = stream.seek(lengthFieldPosition, SCIOSeekDir::Begin);
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (!writer.writeUInt64(uint64_t(dataLength)))
        return MG3_STATUS_WRITE_ERROR;
    return stream.seek(end, SCIOSeekDir::Begin);
}

int64_t MG3PacketType::getHeaderSize() const
{
    // 2 covers the type and width bytes and 8 the length field. With key1 1, key2 0, key3 9, no
    // key4 and no versions the size is 2 + 1 + 0 + 8 + 4 = 15.
    int64_t size = 2 + keyWidthBytes(keyWidthCode(m_key1)) + keyWidthBytes(keyWidthCode(m_key2)) + 8;
    if (m_key3 != 0)
        size += 4;
    if (m_key4 != 0)
        size += 4;
    if (m_majorVersion != 0 || m_minorVersion != 0)
        size += 2;
    return size;
}
