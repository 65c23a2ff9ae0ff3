/*
 * Checks that a status survives being thrown, caught by reference and copied.
 */
#include "core/SCUtilException.h"

#include <gtest/gtest.h>

TEST(SCUtilException, CarriesItsStatusThroughThrowAndCopy) {
    try {
        throw SCUtilException(50905);
    } catch (const SCUtilException& e) {
        SCUtilException copy(e);
        EXPECT_EQ(copy.getStatus(), 50905u);
    }
}
