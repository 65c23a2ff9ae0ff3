#pragma once
// A packet of type 7: a complete MG2 file embedded in the packet's data. Only where the bytes
// lie is recorded; they are read through a sub-stream (MG3FileSimpleContainer::openMG2Substream).

#include "sid/mg3/MG3Packet.h"

class MG3MG2Packet : public MG3Packet {
public:
    explicit MG3MG2Packet(const MG3PacketType& type) : MG3Packet(type) {}

    DBObject* clone() const override;
    // Data start = the stream's position (2001 when unknown), data end = start + length, or the
    // end of the stream for DB_LENGTH_TO_END and for a length past the end. Reads no byte.
    [[nodiscard]] SCStatus read(SCIOStreamReader& reader, int64_t length) override;
    // 2014.
    [[nodiscard]] SCStatus write(SCIOStreamReader& writer) override;
    bool equals(const MG3Packet& other) const override;

    // The embedded file's first byte and the position just past its last (stream positions).
    int64_t getDataStart() const { return m_dataStart; }
    int64_t getDataEnd() const { return m_dataEnd; }

private:
    int64_t m_dataStart = 0;
    int64_t m_dataEnd = 0;
};
