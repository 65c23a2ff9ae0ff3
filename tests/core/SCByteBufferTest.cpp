/*
 * Walks one SCByteBuffer through growing, shrinking, emptying and growing again, each step relying
 * on the state left by the one before.
 */
#include "core/SCByteBuffer.h"

#include <gtest/gtest.h>

TEST(SCByteBuffer, GrowsToTheRequestAndNeverShrinks) {
    SCByteBuffer buffer;
    EXPECT_EQ(buffer.getData(), nullptr);
    EXPECT_FALSE(buffer.resize(0)) << "a buffer that never held a block answers false";

    ASSERT_TRUE(buffer.resize(100));
    EXPECT_TRUE(buffer.didGrow());
    EXPECT_EQ(buffer.getCapacity(), 100u);
    EXPECT_EQ(buffer.getSize(), 100u);
    uint8_t* block = buffer.getData();
    buffer.fill(0x5A);

    ASSERT_TRUE(buffer.resize(50));
    EXPECT_FALSE(buffer.didGrow());
    EXPECT_EQ(buffer.getCapacity(), 100u);
    EXPECT_EQ(buffer.getSize(), 50u);
    EXPECT_EQ(buffer.getData(), block);

    // fill() touches only the bytes in use.
    buffer.fill(0x00);
    EXPECT_EQ(block[49], 0x00);
    EXPECT_EQ(block[50], 0x5A);
    EXPECT_EQ(block[99], 0x5A);

    // Once a block is held, resizing to 0 succeeds and keeps it, unlike on the fresh buffer above.
    ASSERT_TRUE(buffer.resize(0));
    EXPECT_EQ(buffer.getData(), block);
    ASSERT_TRUE(buffer.resize(100));
    EXPECT_FALSE(buffer.didGrow());
    ASSERT_TRUE(buffer.resize(101));
    EXPECT_TRUE(buffer.didGrow());
    EXPECT_EQ(buffer.getCapacity(), 101u);
    // Byte 99 still holds the first fill's 0x5A, because the second fill covered only 50 bytes.
    EXPECT_EQ(buffer.getData()[99], 0x5A) << "growth keeps the contents";
}
