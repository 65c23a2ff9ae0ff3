/*
 * Reads and writes nested big-endian boxes over a stream. On the reading side, one bounded header
 * parser serves the three cursor moves (first, sub-box, next), which differ only in the position
 * and limit they hand to it; content reads then advance a position held by the cursor, not by the
 * stream. On the writing side, contents pile up in memory until close, when the length is known; a
 * child's bytes are appended to its parent's contents, so children must be closed before their
 * parent.
 */
#include "j2k/J2KBox.h"

#include <algorithm>
#include <new>

#include "io/SCIOStreamInf.h"
#include "j2k/J2KStatus.h"

namespace {
// The casts to uint32_t come before the shifts: a byte of 0x80 or more shifted left by 24 as an
// int would reach the sign bit.
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Compares the stream's position with pos on each call, so several cursors can share one stream in
// any order; consecutive reads skip the seek. A short read counts as failure.
bool readAt(SCIOStreamInf& stream, int64_t pos, uint8_t* buffer, uint32_t count) {
    if (!stream.isOpen()) return false;
    if (stream.tell() != pos && stream.seek(pos, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS)
        return false;
    return stream.read(buffer, count) == count;
}

void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
}  // namespace

// header is assigned only when a box is found; on an error or at the limit it keeps its old value,
// which openNext relies on when called again after the last box.
SCStatus readJ2KBoxHeader(SCIOStreamInf& stream, int64_t pos, int64_t limit, J2KBoxHeader& header,
                          bool& found) {
    found = false;
    if (pos < 0) return SC_STATUS_JP2_METADATA_READ;
    if (pos >= limit) return SC_STATUS_SUCCESS;
    // One to seven leftover bytes are an error, not a quiet end of the container.
    if (limit - pos < 8) return SC_STATUS_JP2_METADATA_READ;
    uint8_t bytes[16];
    if (!readAt(stream, pos, bytes, 8)) return SC_STATUS_JP2_METADATA_READ;
    J2KBoxHeader h;
    h.offset = pos;
    h.type = be32(bytes + 4);
    uint64_t length = be32(bytes);
    int64_t headerLength = 8;
    const uint64_t room = static_cast<uint64_t>(limit - pos);
    if (length == 1) {
        if (room < 16 || !readAt(stream, pos + 8, bytes + 8, 8)) return SC_STATUS_JP2_METADATA_READ;
        length = (uint64_t(be32(bytes + 8)) << 32) | be32(bytes + 12);
        headerLength = 16;
        if (length < 16) return SC_STATUS_JP2_METADATA_READ;
    } else if (length == 0) {
        h.toEnd = true;
        length = room;
    } else if (length < 8) {
        return SC_STATUS_JP2_METADATA_READ;
    }
    // Compared as unsigned 64-bit before the cast below, so a huge XLBox cannot turn negative.
    // With pos 100, limit 150 and LBox 80, room is 50: the length is cut to 50 and 42 content
    // bytes remain after the 8-byte header.
    if (length > room) {
        h.truncated = true;
        length = room;
    }
    h.contentOffset = pos + headerLength;
    h.contentLength = static_cast<int64_t>(length) - headerLength;
    header = h;
    found = true;
    return SC_STATUS_SUCCESS;
}

SCStatus J2KInputBox::openAt(int64_t pos) {
    m_open = false;
    bool found = false;
    SCStatus status = readJ2KBoxHeader(*m_stream, pos, m_limit, m_header, found);
    if (status != SC_STATUS_SUCCESS) return status;
    m_open = found;
    m_position = m_header.contentOffset;
    return SC_STATUS_SUCCESS;
}

SCStatus J2KInputBox::openFirst(SCIOStreamInf* stream, int64_t fileLength) {
    m_open = false;
    if (stream == nullptr) return SC_STATUS_JP2_METADATA_READ;
    m_stream = stream;
    m_limit = fileLength;
    m_depth = 0;
    return openAt(0);
}

// Takes the limit from the parent's already cut end, so a sub-box cannot pass it. The parent's
// read position is neither used nor moved.
SCStatus J2KInputBox::openFirstSubBox(const J2KInputBox& parent) {
    m_open = false;
    if (!parent.m_open || parent.m_depth >= J2K_MAX_BOX_DEPTH) return SC_STATUS_JP2_METADATA_READ;
    m_stream = parent.m_stream;
    m_limit = parent.m_header.getEnd();
    m_depth = parent.m_depth + 1;
    return openAt(parent.m_header.contentOffset);
}

SCStatus J2KInputBox::openNext() {
    if (m_stream == nullptr) return SC_STATUS_JP2_METADATA_READ;
    int64_t next = m_header.getEnd();
    // Such a box fills its container, so openAt finds nothing there and exists() becomes false.
    if (m_header.toEnd || m_header.truncated) next = m_limit;
    return openAt(next);
}

int64_t J2KInputBox::read(uint8_t* buffer, uint32_t count) {
    if (!m_open) return 0;
    int64_t n = std::min<int64_t>(count, getRemaining());
    if (n <= 0) return 0;
    // On failure m_position stays put, so the same bytes can be asked for again.
    if (!readAt(*m_stream, m_position, buffer, static_cast<uint32_t>(n))) return -1;
    m_position += n;
    return n;
}

bool J2KInputBox::readUInt32(uint32_t& value) {
    uint8_t bytes[4];
    if (getRemaining() < 4 || read(bytes, 4) != 4) return false;
    value = be32(bytes);
    return true;
}

SCStatus J2KOutputBox::open(SCIOStreamInf* target, uint32_t type) {
    if (target == nullptr) return SC_STATUS_FAILURE;
    m_target = target;
    m_parent = nullptr;
    m_type = type;
    m_contents.clear();
    m_open = true;
    return SC_STATUS_SUCCESS;
}

// Keeps a plain pointer to parent, which must stay alive and open until this box is closed.
SCStatus J2KOutputBox::open(J2KOutputBox* parent, uint32_t type) {
    if (parent == nullptr || !parent->m_open) return SC_STATUS_FAILURE;
    m_target = nullptr;
    m_parent = parent;
    m_type = type;
    m_contents.clear();
    m_open = true;
    return SC_STATUS_SUCCESS;
}

SCStatus J2KOutputBox::write(const uint8_t* data, size_t count) {
    if (!m_open) return SC_STATUS_FAILURE;
    try {
        m_contents.insert(m_contents.end(), data, data + count);
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus J2KOutputBox::writeUInt32(uint32_t value) {
    uint8_t bytes[4];
    putBE32(bytes, value);
    return write(bytes, 4);
}

// The box counts as closed even when writing fails, and its contents are dropped, so a failed
// close cannot be repeated.
SCStatus J2KOutputBox::close() {
    if (!m_open) return SC_STATUS_FAILURE;
    m_open = false;
    uint8_t header[16];
    size_t headerLength = 8;
    uint64_t total = uint64_t(m_contents.size()) + 8;
    // The total includes the header itself: 0xFFFFFFF7 content bytes still fit the short form,
    // while one more gives 0x100000000 and needs the 16-byte header, for a total of 0x100000008.
    if (total > 0xFFFFFFFFu) {
        total += 8;
        putBE32(header, 1);
        putBE32(header + 8, uint32_t(total >> 32));
        putBE32(header + 12, uint32_t(total));
        headerLength = 16;
    } else {
        putBE32(header, uint32_t(total));
    }
    putBE32(header + 4, m_type);
    if (m_parent != nullptr) {
        // Siblings land in the parent in the order they are closed, not opened.
        SCStatus status = m_parent->write(header, headerLength);
        if (status == SC_STATUS_SUCCESS) status = m_parent->write(m_contents.data(), m_contents.size());
        m_contents.clear();
        return status;
    }
    auto put = [this](const uint8_t* data, size_t count) -> SCStatus {
        while (count > 0) {
            // The stream takes a 32-bit count, so large contents go out in pieces of at most 1
            // GiB.
            uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(count, 1u << 30));
            if (m_target->write(data, chunk) != chunk) {
                SCStatus error = m_target->getLastError();
                // A short write is reported as a failure even if the stream itself records no
                // error.
                return error != SC_STATUS_SUCCESS ? error : SC_STATUS_FAILURE;
            }
            data += chunk;
            count -= chunk;
        }
        return SC_STATUS_SUCCESS;
    };
    SCStatus status = put(header, headerLength);
    if (status == SC_STATUS_SUCCESS) status = put(m_contents.data(), m_contents.size());
    m_contents.clear();
    return status;
}
