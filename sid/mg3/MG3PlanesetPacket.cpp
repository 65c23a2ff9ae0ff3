/*
 * Reads the ten fixed bytes at the head of a planeset's data and turns them, with the key's
 * version bytes, into the layout that plane readers work from. The read call notes where the plane
 * data start and how long the packet is, and getLayout derives file positions from these, so it
 * needs a completed read. Writing is refused with a status.
 */
#include "sid/mg3/MG3PlanesetPacket.h"

#include <new>

#include "sid/mg3/MG3Status.h"

DBObject* MG3PlanesetPacket::clone() const
{
    try {
        MG3PlanesetPacket* copy = new MG3PlanesetPacket(getType());
        copy->m_ordering = m_ordering;
        copy->m_planeLayout = m_planeLayout;
        copy->m_planesetValue = m_planesetValue;
        // The data position is not copied, so getLayout on the copy gives 0 for both dataStart and
        // dataEnd.
        copy->m_dataLength = m_dataLength;
        return copy;
    } catch (...) {
        return nullptr;
    }
}

SCStatus MG3PlanesetPacket::read(SCIOStreamReader& reader, int64_t length)
{
    if (getMajorVersion() != 0 || getMinorVersion() > 1)
        return MG3_STATUS_BAD_VERSION;
    uint64_t value = 0;
    if (!reader.readUInt8(m_ordering) || !reader.readUInt8(m_planeLayout) || !reader.readUInt64(value))
        return MG3_STATUS_READ_ERROR;
    m_planesetValue = int64_t(value);
    m_dataPosition = reader.getStream().tell();
    if (m_dataPosition < 0)
        return MG3_STATUS_READ_ERROR;
    m_dataLength = length;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3PlanesetPacket::write(SCIOStreamReader&)
{
    return MG3_STATUS_NOTREACHED;
}

SCStatus MG3PlanesetPacket::notReached()
{
    return MG3_STATUS_NOTREACHED;
}

bool MG3PlanesetPacket::equals(const MG3Packet& other) const
{
    const MG3PlanesetPacket* o = dynamic_cast<const MG3PlanesetPacket*>(&other);
    return o && other.getPacketType() == MG3_PACKET_PLANESET && o->m_ordering == m_ordering &&
           o->m_planeLayout == m_planeLayout && o->m_planesetValue == m_planesetValue;
}

MG3PlanesetLayout MG3PlanesetPacket::getLayout() const
{
    MG3PlanesetLayout layout;
    layout.ordering = m_ordering;
    layout.layout = m_planeLayout;
    layout.sizeFigure = m_planesetValue;
    // With position 110 and length 500, the data begin at 100, so dataStart is 110 and dataEnd
    // 600. A negative length leaves dataEnd at 0.
    layout.dataStart = uint64_t(m_dataPosition);
    // The packet's data begin ten bytes before the plane data.
    if (m_dataLength >= 0 && m_dataPosition >= 10 && uint64_t(m_dataLength) <= UINT64_MAX - uint64_t(m_dataPosition - 10))
        layout.dataEnd = uint64_t(m_dataPosition - 10) + uint64_t(m_dataLength);
    layout.majorVersion = getMajorVersion();
    layout.minorVersion = getMinorVersion();
    layout.keyHeaderSize = uint32_t(getType().getHeaderSize());
    return layout;
}
