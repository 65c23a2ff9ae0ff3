/*
 * Replaces the global allocation functions with versions that share one atomic countdown. Each new
 * form goes through allocate(), which either returns malloc memory or reports the chosen failure
 * as null; the throwing forms turn that null into std::bad_alloc.
 */
#include "AllocationFailureHook.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// -1: disarmed (also after the failure fired); n >= 0: n allocations left before the failure.
std::atomic<long> g_allocationsBeforeFailure{-1};

void* allocate(std::size_t n) noexcept
{
    // Armed with 2, two calls see 2 and 1 and succeed; the third sees 0, fails and leaves -1,
    // which disarms the hook.
    if (g_allocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
        g_allocationsBeforeFailure.fetch_sub(1) == 0)
        return nullptr;
    // malloc(0) may return null, which the callers would take for a failed allocation.
    return std::malloc(n ? n : 1);
}

}  // namespace

ScopedAllocationFailure::ScopedAllocationFailure(long allocationsBefore)
{
    g_allocationsBeforeFailure = allocationsBefore;
}

ScopedAllocationFailure::~ScopedAllocationFailure()
{
    // Disarms a countdown that never reached zero, so later allocations don't fail.
    g_allocationsBeforeFailure = -1;
}

bool ScopedAllocationFailure::fired()
{
    return g_allocationsBeforeFailure.load() == -1;
}

void* operator new(std::size_t n)
{
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
