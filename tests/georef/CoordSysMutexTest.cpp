// Every conversion waits for coordSysMutex: while another thread holds it, none completes.

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "core/SCMutex.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/TIFFDirectory.h"

// Each conversion runs in a worker thread while this thread holds the mutex. It must still be
// running after the wait and must finish once the mutex is released.
TEST(CoordSysMutex, ConversionsWaitWhileAnotherThreadHoldsIt)
{
    // Status codes are discarded because only the waiting is tested. Each w starts null, so
    // delete[] does nothing if no text is handed back.
    const std::pair<const char*, std::function<void()>> conversions[] = {
        {"epsgToWKT", [] { char* w = nullptr; (void)epsgToWKT(26915, w); delete[] w; }},
        {"imgProjectionToWKT",
         [] {
             IMGMapInfo map{"local", "meters"};
             char* w = nullptr;
             (void)imgProjectionToWKT(nullptr, &map, w);
             delete[] w;
         }},
        {"geoTIFFToWKT", [] { TIFFDirectory d; char* w = nullptr; (void)geoTIFFToWKT(d, w); delete[] w; }},
        {"wktToGeoTIFF", [] { TIFFDirectory d; (void)wktToGeoTIFF("LOCAL_CS[\"x\"]", d); }},
    };
    EXPECT_EQ(&getCoordSysMutex(), &coordSysMutex);
    for (const auto& c : conversions) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(coordSysMutex.lock(), SC_STATUS_SUCCESS);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            c.second();
            // Set only after the conversion has returned, so false means the worker has not got
            // through it yet.
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done.load());
        // The unlock has to come before join(): a worker waiting for the mutex could never end
        // while this thread holds it.
        ASSERT_EQ(coordSysMutex.unlock(), SC_STATUS_SUCCESS);
        worker.join();
        EXPECT_TRUE(done.load());
    }
}
