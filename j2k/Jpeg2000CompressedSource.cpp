/*
 * Lets reads of one stream carry on across closes: close() saves the position in m_position and
 * reopen() seeks back to it. The source and the control work on the same stream, so the source's
 * calls need it opened first. On a null or closed stream they give 0, false or -1 instead of
 * opening it.
 */
#include "j2k/Jpeg2000CompressedSource.h"

#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "j2k/J2KStatus.h"

int64_t Jpeg2000CompressedSource::read(uint8_t* buffer, uint32_t count) {
    if (m_stream == nullptr || !m_stream->isOpen()) return 0;
    return m_stream->read(buffer, count);
}

bool Jpeg2000CompressedSource::seek(int64_t position) {
    if (m_stream == nullptr || !m_stream->isOpen()) return false;
    return m_stream->seek(position, SCIOSeekDir::Begin) == SC_STATUS_SUCCESS;
}

int64_t Jpeg2000CompressedSource::getPos() {
    if (m_stream == nullptr || !m_stream->isOpen()) return -1;
    return m_stream->tell();
}

Jpeg2000CompressedSourceControlBase::~Jpeg2000CompressedSourceControlBase() = default;

int64_t Jpeg2000CompressedSourceControl::getSize() {
    // Only a measured size is kept: after a failure m_size stays -1 and the next call tries again.
    if (m_size >= 0) return m_size;
    bool wasOpen = m_stream != nullptr && m_stream->isOpen();
    if (reopen() != SC_STATUS_SUCCESS) return -1;
    int64_t size = getStreamSize(*m_stream);
    // Closes only what this call opened; a stream that was open before stays open.
    if (!wasOpen) (void)close();
    if (size >= 0) m_size = size;
    return size;
}

SCStatus Jpeg2000CompressedSourceControl::reopen() {
    if (m_stream == nullptr) return SC_STATUS_JP2_FILE_READ;
    if (m_stream->isOpen()) return SC_STATUS_SUCCESS;
    m_closed = false;
    // Every failure is 50951, and a stream that claims success but is still closed counts as
    // one: the caller must not go on to read it.
    if (m_stream->open() != SC_STATUS_SUCCESS || !m_stream->isOpen()) return SC_STATUS_JP2_FILE_READ;
    if (m_stream->seek(static_cast<int64_t>(m_position), SCIOSeekDir::Begin) != SC_STATUS_SUCCESS) {
        (void)m_stream->close();
        m_closed = true;
        return SC_STATUS_JP2_FILE_READ;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus Jpeg2000CompressedSourceControl::close() {
    if (m_keepOpen || m_stream == nullptr || !m_stream->isOpen()) return SC_STATUS_SUCCESS;
    m_closed = true;
    // The position must be taken before the close. A failed tell() becomes 0, since casting -1 to
    // uint64_t would give a huge offset.
    int64_t position = m_stream->tell();
    m_position = position >= 0 ? static_cast<uint64_t>(position) : 0;
    return m_stream->close();
}
