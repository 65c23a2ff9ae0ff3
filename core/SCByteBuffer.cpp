/*
 * Backs a reusable scratch buffer with realloc and free, so growing keeps the old bytes and
 * shrinking allocates nothing.
 */
#include "core/SCByteBuffer.h"

#include <cstdlib>
#include <cstring>

SCByteBuffer::SCByteBuffer() noexcept { (void)resize(0); }

SCByteBuffer::~SCByteBuffer() { std::free(m_data); }

bool SCByteBuffer::resize(uint32_t n) noexcept {
    m_size = n;
    m_grew = false;
    if (n > m_capacity) {
        // The result stays out of m_data until checked, since a failed realloc leaves the old
        // block allocated.
        void* grown = std::realloc(m_data, n);
        m_grew = true;
        if (grown == nullptr) {
            // Keep no stale block: a caller that ignores the result sees an empty buffer.
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
            m_size = 0;
        } else {
            m_data = static_cast<uint8_t*>(grown);
            m_capacity = n;
        }
    }
    return m_data != nullptr;
}

void SCByteBuffer::fill(uint8_t value) noexcept {
    // memset must not receive a null pointer, even for zero bytes.
    if (m_data != nullptr) std::memset(m_data, value, m_size);
}
