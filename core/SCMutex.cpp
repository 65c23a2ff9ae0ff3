#include "core/SCMutex.h"

// Both are constant-initialised (constexpr constructor), so they exist before any dynamic
// initialiser of any file runs. Static destruction runs in reverse order of definition:
// coordSysMutex closes first.
SCMutex fileSpecMutex;
SCMutex coordSysMutex;

SCMutex::~SCMutex() {
    // glibc marks a destroyed mutex invalid, so later locks fail (3021) instead of succeeding
    // on a closed object. A mutex still held stays as it is (EBUSY).
    (void)pthread_mutex_destroy(&m_handle);
}

SCStatus SCMutex::lock() noexcept {
    return pthread_mutex_lock(&m_handle) == 0 ? SC_STATUS_SUCCESS : SC_STATUS_MUTEX_LOCK_ERROR;
}

SCStatus SCMutex::unlock() noexcept {
    // A recursive mutex checks its owner: a thread that does not hold it gets EPERM.
    return pthread_mutex_unlock(&m_handle) == 0 ? SC_STATUS_SUCCESS : SC_STATUS_MUTEX_UNLOCK_ERROR;
}
