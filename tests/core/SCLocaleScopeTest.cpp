#include "core/SCLocaleScope.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

std::string numericLocale() { return std::setlocale(LC_NUMERIC, nullptr); }

// Every Debian system has "C.UTF-8"; the scope under test switches away from it to "C".
class SCLocaleScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_before = numericLocale();
        ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
        m_outer = numericLocale();
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, m_before.c_str()); }

    std::string m_before;
    std::string m_outer;
};

TEST_F(SCLocaleScopeTest, RestoresTheOldLocaleAfterSuccess) {
    {
        SCLocaleScope scope;
        ASSERT_EQ(scope.setLocale(LC_NUMERIC, "C"), SC_STATUS_SUCCESS);
        EXPECT_EQ(numericLocale(), "C");
        // A second change in the same scope still ends at the locale from before the first.
        ASSERT_EQ(scope.setLocale(LC_NUMERIC, "POSIX"), SC_STATUS_SUCCESS);
    }
    EXPECT_EQ(numericLocale(), m_outer);
}

TEST_F(SCLocaleScopeTest, RefusedLocaleGives3100AndStillRestores) {
    {
        SCLocaleScope scope;
        EXPECT_EQ(scope.setLocale(LC_NUMERIC, "no_such_locale.XYZ"), SC_STATUS_LOCALE_NOT_SET);
        EXPECT_EQ(numericLocale(), m_outer);
        // Something else changes the locale inside the scope; the scope's end undoes it.
        std::setlocale(LC_NUMERIC, "C");
    }
    EXPECT_EQ(numericLocale(), m_outer);
}

TEST_F(SCLocaleScopeTest, ScopeWithoutChangeLeavesTheLocaleAlone) {
    {
        SCLocaleScope scope;
        std::setlocale(LC_NUMERIC, "C");
    }
    EXPECT_EQ(numericLocale(), "C");
}

}  // namespace
