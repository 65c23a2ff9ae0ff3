#include "io/SCFileSpec.h"

#include "core/SCMutex.h"
#include "core/SCUtilException.h"
#include "io/SCFileSystem.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

char* copyText(const char* text) noexcept {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

bool isSeparator(char c) noexcept { return c == '/' || c == '\\'; }

// Appends '/' and part to the zero-terminated text at path, after removing every trailing
// separator of it (a leading separator of part is kept). The buffer must hold the result.
void appendPathPart(char* path, const char* part) noexcept {
    size_t length = std::strlen(path);
    while (length > 0 && isSeparator(path[length - 1])) --length;
    path[length++] = '/';
    size_t partLength = std::strlen(part);
    std::memcpy(path + length, part, partLength + 1);
}

// Owns a text that a conversion returned.
struct TextDeleter {
    void operator()(char* p) const noexcept { delete[] p; }
};
using OwnedText = std::unique_ptr<char[], TextDeleter>;

OwnedText convertPart(const char* part) {
    if (part == nullptr) return nullptr;
    OwnedText converted(convertANSIToUTF8(part));
    if (!converted) throw SCUtilException(SC_STATUS_NO_MEMORY);
    return converted;
}

}  // namespace

SCFileSpec::SCFileSpec() noexcept : m_mutex(&fileSpecMutex) {}

SCFileSpec::SCFileSpec(const char* p1, const char* p2, const char* p3) : m_mutex(&fileSpecMutex) {
    if (p1 == nullptr) return;
    OwnedText u1 = convertPart(p1);
    OwnedText u2 = convertPart(p2);
    OwnedText u3 = p2 != nullptr ? convertPart(p3) : nullptr;
    setPath(u1.get(), u2.get(), u3.get());
}

SCFileSpec::SCFileSpec(const SCFileSpec& other) noexcept
    : m_mutex(&fileSpecMutex), m_path(copyText(other.m_path)) {}

SCFileSpec& SCFileSpec::operator=(const SCFileSpec& other) noexcept {
    if (this == &other) return *this;
    // Without the lock the copy still goes ahead: only concurrent readers of the lazy forms
    // would need it, and those may not run while the path changes.
    SCMutexGuard guard(*m_mutex);
    dropForms();
    delete[] m_path;
    m_path = copyText(other.m_path);
    return *this;
}

SCFileSpec::~SCFileSpec() {
    dropForms();
    delete[] m_path;
}

void SCFileSpec::dropForms() noexcept {
    delete[] m_ansiPath.exchange(nullptr, std::memory_order_acq_rel);
    delete[] m_utf16Path.exchange(nullptr, std::memory_order_acq_rel);
}

void SCFileSpec::setPath(const char* p1, const char* p2, const char* p3) {
    SCMutexGuard guard(*m_mutex);
    if (!guard.isLocked()) throw SCUtilException(guard.getStatus());
    dropForms();

    // The old path is freed only at the end: a part may point into it.
    std::unique_ptr<char[]> oldPath(m_path);
    m_path = nullptr;
    if (p1 == nullptr) return;
    if (p2 == nullptr) p3 = nullptr;

    size_t total = std::strlen(p1);
    if (p2 != nullptr) total += std::strlen(p2);
    if (p3 != nullptr) total += std::strlen(p3);
    // Two separators and the terminator.
    char* path = new (std::nothrow) char[total + 3];
    if (path == nullptr) throw SCUtilException(SC_STATUS_NO_MEMORY);
    std::strcpy(path, p1);
    if (p2 != nullptr) appendPathPart(path, p2);
    if (p3 != nullptr) appendPathPart(path, p3);
    m_path = path;
}

const char* SCFileSpec::getANSIPath() const noexcept {
    if (char* form = m_ansiPath.load(std::memory_order_acquire)) return form;
    SCMutexGuard guard(*m_mutex);
    if (!guard.isLocked()) return nullptr;
    char* form = m_ansiPath.load(std::memory_order_acquire);
    if (form == nullptr && m_path != nullptr) {
        form = convertUTF8ToANSI(m_path);
        m_ansiPath.store(form, std::memory_order_release);
    }
    return form;
}

const uint16_t* SCFileSpec::getUTF16Path() const noexcept {
    if (uint16_t* form = m_utf16Path.load(std::memory_order_acquire)) return form;
    SCMutexGuard guard(*m_mutex);
    if (!guard.isLocked()) return nullptr;
    uint16_t* form = m_utf16Path.load(std::memory_order_acquire);
    if (form == nullptr && m_path != nullptr) {
        form = makeUTF16FromUTF8(m_path);
        m_utf16Path.store(form, std::memory_order_release);
    }
    return form;
}

bool SCFileSpec::isAbsolute() const noexcept {
    const char* p = m_path;
    if (p == nullptr) return false;
    if (p[0] == '/') return true;
    if (p[0] == '\\' && p[1] == '\\') return true;
    // Drive letters: the byte range 'A'..'z' takes in the six punctuation marks between them.
    return p[0] >= 'A' && p[0] <= 'z' && p[1] == ':' && p[2] == '\\';
}

const char* SCFileSpec::getExtension() const noexcept {
    if (m_path == nullptr) return nullptr;
    const char* dot = std::strrchr(m_path, '.');
    return dot != nullptr ? dot + 1 : m_path + std::strlen(m_path);
}

void SCFileSpec::replaceExtension(const char* ext) {
    // Recursive: setPath() below takes the same mutex again.
    SCMutexGuard guard(*m_mutex);
    if (!guard.isLocked()) throw SCUtilException(guard.getStatus());

    size_t prefixLength = 0;
    bool addDot = true;
    if (m_path != nullptr) {
        const char* dot = std::strrchr(m_path, '.');
        addDot = dot == nullptr;
        prefixLength = addDot ? std::strlen(m_path) : static_cast<size_t>(dot - m_path) + 1;
    }
    OwnedText extension = convertPart(ext != nullptr ? ext : "");
    size_t extensionLength = std::strlen(extension.get());

    std::unique_ptr<char[]> path(new (std::nothrow) char[prefixLength + (addDot ? 1 : 0) + extensionLength + 1]);
    if (!path) throw SCUtilException(SC_STATUS_NO_MEMORY);
    char* out = path.get();
    if (prefixLength > 0) std::memcpy(out, m_path, prefixLength);
    out += prefixLength;
    if (addDot) *out++ = '.';
    std::memcpy(out, extension.get(), extensionLength + 1);
    setPath(path.get());
}
