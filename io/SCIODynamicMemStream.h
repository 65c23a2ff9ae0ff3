#pragma once
// A byte stream over a growable memory buffer.

#include "io/SCIOStreamInf.h"

#include <cstddef>

// Memory hooks with the contracts of malloc, free and realloc.
using SCIOAllocateHook = void* (*)(size_t size);
using SCIOFreeHook = void (*)(void* pointer);
using SCIOReallocateHook = void* (*)(void* pointer, size_t size);

// SCIODynamicMemStream keeps everything written to it in one buffer that grows geometrically by
// its growth factor (1 < factor <= 2). Positions and sizes are 32-bit; no write may make the data
// pass 0x7FFFFFFF bytes. The data survive close(): closing and opening again rereads them from
// position 0. Writing past the end of the data zero-fills the gap.
//
// Last error: 1 after every read, write or tell; 145013 after a write that could not grow the
// buffer (that write writes nothing). tell() of a closed stream is 4294967295. Seeking does not
// need an open stream.
class SCIODynamicMemStream : public SCIOStreamInf {
public:
    SCIODynamicMemStream();
    ~SCIODynamicMemStream() override;
    SCIODynamicMemStream(const SCIODynamicMemStream&) = delete;
    SCIODynamicMemStream& operator=(const SCIODynamicMemStream&) = delete;

    bool isEOF() const override;
    bool isOpen() const override;
    // 0, also when already open; the position goes to 0 only when it was closed.
    [[nodiscard]] SCStatus open() override;
    // Always 0; keeps the buffer and the data.
    [[nodiscard]] SCStatus close() override;
    uint32_t read(uint8_t* buffer, uint32_t count) override;
    uint32_t write(const uint8_t* buffer, uint32_t count) override;
    // 145011 when the offset does not fit a signed 32-bit value; 1 for an unknown direction or a
    // target position of 0xFFFFFFFF. Positions are computed in 32-bit arithmetic.
    [[nodiscard]] SCStatus seek(int64_t offset, SCIOSeekDir direction) override;
    int64_t tell() override;
    // A closed copy holding the same data, hooks and growth factor; null on failure. The copies
    // share the bytes (a small shared block made through the allocate hook counts them) until one
    // of them writes: that one first takes a private copy of the data, so no stream ever sees
    // another's writes. Copies may be used and destroyed on different threads.
    SCIOStreamInf* duplicate() override;
    SCStatus getLastError() const override;
    // "sc_dynamicmemstream:"
    const char* getID() const override;

    // Stores the hooks (allocate and free must be given; reallocate may be null), then
    // initializes as below. A buffer made with earlier hooks is released with those hooks.
    // 145011 for a null allocate or free hook.
    [[nodiscard]] virtual SCStatus initialize(uint32_t size, SCIOAllocateHook allocate,
                                              SCIOFreeHook release, SCIOReallocateHook reallocate,
                                              float growthFactor);
    // Allocates size bytes and empties the stream (data size 0, position 0). 145012 when open,
    // 145011 unless 1 < growthFactor <= 2, 145013 when the buffer cannot be allocated.
    [[nodiscard]] virtual SCStatus initialize(uint32_t size, float growthFactor);

    // The bytes written so far (data size bytes); null while there is no buffer.
    const uint8_t* getData() const { return m_buffer; }
    uint32_t getDataSize() const { return m_dataSize; }
    uint32_t getCapacity() const { return m_capacity; }

private:
    struct SharedBuffer;

    [[nodiscard]] bool grow(uint64_t need);
    // Makes the buffer this stream's alone before it is written: false when the private copy
    // cannot be allocated.
    [[nodiscard]] bool ownBuffer();
    // Frees the shared count once no other stream holds the buffer.
    void dropLoneShare();
    void releaseShared(SharedBuffer* shared, uint8_t* buffer);
    void releaseBuffer();

    uint8_t* m_buffer;
    SharedBuffer* m_shared; // null while no other stream shares m_buffer
    uint32_t m_initialSize;
    uint32_t m_capacity;
    uint32_t m_dataSize;
    uint32_t m_position;
    bool m_open;
    SCIOAllocateHook m_allocate;
    SCIOFreeHook m_free;
    SCIOReallocateHook m_reallocate;
    SCStatus m_lastError;
    bool m_eof;
    float m_growthFactor;
};
