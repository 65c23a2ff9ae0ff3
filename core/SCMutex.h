#pragma once
// A recursive process-wide mutex, and the two global ones of the library.

#include "core/SCUtilException.h"

#include <atomic>
#include <mutex>
#include <pthread.h>

constexpr SCStatus SC_STATUS_MUTEX_LOCK_ERROR = 3021;    // "mutex lock error"
constexpr SCStatus SC_STATUS_MUTEX_UNLOCK_ERROR = 3022;  // "mutex unlock error"

// A recursive mutex: the thread that holds it may lock it again, and each lock needs its own
// unlock. Unlocking from a thread that does not hold it fails with 3022 and changes nothing.
//
// The mutex is robust: when its owner thread ends without unlocking it, the next lock takes
// it over and returns 0 (the state it guards is the caller's to trust or rebuild), instead of
// waiting for ever.
//
// The constructor is constexpr, so a static SCMutex is initialised before any code runs and
// static objects of other files may lock it during start-up; the robust mutex itself is made
// at the first lock. When it cannot be made every lock fails with 3021, and so does every lock
// after destruction.
class SCMutex {
public:
    constexpr SCMutex() noexcept {}
    ~SCMutex();
    SCMutex(const SCMutex&) = delete;
    SCMutex& operator=(const SCMutex&) = delete;

    // Waits without a time-out; 0 (the previous owner's death included), or 3021 when the
    // wait fails.
    [[nodiscard]] SCStatus lock() noexcept;
    // 0, or 3022 when the calling thread does not hold the mutex.
    [[nodiscard]] SCStatus unlock() noexcept;

private:
    // Makes m_handle a recursive robust mutex, once; false when that failed or after
    // destruction.
    bool ready() noexcept;

    pthread_mutex_t m_handle{};
    std::once_flag m_made;
    std::atomic<bool> m_usable{false};
    std::atomic<bool> m_destroyed{false};
};

// Holds a mutex for the lifetime of a scope. getStatus() tells whether the lock was taken;
// the destructor unlocks only a lock that was taken.
class SCMutexGuard {
public:
    explicit SCMutexGuard(SCMutex& mutex) noexcept : m_mutex(mutex), m_status(mutex.lock()) {}
    ~SCMutexGuard() {
        if (m_status == SC_STATUS_SUCCESS) (void)m_mutex.unlock();
    }
    SCMutexGuard(const SCMutexGuard&) = delete;
    SCMutexGuard& operator=(const SCMutexGuard&) = delete;

    SCStatus getStatus() const noexcept { return m_status; }
    bool isLocked() const noexcept { return m_status == SC_STATUS_SUCCESS; }

private:
    SCMutex& m_mutex;
    SCStatus m_status;
};

// Guards the lazily made path forms of every SCFileSpec (see io/SCFileSpec.h).
extern SCMutex fileSpecMutex;
// Held around all coordinate-system work (GDAL and libgeotiff calls, and the numeric-locale
// change that goes with them).
extern SCMutex coordSysMutex;
