#pragma once
// Allocation failure injection for the core tests. This binary replaces the global allocation
// functions: disarmed they are malloc and free; armed with n, the allocation after n more
// successful ones fails (std::bad_alloc, or null for the nothrow forms) and the hook disarms
// itself.

struct ScopedAllocationFailure {
    explicit ScopedAllocationFailure(long allocationsBefore);
    ~ScopedAllocationFailure();
    ScopedAllocationFailure(const ScopedAllocationFailure&) = delete;
    ScopedAllocationFailure& operator=(const ScopedAllocationFailure&) = delete;
    // True once the armed failure has happened.
    static bool fired();
};
