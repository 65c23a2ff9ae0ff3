#pragma once
// A growable block of scratch bytes that never shrinks.

#include <cstdint>

// Scratch memory reused across strips: resize() grows the block to exactly the size asked for
// when it is too small and otherwise only changes the size in use, so the block (and any pointer
// to it) stays the same while requests do not exceed the capacity. A failed growth leaves an
// empty buffer (no block, capacity and size 0), never the old block.
class SCByteBuffer {
public:
    SCByteBuffer() noexcept;
    ~SCByteBuffer();
    SCByteBuffer(const SCByteBuffer&) = delete;
    SCByteBuffer& operator=(const SCByteBuffer&) = delete;

    // Sets the size in use to n bytes, reallocating to exactly n bytes when n exceeds the
    // capacity. Returns true when a block exists afterwards: a buffer that never held a block
    // answers false even for n = 0. The contents of a grown block beyond the old size are
    // unspecified.
    [[nodiscard]] bool resize(uint32_t n) noexcept;
    // True when the last resize() had to reallocate.
    bool didGrow() const noexcept { return m_grew; }
    // Sets every byte in use to value (nothing when there is no block).
    void fill(uint8_t value) noexcept;

    uint8_t* getData() noexcept { return m_data; }
    const uint8_t* getData() const noexcept { return m_data; }
    uint32_t getSize() const noexcept { return m_size; }
    uint32_t getCapacity() const noexcept { return m_capacity; }

private:
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint8_t* m_data = nullptr;
    bool m_grew = false;
};
