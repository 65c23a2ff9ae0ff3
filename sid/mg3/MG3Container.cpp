/*
 * Opens the packet database of one file and answers packet queries from it under one lock.
 * initialize builds the parts in the order they depend on each other: lock, database, packets
 * through the derived class's readPackets, image list, then metadata. The metadata step comes back
 * into findPackets, so the lock and the filled database must exist by then. Failures travel as
 * status codes, and the first one ends initialize.
 */
#include "sid/mg3/MG3Container.h"

#include <new>
#include <unordered_set>

#include "sid/mg3/MG3ContainerMetadata.h"
#include "sid/mg3/MG3Status.h"

SCStatus MG3CriticalSection::initialize()
{
    if (m_initialized)
        return MG3_STATUS_CRITICAL_SECTION;
    m_initialized = true;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3CriticalSection::enter()
{
    if (!m_initialized)
        return MG3_STATUS_CRITICAL_SECTION;
    // std::mutex is not recursive, so a thread that is inside a query must not enter again before
    // it has left.
    m_mutex.lock();
    return SC_STATUS_SUCCESS;
}

SCStatus MG3CriticalSection::leave()
{
    if (!m_initialized)
        return MG3_STATUS_CRITICAL_SECTION;
    m_mutex.unlock();
    return SC_STATUS_SUCCESS;
}

MG3Container::MG3Container() = default;

MG3Container::~MG3Container()
{
    // The metadata support refers to the database; it goes first.
    m_metadata.reset();
    m_db.reset();
}

SCStatus MG3Container::initialize()
{
    if (m_initializeCalled)
        return MG3_STATUS_BAD_CONTEXT;
    // Set before any step can fail, so a failed initialize cannot be tried again on the same
    // object.
    m_initializeCalled = true;

    m_lock.reset(new (std::nothrow) MG3CriticalSection());
    if (!m_lock)
        return MG3_STATUS_OUT_OF_MEMORY;
    SCStatus status = m_lock->initialize();
    if (status != SC_STATUS_SUCCESS)
        return status;

    m_db.reset(new (std::nothrow) MG3PacketDB());
    if (!m_db)
        return MG3_STATUS_OUT_OF_MEMORY;
    status = m_db->initialize();
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = readPackets();
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = buildImageList();
    if (status != SC_STATUS_SUCCESS)
        return status;

    // The support gets this container by reference and queries it straight away, so nothing it
    // needs may be set up after this point.
    m_metadata.reset(new (std::nothrow) MG3ContainerMetadata(*this));
    if (!m_metadata)
        return MG3_STATUS_OUT_OF_MEMORY;
    return m_metadata->initialize();
}

SCStatus MG3Container::buildImageList()
{
    try {
        // A set of the ids seen keeps the walk linear for files of very many packets.
        std::unordered_set<uint32_t> seen;
        for (const DBObjectProxy* proxy : m_db->getProxies()) {
            // The cast is unchecked: the keys held by this database have to be MG3PacketType
            // objects.
            const MG3PacketType& key = static_cast<const MG3PacketType&>(proxy->getKey());
            int32_t kind;
            if (key.getPacketType() == MG3_PACKET_HEADER)
                kind = MG3ImageDesc::kKindMG3;
            else if (key.getPacketType() == MG3_PACKET_MG2)
                kind = MG3ImageDesc::kKindMG2;
            else
                continue;
            // Both kinds share one set. Announcing packets with key3 5, 9, 5 give the images 5 and
            // 9, and an id seen first in a header packet stays kKindMG3 even if an MG2 packet
            // repeats it.
            if (!seen.insert(key.getKey3()).second)
                continue;
            MG3ImageDesc desc;
            desc.id = key.getKey3();
            desc.kind = kind;
            if (!m_images.append(desc))
                return MG3_STATUS_OUT_OF_MEMORY;
        }
        return SC_STATUS_SUCCESS;
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
}

SCStatus MG3Container::findPacket(const MG3PacketType& key, MG3Packet*& out)
{
    out = nullptr;
    if (!m_db)
        return MG3_STATUS_BAD_CONTEXT;
    // Remembers whether the lock was really taken, because unlocking a mutex that the thread does
    // not hold is undefined behaviour.
    const bool locked = m_lock && m_lock->enter() == SC_STATUS_SUCCESS;
    SCStatus status = m_db->findPacket(key, nullptr, out);
    if (locked)
        (void)m_lock->leave();
    return status;
}

SCStatus MG3Container::findPackets(const MG3PacketType& key, MG3List<MG3Packet*>& out)
{
    if (!m_db)
        return MG3_STATUS_BAD_CONTEXT;
    const bool locked = m_lock && m_lock->enter() == SC_STATUS_SUCCESS;
    SCStatus status = m_db->findPackets(key, nullptr, out);
    if (locked)
        (void)m_lock->leave();
    return status;
}

SCStatus MG3Container::getImageDesc(uint32_t id, MG3ImageDesc& out) const
{
    for (const MG3ImageDesc& desc : m_images) {
        if (desc.id == id) {
            out = desc;
            return SC_STATUS_SUCCESS;
        }
    }
    // An unknown id leaves out as the caller passed it.
    return MG3_STATUS_BAD_ARGUMENT;
}

void MG3Container::getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const
{
    // The default-constructed version supplies the bytes while there is no database.
    MG3FileVersion version;
    if (m_db)
        version = m_db->getVersion();
    b0 = version.getByte(0);
    b1 = version.getByte(1);
    b2 = version.getByte(2);
    b3 = version.getByte(3);
}
