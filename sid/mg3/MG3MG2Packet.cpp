#include "sid/mg3/MG3MG2Packet.h"

#include <new>

#include "sid/mg3/MG3Status.h"

DBObject* MG3MG2Packet::clone() const
{
    try {
        MG3MG2Packet* copy = new MG3MG2Packet(getType());
        copy->m_dataStart = m_dataStart;
        copy->m_dataEnd = m_dataEnd;
        return copy;
    } catch (...) {
        return nullptr;
    }
}

SCStatus MG3MG2Packet::read(SCIOStreamReader& reader, int64_t length)
{
    SCIOStreamInf& stream = reader.getStream();
    m_dataStart = stream.tell();
    if (m_dataStart < 0)
        return MG3_STATUS_READ_ERROR;
    // "To the end" spans the rest of the stream, like an unknown packet's data; a length past
    // the end is cut there, so the embedded file's size is never more than the bytes present
    // (its reader checks its own counts against that size).
    int64_t remaining = 0;
    SCStatus status = dbBytesToEnd(stream, remaining);
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (length == DB_LENGTH_TO_END || length < 0 || length > remaining)
        length = remaining;
    m_dataEnd = m_dataStart + length;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3MG2Packet::write(SCIOStreamReader&)
{
    return MG3_STATUS_NOTREACHED;
}

bool MG3MG2Packet::equals(const MG3Packet& other) const
{
    const MG3MG2Packet* o = dynamic_cast<const MG3MG2Packet*>(&other);
    return o && other.getPacketType() == MG3_PACKET_MG2 && o->m_dataStart == m_dataStart &&
           o->m_dataEnd == m_dataEnd;
}
