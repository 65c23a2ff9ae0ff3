#include "io/SCIODynamicMemStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> iota(size_t n, uint8_t first = 1) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(first + i);
    return v;
}

// Hooks that count their calls and can be told to fail from the n-th allocation on.
struct HookLog {
    int allocations = 0;
    int reallocations = 0;
    int frees = 0;
    int failFrom = -1; // allocation or reallocation number (0-based) from which on null is returned
    int calls = 0;
    std::vector<size_t> sizes;
};
HookLog g_logA;
HookLog g_logB;

bool shouldFail(HookLog& log) {
    bool fail = log.failFrom >= 0 && log.calls >= log.failFrom;
    ++log.calls;
    return fail;
}

void* allocA(size_t n) {
    if (shouldFail(g_logA))
        return nullptr;
    ++g_logA.allocations;
    g_logA.sizes.push_back(n);
    return std::malloc(n);
}
void freeA(void* p) {
    ++g_logA.frees;
    std::free(p);
}
void* reallocA(void* p, size_t n) {
    if (shouldFail(g_logA))
        return nullptr;
    ++g_logA.reallocations;
    g_logA.sizes.push_back(n);
    return std::realloc(p, n);
}
void* allocB(size_t n) {
    ++g_logB.allocations;
    return std::malloc(n);
}
void freeB(void* p) {
    ++g_logB.frees;
    std::free(p);
}

} // namespace

// The documented life of a memory stream, step by step: gaps, end of file, last error, close and
// reopen, seeks in and out of range, tell while closed.
TEST(SCIODynamicMemStream, StepwiseScenario) {
    SCIODynamicMemStream s;
    EXPECT_EQ(s.getLastError(), 1u);
    EXPECT_EQ(s.tell(), 4294967295);
    ASSERT_EQ(s.initialize(8, 1.6f), 0u);
    uint8_t byte = 0xAA;
    EXPECT_EQ(s.write(&byte, 1), 0u) << "closed streams write nothing";
    ASSERT_EQ(s.open(), 0u);

    std::vector<uint8_t> ten = iota(10);
    EXPECT_EQ(s.write(ten.data(), 10), 10u);
    EXPECT_EQ(s.getLastError(), 1u);
    ASSERT_EQ(s.seek(20, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(s.write(&byte, 1), 1u);
    EXPECT_EQ(s.getDataSize(), 21u);
    EXPECT_EQ(s.tell(), 21);

    std::vector<uint8_t> out(100, 0x55);
    ASSERT_EQ(s.seek(0, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(s.read(out.data(), 100), 21u);
    EXPECT_TRUE(s.isEOF());
    EXPECT_EQ(0, std::memcmp(out.data(), ten.data(), 10));
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(out[size_t(i)], 0) << "gap byte " << i;
    EXPECT_EQ(out[20], 0xAA);

    ASSERT_EQ(s.seek(0, SCIOSeekDir::Begin), 0u);
    EXPECT_FALSE(s.isEOF()) << "a seek clears end of file";
    EXPECT_EQ(s.read(out.data(), 21), 21u);
    EXPECT_FALSE(s.isEOF()) << "exactly the available bytes is not a short read";
    EXPECT_EQ(s.read(out.data(), 1), 0u);
    EXPECT_TRUE(s.isEOF());

    // A read from beyond the data moves the position back to the end of the data.
    ASSERT_EQ(s.seek(50, SCIOSeekDir::Begin), 0u);
    EXPECT_EQ(s.read(out.data(), 4), 0u);
    EXPECT_EQ(s.tell(), 21);

    // Seeks: relative forms, 32-bit offsets only, 0xFFFFFFFF refused, unknown direction refused.
    ASSERT_EQ(s.seek(-1, SCIOSeekDir::End), 0u);
    EXPECT_EQ(s.tell(), 20);
    ASSERT_EQ(s.seek(-5, SCIOSeekDir::Current), 0u);
    EXPECT_EQ(s.tell(), 15);
    EXPECT_EQ(s.seek(0x80000000LL, SCIOSeekDir::Begin), 145011u);
    EXPECT_EQ(s.seek(-0x80000001LL, SCIOSeekDir::Begin), 145011u);
    EXPECT_EQ(s.seek(-1, SCIOSeekDir::Begin), 1u);
    EXPECT_EQ(s.seek(0, static_cast<SCIOSeekDir>(1)), 1u);
    EXPECT_EQ(s.seek(0, static_cast<SCIOSeekDir>(5)), 1u);
    EXPECT_EQ(s.tell(), 15) << "refused seeks keep the position";

    // Close keeps the data; open rereads them from position 0.
    ASSERT_EQ(s.close(), 0u);
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.tell(), 4294967295);
    EXPECT_EQ(s.read(out.data(), 1), 0u);
    EXPECT_EQ(s.seek(3, SCIOSeekDir::Begin), 0u) << "seeking does not need an open stream";
    ASSERT_EQ(s.open(), 0u);
    EXPECT_EQ(s.tell(), 0);
    EXPECT_EQ(s.read(out.data(), 21), 21u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[20], 0xAA);
    // Open on an open stream changes nothing.
    ASSERT_EQ(s.open(), 0u);
    EXPECT_EQ(s.tell(), 21);
    EXPECT_EQ(s.initialize(8, 1.6f), 145012u) << "no initialize while open";
    EXPECT_STREQ(s.getID(), "sc_dynamicmemstream:");
}

TEST(SCIODynamicMemStream, GrowthFactorMustLieAboveOneUpToTwo) {
    struct Case {
        float factor;
        SCStatus expected;
    } cases[] = {{1.0f, 145011}, {2.5f, 145011}, {0.0f, 145011}, {-1.5f, 145011},
                 {1.0001f, 0},   {2.0f, 0},      {1.6f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        SCIODynamicMemStream s;
        EXPECT_EQ(s.initialize(16, c.factor), c.expected);
        EXPECT_EQ(s.initialize(16, allocA, freeA, reallocA, c.factor), c.expected);
    }
}

// Capacity grows to max(need, factor x capacity); reallocate moves the buffer, and without a
// reallocate hook a new buffer is allocated, the old bytes copied and the old buffer freed.
TEST(SCIODynamicMemStream, GrowsGeometricallyThroughItsHooks) {
    for (bool withRealloc : {true, false}) {
        SCOPED_TRACE(withRealloc ? "reallocate hook" : "allocate, copy, free");
        g_logA = HookLog();
        {
            SCIODynamicMemStream s;
            ASSERT_EQ(s.initialize(10, allocA, freeA, withRealloc ? reallocA : nullptr, 1.5f), 0u);
            ASSERT_EQ(s.open(), 0u);
            std::vector<uint8_t> data = iota(200);
            EXPECT_EQ(s.write(data.data(), 10), 10u);
            EXPECT_EQ(s.getCapacity(), 10u) << "a write that fits does not grow";
            EXPECT_EQ(s.write(data.data() + 10, 1), 1u);
            EXPECT_EQ(s.getCapacity(), 15u) << "1.5 x 10";
            EXPECT_EQ(s.write(data.data() + 11, 89), 89u);
            EXPECT_EQ(s.getCapacity(), 100u) << "the need wins over 1.5 x 15";
            EXPECT_EQ(s.write(data.data() + 100, 1), 1u);
            EXPECT_EQ(s.getCapacity(), 150u);
            ASSERT_EQ(s.getDataSize(), 101u);
            EXPECT_EQ(0, std::memcmp(s.getData(), data.data(), 101));
            EXPECT_EQ(g_logA.sizes, (std::vector<size_t>{10, 15, 100, 150}));
            EXPECT_EQ(g_logA.reallocations, withRealloc ? 3 : 0);
        }
        EXPECT_EQ(g_logA.frees, withRealloc ? 1 : 4);
    }
}

TEST(SCIODynamicMemStream, FailedGrowthWritesNothingAndKeepsTheData) {
    for (bool withRealloc : {true, false}) {
        SCOPED_TRACE(withRealloc ? "reallocate hook" : "allocate, copy, free");
        g_logA = HookLog();
        g_logA.failFrom = 1; // the initial buffer succeeds, every growth fails
        SCIODynamicMemStream s;
        ASSERT_EQ(s.initialize(4, allocA, freeA, withRealloc ? reallocA : nullptr, 2.0f), 0u);
        ASSERT_EQ(s.open(), 0u);
        std::vector<uint8_t> data = iota(8);
        EXPECT_EQ(s.write(data.data(), 4), 4u);
        EXPECT_EQ(s.write(data.data() + 4, 1), 0u);
        EXPECT_EQ(s.getLastError(), 145013u);
        EXPECT_EQ(s.getCapacity(), 4u);
        EXPECT_EQ(s.getDataSize(), 4u);
        EXPECT_EQ(s.tell(), 4);
        EXPECT_EQ(0, std::memcmp(s.getData(), data.data(), 4));
        EXPECT_EQ(s.getLastError(), 1u) << "tell resets the last error";
    }
    g_logA = HookLog();
    g_logA.failFrom = 0;
    SCIODynamicMemStream s;
    EXPECT_EQ(s.initialize(4, allocA, freeA, reallocA, 2.0f), 145013u);
}

// Near 2^32 a 32-bit "position + count" would wrap to a small size that fits the buffer and the
// copy would land far outside it; the need is computed in 64 bits and the write fails.
TEST(SCIODynamicMemStream, WritesNeverPassTheSizeLimitOrWrap) {
    SCIODynamicMemStream s;
    ASSERT_EQ(s.initialize(64, 1.6f), 0u);
    ASSERT_EQ(s.open(), 0u);
    std::vector<uint8_t> data = iota(32);
    struct Case {
        int64_t offset;
        uint32_t count;
    } cases[] = {
        {-16, 32},         // position 0xFFFFFFF0: the 32-bit sum would be 16
        {-2, 2},           // position 0xFFFFFFFE: the 32-bit sum would be 0
        {0x7FFFFFF0, 32},  // passes 0x7FFFFFFF
        {0x7FFFFFFF, 1},   // exactly one past the limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(s.seek(c.offset, SCIOSeekDir::Begin), 0u);
        EXPECT_EQ(s.write(data.data(), c.count), 0u);
        EXPECT_EQ(s.getLastError(), 145013u);
        EXPECT_EQ(s.getDataSize(), 0u);
        EXPECT_EQ(s.getCapacity(), 64u);
    }
}

// Initializing again releases the old buffer through the hook that allocated it.
TEST(SCIODynamicMemStream, ReinitializeReleasesWithTheMatchingHook) {
    g_logA = HookLog();
    g_logB = HookLog();
    {
        SCIODynamicMemStream s;
        ASSERT_EQ(s.initialize(32, allocA, freeA, reallocA, 1.6f), 0u);
        ASSERT_EQ(s.initialize(64, 1.6f), 0u);
        EXPECT_EQ(g_logA.allocations, 2);
        EXPECT_EQ(g_logA.frees, 1);
        ASSERT_EQ(s.initialize(16, allocB, freeB, nullptr, 1.6f), 0u);
        EXPECT_EQ(g_logA.frees, 2) << "A's buffer goes back to A";
        EXPECT_EQ(g_logB.frees, 0);
        EXPECT_EQ(s.getCapacity(), 16u);
    }
    EXPECT_EQ(g_logB.allocations, 1);
    EXPECT_EQ(g_logB.frees, 1);
    SCIODynamicMemStream s;
    EXPECT_EQ(s.initialize(16, nullptr, freeB, nullptr, 1.6f), 145011u);
    EXPECT_EQ(s.initialize(16, allocB, nullptr, nullptr, 1.6f), 145011u);
}

TEST(SCIODynamicMemStream, DuplicateIsAClosedCopyOfTheData) {
    g_logA = HookLog();
    SCIODynamicMemStream s;
    ASSERT_EQ(s.initialize(8, allocA, freeA, reallocA, 1.6f), 0u);
    ASSERT_EQ(s.open(), 0u);
    std::vector<uint8_t> data = iota(20);
    ASSERT_EQ(s.write(data.data(), 20), 20u);
    SCIOStreamInf* copy = s.duplicate();
    ASSERT_NE(copy, nullptr);
    auto* mem = dynamic_cast<SCIODynamicMemStream*>(copy);
    ASSERT_NE(mem, nullptr);
    EXPECT_FALSE(copy->isOpen());
    EXPECT_EQ(copy->tell(), 4294967295);
    EXPECT_EQ(mem->getCapacity(), s.getCapacity());
    ASSERT_EQ(copy->open(), 0u);
    std::vector<uint8_t> out(20);
    EXPECT_EQ(copy->read(out.data(), 20), 20u);
    EXPECT_EQ(out, data);
    // The copy grows through the same hooks and factor, independently of the source.
    int before = g_logA.allocations + g_logA.reallocations;
    ASSERT_EQ(copy->write(data.data(), 20), 20u);
    EXPECT_GT(g_logA.allocations + g_logA.reallocations, before);
    EXPECT_EQ(s.getDataSize(), 20u);
    delete copy;

    g_logA.failFrom = g_logA.calls;
    EXPECT_EQ(s.duplicate(), nullptr) << "no buffer for the copy";
}

// Duplicates share the bytes until one of them writes: a write to any of them, in place or
// growing, never shows in another, and every buffer goes back through the free hook once,
// whichever stream goes last.
TEST(SCIODynamicMemStream, DuplicatesShareTheBytesUntilOneWrites) {
    for (int lastAlive = 0; lastAlive < 3; ++lastAlive) {
        SCOPED_TRACE(lastAlive);
        g_logA = HookLog();
        std::vector<SCIODynamicMemStream*> streams(3, nullptr);
        streams[0] = new SCIODynamicMemStream();
        ASSERT_EQ(streams[0]->initialize(64, allocA, freeA, reallocA, 1.6f), 0u);
        ASSERT_EQ(streams[0]->open(), 0u);
        const std::vector<uint8_t> data = iota(40);
        ASSERT_EQ(streams[0]->write(data.data(), 40), 40u);
        const int beforeCopies = g_logA.allocations;
        streams[1] = dynamic_cast<SCIODynamicMemStream*>(streams[0]->duplicate());
        ASSERT_NE(streams[1], nullptr);
        streams[2] = dynamic_cast<SCIODynamicMemStream*>(streams[1]->duplicate());
        ASSERT_NE(streams[2], nullptr);
        // The copies hold the data without copying it: one small count at the most.
        EXPECT_LE(g_logA.allocations, beforeCopies + 1);
        EXPECT_EQ(streams[2]->getData(), streams[0]->getData());

        // The source overwrites in place; the second copy grows past its capacity.
        ASSERT_EQ(streams[0]->seek(0, SCIOSeekDir::Begin), 0u);
        const std::vector<uint8_t> other = iota(10, 200);
        ASSERT_EQ(streams[0]->write(other.data(), 10), 10u);
        ASSERT_EQ(streams[2]->open(), 0u);
        ASSERT_EQ(streams[2]->seek(0, SCIOSeekDir::End), 0u);
        const std::vector<uint8_t> more = iota(100, 50);
        ASSERT_EQ(streams[2]->write(more.data(), 100), 100u);

        std::vector<uint8_t> expected0 = data, expected2 = data;
        std::copy(other.begin(), other.end(), expected0.begin());
        expected2.insert(expected2.end(), more.begin(), more.end());
        const std::vector<uint8_t>* expected[3] = {&expected0, &data, &expected2};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(streams[i]->getDataSize(), expected[i]->size());
            EXPECT_EQ(0, std::memcmp(streams[i]->getData(), expected[i]->data(), expected[i]->size()));
        }
        for (int i = 0; i < 3; ++i)
            if (i != lastAlive)
                delete streams[i];
        // The one left still reads its own bytes, then frees what is left.
        ASSERT_EQ(streams[lastAlive]->close(), 0u);
        ASSERT_EQ(streams[lastAlive]->open(), 0u);
        std::vector<uint8_t> out(expected[lastAlive]->size());
        EXPECT_EQ(streams[lastAlive]->read(out.data(), uint32_t(out.size())), out.size());
        EXPECT_EQ(out, *expected[lastAlive]);
        delete streams[lastAlive];
        EXPECT_EQ(g_logA.frees, g_logA.allocations);
    }
}
