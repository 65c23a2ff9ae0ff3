/*
 * Holds a packet's bytes as an owned buffer with its length, which read replaces, clone copies
 * deeply and equals compares.
 */
#include "sid/mg3/MG3UnknownPacket.h"

#include <cstring>
#include <new>

#include "sid/mg3/MG3Status.h"

DBObject* MG3UnknownPacket::clone() const
{
    try {
        std::unique_ptr<MG3UnknownPacket> copy(new MG3UnknownPacket(getType()));
        if (m_data) {
            // At least one byte is allocated, so a copy of an empty but present buffer also has a
            // non-null pointer.
            copy->m_data.reset(new uint8_t[m_length ? m_length : 1]);
            std::memcpy(copy->m_data.get(), m_data.get(), m_length);
        }
        copy->m_length = m_length;
        return copy.release();
    } catch (...) {
        return nullptr;
    }
}

SCStatus MG3UnknownPacket::read(SCIOStreamReader& reader, int64_t length)
{
    uint64_t count = uint64_t(length);
    if (length == DB_LENGTH_TO_END) {
        int64_t remaining = 0;
        SCStatus status = dbBytesToEnd(reader.getStream(), remaining);
        if (status != SC_STATUS_SUCCESS)
            return status;
        count = uint64_t(remaining);
    }
    std::unique_ptr<uint8_t[]> bytes;
    // Reading into a local buffer leaves the old data and length untouched when the read fails.
    SCStatus status = mg3ReadPacketBytes(reader, count, -1, bytes);
    if (status != SC_STATUS_SUCCESS)
        return status;
    m_data = std::move(bytes);
    // The narrowing relies on the read above having refused counts beyond 32 bits.
    m_length = uint32_t(count);
    return SC_STATUS_SUCCESS;
}

SCStatus MG3UnknownPacket::write(SCIOStreamReader&)
{
    return MG3_STATUS_NOTREACHED;
}

bool MG3UnknownPacket::equals(const MG3Packet& other) const
{
    if (other.getPacketType() != MG3_PACKET_UNKNOWN)
        return false;
    const MG3UnknownPacket* o = dynamic_cast<const MG3UnknownPacket*>(&other);
    // The length test comes first because an empty packet may have a null buffer.
    return o && o->m_length == m_length && (m_length == 0 || mg3TextEqual(m_data.get(), o->m_data.get(), m_length));
}
