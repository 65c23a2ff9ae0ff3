/*
 * Adapts the generic database to MG3 packets: it puts the version head before the packets,
 * supplies the key and packet objects, and answers queries by key. A query compares stored keys
 * first and calls getObject only for proxies it has selected.
 */
#include "sid/mg3/MG3PacketDB.h"

#include <new>

#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3MG2Packet.h"
#include "sid/mg3/MG3MetadataPacket.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3Status.h"
#include "sid/mg3/MG3UnknownPacket.h"

MG3Packet* createPacket(const MG3PacketType& key)
{
    // A constructor throws when the key cannot be copied, and new throws when memory is short.
    // Both become null, so a caller cannot tell them from an unknown packet type.
    try {
        switch (key.getPacketType()) {
        case MG3_PACKET_UNKNOWN:
            return new MG3UnknownPacket(key);
        case MG3_PACKET_HEADER:
            return new MG3HeaderPacket(key);
        case MG3_PACKET_METADATA:
            return new MG3MetadataPacket(key);
        case MG3_PACKET_PLANESET:
            return new MG3PlanesetPacket(key);
        case MG3_PACKET_MG2:
            return new MG3MG2Packet(key);
        default:
            return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

namespace {

bool matches(MG3PacketDB::PacketMatcher matcher, const MG3PacketType& key, const DBObjectType& stored)
{
    // The cast is unchecked, so each stored key has to be an MG3PacketType, as createType makes
    // them.
    const MG3PacketType& other = static_cast<const MG3PacketType&>(stored);
    return matcher ? matcher(key, other) : matchPacketKeys(key, other);
}

} // namespace

SCStatus MG3PacketDB::initialize()
{
    return SC_STATUS_SUCCESS;
}

SCStatus MG3PacketDB::read(SCIOStreamReader& reader)
{
    SCStatus status = m_version.read(reader.getStream());
    if (status != SC_STATUS_SUCCESS)
        return status;
    // The head must be read first, because the packet headers start where it ends.
    return readRange(reader, -1);
}

SCStatus MG3PacketDB::write(SCIOStreamReader& writer)
{
    SCStatus status = m_version.write(writer.getStream());
    if (status != SC_STATUS_SUCCESS)
        return status;
    return DB::write(writer);
}

DBObjectType* MG3PacketDB::createType() const
{
    // The wildcards and 255s are only starting values; a complete readHeader overwrites the type,
    // the four keys and both version bytes.
    return new (std::nothrow) MG3PacketType(0, MG3_KEY_ANY, MG3_KEY_ANY, MG3_KEY_ANY, 255, 255);
}

DBObject* MG3PacketDB::createObject(const DBObjectType& key) const
{
    const MG3PacketType* packetKey = dynamic_cast<const MG3PacketType*>(&key);
    return packetKey ? createPacket(*packetKey) : nullptr;
}

SCStatus MG3PacketDB::findPacket(const MG3PacketType& key, PacketMatcher matcher, MG3Packet*& out)
{
    out = nullptr;
    DBObjectProxy* found = nullptr;
    for (DBObjectProxy* proxy : getProxies()) {
        if (!matches(matcher, key, proxy->getKey()))
            continue;
        // The second match ends the scan before anything is loaded. Status 0 can thus come with a
        // null out, and callers must test both.
        if (found)
            return SC_STATUS_SUCCESS; // several match: like none
        found = proxy;
    }
    if (!found)
        return SC_STATUS_SUCCESS;
    DBObject* object = nullptr;
    SCStatus status = found->getObject(object);
    if (status != SC_STATUS_SUCCESS)
        return status;
    out = static_cast<MG3Packet*>(object);
    return SC_STATUS_SUCCESS;
}

SCStatus MG3PacketDB::findPackets(const MG3PacketType& key, PacketMatcher matcher, MG3List<MG3Packet*>& out)
{
    // The list is not cleared first, so several queries can collect into one list.
    for (DBObjectProxy* proxy : getProxies()) {
        if (!matches(matcher, key, proxy->getKey()))
            continue;
        DBObject* object = nullptr;
        SCStatus status = proxy->getObject(object);
        if (status != SC_STATUS_SUCCESS)
            return status;
        if (!out.append(static_cast<MG3Packet*>(object)))
            return MG3_STATUS_OUT_OF_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}
