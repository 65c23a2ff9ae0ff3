/*
 * Shows the bytes of a parent stream from m_start up to, but not including, m_end as a stream of
 * their own. It keeps no position: reads, writes, seeks and tells work on the parent's, so moving
 * the parent moves this stream too. initialize() sets the window, and open() opens the parent if
 * needed and goes to the window's start.
 */
#include "io/SCIOSubStream.h"

#include <new>

SCIOSubStream::SCIOSubStream()
    : m_parent(nullptr), m_ownsParent(false), m_start(0), m_end(0), m_eof(false) {}

SCIOSubStream::~SCIOSubStream() {
    dropParent();
    m_start = 0;
    m_end = 0;
}

// Closes the parent whether or not it is owned, so a borrowed parent must still be alive when this
// runs.
void SCIOSubStream::dropParent() {
    if (m_parent != nullptr) {
        (void)m_parent->close();
        if (m_ownsParent)
            delete m_parent;
    }
    m_parent = nullptr;
    m_ownsParent = false;
}

SCStatus SCIOSubStream::initialize(SCIOStreamInf* parent, int64_t start, int64_t end,
                                   bool ownsParent) {
    bool keepOwnership = false;
    if (m_parent != nullptr) {
        (void)close();
        // Re-windowing the same parent must not delete it; it stays owned when it was.
        if (m_parent == parent)
            keepOwnership = m_ownsParent;
        else if (m_ownsParent)
            delete m_parent;
        m_parent = nullptr;
        m_ownsParent = false;
    }
    m_parent = parent;
    m_start = start;
    m_end = end;
    m_eof = false;
    // A reversed window fails with the parent and bounds already stored, but ownership is not
    // taken from this call: a newly offered parent still belongs to the caller. Equal bounds give
    // a valid, empty window.
    if (end < start) {
        m_ownsParent = keepOwnership;
        return SC_STATUS_FAILURE;
    }
    m_ownsParent = ownsParent || keepOwnership;
    return SC_STATUS_SUCCESS;
}

bool SCIOSubStream::isEOF() const { return m_eof; }

bool SCIOSubStream::isOpen() const { return m_parent != nullptr && m_parent->isOpen(); }

SCStatus SCIOSubStream::open() {
    m_eof = false;
    if (m_parent == nullptr)
        return SC_STATUS_STREAM_NOT_INITIALIZED;
    if (!m_parent->isOpen()) {
        SCStatus status = m_parent->open();
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    // Runs also when the parent was open already, so a repeated open() rewinds to the window's
    // start.
    return m_parent->seek(m_start, SCIOSeekDir::Begin);
}

SCStatus SCIOSubStream::close() {
    if (m_parent == nullptr)
        return SC_STATUS_SUCCESS;
    return m_parent->close();
}

uint32_t SCIOSubStream::read(uint8_t* buffer, uint32_t count) {
    if (m_parent == nullptr)
        return 0;
    int64_t p = m_parent->tell();
    if (p < 0 || p < m_start) {
        // The shared position lies before the window: none of the window's bytes are there.
        m_eof = false;
        return 0;
    }
    if (p > m_end) {
        m_eof = true;
        return 0;
    }
    int64_t remaining = m_end - p;
    // With a window from 100 to 150 and the parent at 140, a read of 10 passes whole, while a read
    // of 20 is cut to 10 and sets the end flag.
    if (int64_t(count) <= remaining) {
        uint32_t n = m_parent->read(buffer, count);
        // A parent that stops short inside the window counts as the end here too.
        m_eof = n < count;
        return n;
    }
    m_eof = true;
    if (remaining == 0)
        return 0;
    return m_parent->read(buffer, uint32_t(remaining));
}

uint32_t SCIOSubStream::write(const uint8_t* buffer, uint32_t count) {
    m_eof = false;
    if (m_parent == nullptr)
        return 0;
    int64_t p = m_parent->tell();
    // Outside the window nothing is written (a cut to end - p would otherwise go negative).
    if (p < 0 || p < m_start || p >= m_end)
        return 0;
    int64_t remaining = m_end - p;
    // The cast loses nothing, since the remainder is positive and smaller than a 32-bit count.
    if (int64_t(count) > remaining)
        count = uint32_t(remaining);
    return m_parent->write(buffer, count);
}

SCStatus SCIOSubStream::seek(int64_t offset, SCIOSeekDir direction) {
    if (m_parent == nullptr)
        return SC_STATUS_STREAM_NOT_INITIALIZED;
    int64_t base;
    switch (direction) {
    case SCIOSeekDir::Begin: base = m_start; break;
    case SCIOSeekDir::Current:
        // This is already a parent position, so m_start must not be added.
        base = m_parent->tell();
        if (base < 0)
            return m_parent->getLastError();
        break;
    case SCIOSeekDir::End: base = m_end; break;
    default: return SC_STATUS_FAILURE;
    }
    m_eof = false;
    int64_t target;
    // The builtin catches a 64-bit overflow before the bounds are compared. In a window from 100
    // to 150, End with -10 goes to 140, End with 0 is allowed, and End with 1 is refused.
    if (__builtin_add_overflow(base, offset, &target) || target < m_start || target > m_end)
        return SC_STATUS_STREAM_INVALID_ARGUMENTS;
    return m_parent->seek(target, SCIOSeekDir::Begin);
}

int64_t SCIOSubStream::tell() {
    if (m_parent == nullptr)
        return -1;
    int64_t p = m_parent->tell();
    if (p < 0)
        return p;
    // Negative when the parent stands before the window, which callers take as a failure.
    return p - m_start;
}

// The copy borrows the same parent, so both share one position and one open state, and the copy
// must not outlive that parent.
SCIOStreamInf* SCIOSubStream::duplicate() {
    SCIOSubStream* copy = new (std::nothrow) SCIOSubStream();
    if (copy == nullptr)
        return nullptr;
    if (copy->initialize(m_parent, m_start, m_end, false) != SC_STATUS_SUCCESS) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// A fixed status: the parent's own error is not passed on, so copyStream() does not retry a short
// write to a sub-stream.
SCStatus SCIOSubStream::getLastError() const { return SC_STATUS_FAILURE; }

const char* SCIOSubStream::getID() const { return "sc_substream:"; }
