#pragma once
// The common part of the plane readers over a file stream: plane headers in both forms, record
// bodies, and read-ahead windows that turn many small reads into few stream reads.
//
// Plane header (one per run of slots): first byte bit 7 present, bit 6 raw, bit 5 continuation,
// bits 4-0 value bits 0-4; each further byte gives the next seven value bits and its own
// continuation flag in bit 7. The 32-bit form (planeset minorVersion 0) has at most four bytes,
// the fourth giving value bits 19-26 with all its eight bits; the 64-bit form (minorVersion 1) at
// most eight, a continuation on the eighth being an error (2010). A present header's value is the
// length of the plane's coded bytes; a skip header's value (never 0, else 2001) is the number of
// absent slots that follow. A present plane's body is a big-endian u16 short value when the image
// stores them, then the coded bytes.

#include <cstdint>
#include <memory>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3PlaneReader.h"
#include "sid/mg3/MG3PlanesetLayout.h"

class MG3FilePlaneStore;
class MG3ImageInfo;
class MG3PlaneDescIter;
class SCIOStreamInf;

// A read-ahead buffer over one region of the stream. It remembers the file position of its bytes,
// so it stays valid when other windows move the stream or the stream is closed and reopened.
struct ReadAheadWindow {
    static constexpr uint32_t kDefaultCapacity = 4096;

    std::unique_ptr<uint8_t[]> memory; // made at the first fill
    uint32_t capacity = kDefaultCapacity;
    uint32_t filled = 0;  // bytes held
    uint32_t read = 0;    // bytes of them consumed
    uint64_t start = 0;   // file position of memory[0]
    bool placed = false;  // start is meaningful
    bool atEnd = false;   // the last fill stopped at the end of the stream

    uint64_t logicalPosition() const { return start + read; }
};

// One decoded plane header.
struct MG3PlaneHeader {
    bool present = false;
    bool raw = false;
    uint64_t value = 0; // coded bytes of a present plane, absent slots of a skip
    uint32_t size = 0;  // bytes of the header
};

class MG3FilePlaneReader : public MG3PlaneReader {
public:
    ~MG3FilePlaneReader() override;

    // Open the stream when it is closed; close it unless the container keeps its file open.
    [[nodiscard]] SCStatus openStream();
    [[nodiscard]] SCStatus closeStream();

    uint32_t getWindowCount() const { return m_windowCount; }
    bool isWideHeader() const { return m_wide; }

    // Reads one plane header at the logical position of window `window` (the stream itself when
    // there is no such window). Cut short by the end of the data: 2005 through a window, the
    // stream's last error (2001 when 0) without one.
    [[nodiscard]] SCStatus readHeader(uint32_t window, bool& present, bool& raw, uint64_t& value,
                                      uint32_t& headerSize);
    [[nodiscard]] SCStatus readHeader(uint32_t window, MG3PlaneHeader& header)
    {
        return readHeader(window, header.present, header.raw, header.value, header.size);
    }
    // Reads a present plane's body into record (cleared first). 2005 for a short value cut short
    // through a window, 2001 for coded bytes cut short (checked before they are allocated) or any
    // short read without a window, 2012 when the bytes cannot be allocated.
    [[nodiscard]] SCStatus readPlaneRecord(uint32_t window, MG3PlaneRecord& record, uint32_t length, bool raw);

protected:
    // info and the stream must outlive the reader; the stream is closed and freed with the reader
    // when ownsStream is set.
    MG3FilePlaneReader(const MG3ImageInfo* info, const MG3PlanesetLayout& planeset, SCIOStreamInf* stream,
                       bool ownsStream, bool shortValues, bool keepOpen);

    // Sets the number of windows (all empty). False when memory is short.
    [[nodiscard]] bool setWindowCount(uint32_t count);
    // The window's capacity from its next fill on.
    void setWindowSize(uint32_t window, uint32_t capacity);
    // Moves the window's logical position to pos; inside the bytes it holds only its read pointer
    // moves, else the stream is sought there. Without the window the stream is sought. The
    // stream's seek status on failure.
    [[nodiscard]] SCStatus seekWindow(uint32_t window, uint64_t pos);
    // Empties the window and seeks the stream to its former logical position.
    [[nodiscard]] SCStatus releaseWindow(uint32_t window);
    // Reads up to count bytes at the window's logical position (or the stream's); got is what was
    // read. A body larger than the window is read through it. 8 when window memory cannot be had;
    // a failing seek's status.
    [[nodiscard]] SCStatus readSome(uint32_t window, uint8_t* buffer, uint64_t count, uint64_t& got);
    // The logical position of the window, or the stream's position; negative on failure.
    int64_t positionOf(uint32_t window);
    // End of the planeset's data in the file: its stated end, never beyond the stream's size.
    // Plane lengths and offsets are checked against it. 0 when the stream cannot tell its size.
    uint64_t dataLimit() { return m_limitKnown ? m_limit : findDataLimit(); }
    // Checks a length read from a header: at most 32 bits and, starting at pos, inside the data.
    bool lengthFits(uint64_t pos, uint64_t length)
    {
        const uint64_t limit = dataLimit();
        return length <= 0xFFFFFFFFu && pos <= limit && length <= limit - pos;
    }

    // P x N, the slots of one subblock, and P x N x S, all slots of the image.
    uint64_t slotsPerSubblock() const;
    uint64_t slotsOfImage() const;
    uint32_t extraSize() const { return m_shortValues ? 2 : 0; }

    // What every scan of the plane headers does. startSlotWalk binds iter to the image's slots in
    // the planeset's order, at the first slot; false when the ordering byte names no order.
    // enterPresentPlane enters the present plane of header h, its body at body and its header at
    // header, into store at the iterator's slot and moves the iterator to the next slot; a body
    // running past the data is a format error.
    [[nodiscard]] bool startSlotWalk(MG3PlaneDescIter& iter) const;
    [[nodiscard]] SCStatus enterPresentPlane(MG3FilePlaneStore& store, MG3PlaneDescIter& iter, const MG3PlaneHeader& h,
                                             uint64_t body, uint64_t header);

    const MG3ImageInfo* m_info;
    MG3PlanesetLayout m_planeset;
    SCIOStreamInf* m_stream;
    bool m_ownsStream;
    bool m_shortValues;
    bool m_keepOpen;
    bool m_wide;

private:
    friend MG3FilePlaneReader* createPlaneReader(const MG3ImageInfo*, const MG3PlanesetLayout&, SCIOStreamInf*,
                                                 bool, bool, bool, bool);
    SCStatus fill(ReadAheadWindow& w);
    // dataLimit before it is known: asks the stream for its size.
    uint64_t findDataLimit();
    SCStatus streamTo(uint64_t pos);
    SCStatus shortReadStatus() const;

    std::unique_ptr<ReadAheadWindow[]> m_windows;
    uint32_t m_windowCount = 0;
    uint64_t m_limit = 0;
    bool m_limitKnown = false;
};
