/*
 * Drives a stdio FILE from a stored file specification and mode. initialize() copies both and
 * builds the identifying text, open() makes the FILE, and close() drops it but keeps the copies,
 * so the stream can be opened again. Reads and writes share m_lastOp, which tells when stdio needs
 * a positioning call, and m_lastErrno, which holds the error number for getLastError(). The free
 * functions at the end initialize and open in one step.
 */
#include "io/SCIOFileStream.h"

#include "io/SCFileSpec.h"
#include "io/SCFileSystem.h"
#include "io/SCIOStreamHelpers.h"

#include <cerrno>
#include <new>

SCIOFileStream::SCIOFileStream()
    : m_file(nullptr), m_lastOp(LastOp::None), m_initialized(false), m_lastErrno(0) {}

SCIOFileStream::~SCIOFileStream() { (void)close(); }

SCStatus SCIOFileStream::initialize(const SCFileSpec& fileSpec, const char* mode) {
    if (fileSpec.getPath() == nullptr || mode == nullptr)
        return SC_STATUS_STREAM_INVALID_ARGUMENTS;
    (void)close();
    // Cleared before the stored values are replaced, so a failure partway leaves a stream that
    // open() and duplicate() refuse.
    m_initialized = false;
    try {
        m_fileSpec = std::make_unique<SCFileSpec>(fileSpec);
        if (m_fileSpec->getPath() == nullptr) // the copy is empty when memory is short
            return SC_STATUS_NO_MEMORY;
        m_mode = mode;
        m_id.clear();
        if (m_fileSpec->isAbsolute())
            m_id = "file://";
        m_id += m_fileSpec->getPath();
    } catch (const std::bad_alloc&) {
        m_mode.clear();
        m_id.clear();
        return SC_STATUS_NO_MEMORY;
    }
    // Only the identifying text is rewritten, so a\b.bin reads a/b.bin here while the stored file
    // specification keeps its own form.
    for (char& c : m_id)
        if (c == '\\')
            c = '/';
    m_initialized = true;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIOFileStream::initialize(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr)
        return SC_STATUS_STREAM_INVALID_ARGUMENTS;
    try {
        // A local is enough, because the other overload stores its own copy.
        SCFileSpec spec(path, nullptr, nullptr);
        return initialize(spec, mode);
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

// stdio sets this flag when a read runs into the end, not when the position reaches it, so reading
// exactly the remaining bytes leaves it false.
bool SCIOFileStream::isEOF() const { return m_file != nullptr && std::feof(m_file) != 0; }

bool SCIOFileStream::isOpen() const { return m_file != nullptr; }

SCStatus SCIOFileStream::open() {
    if (m_file != nullptr)
        return SC_STATUS_STREAM_INVALID_STATE;
    if (!m_initialized || !m_fileSpec || m_fileSpec->getPath() == nullptr)
        return SC_STATUS_STREAM_NOT_INITIALIZED;
    m_file = openFile(*m_fileSpec, m_mode.c_str());
    if (m_file == nullptr)
        return SC_STATUS_FAILURE;
    m_lastOp = LastOp::None;
    m_lastErrno = 0;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIOFileStream::close() {
    if (m_file == nullptr)
        return SC_STATUS_SUCCESS;
    // After fclose the FILE is gone whatever it returned: closing it again would be undefined.
    int result = std::fclose(m_file);
    m_file = nullptr;
    m_lastOp = LastOp::None;
    return result == 0 ? SC_STATUS_SUCCESS : SC_STATUS_FAILURE;
}

uint32_t SCIOFileStream::read(uint8_t* buffer, uint32_t count) {
    if (m_file == nullptr)
        return 0;
    // stdio needs a positioning call between a write and a read on the same FILE.
    if (m_lastOp == LastOp::Write)
        (void)fseeko(m_file, 0, SEEK_CUR);
    m_lastOp = LastOp::Read;
    // Drops the old error and end flags, so the ferror() test below speaks of this call alone and
    // a retry is not judged by an earlier failure.
    std::clearerr(m_file);
    // A failing stdio call need not set errno; without the reset a leftover number could pass for
    // the cause. If it stays 0, 1 is recorded.
    errno = 0;
    size_t n = std::fread(buffer, 1, count, m_file);
    if (std::ferror(m_file))
        m_lastErrno = errno != 0 ? errno : 1;
    return uint32_t(n);
}

uint32_t SCIOFileStream::write(const uint8_t* buffer, uint32_t count) {
    if (m_file == nullptr)
        return 0;
    // Going from reading to writing needs a positioning call as well; a move by 0 satisfies stdio
    // and keeps the place.
    if (m_lastOp == LastOp::Read)
        (void)fseeko(m_file, 0, SEEK_CUR);
    m_lastOp = LastOp::Write;
    std::clearerr(m_file);
    errno = 0;
    size_t n = std::fwrite(buffer, 1, count, m_file);
    if (std::ferror(m_file))
        m_lastErrno = errno != 0 ? errno : 1;
    return uint32_t(n);
}

SCStatus SCIOFileStream::seek(int64_t offset, SCIOSeekDir direction) {
    int origin;
    switch (direction) {
    case SCIOSeekDir::Begin: origin = SEEK_SET; break;
    case SCIOSeekDir::Current: origin = SEEK_CUR; break;
    case SCIOSeekDir::End: origin = SEEK_END; break;
    default: return SC_STATUS_STREAM_INVALID_ARGUMENTS;
    }
    if (m_file == nullptr)
        return SC_STATUS_FAILURE;
    // The seek below is itself the positioning call, so the next read or write needs none.
    m_lastOp = LastOp::None;
    // A 32-bit off_t would cut offsets from 2 GiB upwards in the cast below.
    static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");
    return fseeko(m_file, off_t(offset), origin) == 0 ? SC_STATUS_SUCCESS : SC_STATUS_FAILURE;
}

int64_t SCIOFileStream::tell() {
    if (m_file == nullptr)
        return -1;
    return int64_t(ftello(m_file));
}

// The copy gets no FILE, only the file specification and mode, so once opened it has a position of
// its own.
SCIOStreamInf* SCIOFileStream::duplicate() {
    if (!m_initialized)
        return nullptr;
    SCIOFileStream* copy = new (std::nothrow) SCIOFileStream();
    if (copy == nullptr)
        return nullptr;
    if (copy->initialize(*m_fileSpec, m_mode.c_str()) != SC_STATUS_SUCCESS) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// The error flag is asked before m_lastErrno, because that number outlives a later successful call
// and counts only while the flag is set.
SCStatus SCIOFileStream::getLastError() const {
    if (m_file == nullptr)
        return SC_STATUS_FAILURE;
    if (!std::ferror(m_file))
        return SC_STATUS_SUCCESS;
    return m_lastErrno != 0 ? SCStatus(m_lastErrno) : SC_STATUS_FAILURE;
}

// m_id is empty before initialize() and after memory ran short; the stored path, if there is one,
// then serves unchanged.
const char* SCIOFileStream::getID() const {
    if (!m_id.empty())
        return m_id.c_str();
    if (m_fileSpec && m_fileSpec->getPath() != nullptr)
        return m_fileSpec->getPath();
    return "";
}

SCIOStreamInf* openFileStream(const SCFileSpec& fileSpec, const char* mode) {
    // The unique_ptr deletes a half-made stream on the early return; release() hands a finished
    // one to the caller.
    std::unique_ptr<SCIOFileStream> stream(new (std::nothrow) SCIOFileStream());
    if (!stream || stream->initialize(fileSpec, mode) != SC_STATUS_SUCCESS ||
        stream->open() != SC_STATUS_SUCCESS)
        return nullptr;
    return stream.release();
}

SCIOStreamInf* openFileStreamForRead(const SCFileSpec& fileSpec) {
    return openFileStream(fileSpec, "rb");
}
