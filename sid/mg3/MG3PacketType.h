#pragma once
// The key of an MG3 packet and the codec of its variable-length header.
//
// Header on disk (big-endian), in this order:
//   type byte    bits 0-3 the packet type; 0x40 the two version bytes follow; 0x80, 0x20 and
//                0x10 reserved (a header with one of them is read whole, then refused with 2006)
//   width byte   bits 7-6 width of key1, bits 5-4 width of key2 (0 absent, 1 one byte, 2 two,
//                3 four); bit 3 key4 present, bit 2 key3 present (four bytes each); bits 1-0
//                width of the length (0 one byte, 1 two, 2 four, 3 eight)
//   key1, key2, key4, key3 (key4 comes first), majorVersion, minorVersion, length
// An absent key reads as 0. An eight-byte length with all bits set means: up to the end of the
// stream.

#include <cstdint>

#include "sid/mg3/DB.h"

// The value of a key, or of the packet type, that matches any value.
constexpr uint32_t MG3_KEY_ANY = 0xFFFFFFFFu;
constexpr int32_t MG3_PACKET_TYPE_ANY = -1;

// Packet types the system knows.
enum MG3PacketTypeCode : int32_t {
    MG3_PACKET_UNKNOWN = 0,
    MG3_PACKET_HEADER = 1,
    MG3_PACKET_METADATA = 2,
    MG3_PACKET_PLANESET = 4,
    MG3_PACKET_MG2 = 7,
};

class MG3PacketType : public DBObjectType {
public:
    // key4 is 0 and the key does not come from a stream. Use MG3_PACKET_TYPE_ANY and
    // MG3_KEY_ANY for wildcards in a query key.
    MG3PacketType(int32_t packetType, uint32_t key1, uint32_t key2, uint32_t key3, uint8_t majorVersion,
                  uint8_t minorVersion);

    // Copies type, version bytes, key1, key2 and key3 (key4 becomes 0); the header position and
    // length only when this key was read from a stream.
    DBObjectType* clone() const override;
    // matchKeys with another MG3PacketType.
    bool matches(const DBObjectType& other) const override;
    // 2001 on a short read or an unknown position, 2006 when a reserved bit of the type byte is
    // set (after the whole header has been read).
    [[nodiscard]] SCStatus readHeader(SCIOStreamReader& reader, int64_t& dataLength) override;
    // 2004 when the current position is unknown, 2002 on a short write, else the seeks' status.
    [[nodiscard]] SCStatus patchLength(SCIOStreamReader& writer, int64_t lengthFieldPosition,
                                       int64_t dataLength) override;
    // The canonical header: narrowest key widths, key3 and key4 only when non-zero, version
    // bytes only when either is non-zero, and an eight-byte placeholder length
    // (00 00 00 00 FF FF FF FF) for patchLength. 2002 on a short write.
    [[nodiscard]] SCStatus writeHeader(SCIOStreamReader& writer, int64_t& lengthFieldPosition) override;

    // The keys match unless, for the packet type, key1, key2 or key3, both values differ from
    // the wildcard and from each other. Version bytes, key4 and the stream fields play no part.
    bool matchKeys(const MG3PacketType& other) const;

    // Bytes that writeHeader writes for this key (where a written packet's data begin).
    int64_t getHeaderSize() const;

    // The width code of a key value: 0 for 0, 1 below 256, 2 below 65536, else 3.
    static uint8_t keyWidthCode(uint32_t value);
    // Bytes of a key width code (0, 1, 2, 4) and of a length width code (1, 2, 4, 8).
    static uint32_t keyWidthBytes(uint8_t code);
    static uint32_t lengthWidthBytes(uint8_t code);
    // The width byte of the canonical header of this key.
    uint8_t makeWidthByte() const;
    static void decodeWidthByte(uint8_t widthByte, uint8_t& key1Code, uint8_t& key2Code, bool& hasKey4,
                                bool& hasKey3, uint8_t& lengthCode);

    int32_t getPacketType() const { return m_packetType; }
    uint8_t getMajorVersion() const { return m_majorVersion; }
    uint8_t getMinorVersion() const { return m_minorVersion; }
    uint32_t getKey1() const { return m_key1; }
    uint32_t getKey2() const { return m_key2; }
    uint32_t getKey3() const { return m_key3; }
    uint32_t getKey4() const { return m_key4; }
    // True when the key was filled by readHeader; the header's stream position (of the type
    // byte) and its length in bytes are then known.
    bool isFromStream() const { return m_fromStream; }
    int64_t getHeaderPosition() const { return m_headerPosition; }
    int64_t getHeaderLength() const { return m_headerLength; }

    void setKey4(uint32_t key4) { m_key4 = key4; }

private:
    int32_t m_packetType;
    uint8_t m_majorVersion;
    uint8_t m_minorVersion;
    uint32_t m_key1;
    uint32_t m_key2;
    uint32_t m_key3;
    uint32_t m_key4 = 0;
    bool m_fromStream = false;
    int64_t m_headerPosition = 0;
    int64_t m_headerLength = 0;
};

// The default matcher of packet queries: key.matchKeys(other).
bool matchPacketKeys(const MG3PacketType& key, const MG3PacketType& other);
