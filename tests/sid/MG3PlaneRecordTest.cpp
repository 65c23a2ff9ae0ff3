/*
 * Checks what clearing a plane record does to its pointer and flags when it owns its bytes and
 * when it borrows them, and that a new plane descriptor has all bits set in its four fields.
 */
#include "sid/mg3/MG3PlaneTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(MG3PlaneRecord, ClearFreesOwnedBytesAndKeepsOwnershipAndRawFlags) {
    MG3PlaneRecord record;
    record.data = new uint8_t[4];
    record.length = 4;
    record.flags = MG3PlaneRecord::kPresent | MG3PlaneRecord::kOwnsData | MG3PlaneRecord::kRaw |
                   MG3PlaneRecord::kHasShortValue;
    record.clear();
    EXPECT_EQ(record.data, nullptr);
    EXPECT_EQ(record.flags, MG3PlaneRecord::kOwnsData | MG3PlaneRecord::kRaw);
    EXPECT_FALSE(record.isPresent());
    record.clear(); // a second clear frees nothing
    EXPECT_EQ(record.data, nullptr);
}

TEST(MG3PlaneRecord, ClearLeavesBorrowedBytes) {
    uint8_t bytes[2] = {1, 2};
    MG3PlaneRecord record;
    record.data = bytes;
    record.length = 2;
    record.flags = MG3PlaneRecord::kPresent;
    record.clear();
    // The array is on the stack, so without kOwnsData clear() must not free it, and the pointer
    // stays set as well.
    EXPECT_EQ(record.data, bytes);
    EXPECT_EQ(record.flags, 0);
}

TEST(MG3PlaneDesc, DefaultsToAny) {
    MG3PlaneDesc desc;
    EXPECT_EQ(desc.subblock, 0xFFFFFFFFu);
    EXPECT_EQ(desc.band, 0xFFFF);
    EXPECT_EQ(desc.subband, 0xFF);
    EXPECT_EQ(desc.plane, 0xFF);
}

} // namespace
