/*
 * Lists the metadata packets of a container and copies their bytes out on request. Initialisation
 * runs one query for the metadata packets and keeps their keys as descriptors. A later read checks
 * that list first and then asks the container for the packet itself. The image record takes one
 * step more: its bytes go into a memory stream, from which the record object parses them.
 */
#include "sid/mg3/MG3ContainerMetadata.h"

#include <new>

#include "io/SCIOStreamHelpers.h"
#include "sid/mg3/MG3Container.h"
#include "sid/mg3/MG3ImageRecord.h"
#include "sid/mg3/MG3MetadataPacket.h"
#include "sid/mg3/MG3Status.h"

SCStatus MG3MetadataSupport::initialize()
{
    MG3List<MG3Packet*> packets;
    // Kind, key2 and image id are left open, so a single query covers the metadata of all images.
    SCStatus status = m_container->findPackets(
        MG3PacketType(MG3_PACKET_METADATA, MG3_KEY_ANY, MG3_KEY_ANY, MG3_KEY_ANY, 0, 0), packets);
    if (status != SC_STATUS_SUCCESS)
        return status;
    for (const MG3Packet* packet : packets) {
        MG3MetadataDesc desc;
        desc.kind = packet->getType().getKey1();
        desc.key2 = packet->getType().getKey2();
        desc.imageId = packet->getType().getKey3();
        if (!m_descriptors.append(desc))
            return MG3_STATUS_OUT_OF_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

bool MG3MetadataSupport::hasMetadata(const MG3MetadataDesc& desc) const
{
    for (const MG3MetadataDesc& d : m_descriptors)
        if (d == desc)
            return true;
    return false;
}

MG3ContainerMetadata::~MG3ContainerMetadata() = default;

SCStatus MG3ContainerMetadata::initialize()
{
    m_support.reset(new (std::nothrow) MG3MetadataSupport(*m_container));
    if (!m_support)
        return MG3_STATUS_OUT_OF_MEMORY;
    return m_support->initialize();
}

bool MG3ContainerMetadata::hasMetadata(const MG3MetadataDesc& desc) const
{
    return m_support && m_support->hasMetadata(desc);
}

SCStatus MG3ContainerMetadata::readMetadata(const MG3MetadataDesc& desc, SCIOStreamInf& target)
{
    // An unlisted descriptor is refused without a query. This also covers a call before
    // initialize, when there is no support and hasMetadata gives false.
    if (!hasMetadata(desc))
        return MG3_STATUS_BAD_ARGUMENT;
    MG3Packet* packet = nullptr;
    SCStatus status =
        m_container->findPacket(MG3PacketType(MG3_PACKET_METADATA, desc.kind, desc.key2, desc.imageId, 0, 0), packet);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // The cast gives null for a null packet as well as for one of another class, so one test
    // covers both.
    const MG3MetadataPacket* metadata = dynamic_cast<const MG3MetadataPacket*>(packet);
    if (!metadata)
        return MG3_STATUS_BAD_ARGUMENT;
    // A packet without bytes succeeds without touching target.
    if (metadata->getLength() != 0 && target.write(metadata->getData(), metadata->getLength()) != metadata->getLength())
        return MG3_STATUS_WRITE_ERROR;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3ContainerMetadata::readImageInfoRecord(uint32_t id, bool& found, MG3ImageRecord& record,
                                                   uint8_t colorCode)
{
    found = false;
    MG3MetadataDesc desc;
    desc.kind = MG3MetadataDesc::kKindImageRecord;
    desc.key2 = 0;
    desc.imageId = id;
    if (!hasMetadata(desc))
        return SC_STATUS_SUCCESS;
    found = true;
    SCIOStreamInf* memory = openDynamicMemStream();
    if (!memory)
        return MG3_STATUS_IO_ERROR;
    SCStatus status = readMetadata(desc, *memory);
    // Writing left the position behind the last byte; without the rewind the record would start
    // reading at the end.
    if (status == SC_STATUS_SUCCESS)
        status = memory->seek(0, SCIOSeekDir::Begin);
    if (status == SC_STATUS_SUCCESS)
        status = record.read(*memory, colorCode);
    // The stream is closed whether or not the steps above succeeded, and an earlier failure takes
    // precedence over one from closing.
    SCStatus closed = closeAndDeleteStream(memory);
    return status != SC_STATUS_SUCCESS ? status : closed;
}
