#pragma once
// The random-access byte stream that every reader of the engine takes its bytes from.

#include "core/SCUtilException.h"

#include <cstdint>

// Stream status codes (texts in the status table).
constexpr SCStatus SC_STATUS_STREAM_NOT_INITIALIZED = 145003;   // "stream not initialized"
constexpr SCStatus SC_STATUS_STREAM_INVALID_ARGUMENTS = 145011; // "invalid arguments"
constexpr SCStatus SC_STATUS_STREAM_INVALID_STATE = 145012;     // "stream in invalid state"
constexpr SCStatus SC_STATUS_STREAM_OUT_OF_MEMORY = 145013;     // "out of memory"

// Origin of a seek. The numeric values are part of the interface: any other value is refused.
enum class SCIOSeekDir : int32_t {
    Begin = 2,   // from the first byte of the stream
    Current = 3, // from the current position
    End = 4,     // from the end of the data
};

// Abstract byte stream with 64-bit positions. A stream is made in three steps: construct,
// initialize (each kind has its own), open. Reads and writes never raise a status: they return
// the number of bytes moved, and the caller asks isEOF() and getLastError() when that falls short.
// Streams are not locked: one stream serves one caller at a time.
class SCIOStreamInf {
public:
    virtual ~SCIOStreamInf() = default;

    // True when a read stopped short at the end of the data.
    virtual bool isEOF() const = 0;
    virtual bool isOpen() const = 0;
    [[nodiscard]] virtual SCStatus open() = 0;
    [[nodiscard]] virtual SCStatus close() = 0;
    // Returns the number of bytes read (count when all of them were available).
    virtual uint32_t read(uint8_t* buffer, uint32_t count) = 0;
    // Returns the number of bytes written.
    virtual uint32_t write(const uint8_t* buffer, uint32_t count) = 0;
    [[nodiscard]] virtual SCStatus seek(int64_t offset, SCIOSeekDir direction) = 0;
    // The current position; negative on failure.
    virtual int64_t tell() = 0;
    // A new, unopened stream of the same kind over the same data, owned by the caller; null on
    // failure.
    virtual SCIOStreamInf* duplicate() = 0;
    // The status of the last failure as the stream kind keeps it (see each kind).
    virtual SCStatus getLastError() const = 0;
    // An identifying text owned by the stream; valid until the stream changes or dies.
    virtual const char* getID() const = 0;

protected:
    SCIOStreamInf() = default;
    SCIOStreamInf(const SCIOStreamInf&) = default;
    SCIOStreamInf& operator=(const SCIOStreamInf&) = default;
};
