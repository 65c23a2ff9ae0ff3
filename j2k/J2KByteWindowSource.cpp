/*
 * Feeds a bounded byte range to OpenJPEG through three static callbacks, which get the object back
 * through the user-data pointer. They share one window-relative position: skip and seek only
 * change that number, and the next read moves the underlying stream to match. createStream() must
 * run first, as it registers the callbacks and rewinds the position.
 */
#include "j2k/J2KByteWindowSource.h"

#include <algorithm>

#include <openjpeg.h>

#include "io/SCIOStreamInf.h"
#include "j2k/J2KCodecCounters.h"

J2KByteWindowSource::J2KByteWindowSource(SCIOStreamInf* stream, const J2KByteWindow& window)
    : m_stream(stream), m_window(window) {
    if (m_window.offset < 0) m_window.offset = 0;
    // A negative length would turn into a huge unsigned value in createStream(); as 0 it makes the
    // first read report the end.
    if (m_window.length < 0) m_window.length = 0;
}

opj_stream_t* J2KByteWindowSource::createStream(uint32_t bufferSize) {
    opj_stream_t* s = opj_stream_create(bufferSize == 0 ? kDefaultBufferSize : bufferSize, OPJ_TRUE);
    if (s == nullptr) return nullptr;
    m_position = 0;
    // The null free function leaves this object alive when the stream is destroyed.
    opj_stream_set_user_data(s, this, nullptr);
    opj_stream_set_user_data_length(s, static_cast<OPJ_UINT64>(m_window.length));
    opj_stream_set_read_function(s, &J2KByteWindowSource::readCallback);
    opj_stream_set_skip_function(s, &J2KByteWindowSource::skipCallback);
    opj_stream_set_seek_function(s, &J2KByteWindowSource::seekCallback);
    return s;
}

size_t J2KByteWindowSource::readCallback(void* buffer, size_t count, void* user) {
    auto* self = static_cast<J2KByteWindowSource*>(user);
    constexpr size_t kEnd = static_cast<size_t>(-1);
    if (self == nullptr || self->m_stream == nullptr || !self->m_stream->isOpen()) return kEnd;
    int64_t remaining = self->m_window.length - self->m_position;
    if (remaining <= 0 || count == 0) return kEnd;
    // With length 100, position 90 and count 64, only 10 bytes are wanted.
    uint64_t want = std::min<uint64_t>(count, static_cast<uint64_t>(remaining));
    int64_t at = self->m_window.offset + self->m_position;
    if (self->m_stream->tell() != at) {
        if (self->m_stream->seek(at, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS) return kEnd;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < want) {
        // read() takes a 32-bit count, so a 3 GiB request goes out as three 1 GiB chunks.
        uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(want - done, 1u << 30));
        uint32_t got = self->m_stream->read(out + done, chunk);
        done += got;
        // A short read ends the loop, yet the bytes already gathered are still delivered.
        if (got < chunk) break;
    }
    self->m_position += static_cast<int64_t>(done);
    self->m_bytesRead += done;
    countJ2KBytesRead(done);
    return done == 0 ? kEnd : static_cast<size_t>(done);
}

int64_t J2KByteWindowSource::skipCallback(int64_t count, void* user) {
    auto* self = static_cast<J2KByteWindowSource*>(user);
    if (self == nullptr) return -1;
    int64_t target = self->m_position + count;
    if (target < 0 || target > self->m_window.length) {
        // Skipping 20 from position 90 of 100 parks at 100 and reports failure.
        self->m_position = target < 0 ? 0 : self->m_window.length;
        return -1;
    }
    self->m_position = target;
    return count;
}

int J2KByteWindowSource::seekCallback(int64_t position, void* user) {
    auto* self = static_cast<J2KByteWindowSource*>(user);
    // Seeking exactly to the end is allowed; the next read then reports the end.
    if (self == nullptr || position < 0 || position > self->m_window.length) return OPJ_FALSE;
    self->m_position = position;
    return OPJ_TRUE;
}
