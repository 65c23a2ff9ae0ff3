#include "j2k/J2KHeapReserve.h"

#include <cstdlib>

J2KHeapReserve::~J2KHeapReserve() { release(); }

void J2KHeapReserve::keep(size_t bytes, size_t blockBytes) noexcept {
    // glibc's adaptive mmap threshold stops at 32 MiB: larger blocks are mappings of their own
    // whatever happens, so reserving them would only take address space.
    constexpr size_t kMaxBlockBytes = size_t(32) << 20;
    if (m_top != nullptr || blockBytes == 0 || blockBytes > kMaxBlockBytes) return;
    // A bounded number of blocks: the span is a few band working sets, not a whole image.
    constexpr size_t kMaxBlocks = 64;
    size_t count = bytes / blockBytes + 1;
    if (count < 2) count = 2;
    if (count > kMaxBlocks) count = kMaxBlocks;
    void* blocks[kMaxBlocks];
    size_t made = 0;
    while (made < count) {
        void* block = std::malloc(blockBytes);
        if (block == nullptr) break;
        blocks[made++] = block;
    }
    if (made >= 2) {
        m_top = blocks[made - 1];
        --made;
    }
    for (size_t i = 0; i < made; ++i) std::free(blocks[i]);
}

void J2KHeapReserve::release() noexcept {
    std::free(m_top);
    m_top = nullptr;
}
