#include "core/SCPlatform.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(SCPlatform, ReportsANonWindowsSystem) { EXPECT_EQ(getOSPlatform(), SC_OS_PLATFORM_OTHER); }

// Eight threads change one counter of each kind; the final values and the count of threads that
// saw the counter reach zero show that no change was lost and each return value is the new one.
TEST(SCPlatform, AtomicCountersLoseNoChange) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 50000;
    int32_t plain = 0;
    std::atomic<int32_t> atomic{kThreads * kRounds};
    std::atomic<int> zeroSeen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                (void)atomicIncrement(&plain);
                if (atomicDecrement(&atomic) == 0) ++zeroSeen;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(__atomic_load_n(&plain, __ATOMIC_SEQ_CST), kThreads * kRounds);
    EXPECT_EQ(atomic.load(), 0);
    EXPECT_EQ(zeroSeen.load(), 1);

    EXPECT_EQ(atomicIncrement(&atomic), 1);
    EXPECT_EQ(atomicDecrement(&plain), kThreads * kRounds - 1);
}
