#pragma once
// A byte stream over a file of the file system (stdio with 64-bit positions).

#include "io/SCIOStreamInf.h"

#include <cstdio>
#include <memory>
#include <string>

class SCFileSpec;

// SCIOFileStream reads and writes a file through a stdio FILE. initialize() records the file and
// the fopen mode; open() opens the file. The stream seeks only when switching between reading
// and writing, as stdio requires.
//
// Every operation on a stream that is not open returns its failure value (read/write 0, seek 1,
// tell -1, isEOF false, getLastError 1) and never hands a null FILE to stdio.
// getLastError is 0 after a successful read or write; after a failed one it is the system error
// number of that failure (EAGAIN 11 and EINTR 4 mean "try again"), or 1 when there was none.
class SCIOFileStream : public SCIOStreamInf {
public:
    SCIOFileStream();
    ~SCIOFileStream() override;
    SCIOFileStream(const SCIOFileStream&) = delete;
    SCIOFileStream& operator=(const SCIOFileStream&) = delete;

    bool isEOF() const override;
    bool isOpen() const override;
    // 145012 when already open, 145003 when not initialized, 1 when the file does not open.
    [[nodiscard]] SCStatus open() override;
    // 0 when nothing is open; 1 when fclose fails. Either way the FILE is forgotten afterwards.
    [[nodiscard]] SCStatus close() override;
    uint32_t read(uint8_t* buffer, uint32_t count) override;
    uint32_t write(const uint8_t* buffer, uint32_t count) override;
    // 145011 for an unknown direction, 1 when the runtime refuses the seek.
    [[nodiscard]] SCStatus seek(int64_t offset, SCIOSeekDir direction) override;
    int64_t tell() override;
    // A new, unopened SCIOFileStream over the same file and mode; null on failure.
    SCIOStreamInf* duplicate() override;
    SCStatus getLastError() const override;
    // "file://" followed by the path for absolute paths, the bare path otherwise, with every
    // '\' turned into '/'. The empty text before initialize.
    const char* getID() const override;

    // Records the file and the fopen mode (copied). 145011 when the file specification has no path or
    // the mode is null (nothing changes then); 8 when memory is short. Closes an open file first.
    [[nodiscard]] virtual SCStatus initialize(const SCFileSpec& fileSpec, const char* mode);
    // The same with a path in the system's narrow encoding (UTF-8 here); 145011 when either
    // argument is null.
    [[nodiscard]] SCStatus initialize(const char* path, const char* mode);

private:
    enum class LastOp { None = 1, Read = 2, Write = 3 };

    FILE* m_file;
    LastOp m_lastOp;
    std::unique_ptr<SCFileSpec> m_fileSpec;
    std::string m_mode;
    std::string m_id;
    bool m_initialized;
    int m_lastErrno;
};
