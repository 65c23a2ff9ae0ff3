#include "core/SCMutex.h"

#include <cerrno>

// Both are constant-initialised (constexpr constructor), so they exist before any dynamic
// initialiser of any file runs. Static destruction runs in reverse order of definition:
// coordSysMutex closes first.
SCMutex fileSpecMutex;
SCMutex coordSysMutex;

SCMutex::~SCMutex() {
    m_destroyed.store(true, std::memory_order_release);
    // A mutex still held stays as it is (EBUSY); later locks fail on the flag above.
    if (m_usable.load(std::memory_order_acquire)) (void)pthread_mutex_destroy(&m_handle);
}

bool SCMutex::ready() noexcept {
    if (m_destroyed.load(std::memory_order_acquire)) return false;
    try {
        std::call_once(m_made, [this] {
            pthread_mutexattr_t attr;
            if (pthread_mutexattr_init(&attr) != 0) return;
            const bool made = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
                              pthread_mutex_init(&m_handle, &attr) == 0;
            (void)pthread_mutexattr_destroy(&attr);
            m_usable.store(made, std::memory_order_release);
        });
    } catch (...) {
        return false;  // call_once reports a failure of the system's once primitive
    }
    return m_usable.load(std::memory_order_acquire);
}

SCStatus SCMutex::lock() noexcept {
    if (!ready()) return SC_STATUS_MUTEX_LOCK_ERROR;
    const int result = pthread_mutex_lock(&m_handle);
    if (result == 0) return SC_STATUS_SUCCESS;
    if (result == EOWNERDEAD) {
        // The owner ended while holding it: the lock is now the caller's. Marked consistent so
        // that it stays usable after the caller's unlock.
        return pthread_mutex_consistent(&m_handle) == 0 ? SC_STATUS_SUCCESS
                                                        : SC_STATUS_MUTEX_LOCK_ERROR;
    }
    return SC_STATUS_MUTEX_LOCK_ERROR;
}

SCStatus SCMutex::unlock() noexcept {
    if (!ready()) return SC_STATUS_MUTEX_UNLOCK_ERROR;
    // A recursive mutex checks its owner: a thread that does not hold it gets EPERM.
    return pthread_mutex_unlock(&m_handle) == 0 ? SC_STATUS_SUCCESS : SC_STATUS_MUTEX_UNLOCK_ERROR;
}
