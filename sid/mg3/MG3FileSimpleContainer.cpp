/*
 * Gives access to an MG3 container through one borrowed stream whose open state is managed around
 * each use. initialize opens the stream, lets the base class set itself up and closes it again;
 * later accesses go between openStream and closeStream. Embedded MG2 data is handed out over a
 * duplicate, so reading it does not move the container's own position.
 */
#include "sid/mg3/MG3FileSimpleContainer.h"

#include <memory>
#include <new>

#include "io/SCIOStreamHelpers.h"
#include "sid/mg3/MG3MG2Packet.h"
#include "sid/mg3/MG3Status.h"

MG3FileSimpleContainer::MG3FileSimpleContainer(SCIOStreamInf* stream, bool keepOpen)
    : m_stream(stream), m_keepOpen(keepOpen)
{
}

SCStatus MG3FileSimpleContainer::initialize()
{
    if (!m_stream)
        return MG3_STATUS_BAD_CONTEXT;
    if (!m_stream->isOpen()) {
        SCStatus status = m_stream->open();
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    SCStatus status = MG3Container::initialize();
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (m_stream->tell() < 0)
        return MG3_STATUS_READ_ERROR;
    if (!m_keepOpen && m_stream->isOpen())
        return m_stream->close();
    return SC_STATUS_SUCCESS;
}

// Needs an open stream, as it seeks without opening.
SCStatus MG3FileSimpleContainer::readPackets()
{
    // The packets are read from the first byte, wherever an earlier look at the head left the
    // stream.
    SCStatus status = m_stream->seek(0, SCIOSeekDir::Begin);
    if (status != SC_STATUS_SUCCESS)
        return status;
    SCIOStreamReader reader(*m_stream);
    return getPacketDB()->read(reader);
}

SCStatus MG3FileSimpleContainer::openStream()
{
    if (!m_stream)
        return MG3_STATUS_BAD_CONTEXT;
    return m_stream->isOpen() ? SC_STATUS_SUCCESS : m_stream->open();
}

SCStatus MG3FileSimpleContainer::closeStream()
{
    // Having nothing to close counts as success, even without a stream, whereas openStream reports
    // a missing stream as an error.
    if (!m_stream || m_keepOpen || !m_stream->isOpen())
        return SC_STATUS_SUCCESS;
    return m_stream->close();
}

SCIOStreamInf* MG3FileSimpleContainer::duplicateStream()
{
    return m_stream ? ::duplicateStream(*m_stream) : nullptr;
}

// Leaves the stream open or closed as it was found. It closes the stream directly, not through
// closeStream, so keepOpen does not change that.
int64_t MG3FileSimpleContainer::getFileSize()
{
    if (!m_stream)
        return 0;
    if (m_stream->isOpen())
        return getStreamSize(*m_stream);
    if (m_stream->open() != SC_STATUS_SUCCESS)
        return 0;
    int64_t size = getStreamSize(*m_stream);
    if (m_stream->close() != SC_STATUS_SUCCESS)
        return 0;
    return size;
}

SCStatus MG3FileSimpleContainer::openMG2Substream(uint32_t id, SCIOSubStream*& out)
{
    out = nullptr;
    if (!m_stream)
        return MG3_STATUS_BAD_CONTEXT;
    const MG3PacketType key(MG3_PACKET_MG2, 0, 0, id, 0, 0);
    SCStatus status = openStream();
    if (status != SC_STATUS_SUCCESS)
        return status;
    MG3Packet* packet = nullptr;
    SCStatus query = findPacket(key, packet);
    // Closing comes before the query is judged, so a failed lookup does not leave the file open.
    // The lookup's error still takes precedence over the close error.
    SCStatus closed = closeStream();
    if (query != SC_STATUS_SUCCESS)
        return query;
    if (closed != SC_STATUS_SUCCESS)
        return closed;
    // The cast also gives null for a packet of another class. Equal start and end pass as an empty
    // range; only an end before the start is refused.
    const MG3MG2Packet* mg2 = dynamic_cast<const MG3MG2Packet*>(packet);
    if (!mg2 || mg2->getDataEnd() < mg2->getDataStart())
        return MG3_STATUS_BAD_ARGUMENT;

    std::unique_ptr<SCIOStreamInf> duplicate(duplicateStream());
    if (!duplicate)
        return SC_STATUS_FAILURE;
    std::unique_ptr<SCIOSubStream> window(new (std::nothrow) SCIOSubStream());
    if (!window)
        return MG3_STATUS_OUT_OF_MEMORY;
    status = window->initialize(duplicate.get(), mg2->getDataStart(), mg2->getDataEnd(), true);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // Released only after initialize has succeeded; on the earlier returns the unique_ptr still
    // frees the duplicate.
    duplicate.release(); // owned by the window now
    out = window.release();
    return SC_STATUS_SUCCESS;
}
