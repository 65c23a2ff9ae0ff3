#pragma once
// The operating-system platform code and the atomic counters of reference counts.

#include <atomic>
#include <cstdint>

// Platform codes. The file helpers of io/SCFileSystem.h pick narrow or wide file calls by them
// on Windows; POSIX has only the narrow calls, which take the path's validated UTF-8 bytes.
constexpr int SC_OS_PLATFORM_OTHER = 0;
constexpr int SC_OS_PLATFORM_WIN32S = 1;
constexpr int SC_OS_PLATFORM_WIN95 = 2;
constexpr int SC_OS_PLATFORM_WIN98 = 3;
constexpr int SC_OS_PLATFORM_WINME = 4;
constexpr int SC_OS_PLATFORM_NT = 5;

// The code of the running system: always SC_OS_PLATFORM_OTHER (0) on a POSIX system.
int getOSPlatform() noexcept;

// Sequentially consistent increment and decrement; each returns the new value.
int32_t atomicIncrement(std::atomic<int32_t>* counter) noexcept;
int32_t atomicDecrement(std::atomic<int32_t>* counter) noexcept;
// The same on a plain counter that every thread changes only through these two functions.
int32_t atomicIncrement(int32_t* counter) noexcept;
int32_t atomicDecrement(int32_t* counter) noexcept;
