#pragma once
// A packet of type 0: its data bytes held verbatim.

#include <memory>

#include "sid/mg3/MG3Packet.h"

class MG3UnknownPacket : public MG3Packet {
public:
    explicit MG3UnknownPacket(const MG3PacketType& type) : MG3Packet(type) {}

    DBObject* clone() const override;
    // Keeps the data (to the end of the stream for DB_LENGTH_TO_END). 2001 when the stream holds
    // fewer bytes than the length or the length does not fit 32 bits (checked before anything is
    // allocated); 2012 when memory is short.
    [[nodiscard]] SCStatus read(SCIOStreamReader& reader, int64_t length) override;
    // 2014: unknown packets are copied, never written from their object.
    [[nodiscard]] SCStatus write(SCIOStreamReader& writer) override;
    bool equals(const MG3Packet& other) const override;

    uint32_t getLength() const { return m_length; }
    const uint8_t* getData() const { return m_data.get(); }

private:
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_length = 0;
};
