#pragma once
// Keeps the memory of one band decode mapped for the next bands of a read.
//
// OpenJPEG allocates its output image and its working buffers afresh for every decode and frees
// them afterwards. With glibc's allocator, a block above the (adaptive) mmap threshold is a
// mapping of its own, and free memory at the top of the heap beyond the trim threshold goes
// back to the system, so every band of a read would fault in the pages of a band's working set
// again (for an untiled 8192 x 8192 9/7 image read in 13 bands, page faults took a third of the
// time). keep() allocates a span of blocks, keeps the block allocated last (at the top of the
// heap, never touched, so it costs no resident memory) and frees the others: the freed span lies
// below the kept block, where the allocator reuses it for the following decodes and cannot hand
// it back to the system. release() frees the kept block, after which the allocator trims as it
// always does.
//
// No allocator setting is changed. With an allocator that works otherwise (or a block size above
// its mmap threshold) the blocks are just allocated and freed again, and nothing is gained.
#include <cstddef>

class J2KHeapReserve {
public:
    J2KHeapReserve() = default;
    ~J2KHeapReserve();
    J2KHeapReserve(const J2KHeapReserve&) = delete;
    J2KHeapReserve& operator=(const J2KHeapReserve&) = delete;

    // Reserves about `bytes` in blocks of blockBytes (at least 2 blocks, at most 64); does
    // nothing when a reserve is held already, for blocks above 32 MiB (the allocator maps those
    // on their own anyway) or when memory is short.
    void keep(size_t bytes, size_t blockBytes) noexcept;
    // Lets the reserve go.
    void release() noexcept;
    bool isHeld() const noexcept { return m_top != nullptr; }

private:
    void* m_top = nullptr;
};
