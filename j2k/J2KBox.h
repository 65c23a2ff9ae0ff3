#pragma once
// Reading and writing JP2/JPX boxes (ISO/IEC 15444-1 Annex I.4, ISO/IEC 15444-2 Annex M).
//
// A box is LBox (u32, big-endian), TBox (u32), an optional XLBox (u64, when LBox is 1) and its
// contents. LBox 0 means the box extends to the end of its container (the file for a top-level
// box); LBox 2 to 7, and a length smaller than the header, are invalid. Every box is bounded by
// its container: a box that declares more bytes than its container (or the file) holds is cut
// to the container's end and marked truncated, so nothing is ever read or allocated beyond
// the bytes that exist.

#include <cstdint>
#include <vector>

#include "core/SCUtilException.h"

class SCIOStreamInf;

// Four-character box types as big-endian u32.
constexpr uint32_t j2kBoxType(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}
constexpr uint32_t J2K_BOX_SIGNATURE = j2kBoxType('j', 'P', ' ', ' ');
constexpr uint32_t J2K_BOX_FTYP = j2kBoxType('f', 't', 'y', 'p');
constexpr uint32_t J2K_BOX_JP2H = j2kBoxType('j', 'p', '2', 'h');
constexpr uint32_t J2K_BOX_IHDR = j2kBoxType('i', 'h', 'd', 'r');
constexpr uint32_t J2K_BOX_COLR = j2kBoxType('c', 'o', 'l', 'r');
constexpr uint32_t J2K_BOX_CDEF = j2kBoxType('c', 'd', 'e', 'f');
constexpr uint32_t J2K_BOX_CMAP = j2kBoxType('c', 'm', 'a', 'p');
constexpr uint32_t J2K_BOX_PCLR = j2kBoxType('p', 'c', 'l', 'r');
constexpr uint32_t J2K_BOX_BPCC = j2kBoxType('b', 'p', 'c', 'c');
constexpr uint32_t J2K_BOX_RES = j2kBoxType('r', 'e', 's', ' ');
constexpr uint32_t J2K_BOX_JP2C = j2kBoxType('j', 'p', '2', 'c');
constexpr uint32_t J2K_BOX_JPCH = j2kBoxType('j', 'p', 'c', 'h');
constexpr uint32_t J2K_BOX_JPLH = j2kBoxType('j', 'p', 'l', 'h');
constexpr uint32_t J2K_BOX_RREQ = j2kBoxType('r', 'r', 'e', 'q');
constexpr uint32_t J2K_BOX_UUID = j2kBoxType('u', 'u', 'i', 'd');
constexpr uint32_t J2K_BOX_ASOC = j2kBoxType('a', 's', 'o', 'c');
constexpr uint32_t J2K_BOX_LABEL = j2kBoxType('l', 'b', 'l', ' ');
constexpr uint32_t J2K_BOX_NLST = j2kBoxType('n', 'l', 's', 't');
constexpr uint32_t J2K_BOX_XML = j2kBoxType('x', 'm', 'l', ' ');

// Brands and compatibility entries of the "ftyp" box.
constexpr uint32_t J2K_BRAND_JP2 = j2kBoxType('j', 'p', '2', ' ');
constexpr uint32_t J2K_BRAND_JPX = j2kBoxType('j', 'p', 'x', ' ');
constexpr uint32_t J2K_BRAND_JPXB = j2kBoxType('j', 'p', 'x', 'b');

// Deepest nesting of boxes the reader follows (a box directly in the file has depth 0). A
// crafted file of nested "asoc" boxes beyond it is refused with 50910 instead of exhausting
// the stack.
constexpr uint32_t J2K_MAX_BOX_DEPTH = 64;

struct J2KBoxHeader {
    uint32_t type = 0;
    int64_t offset = 0;         // of the first header byte, in the stream
    int64_t contentOffset = 0;  // of the first content byte
    int64_t contentLength = 0;  // content bytes inside the container (after any cut)
    bool toEnd = false;         // LBox was 0
    bool truncated = false;     // the declared length passed the container's end

    int64_t getEnd() const { return contentOffset + contentLength; }
};

// Reads the header of the box at pos of a container that ends at limit (exclusive). found is
// false (status 0) when pos is at or beyond limit. 50910 for an invalid length, a header that
// does not fit the container or a failing read.
[[nodiscard]] SCStatus readJ2KBoxHeader(SCIOStreamInf& stream, int64_t pos, int64_t limit,
                                        J2KBoxHeader& header, bool& found);

// A box open for reading, in the manner of a cursor: open the first top-level box of a file,
// the first sub-box of an open box, or the next box after an open one; read its contents in
// pieces. The stream must be open while a box is opened or read. Not owning the stream.
class J2KInputBox {
public:
    J2KInputBox() = default;

    // The first box of the file (limit = file length). 0 with exists() false when empty.
    [[nodiscard]] SCStatus openFirst(SCIOStreamInf* stream, int64_t fileLength);
    // The first box inside parent's contents (parent stays open). 50910 when parent is at
    // J2K_MAX_BOX_DEPTH.
    [[nodiscard]] SCStatus openFirstSubBox(const J2KInputBox& parent);
    // Closes this box and opens the one that follows it in the same container; exists() false
    // (status 0) after the last.
    [[nodiscard]] SCStatus openNext();
    void close() { m_open = false; }

    bool exists() const { return m_open; }
    uint32_t getType() const { return m_header.type; }
    uint32_t getDepth() const { return m_depth; }
    const J2KBoxHeader& getHeader() const { return m_header; }
    // Content bytes not yet read.
    int64_t getRemaining() const { return m_header.getEnd() - m_position; }

    // Reads up to count content bytes: the number read (0 at the end of the box), or -1 when
    // the stream fails (a seek that fails, or a read that stops short of the box's end).
    int64_t read(uint8_t* buffer, uint32_t count);
    // Reads a big-endian u32; false at the end of the box or on a failing read.
    bool readUInt32(uint32_t& value);

private:
    SCStatus openAt(int64_t pos);

    SCIOStreamInf* m_stream = nullptr;
    J2KBoxHeader m_header;
    int64_t m_limit = 0;     // end of the container
    int64_t m_position = 0;  // next content byte to read
    uint32_t m_depth = 0;
    bool m_open = false;
};

// A box being written: contents are gathered in memory and the box, header first, goes into
// its target when closed: a stream (a top-level box) or the contents of a parent box. The
// header is 8 bytes, or 16 with an XLBox when the contents need it.
class J2KOutputBox {
public:
    J2KOutputBox() = default;

    [[nodiscard]] SCStatus open(SCIOStreamInf* target, uint32_t type);
    [[nodiscard]] SCStatus open(J2KOutputBox* parent, uint32_t type);
    // 1 when not open; 8 when memory is short.
    [[nodiscard]] SCStatus write(const uint8_t* data, size_t count);
    [[nodiscard]] SCStatus writeUInt32(uint32_t value);
    // Writes the box out: 0, 1 when not open, or the stream's last error for a short write.
    [[nodiscard]] SCStatus close();

    bool isOpen() const { return m_open; }

private:
    SCIOStreamInf* m_target = nullptr;
    J2KOutputBox* m_parent = nullptr;
    uint32_t m_type = 0;
    bool m_open = false;
    std::vector<uint8_t> m_contents;
};
