/*
 * Parses plane headers and copies plane bodies from one file stream, straight from it or through
 * read-ahead windows that share it. An index at or beyond the window count means the stream
 * itself, so the same methods serve both ways. readHeader and readPlaneRecord draw on readSome,
 * which refills a used-up window through fill; each refill first moves the stream to the window's
 * own position, since another window may have moved it. startSlotWalk and enterPresentPlane pair
 * headers with slots and pass positions to the store. Lengths are tested against the data's end
 * before use.
 */
#include "sid/mg3/MG3FilePlaneReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PlaneDescIter.h"
#include "sid/mg3/MG3Status.h"

MG3FilePlaneReader::MG3FilePlaneReader(const MG3ImageInfo* info, const MG3PlanesetLayout& planeset,
                                       SCIOStreamInf* stream, bool ownsStream, bool shortValues, bool keepOpen)
    : m_info(info), m_planeset(planeset), m_stream(stream), m_ownsStream(ownsStream), m_shortValues(shortValues),
      m_keepOpen(keepOpen), m_wide(planeset.wideHeaders())
{
}

MG3FilePlaneReader::~MG3FilePlaneReader()
{
    if (m_ownsStream && m_stream != nullptr)
        (void)closeAndDeleteStream(m_stream);
}

SCStatus MG3FilePlaneReader::openStream()
{
    if (m_stream == nullptr)
        return MG3_STATUS_IO_ERROR;
    return m_stream->isOpen() ? SC_STATUS_SUCCESS : m_stream->open();
}

SCStatus MG3FilePlaneReader::closeStream()
{
    if (m_keepOpen || m_stream == nullptr || !m_stream->isOpen())
        return SC_STATUS_SUCCESS;
    return m_stream->close();
}

bool MG3FilePlaneReader::setWindowCount(uint32_t count)
{
    // The count is 0 until the allocation succeeds, so a failure leaves a reader without windows
    // that reads the stream directly.
    m_windows.reset();
    m_windowCount = 0;
    if (count == 0)
        return true;
    m_windows.reset(new (std::nothrow) ReadAheadWindow[count]);
    if (!m_windows)
        return false;
    m_windowCount = count;
    return true;
}

void MG3FilePlaneReader::setWindowSize(uint32_t window, uint32_t capacity)
{
    if (window >= m_windowCount || capacity == 0 || m_windows[window].capacity == capacity)
        return;
    ReadAheadWindow& w = m_windows[window];
    w.memory.reset();
    w.capacity = capacity;
    // What it held goes; its position stays so that reads go on from there.
    w.start = w.logicalPosition();
    // start had to move first, because logicalPosition adds read to it: start 1000 with 300 bytes
    // consumed goes on at 1300, which zeroing read beforehand would lose.
    w.filled = w.read = 0;
    w.atEnd = false;
}

SCStatus MG3FilePlaneReader::streamTo(uint64_t pos)
{
    if (pos > uint64_t(INT64_MAX))
        return MG3_STATUS_READ_ERROR;
    if (m_stream->tell() == int64_t(pos))
        return SC_STATUS_SUCCESS;
    return m_stream->seek(int64_t(pos), SCIOSeekDir::Begin);
}

SCStatus MG3FilePlaneReader::seekWindow(uint32_t window, uint64_t pos)
{
    if (window >= m_windowCount)
        return streamTo(pos);
    ReadAheadWindow& w = m_windows[window];
    // The end of the held bytes counts as inside: with start 1000 and filled 500, position 1500
    // gives read 500, and the next read refills from there. The stream is not touched.
    if (w.placed && pos >= w.start && pos - w.start <= w.filled) {
        w.read = uint32_t(pos - w.start);
        // An end met before (the file's, or a stream that was closed or failing then) is looked
        // for again, so a reopened stream is read.
        w.atEnd = false;
        return SC_STATUS_SUCCESS;
    }
    const SCStatus status = streamTo(pos);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // Changed only after the seek succeeded, so a failed one leaves the window's position and
    // bytes as they were.
    w.placed = true;
    w.start = pos;
    w.filled = w.read = 0;
    w.atEnd = false;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3FilePlaneReader::releaseWindow(uint32_t window)
{
    if (window >= m_windowCount)
        return SC_STATUS_SUCCESS;
    ReadAheadWindow& w = m_windows[window];
    // The stream may stand past what was consumed: with 4096 bytes held and 100 read it is 3996
    // too far on for a reader of the stream itself. The position is therefore taken before the
    // counters are cleared; a window never placed has none and moves nothing.
    const uint64_t pos = w.logicalPosition();
    const bool placed = w.placed;
    w.placed = false;
    w.filled = w.read = 0;
    w.atEnd = false;
    return placed ? streamTo(pos) : SC_STATUS_SUCCESS;
}

SCStatus MG3FilePlaneReader::fill(ReadAheadWindow& w)
{
    if (!w.memory) {
        w.memory.reset(new (std::nothrow) uint8_t[w.capacity]);
        if (!w.memory)
            return SC_STATUS_NO_MEMORY;
    }
    // Unread bytes move to the front, the free room is filled from the stream.
    const uint32_t keep = w.filled - w.read;
    if (keep > 0 && w.read > 0)
        std::memmove(w.memory.get(), w.memory.get() + w.read, keep);
    // With capacity 4096, filled 4096 and read 4000, 96 bytes stay, start grows by 4000 and the
    // stream is read 96 bytes beyond it for the 4000 free ones. readSome calls this with nothing
    // unread, so there keep is 0.
    w.start += w.read;
    w.read = 0;
    w.filled = keep;
    const SCStatus status = streamTo(w.start + keep);
    if (status != SC_STATUS_SUCCESS)
        return status;
    const uint32_t room = w.capacity - keep;
    const uint32_t got = m_stream->read(w.memory.get() + keep, room);
    w.filled += got;
    // Any short read counts as the end, an error included; readSome then stops asking until the
    // mark is cleared, as seekWindow does.
    w.atEnd = got < room;
    return SC_STATUS_SUCCESS;
}

// Fewer bytes than asked for is still success; callers compare got with what they need and choose
// the status.
SCStatus MG3FilePlaneReader::readSome(uint32_t window, uint8_t* buffer, uint64_t count, uint64_t& got)
{
    got = 0;
    if (window >= m_windowCount) {
        while (count > 0) {
            const uint32_t ask = uint32_t(std::min<uint64_t>(count, 0x40000000));
            const uint32_t n = m_stream->read(buffer + got, ask);
            got += n;
            count -= n;
            if (n < ask)
                break;
        }
        return SC_STATUS_SUCCESS;
    }
    ReadAheadWindow& w = m_windows[window];
    // A window used before any seek starts where the stream stands now.
    if (!w.placed) {
        const int64_t pos = m_stream->tell();
        if (pos < 0)
            return MG3_STATUS_READ_ERROR;
        w.placed = true;
        w.start = uint64_t(pos);
        w.filled = w.read = 0;
        w.atEnd = false;
    }
    while (count > 0) {
        const uint32_t avail = w.filled - w.read;
        if (avail > 0) {
            const uint32_t n = uint32_t(std::min<uint64_t>(avail, count));
            std::memcpy(buffer + got, w.memory.get() + w.read, n);
            w.read += n;
            got += n;
            count -= n;
            continue;
        }
        if (w.atEnd)
            break;
        if (count >= w.capacity) {
            // Larger than the window: read through to the caller's buffer, the window then holds
            // nothing at the position after those bytes.
            const uint64_t pos = w.logicalPosition();
            SCStatus status = streamTo(pos);
            if (status != SC_STATUS_SUCCESS)
                return status;
            uint64_t direct = 0;
            // The window count as index picks the branch without a window, so this recursion goes
            // one level deep. For example, with 100 bytes held, capacity 4096 and 10000 wanted,
            // 100 are copied first and 9900 are read here.
            status = readSome(m_windowCount, buffer + got, count, direct);
            if (status != SC_STATUS_SUCCESS)
                return status;
            got += direct;
            w.start = pos + direct;
            w.filled = w.read = 0;
            w.atEnd = direct < count;
            count -= direct;
            continue;
        }
        const SCStatus status = fill(w);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    return SC_STATUS_SUCCESS;
}

int64_t MG3FilePlaneReader::positionOf(uint32_t window)
{
    if (window < m_windowCount && m_windows[window].placed)
        return int64_t(m_windows[window].logicalPosition());
    return m_stream->tell();
}

uint64_t MG3FilePlaneReader::findDataLimit()
{
    // A closed stream cannot tell its size; nothing is read from it either.
    if (!m_stream->isOpen())
        return 0;
    const int64_t size = getStreamSize(*m_stream);
    if (size < 0)
        return 0;
    m_limit = uint64_t(size);
    if (m_planeset.dataEnd != 0 && m_planeset.dataEnd < m_limit)
        m_limit = m_planeset.dataEnd;
    // Only a limit really found is remembered; after a 0 returned above the next call looks again,
    // when the stream may have been opened.
    m_limitKnown = true;
    return m_limit;
}

uint64_t MG3FilePlaneReader::slotsPerSubblock() const
{
    return uint64_t(m_info->getPlanesPerBand()) * m_info->getNumBands();
}

uint64_t MG3FilePlaneReader::slotsOfImage() const
{
    return slotsPerSubblock() * m_info->getTotalSubblocks();
}

bool MG3FilePlaneReader::startSlotWalk(MG3PlaneDescIter& iter) const
{
    if (!iter.init(*m_info, m_planeset.ordering))
        return false;
    iter.reset();
    return true;
}

SCStatus MG3FilePlaneReader::enterPresentPlane(MG3FilePlaneStore& store, MG3PlaneDescIter& iter,
                                               const MG3PlaneHeader& h, uint64_t body, uint64_t header)
{
    // The short value in front of the coded bytes belongs to the body. The sum cannot wrap, since
    // a header carries at most 54 value bits (5 + 7 x 7).
    if (!lengthFits(body, extraSize() + h.value))
        return MG3_STATUS_FORMAT_ERROR;
    const SCStatus status = store.insertPlane(iter.current(), MG3PlanePosition{body, header});
    if (status != SC_STATUS_SUCCESS)
        return status;
    iter.next();
    return SC_STATUS_SUCCESS;
}

SCStatus MG3FilePlaneReader::shortReadStatus() const
{
    const SCStatus error = m_stream->getLastError();
    return error != SC_STATUS_SUCCESS ? error : MG3_STATUS_READ_ERROR;
}

namespace {

// A plane header from its bytes, each taken by next (a status of its own on failure): the first
// byte's present, raw and continuation flags and five value bits, then up to seven bytes of
// seven value bits and a continuation flag (wide headers), or up to three bytes whose third
// carries eight value bits and ends the header (narrow ones).
template <typename Next>
SCStatus parsePlaneHeader(Next&& next, bool wide, bool& present, bool& raw, uint64_t& value, uint32_t& headerSize)
{
    uint8_t byte = 0;
    SCStatus status = next(byte);
    if (status != SC_STATUS_SUCCESS)
        return status;
    present = (byte & 0x80) != 0;
    raw = (byte & 0x40) != 0;
    bool more = (byte & 0x20) != 0;
    // Example: 0xA5 0x03 has the present and continuation flags and value bits 5, then adds 3 << 5
    // = 96, giving 101 in a two-byte header.
    value = byte & 0x1F;
    headerSize = 1;
    unsigned shift = 5;
    while (more) {
        if (wide && headerSize == 8)
            return MG3_STATUS_BAD_CONTEXT;
        status = next(byte);
        if (status != SC_STATUS_SUCCESS)
            return status;
        ++headerSize;
        // The fourth narrow byte lands at shift 5 + 7 + 7 = 19 with all eight bits, so its top bit
        // is value, not a continuation, and the largest value is 2^27 - 1.
        if (!wide && headerSize == 4) {
            value |= uint64_t(byte) << shift;
            break;
        }
        value |= uint64_t(byte & 0x7F) << shift;
        shift += 7;
        more = (byte & 0x80) != 0;
    }
    // A present header may say 0, a plane without coded bytes, but a skip of 0 slots covers
    // nothing and is refused.
    if (!present && value == 0)
        return MG3_STATUS_READ_ERROR;
    return SC_STATUS_SUCCESS;
}

}  // namespace

SCStatus MG3FilePlaneReader::readHeader(uint32_t window, bool& present, bool& raw, uint64_t& value,
                                        uint32_t& headerSize)
{
    const bool windowed = window < m_windowCount;
    if (windowed) {
        // No header is longer than eight bytes: when the window holds that many unread, the header
        // is parsed where it lies, and the window moves past the bytes it took.
        ReadAheadWindow& w = m_windows[window];
        // Eight unread bytes cover the longest header of either form, so the lambda needs no bound
        // check; with fewer left, the bytewise way below refills the window as needed.
        if (w.placed && w.filled - w.read >= 8) {
            const uint8_t* bytes = w.memory.get() + w.read;
            uint32_t used = 0;
            const SCStatus status = parsePlaneHeader(
                [&](uint8_t& byte) -> SCStatus {
                    byte = bytes[used++];
                    return SC_STATUS_SUCCESS;
                },
                m_wide, present, raw, value, headerSize);
            w.read += used;
            return status;
        }
    }
    // Otherwise one byte at a time through the window or the stream.
    auto next = [&](uint8_t& byte) -> SCStatus {
        uint64_t got = 0;
        const SCStatus status = readSome(window, &byte, 1, got);
        if (status != SC_STATUS_SUCCESS)
            return status;
        if (got == 1)
            return SC_STATUS_SUCCESS;
        return windowed ? MG3_STATUS_FORMAT_ERROR : shortReadStatus();
    };
    return parsePlaneHeader(next, m_wide, present, raw, value, headerSize);
}

SCStatus MG3FilePlaneReader::readPlaneRecord(uint32_t window, MG3PlaneRecord& record, uint32_t length, bool raw)
{
    record.clear();
    if (record.ownsData())
        delete[] record.data;
    record.data = nullptr;
    record.length = 0;
    record.flags = 0;
    const bool windowed = window < m_windowCount;
    if (m_shortValues) {
        uint8_t bytes[2];
        uint64_t got = 0;
        const SCStatus status = readSome(window, bytes, 2, got);
        if (status != SC_STATUS_SUCCESS)
            return status;
        if (got != 2)
            return windowed ? MG3_STATUS_FORMAT_ERROR : MG3_STATUS_READ_ERROR;
        record.shortValue = uint16_t((bytes[0] << 8) | bytes[1]);
        record.flags |= MG3PlaneRecord::kHasShortValue;
    }
    if (length > 0) {
        const int64_t pos = positionOf(window);
        if (pos < 0 || !lengthFits(uint64_t(pos), length))
            return MG3_STATUS_READ_ERROR;
        // Owned here until all bytes have arrived; the record gets the pointer and kOwnsData
        // together, so it never holds a partly filled buffer.
        uint8_t* bytes = new (std::nothrow) uint8_t[length];
        if (bytes == nullptr)
            return MG3_STATUS_OUT_OF_MEMORY;
        uint64_t got = 0;
        const SCStatus status = readSome(window, bytes, length, got);
        if (status != SC_STATUS_SUCCESS || got != length) {
            delete[] bytes;
            return status != SC_STATUS_SUCCESS ? status : MG3_STATUS_READ_ERROR;
        }
        record.data = bytes;
        record.flags |= MG3PlaneRecord::kOwnsData;
    }
    record.length = length;
    if (raw)
        record.flags |= MG3PlaneRecord::kRaw;
    // Set last, so a failure above does not mark the record present. A length of 0 gives a present
    // record with null data.
    record.flags |= MG3PlaneRecord::kPresent;
    return SC_STATUS_SUCCESS;
}
