/*
 * Keeps process-wide atomic tallies that the count functions raise from any thread and
 * getJ2KCodecCounts() copies into a plain struct.
 */
#include "j2k/J2KCodecCounters.h"

#include <atomic>

namespace {
std::atomic<uint64_t> g_codecsCreated{0};
std::atomic<uint64_t> g_decodeCalls{0};
std::atomic<uint64_t> g_bytesRead{0};
}  // namespace

J2KCodecCounts getJ2KCodecCounts() {
    // Separate relaxed loads, not one atomic snapshot: while another thread counts, the values can
    // belong to different moments.
    J2KCodecCounts counts;
    counts.codecsCreated = g_codecsCreated.load(std::memory_order_relaxed);
    counts.decodeCalls = g_decodeCalls.load(std::memory_order_relaxed);
    counts.bytesRead = g_bytesRead.load(std::memory_order_relaxed);
    return counts;
}

void countJ2KCodecCreated() { g_codecsCreated.fetch_add(1, std::memory_order_relaxed); }
void countJ2KDecodeCall() { g_decodeCalls.fetch_add(1, std::memory_order_relaxed); }
void countJ2KBytesRead(uint64_t bytes) { g_bytesRead.fetch_add(bytes, std::memory_order_relaxed); }
