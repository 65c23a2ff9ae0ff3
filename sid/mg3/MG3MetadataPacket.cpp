/*
 * Holds a block of metadata bytes behind a 32-bit length word and can copy, load, store and
 * compare it. Both ways of filling a packet, setData from memory and read from a stream, build the
 * new array in a local pointer and replace m_data and m_length together only on success. A failed
 * call therefore leaves the earlier contents as they were.
 */
#include "sid/mg3/MG3MetadataPacket.h"

#include <cstring>
#include <new>

#include "sid/mg3/MG3Status.h"

DBObject* MG3MetadataPacket::clone() const
{
    try {
        // The unique_ptr frees the unfinished copy if setData fails; release gives it to the
        // caller only once the bytes are in.
        std::unique_ptr<MG3MetadataPacket> copy(new MG3MetadataPacket(getType()));
        if (copy->setData(m_data.get(), m_length) != SC_STATUS_SUCCESS)
            return nullptr;
        return copy.release();
    } catch (...) {
        return nullptr;
    }
}

SCStatus MG3MetadataPacket::setData(const uint8_t* data, uint32_t length)
{
    // Length 0 still allocates one byte, so m_data is non-null after success; data is not touched
    // then and may be null.
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length ? length : 1]);
    if (!bytes)
        return MG3_STATUS_OUT_OF_MEMORY;
    if (length)
        std::memcpy(bytes.get(), data, length);
    m_data = std::move(bytes);
    m_length = length;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3MetadataPacket::read(SCIOStreamReader& reader, int64_t length)
{
    uint32_t inner = 0;
    if (!reader.readUInt32(inner))
        return MG3_STATUS_READ_ERROR;
    // The bytes after the length word that the packet holds; "to the end" and lengths past the
    // end are bounded by the stream in mg3ReadPacketBytes.
    int64_t limit = -1;
    if (length != DB_LENGTH_TO_END) {
        if (length < 4)
            return MG3_STATUS_READ_ERROR;
        // The length word takes 4 of the packet's bytes: a packet of 20 bytes leaves 16, so an
        // inner length of 17 is refused.
        limit = length - 4;
    }
    std::unique_ptr<uint8_t[]> bytes;
    SCStatus status = mg3ReadPacketBytes(reader, inner, limit, bytes);
    if (status != SC_STATUS_SUCCESS)
        return status;
    m_data = std::move(bytes);
    m_length = inner;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3MetadataPacket::write(SCIOStreamReader& writer)
{
    if (!writer.writeUInt32(m_length) || (m_length && !writer.writeBytes(m_data.get(), m_length)))
        return MG3_STATUS_WRITE_ERROR;
    return SC_STATUS_SUCCESS;
}

bool MG3MetadataPacket::equals(const MG3Packet& other) const
{
    const MG3MetadataPacket* o = dynamic_cast<const MG3MetadataPacket*>(&other);
    return o && other.getPacketType() == MG3_PACKET_METADATA && o->m_length == m_length &&
           (m_length == 0 || mg3TextEqual(m_data.get(), o->m_data.get(), m_length));
}
