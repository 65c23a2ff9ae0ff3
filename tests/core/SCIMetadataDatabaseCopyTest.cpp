#include <gtest/gtest.h>

#include "AllocationFailureHook.h"
#include "core/SCUtilException.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataEntry.h"

// A copy that runs out of memory part-way must fail as a whole, never hand back a database
// with records missing.
TEST(SCIMetadataDatabaseCopy, FailedCopyThrowsInsteadOfLosingRecords) {
    SCIMetadataDatabase db;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "TEST::VALUE" + std::to_string(i);
        const double value = i;
        ASSERT_EQ(db.add(SCIMetadataEntry(name.c_str(), SCI_METADATA_DATATYPE_FLOAT64, &value)), 0u);
    }
    bool sawFailure = false;
    for (long n = 0; n < 200; ++n) {
        SCOPED_TRACE(n);
        try {
            ScopedAllocationFailure fail(n);
            SCIMetadataDatabase copy(db);
            if (!ScopedAllocationFailure::fired()) {
                EXPECT_EQ(copy.getCount(), db.getCount());
                break;
            }
            // Whatever allocation failed, a copy that exists is complete.
            EXPECT_EQ(copy.getCount(), db.getCount());
        } catch (const SCUtilException& e) {
            EXPECT_EQ(e.getStatus(), SC_STATUS_NO_MEMORY);
            sawFailure = true;
        } catch (const std::bad_alloc&) {
            sawFailure = true;
        }
    }
    EXPECT_TRUE(sawFailure);
}
