#pragma once
// A file path stored as UTF-8, with lazily made ANSI and UTF-16 forms.

#include <atomic>
#include <cstdint>

class SCMutex;

// The system's file path: every reader, stream and status record that names a file holds one.
// The path is kept as the bytes it was given (UTF-8 by contract). The ANSI form (on this
// platform the UTF-8 bytes themselves) and the UTF-16 form are made on first request under
// fileSpecMutex and dropped whenever the path changes. A form is null when the path is empty or
// is not valid UTF-8: it is never a truncated name, so the file helpers of io/SCFileSystem.h
// then fail as for a missing file.
//
// Parts are joined with '/', after every trailing '/' and '\' of the text before is removed.
//
// Threads: getPath(), getANSIPath(), getUTF16Path() and the other const operations may be called
// by several threads at once. A specification must not be changed, copied or destroyed while
// another thread uses it.
class SCFileSpec {
public:
    // The empty specification: no path, no forms.
    SCFileSpec() noexcept;
    // Parts in the ANSI code page (here: UTF-8), joined by setPath(). A null p1 gives the empty
    // specification; p3 counts only when p2 is given. Throws SCUtilException(8) when memory is
    // short.
    explicit SCFileSpec(const char* p1, const char* p2 = nullptr, const char* p3 = nullptr);
    // Copies the path only (the copy is empty when memory is short); takes no lock.
    SCFileSpec(const SCFileSpec& other) noexcept;
    // Under the mutex: drops the own path and forms, then copies the other's path (left empty
    // when memory is short). Self-assignment keeps the path.
    SCFileSpec& operator=(const SCFileSpec& other) noexcept;
    ~SCFileSpec();

    // Sets the path from UTF-8 parts (p1 null: the empty specification; p3 counts only with
    // p2). A part may be this specification's own path. Throws SCUtilException(8) when memory
    // is short (the file specification is then empty) and SCUtilException(3021) when the mutex
    // cannot be taken (the path is then unchanged).
    void setPath(const char* p1, const char* p2 = nullptr, const char* p3 = nullptr);

    // The UTF-8 path, or null for the empty specification. Valid until the path changes.
    const char* getPath() const noexcept { return m_path; }
    // The ANSI form (the path's bytes, when they are valid UTF-8), or null. Valid until the
    // path changes.
    const char* getANSIPath() const noexcept;
    // The zero-terminated UTF-16 form, or null. Valid until the path changes.
    const uint16_t* getUTF16Path() const noexcept;

    // True for a path beginning with "/" or with two backslashes, or whose first byte lies
    // between 'A' and 'z' (65 to 122) followed by ":\".
    bool isAbsolute() const noexcept;
    // The text after the last '.' anywhere in the path (a pointer into it), the empty text when
    // the path has no '.', null for the empty specification.
    const char* getExtension() const noexcept;
    // Keeps the path up to and including its last '.' (adding a '.' when it has none; the empty
    // specification becomes "." followed by ext) and appends ext (ANSI; null means empty).
    // Throws SCUtilException(8) when memory is short, SCUtilException(3021) when the mutex
    // cannot be taken.
    void replaceExtension(const char* ext);

private:
    void dropForms() noexcept;

    SCMutex* m_mutex;
    char* m_path = nullptr;
    mutable std::atomic<char*> m_ansiPath{nullptr};
    mutable std::atomic<uint16_t*> m_utf16Path{nullptr};
};
