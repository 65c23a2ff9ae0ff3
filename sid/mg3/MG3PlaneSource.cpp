/*
 * Ties an image to its planeset: finds the packet, keeps a private copy of the image information
 * and builds the file-backed store from both. The base initialize sets m_planeset and m_info,
 * which the file version passes on to the store, so it has to run first. The container's stream is
 * opened just for that step, while the store and the clients work on duplicates.
 */
#include "sid/mg3/MG3PlaneSource.h"

#include <new>

#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3FilePlaneStoreClient.h"
#include "sid/mg3/MG3FileSimpleContainer.h"
#include "sid/mg3/MG3FileSimpleImageSource.h"
#include "sid/mg3/MG3ImageSource.h"
#include "sid/mg3/MG3PacketType.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3Status.h"

MG3PlaneSource::~MG3PlaneSource() = default;

SCStatus MG3PlaneSource::initialize()
{
    MG3Packet* packet = nullptr;
    const SCStatus status = m_source->getContainer().findPacket(
        MG3PacketType(MG3_PACKET_PLANESET, MG3_KEY_ANY, MG3_KEY_ANY, m_source->getImageId(), 0, 0), packet);
    if (status != SC_STATUS_SUCCESS)
        return status;
    m_planeset = dynamic_cast<const MG3PlanesetPacket*>(packet);
    if (m_planeset == nullptr)
        return MG3_STATUS_BAD_CONTEXT;
    try {
        m_info.reset(new MG3ImageInfo(m_source->getImageInfo()));
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
    // The two bytes go into the private copy, so the image source's own information stays as it
    // was.
    m_info->setPlanesetOrdering(m_planeset->getOrdering());
    m_info->setPlaneLayout(m_planeset->getPlaneLayout());
    return SC_STATUS_SUCCESS;
}

MG3FileSimplePlaneSource::MG3FileSimplePlaneSource(MG3FileSimpleImageSource& source, int memoryModel)
    : MG3PlaneSource(source), m_fileSource(&source), m_model(memoryModel)
{
}

// Defined here because the header only forward-declares MG3FilePlaneStore. The store goes before
// the base's m_info, whose raw pointer it was given.
MG3FileSimplePlaneSource::~MG3FileSimplePlaneSource() = default;

SCStatus MG3FileSimplePlaneSource::initialize()
{
    // Clients refer to the store: it is made once.
    if (m_fileStore)
        return MG3_STATUS_BAD_CONTEXT;
    MG3FileSimpleContainer& container = m_fileSource->getFileContainer();
    SCStatus status = container.openStream();
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = MG3PlaneSource::initialize();
    // The stream is closed whether or not the lookup worked, and a lookup error takes precedence
    // over a close error.
    const SCStatus closed = container.closeStream();
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (closed != SC_STATUS_SUCCESS)
        return closed;
    SCIOStreamInf* duplicate = container.duplicateStream();
    if (duplicate == nullptr)
        return MG3_STATUS_IO_ERROR;
    status = MG3FilePlaneStore::create(m_info.get(), m_planeset->getLayout(), m_model, duplicate,
                                       container.keepsStreamOpen(), m_fileStore);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // Published only on success, so getPlaneStore stays null after a failed set-up.
    m_store = m_fileStore.get();
    m_model = m_fileStore->getMemoryModel();
    return SC_STATUS_SUCCESS;
}

MG3PlaneStoreClient* MG3FileSimplePlaneSource::createPlaneStoreClient()
{
    if (!m_fileStore)
        return nullptr;
    MG3FileSimpleContainer& container = m_fileSource->getFileContainer();
    SCIOStreamInf* duplicate = container.duplicateStream();
    if (duplicate == nullptr)
        return nullptr;
    return MG3FilePlaneStoreClient::create(*m_fileStore, duplicate, container.keepsStreamOpen());
}

int64_t MG3FileSimplePlaneSource::getPhysicalFileSize() { return m_fileSource->getFileContainer().getFileSize(); }
