#include "io/SCFileSystem.h"

#include "core/SCUnicode.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The name the POSIX calls take: the validated UTF-8 bytes, or null (treated as missing).
const char* systemPath(const SCFileSpec& spec) noexcept { return spec.getANSIPath(); }

uint64_t secondsSinceEpoch(int64_t seconds) noexcept {
    return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

size_t utf16Length(const uint16_t* text) noexcept {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// A mode that only reads: "r" or "rb", not "r+".
bool isReadOnlyMode(const char* mode) noexcept {
    return mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
}

// Opens a regular file for reading. The descriptor is opened without blocking, so a FIFO
// without a writer (or a device that waits for one) answers at once, and anything but a
// regular file is closed again unread. O_NOCTTY: a terminal given as the path must not become
// the process's controlling terminal.
FILE* openRegularFileForRead(const char* path, const char* mode) noexcept {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // Regular files ignore O_NONBLOCK; cleared all the same, so the FILE reads like fopen's.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

bool fileExists(const SCFileSpec& spec) noexcept {
    const char* path = systemPath(spec);
    struct stat st;
    return path != nullptr && ::stat(path, &st) == 0;
}

FILE* openFile(const SCFileSpec& spec, const char* mode) noexcept {
    if (mode == nullptr) return nullptr;
    const char* path = systemPath(spec);
    if (path == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    if (isReadOnlyMode(mode)) return openRegularFileForRead(path, mode);
    return std::fopen(path, mode);
}

uint32_t getFileStat(const SCFileSpec& spec, SCFileStat& out) noexcept {
    const char* path = systemPath(spec);
    if (path == nullptr) return ENOENT;
    struct statx stx;
    if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &stx) == 0) {
        out.size = stx.stx_size;
        out.lastAccessTime = secondsSinceEpoch(stx.stx_atime.tv_sec);
        out.lastWriteTime = secondsSinceEpoch(stx.stx_mtime.tv_sec);
        // Many file systems keep no creation time.
        out.creationTime = (stx.stx_mask & STATX_BTIME) != 0 ? secondsSinceEpoch(stx.stx_btime.tv_sec) : 0;
        out.directoryFlag = S_ISDIR(stx.stx_mode);
        return 0;
    }
    if (errno != ENOSYS) return static_cast<uint32_t>(errno);

    // Kernels before 4.11 have no statx.
    struct stat st;
    if (::stat(path, &st) != 0) return static_cast<uint32_t>(errno);
    out.size = static_cast<uint64_t>(st.st_size);
    out.lastAccessTime = secondsSinceEpoch(st.st_atim.tv_sec);
    out.lastWriteTime = secondsSinceEpoch(st.st_mtim.tv_sec);
    out.creationTime = 0;
    out.directoryFlag = S_ISDIR(st.st_mode);
    return 0;
}

bool isDirectory(const SCFileSpec& spec) noexcept {
    SCFileStat st;
    return getFileStat(spec, st) == 0 && st.directoryFlag;
}

char* convertANSIToUTF8(const char* text) noexcept {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

char* convertUTF8ToANSI(const char* text) noexcept {
    uint16_t* wide = makeUTF16FromUTF8(text);
    if (wide == nullptr) return nullptr;
    char* narrow = makeUTF8FromUTF16(wide);
    delete[] wide;
    return narrow;
}

char* makeUTF8FromUTF16(const uint16_t* text) noexcept {
    if (text == nullptr) return nullptr;
    size_t length = utf16Length(text);
    // At most three bytes per unit: a four-byte character takes two units.
    char* out = new (std::nothrow) char[3 * length + 1]();
    if (out == nullptr) return nullptr;
    const uint16_t* source = text;
    uint8_t* target = reinterpret_cast<uint8_t*>(out);
    if (convertUTF16ToUTF8(&source, text + length, &target, target + 3 * length, SC_UTF_STRICT) != SC_UTF_OK) {
        delete[] out;
        return nullptr;
    }
    return out;
}

uint16_t* makeUTF16FromUTF8(const char* text) noexcept {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    // At most one unit per byte.
    uint16_t* out = new (std::nothrow) uint16_t[length + 1]();
    if (out == nullptr) return nullptr;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    uint16_t* target = out;
    if (convertUTF8ToUTF16(&source, source + length, &target, out + length, SC_UTF_STRICT) != SC_UTF_OK) {
        delete[] out;
        return nullptr;
    }
    return out;
}
