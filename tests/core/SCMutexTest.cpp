#include "core/SCMutex.h"
#include "support/TestTimeout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Runs during this file's dynamic initialisation: the global mutexes are constant-initialised,
// so they work whatever the order in which the files of the program are initialised.
const SCStatus kStartupLockStatus = [] {
    SCStatus status = coordSysMutex.lock();
    if (status == SC_STATUS_SUCCESS) status = coordSysMutex.unlock();
    return status;
}();

TEST(SCMutex, GlobalMutexesWorkFromStartUp) {
    EXPECT_EQ(kStartupLockStatus, SC_STATUS_SUCCESS);
    ASSERT_EQ(fileSpecMutex.lock(), SC_STATUS_SUCCESS);
    EXPECT_EQ(fileSpecMutex.unlock(), SC_STATUS_SUCCESS);
}

TEST(SCMutex, IsRecursiveWithOneUnlockPerLock) {
    SCMutex mutex;
    ASSERT_EQ(mutex.lock(), SC_STATUS_SUCCESS);
    ASSERT_EQ(mutex.lock(), SC_STATUS_SUCCESS);
    EXPECT_EQ(mutex.unlock(), SC_STATUS_SUCCESS);

    // Still held once: another thread must wait until the second unlock.
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        EXPECT_EQ(mutex.lock(), SC_STATUS_SUCCESS);
        acquired = true;
        EXPECT_EQ(mutex.unlock(), SC_STATUS_SUCCESS);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired.load());
    EXPECT_EQ(mutex.unlock(), SC_STATUS_SUCCESS);
    other.join();
    EXPECT_TRUE(acquired.load());

    EXPECT_EQ(mutex.unlock(), SC_STATUS_MUTEX_UNLOCK_ERROR) << "unlock of a mutex nobody holds";
}

TEST(SCMutex, UnlockFromAnotherThreadFailsAndKeepsTheLock) {
    SCMutex mutex;
    ASSERT_EQ(mutex.lock(), SC_STATUS_SUCCESS);
    SCStatus foreignUnlock = SC_STATUS_SUCCESS;
    std::thread([&] { foreignUnlock = mutex.unlock(); }).join();
    EXPECT_EQ(foreignUnlock, SC_STATUS_MUTEX_UNLOCK_ERROR);
    EXPECT_EQ(mutex.unlock(), SC_STATUS_SUCCESS) << "the owner still holds it";
}

TEST(SCMutex, SerialisesThreads) {
    SCMutex mutex;
    int64_t counter = 0;  // deliberately not atomic: only the mutex protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                SCMutexGuard guard(mutex);
                ASSERT_TRUE(guard.isLocked());
                int64_t seen = counter;
                counter = seen + 1;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(counter, 8 * 20000);
}

// A thread that ends while it holds the mutex (twice over) does not leave it locked for ever:
// the next lock returns 0 at once and holds it once, and after one unlock other threads take
// it as before.
TEST(SCMutex, LockAfterTheOwnerThreadEndedTakesItOver) {
    ScopedTestTimeout timeout(10);
    SCMutex mutex;
    std::thread([&] {
        EXPECT_EQ(mutex.lock(), SC_STATUS_SUCCESS);
        EXPECT_EQ(mutex.lock(), SC_STATUS_SUCCESS);
    }).join();

    EXPECT_EQ(mutex.lock(), SC_STATUS_SUCCESS);
    EXPECT_EQ(mutex.unlock(), SC_STATUS_SUCCESS);
    EXPECT_EQ(mutex.unlock(), SC_STATUS_MUTEX_UNLOCK_ERROR) << "held once, not twice";

    SCStatus later = SC_STATUS_FAILURE;
    std::thread([&] {
        later = mutex.lock();
        if (later == SC_STATUS_SUCCESS) {
            EXPECT_EQ(mutex.unlock(), SC_STATUS_SUCCESS);
        }
    }).join();
    EXPECT_EQ(later, SC_STATUS_SUCCESS);
}

}  // namespace
