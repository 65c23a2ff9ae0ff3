#pragma once
// The base of the objects of the MG3 packet database: a packet knows its key (MG3PacketType)
// and compares itself with another packet.

#include <cstdint>

#include "sid/mg3/DB.h"
#include "sid/mg3/MG3PacketType.h"

class MG3Packet : public DBObject {
public:
    // True when the other packet is of the same class and holds the same data.
    virtual bool equals(const MG3Packet& other) const = 0;

    const MG3PacketType& getType() const { return static_cast<const MG3PacketType&>(getObjectType()); }
    int32_t getPacketType() const { return getType().getPacketType(); }
    uint8_t getMajorVersion() const { return getType().getMajorVersion(); }
    uint8_t getMinorVersion() const { return getType().getMinorVersion(); }

protected:
    // Throws SCUtilException with 8 when the key cannot be copied.
    explicit MG3Packet(const MG3PacketType& type) : DBObject(type) {}
    MG3Packet(const MG3Packet& other) = default;
};

// The packet of the key's type, empty, owned by the caller: type 0 MG3UnknownPacket, 1
// MG3HeaderPacket, 2 MG3MetadataPacket, 4 MG3PlanesetPacket, 7 MG3MG2Packet. Null for any other
// type and when memory is short.
MG3Packet* createPacket(const MG3PacketType& key);

// Byte arrays compared as text of at most `length` bytes: equal up to the first zero byte both
// share at the same place.
bool mg3TextEqual(const uint8_t* a, const uint8_t* b, uint32_t length);

// Reads `count` bytes for a packet body into a new array (owned by the caller) after checking
// that the stream holds them: 2001 when it does not or count exceeds `limit`, 2012 when memory is
// short.
[[nodiscard]] SCStatus mg3ReadPacketBytes(SCIOStreamReader& reader, uint64_t count, int64_t limit,
                                          std::unique_ptr<uint8_t[]>& out);
