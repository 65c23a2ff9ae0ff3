#pragma once
// A window of bytes of an SCIOStreamInf presented to OpenJPEG as an opj_stream_t.
//
// A JPEG 2000 codestream lies either in a whole file (a raw codestream) or in the contents of
// a "jp2c" box (ISO/IEC 15444-1 Annex I); OpenJPEG decodes it with its codestream codec over
// this window. Position 0 of the OpenJPEG stream is byte `offset` of the underlying stream;
// reads, skips and seeks stay inside [0, length]; at the end of the window the read callback
// answers (OPJ_SIZE_T)-1 as OpenJPEG expects.
//
// The window keeps its own position and seeks the underlying stream absolutely before a read
// whenever the stream is not at that position, so other users of the same stream
// (another codestream, a metadata read, a close and reopen) in between do no harm. While the
// underlying stream is closed every read fails (the codec then reports an error), so a closed
// file is never read.
//
// The window does not own the stream. One window serves one opj_stream_t at a time; the
// stream made by createStream() is destroyed by the caller with opj_stream_destroy before the
// window goes away.

#include <cstddef>
#include <cstdint>

class SCIOStreamInf;
typedef void* opj_stream_t;

struct J2KByteWindow {
    int64_t offset = 0;  // first byte, from the start of the underlying stream
    int64_t length = 0;  // number of bytes
};

class J2KByteWindowSource {
public:
    // OpenJPEG's internal read-ahead buffer. Small reads (marker segments) fill one buffer;
    // reads of a whole tile-part larger than the buffer go straight into OpenJPEG's memory.
    // A small buffer keeps the bytes read over a skipped tile-part close to the size of its
    // header; a large one saves calls when everything is read anyway.
    static constexpr uint32_t kDefaultBufferSize = 65536;
    static constexpr uint32_t kSmallBufferSize = 256;

    J2KByteWindowSource(SCIOStreamInf* stream, const J2KByteWindow& window);

    J2KByteWindowSource(const J2KByteWindowSource&) = delete;
    J2KByteWindowSource& operator=(const J2KByteWindowSource&) = delete;

    // A new OpenJPEG input stream over the window with a read-ahead buffer of bufferSize
    // bytes, positioned at 0; null when OpenJPEG cannot allocate one. The caller destroys it
    // with opj_stream_destroy.
    opj_stream_t* createStream(uint32_t bufferSize = kDefaultBufferSize);

    const J2KByteWindow& getWindow() const { return m_window; }
    SCIOStreamInf* getStream() const { return m_stream; }
    // Bytes delivered to OpenJPEG so far.
    uint64_t getBytesRead() const { return m_bytesRead; }

    // The OpenJPEG callbacks (user data is the J2KByteWindowSource).
    static size_t readCallback(void* buffer, size_t count, void* user);
    static int64_t skipCallback(int64_t count, void* user);
    static int seekCallback(int64_t position, void* user);

private:
    SCIOStreamInf* m_stream;
    J2KByteWindow m_window;
    int64_t m_position = 0;  // within the window
    uint64_t m_bytesRead = 0;
};
