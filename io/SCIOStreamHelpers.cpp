/*
 * Makes memory streams and runs whole tasks over the abstract stream interface: closing,
 * measuring, duplicating and copying. A new stream that still has to be opened stays in a
 * unique_ptr until its last step succeeds, so a failure leaves nothing behind.
 */
#include "io/SCIOStreamHelpers.h"

#include "io/SCIODynamicMemStream.h"

#include <cerrno>
#include <memory>
#include <new>

SCIOStreamInf* openDynamicMemStream() {
    std::unique_ptr<SCIODynamicMemStream> stream(new (std::nothrow) SCIODynamicMemStream());
    if (!stream || stream->initialize(4096, 1.6f) != SC_STATUS_SUCCESS ||
        stream->open() != SC_STATUS_SUCCESS)
        return nullptr;
    return stream.release();
}

SCStatus closeAndDeleteStream(SCIOStreamInf*& stream) {
    if (stream == nullptr)
        return SC_STATUS_SUCCESS;
    // The stream is deleted even when closing fails; the status is all that remains of the
    // failure.
    SCStatus status = stream->close();
    delete stream;
    stream = nullptr;
    return status;
}

int64_t getStreamSize(SCIOStreamInf& stream) {
    int64_t position = stream.tell();
    if (position < 0 || stream.seek(0, SCIOSeekDir::End) != SC_STATUS_SUCCESS)
        return -1;
    int64_t size = stream.tell();
    // The position is restored before the size is checked, so a failed tell() does not leave the
    // stream at its end.
    if (stream.seek(position, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS || size < 0)
        return -1;
    return size;
}

SCIOStreamInf* duplicateStream(SCIOStreamInf& stream) {
    if (!stream.isOpen())
        return stream.duplicate();
    // Read before the copy is opened: a sub-stream's copy shares its parent, and open() moves that
    // parent's position.
    int64_t position = stream.tell();
    if (position < 0)
        return nullptr;
    std::unique_ptr<SCIOStreamInf> copy(stream.duplicate());
    if (!copy || copy->open() != SC_STATUS_SUCCESS ||
        copy->seek(position, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS)
        return nullptr;
    return copy.release();
}

SCStatus copyStream(SCIOStreamInf& destination, SCIOStreamInf& source, int64_t count) {
    constexpr uint32_t kChunk = 65536;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kChunk]);
    if (!buffer)
        return SC_STATUS_NO_MEMORY;
    int64_t copied = 0;
    while (copied < count) {
        int64_t left = count - copied;
        // A count of 70000 is moved as 65536 and then 4464 bytes; a count of 0 or less moves
        // nothing and succeeds.
        uint32_t chunk = left < int64_t(kChunk) ? uint32_t(left) : kChunk;
        uint32_t got = source.read(buffer.get(), chunk);
        // A short read at the end passes this test, so its bytes are still written before a later
        // read returns 0.
        if (got < chunk && !source.isEOF()) {
            SCStatus error = source.getLastError();
            return error != SC_STATUS_SUCCESS ? error : SC_STATUS_FAILURE;
        }
        if (got == 0)
            return SC_STATUS_SUCCESS;
        uint32_t done = 0;
        // After a short write that may be retried, the loop goes on from the first unwritten byte
        // and reads nothing again.
        while (done < got) {
            uint32_t put = destination.write(buffer.get() + done, got - done);
            done += put;
            if (done < got) {
                SCStatus error = destination.getLastError();
                // A short write is never success, whatever the destination reports.
                if (error == SC_STATUS_SUCCESS)
                    return SC_STATUS_FAILURE;
                if (error != EAGAIN && error != EINTR)
                    return error;
            }
        }
        copied += got;
    }
    return SC_STATUS_SUCCESS;
}
