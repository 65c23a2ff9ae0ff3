#pragma once
// A packet of type 2: a uint32 length and that many metadata bytes. key1 names what the bytes
// are (1 classical metadata records, 3 the image record), key3 the image id; key2 is 0.

#include <memory>

#include "sid/mg3/MG3Packet.h"

class MG3MetadataPacket : public MG3Packet {
public:
    explicit MG3MetadataPacket(const MG3PacketType& type) : MG3Packet(type) {}

    DBObject* clone() const override;
    // 2001 when the length word is short or the inner length exceeds the bytes the packet holds
    // after it (checked before anything is allocated); 2012 when memory is short.
    [[nodiscard]] SCStatus read(SCIOStreamReader& reader, int64_t length) override;
    // The length word and the bytes; 2002 on a short write.
    [[nodiscard]] SCStatus write(SCIOStreamReader& writer) override;
    // Type 2 with the same length and the same bytes compared as text.
    bool equals(const MG3Packet& other) const override;

    // Copies the bytes in (for writing a packet); 2012 when memory is short.
    [[nodiscard]] SCStatus setData(const uint8_t* data, uint32_t length);

    // The metadata bytes without their length word.
    uint32_t getLength() const { return m_length; }
    const uint8_t* getData() const { return m_data.get(); }

private:
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_length = 0;
};
