/*
 * Forwards calls to the inner stream, counting opens, closes, reads and seeks before any failure
 * switch applies, so failed attempts count too.
 */
#include "support/InstrumentedStream.h"

SCStatus InstrumentedStream::open() {
    ++opens;
    if (m_failOpens) return SC_STATUS_FAILURE;
    return m_inner->open();
}

SCStatus InstrumentedStream::close() {
    ++closes;
    return m_inner->close();
}

uint32_t InstrumentedStream::read(uint8_t* buffer, uint32_t count) {
    ++reads;
    // Checked before m_failReads, so a read on a closed stream is recorded even while reads are
    // made to fail.
    if (!m_inner->isOpen()) {
        ++readsWhileClosed;
        return 0;
    }
    if (m_failReads) return 0;
    uint32_t n = m_inner->read(buffer, count);
    bytesRead += n;
    return n;
}

uint32_t InstrumentedStream::write(const uint8_t* buffer, uint32_t count) {
    return m_inner->write(buffer, count);
}

SCStatus InstrumentedStream::seek(int64_t offset, SCIOSeekDir direction) {
    ++seeks;
    if (m_failSeeks) return SC_STATUS_FAILURE;
    return m_inner->seek(offset, direction);
}

int64_t InstrumentedStream::tell() {
    return m_failTells ? -1 : m_inner->tell();
}
