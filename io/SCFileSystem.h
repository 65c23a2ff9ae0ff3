#pragma once
// File-system helpers over SCFileSpec and the path text conversions.

#include "io/SCFileSpec.h"

#include <cstdint>
#include <cstdio>

// What getFileStat() reports. Times are seconds since 1970-01-01 00:00 UTC; a time the file
// system does not keep (often the creation time) and a time before 1970 read 0.
struct SCFileStat {
    uint64_t size = 0;  // bytes
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t creationTime = 0;
    bool directoryFlag = false;
};

// Every helper works on the ANSI form of the file specification and fails as for a missing file when
// that form is absent (empty specification, or a path that is not valid UTF-8).

// True when the name exists (directories included).
bool fileExists(const SCFileSpec& spec) noexcept;
// fopen(path, mode): the caller closes the FILE* with fclose. Null for a null mode (the file
// system is not touched), an absent path form, or when the file cannot be opened. A mode that
// only reads ("r", "rb") opens regular files only, and never blocks: a directory, device, FIFO
// or socket (also behind a symbolic link) gives null at once and is not read (errno EISDIR for
// a directory, EINVAL for the others). Modes that write open as fopen does.
FILE* openFile(const SCFileSpec& spec, const char* mode) noexcept;
// 0 after filling out, else the system error number (errno; ENOENT, 2, for a missing name or
// an absent path form). out is unspecified on failure.
[[nodiscard]] uint32_t getFileStat(const SCFileSpec& spec, SCFileStat& out) noexcept;
// True when getFileStat() succeeded and the name is a directory.
bool isDirectory(const SCFileSpec& spec) noexcept;

// Text conversions. Each result is a new[] buffer that the caller releases with delete[]; a null
// input, a conversion error and a memory shortage give null (never a truncated text).
//
// ANSI to UTF-8. The ANSI code page of this platform is UTF-8, so the bytes are copied as they
// are; invalid sequences are kept and rejected by the conversions below.
char* convertANSIToUTF8(const char* text) noexcept;
// UTF-8 to ANSI, through UTF-16 as on any code page; null unless text is valid UTF-8.
char* convertUTF8ToANSI(const char* text) noexcept;
// Zero-terminated UTF-16 to UTF-8 (strict); null for unpaired surrogates.
char* makeUTF8FromUTF16(const uint16_t* text) noexcept;
// UTF-8 to zero-terminated UTF-16 (strict); null unless text is valid UTF-8.
uint16_t* makeUTF16FromUTF8(const char* text) noexcept;
