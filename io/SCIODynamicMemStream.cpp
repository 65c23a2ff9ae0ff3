/*
 * Keeps a stream's bytes in one heap buffer and moves a 32-bit position over it. Duplicates point
 * at the same buffer and count their holders in a small separate block, so the bytes are copied
 * only when a holder writes. A write first makes the buffer private, then grows it, then copies
 * the new bytes in. The buffer and the count come from the allocation hooks, which a duplicate
 * takes over, so whichever holder is last can free them.
 */
#include "io/SCIODynamicMemStream.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Marks the position of a closed stream. seek() refuses it as a target, so a seek cannot produce
// the marker.
constexpr uint32_t kClosedPosition = 0xFFFFFFFFu;
// No write may make the data pass this size; positions stay representable as signed 32-bit.
constexpr uint64_t kMaxDataSize = 0x7FFFFFFFu;

} // namespace

// The count of the streams that hold one buffer.
struct SCIODynamicMemStream::SharedBuffer {
    // Starts at 1 for the stream that made the block; the bytes lie in an allocation of their own.
    std::atomic<uint32_t> holders;
};

SCIODynamicMemStream::SCIODynamicMemStream()
    : m_buffer(nullptr),
      m_shared(nullptr),
      m_initialSize(0),
      m_capacity(0),
      m_dataSize(0),
      m_position(kClosedPosition),
      m_open(false),
      m_allocate(std::malloc),
      m_free(std::free),
      m_reallocate(std::realloc),
      m_lastError(SC_STATUS_FAILURE),
      m_eof(false),
      m_growthFactor(0.0f) {}

SCIODynamicMemStream::~SCIODynamicMemStream() {
    (void)close();
    releaseBuffer();
}

// Gives up one hold. The acquire-release decrement puts the other holders' last use of the bytes
// before the free, since duplicates may live on different threads. The caller must reset its own
// pointers afterwards.
void SCIODynamicMemStream::releaseShared(SharedBuffer* shared, uint8_t* buffer) {
    // The last holder frees the bytes and the count.
    if (shared->holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The block was built by placement new in hook memory, so it is destroyed by hand before the
    // hook takes the memory back.
    shared->~SharedBuffer();
    m_free(shared);
    m_free(buffer);
}

// A shared buffer loses one holder, a private one is freed directly. The position, hooks and
// growth factor stay as they were.
void SCIODynamicMemStream::releaseBuffer() {
    if (m_shared != nullptr)
        releaseShared(m_shared, m_buffer);
    else if (m_buffer != nullptr)
        m_free(m_buffer);
    m_shared = nullptr;
    m_buffer = nullptr;
    m_capacity = 0;
    m_dataSize = 0;
}

void SCIODynamicMemStream::dropLoneShare() {
    // The acquire load pairs with the decrement in releaseShared(), so departed holders are done
    // with the bytes before this stream writes in place. A count of 1 cannot rise meanwhile,
    // because only a holder can add another.
    if (m_shared == nullptr || m_shared->holders.load(std::memory_order_acquire) != 1)
        return;
    // The other holders are gone: the bytes are this stream's alone again.
    m_shared->~SharedBuffer();
    m_free(m_shared);
    m_shared = nullptr;
}

bool SCIODynamicMemStream::ownBuffer() {
    dropLoneShare();
    if (m_shared == nullptr)
        return true;
    // Allocates the full capacity rather than the data size, so m_capacity stays true for the new
    // buffer. It is not 0 here, since duplicate() shares only a buffer with capacity.
    uint8_t* own = static_cast<uint8_t*>(m_allocate(m_capacity));
    if (own == nullptr)
        return false;
    if (m_dataSize > 0)
        std::memcpy(own, m_buffer, m_dataSize);
    // The hold is given up after the copy, because the others may free the bytes once it is gone.
    // If they left in the meantime, this call frees the old buffer.
    releaseShared(m_shared, m_buffer);
    m_shared = nullptr;
    m_buffer = own;
    return true;
}

bool SCIODynamicMemStream::isEOF() const { return m_eof; }

bool SCIODynamicMemStream::isOpen() const { return m_open; }

SCStatus SCIODynamicMemStream::initialize(uint32_t size, SCIOAllocateHook allocate,
                                          SCIOFreeHook release, SCIOReallocateHook reallocate,
                                          float growthFactor) {
    if (m_open)
        return SC_STATUS_STREAM_INVALID_STATE;
    // The negated range test also refuses a NaN growth factor.
    if (allocate == nullptr || release == nullptr || !(growthFactor > 1.0f && growthFactor <= 2.0f))
        return SC_STATUS_STREAM_INVALID_ARGUMENTS;
    // The buffer of earlier hooks goes back through the hook that matches its allocation.
    releaseBuffer();
    // The old data are gone by now, so a failed allocation below leaves the stream empty.
    m_allocate = allocate;
    m_free = release;
    m_reallocate = reallocate;
    return initialize(size, growthFactor);
}

SCStatus SCIODynamicMemStream::initialize(uint32_t size, float growthFactor) {
    if (m_open)
        return SC_STATUS_STREAM_INVALID_STATE;
    if (!(growthFactor > 1.0f && growthFactor <= 2.0f))
        return SC_STATUS_STREAM_INVALID_ARGUMENTS;
    uint8_t* buffer = nullptr;
    // Size 0 skips the hook, which may return null for it like malloc and would look out of
    // memory. The first write then allocates in grow().
    if (size > 0) {
        buffer = static_cast<uint8_t*>(m_allocate(size));
        if (buffer == nullptr)
            return SC_STATUS_STREAM_OUT_OF_MEMORY;
    }
    // The old buffer goes only after the new one exists, so a failed allocation keeps the old
    // data.
    releaseBuffer();
    m_buffer = buffer;
    m_initialSize = size;
    m_capacity = size;
    m_dataSize = 0;
    m_position = 0;
    m_eof = false;
    m_growthFactor = growthFactor;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIODynamicMemStream::open() {
    if (m_open)
        return SC_STATUS_SUCCESS;
    m_eof = false;
    m_open = true;
    m_position = 0;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIODynamicMemStream::close() {
    if (m_open) {
        m_position = kClosedPosition;
        m_open = false;
    }
    return SC_STATUS_SUCCESS;
}

uint32_t SCIODynamicMemStream::read(uint8_t* buffer, uint32_t count) {
    m_lastError = SC_STATUS_FAILURE;
    if (!m_open)
        return 0;
    // A seek may have gone past the data. The position is pulled back to the end, so a following
    // write appends there without a gap.
    if (m_position >= m_dataSize) {
        m_position = m_dataSize;
        m_eof = true;
        return 0;
    }
    uint32_t available = m_dataSize - m_position;
    uint32_t n = count < available ? count : available;
    if (n > 0)
        std::memcpy(buffer, m_buffer + m_position, n);
    m_position += n;
    // With 10 bytes left, a read of 10 leaves this false and the next read sets it; a read of 12
    // returns 10 and sets it at once.
    m_eof = n < count;
    return n;
}

// The buffer must already be private, since growing may move it. On failure the old buffer and
// capacity still stand.
bool SCIODynamicMemStream::grow(uint64_t need) {
    if (need > kMaxDataSize)
        return false;
    if (need <= m_capacity)
        return true;
    if (m_capacity == 0xFFFFFFFFu)
        return false;
    // Capacity 4096 with factor 1.6 gives 6553: a need of 5000 gets 6553 bytes, a need of 10000
    // gets 10000. With capacity 0 the product is 0 and the need decides.
    uint64_t scaled = uint64_t(double(m_growthFactor) * double(m_capacity));
    uint64_t newCapacity = scaled > need ? scaled : need;
    if (newCapacity > 0xFFFFFFFFu)
        newCapacity = 0xFFFFFFFFu;
    uint8_t* moved = nullptr;
    if (m_buffer == nullptr) {
        moved = static_cast<uint8_t*>(m_allocate(size_t(newCapacity)));
    } else if (m_reallocate != nullptr) {
        moved = static_cast<uint8_t*>(m_reallocate(m_buffer, size_t(newCapacity)));
    } else {
        moved = static_cast<uint8_t*>(m_allocate(size_t(newCapacity)));
        if (moved != nullptr) {
            std::memcpy(moved, m_buffer, m_capacity);
            m_free(m_buffer);
        }
    }
    if (moved == nullptr)
        return false;
    m_buffer = moved;
    m_capacity = uint32_t(newCapacity);
    return true;
}

uint32_t SCIODynamicMemStream::write(const uint8_t* buffer, uint32_t count) {
    m_lastError = SC_STATUS_FAILURE;
    if (!m_open)
        return 0;
    m_eof = false;
    // 64-bit: a position near 2^32 plus count must not wrap to a small size.
    uint64_t need = uint64_t(m_position) + count;
    // Ownership comes first, because reallocating a shared buffer would pull the bytes from under
    // the other holders.
    if (!ownBuffer() || !grow(need)) {
        m_lastError = SC_STATUS_STREAM_OUT_OF_MEMORY;
        return 0;
    }
    if (m_position > m_dataSize)
        std::memset(m_buffer + m_dataSize, 0, m_position - m_dataSize);
    // With count 0 the buffer may still be null, which memcpy must not be given.
    if (count > 0)
        std::memcpy(m_buffer + m_position, buffer, count);
    m_position = uint32_t(need);
    if (m_position > m_dataSize)
        m_dataSize = m_position;
    return count;
}

SCStatus SCIODynamicMemStream::seek(int64_t offset, SCIOSeekDir direction) {
    if (offset < INT32_MIN || offset > INT32_MAX)
        return SC_STATUS_STREAM_INVALID_ARGUMENTS;
    // Unsigned wraparound makes negative offsets work: from position 10, -4 adds 4294967292 and
    // gives 6.
    uint32_t delta = uint32_t(int32_t(offset));
    uint32_t target;
    switch (direction) {
    case SCIOSeekDir::Begin: target = delta; break;
    case SCIOSeekDir::Current: target = m_position + delta; break;
    case SCIOSeekDir::End: target = m_dataSize + delta; break;
    default: return SC_STATUS_FAILURE;
    }
    m_eof = false;
    if (target == kClosedPosition)
        return SC_STATUS_FAILURE;
    m_position = target;
    return SC_STATUS_SUCCESS;
}

int64_t SCIODynamicMemStream::tell() {
    m_lastError = SC_STATUS_FAILURE;
    return int64_t(m_position);
}

SCIOStreamInf* SCIODynamicMemStream::duplicate() {
    SCIODynamicMemStream* copy = new (std::nothrow) SCIODynamicMemStream();
    if (copy == nullptr) {
        m_lastError = SC_STATUS_STREAM_OUT_OF_MEMORY;
        return nullptr;
    }
    copy->m_allocate = m_allocate;
    copy->m_free = m_free;
    copy->m_reallocate = m_reallocate;
    if (m_capacity > 0) {
        dropLoneShare();
        if (m_shared == nullptr) {
            void* block = m_allocate(sizeof(SharedBuffer));
            if (block == nullptr) {
                // The copy has no buffer yet, so deleting it leaves this stream's bytes alone.
                delete copy;
                return nullptr;
            }
            m_shared = new (block) SharedBuffer{};
            m_shared->holders.store(1, std::memory_order_relaxed);
        }
        // Relaxed order is enough to add a holder, as this stream's own hold keeps the count above
        // 0.
        m_shared->holders.fetch_add(1, std::memory_order_relaxed);
        copy->m_buffer = m_buffer;
        copy->m_shared = m_shared;
    }
    copy->m_capacity = m_capacity;
    copy->m_dataSize = m_dataSize;
    copy->m_initialSize = m_initialSize;
    copy->m_growthFactor = m_growthFactor;
    return copy;
}

SCStatus SCIODynamicMemStream::getLastError() const { return m_lastError; }

const char* SCIODynamicMemStream::getID() const { return "sc_dynamicmemstream:"; }
