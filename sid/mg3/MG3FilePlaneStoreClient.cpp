/*
 * Serves one client's plane lookups and reads by pairing the shared store's table with a private
 * reader. Lookups turn subband and subblock numbers into a descriptor with band and plane left
 * open, then pass it to the store together with the reader. The stream calls go straight to that
 * reader, so a caller brackets its reads with them.
 */
#include "sid/mg3/MG3FilePlaneStoreClient.h"

#include <cstdlib>
#include <new>

#include "io/SCIOStreamHelpers.h"
#include "sid/mg3/MG3FilePlaneReader.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PlaneReaders.h"

MG3FilePlaneStoreClient::MG3FilePlaneStoreClient(MG3FilePlaneStore* store, MG3FilePlaneReader* reader)
    : MG3PlaneStoreClient(store, store->getImageInfo()), m_fileStore(store), m_reader(reader)
{
}

MG3FilePlaneStoreClient::~MG3FilePlaneStoreClient() = default;

MG3FilePlaneStoreClient* MG3FilePlaneStoreClient::create(MG3FilePlaneStore& store, SCIOStreamInf* duplicate,
                                                         bool keepOpen)
{
    if (duplicate == nullptr)
        return nullptr;
    const bool windows = std::getenv("MG3_USE_STREAM_BUFFERS") != nullptr;
    const MG3ImageInfo* info = store.getImageInfo();
    std::unique_ptr<MG3FilePlaneReader> reader(
        createPlaneReader(info, store.getPlaneset(), duplicate, true, info->hasShortValues(), keepOpen, windows));
    // Without a reader nothing else has taken the stream, so it is closed and freed here.
    if (!reader) {
        (void)closeAndDeleteStream(duplicate);
        return nullptr;
    }
    MG3FilePlaneStoreClient* client = new (std::nothrow) MG3FilePlaneStoreClient(&store, reader.get());
    // Until this release the unique_ptr still owns the reader, so a failed allocation frees it
    // with its stream.
    if (client != nullptr)
        reader.release();
    return client;
}

bool MG3FilePlaneStoreClient::hasPlanes(uint8_t subband, uint32_t firstSubblock, uint32_t lastSubblock)
{
    if (firstSubblock > lastSubblock)
        return false;
    // The 64-bit counter lets a range ending at 0xFFFFFFFF finish; a 32-bit one would wrap to 0
    // and never pass the limit.
    for (uint64_t n = firstSubblock; n <= lastSubblock; ++n) {
        bool found = false;
        const MG3PlaneDesc desc(uint32_t(n), MG3PlaneDesc::kAnyBand, subband, MG3PlaneDesc::kAnyPlane);
        // A failed lookup answers true, so false means that every lookup succeeded and found
        // nothing.
        if (m_fileStore->hasEntry(desc, *m_reader, found) != SC_STATUS_SUCCESS || found)
            return true;
    }
    return false;
}

SCStatus MG3FilePlaneStoreClient::getSubblockPlanes(uint8_t subband, uint32_t subblock, MG3PlaneRecord* records)
{
    bool found = false;
    const MG3PlaneDesc desc(subblock, MG3PlaneDesc::kAnyBand, subband, MG3PlaneDesc::kAnyPlane);
    // found is dropped: a subblock without coded planes shows only in its cleared records.
    return m_fileStore->getSubblockPlanes(desc, *m_reader, found, records);
}

SCStatus MG3FilePlaneStoreClient::openStream() { return m_reader->openStream(); }

SCStatus MG3FilePlaneStoreClient::closeStream() { return m_reader->closeStream(); }
