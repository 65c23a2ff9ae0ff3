/*
 * Gives a constant platform code and counts atomically on both std::atomic and plain integers.
 */
#include "core/SCPlatform.h"

int getOSPlatform() noexcept { return SC_OS_PLATFORM_OTHER; }

int32_t atomicIncrement(std::atomic<int32_t>* counter) noexcept { return ++*counter; }

int32_t atomicDecrement(std::atomic<int32_t>* counter) noexcept { return --*counter; }

int32_t atomicIncrement(int32_t* counter) noexcept {
    return __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST);
}

int32_t atomicDecrement(int32_t* counter) noexcept {
    // From 1 this returns 0, to the one thread whose decrement got there.
    return __atomic_sub_fetch(counter, 1, __ATOMIC_SEQ_CST);
}
