/*
 * Checks the status table, the expansion of its templates and the recorded values that fill them.
 * A report begins with a code, pushes its values and is committed; getLastStatusString then looks
 * up the template, puts the values in place of the placeholders and appends the code in brackets.
 * Expansion uses the values up, while the pop functions hand them out one by one. The status data
 * behind these calls is shared state that must be initialised first, so tests which record values
 * use a fixture that creates and destroys it.
 */
#include "core/SCStatusStrings.h"

#include "io/SCFileSpec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Every test starts with fresh, empty status data and leaves none behind.
class StatusStrings : public ::testing::Test {
protected:
    // initializeStatusStrings refuses to run while status data exists, so any left over must be
    // terminated first.
    void SetUp() override {
        if (isStatusDataInitialized()) {
            ASSERT_EQ(terminateStatusStrings(), SC_STATUS_SUCCESS);
        }
        ASSERT_EQ(initializeStatusStrings(), SC_STATUS_SUCCESS);
    }
    // A test may have terminated the status data itself, and a second termination would return an
    // error.
    void TearDown() override {
        if (isStatusDataInitialized()) {
            EXPECT_EQ(terminateStatusStrings(), SC_STATUS_SUCCESS);
        }
    }

    // Records one complete report of string values. The order begin, push, commit matters: values
    // pushed without a commit are dropped by the next begin. A null pointer in the list counts as
    // a value of its own.
    static void report(SCStatus code, const std::vector<const char*>& strings) {
        beginStatusData(code);
        for (const char* s : strings) {
            pushStatusDataString(s);
        }
        commitStatusData();
    }
};

TEST(StatusTable, RowsBoundsAndDoubledCodes) {
    ASSERT_EQ(SCStatusStringTableCount, 637);
    EXPECT_EQ(SCStatusStringTable[0].code, 50800);
    EXPECT_STREQ(SCStatusStringTable[0].text, "sc_app_sid_sdkApps base");
    EXPECT_EQ(SCStatusStringTable[636].code, 3110);
    EXPECT_STREQ(SCStatusStringTable[636].text, "thread is already running");

    // Exactly three codes stand twice; a row lost or mistyped in transcription shows here.
    std::map<int32_t, int> seen;
    for (int32_t i = 0; i < SCStatusStringTableCount; ++i) {
        ASSERT_NE(SCStatusStringTable[i].text, nullptr);
        ++seen[SCStatusStringTable[i].code];
    }
    // The map iterates in ascending order of code, so the list can be compared with a fixed
    // sequence wherever the rows stand in the table.
    std::vector<int32_t> doubled;
    for (const auto& [code, count] : seen) {
        if (count > 1) {
            doubled.push_back(code);
        }
    }
    EXPECT_EQ(doubled, (std::vector<int32_t>{7801, 50000, 504131}));
}

TEST(StatusTable, LookupReturnsFirstRowOfEachCode) {
    struct Case {
        SCStatus code;
        const char* text;
    };
    const Case cases[] = {
        {0, "Success"},
        {1, "Failure"},
        {50000, "sc_lib_sid_core base"},  // not the block's closing row of the same code
        {7801, "Images have incompatible widths"},
        {504131, "GeoTIFF: unable to set key"},
        {145000, "sc_lib_sid_core base"},
        {9999, "mg2 MAX"},
        {7999, "image MAX"},
        {2001, "mg3 read error"},
        {50613, "can't open file: %F"},
        {50905, "JP2: internal error (%s)"},
        {50971, "JPIP download thread dead (bad host, bad filename, server timeout"},
        {7184,
         "Error loading libimg shared object %s, %s  Verify that the IMAGINE_HOME environment "
         "variable is set to the absolute path of the libimg directory."},
        {7201, "mosaic: inocrrect number of bands"},
        {3110, "thread is already running"},
        {910, "status test uint32=%u"},
        {50800, "sc_app_sid_sdkApps base"},
        {0xFFFFFFFFu, "unknown status"},
        {50009, "unknown status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(lookupStatusString(c.code), c.text);
    }
    // Codes between 1 and 910, the first of the test codes, have no row and must fall back to the
    // default text.
    for (SCStatus code = 2; code <= 909; ++code) {
        ASSERT_STREQ(lookupStatusString(code), "unknown status") << code;
    }
}

TEST(StatusExpansion, PercentRules) {
    struct Case {
        const char* tmpl;
        const char* expected;
    };
    // A doubled percent sign gives one, an unknown letter loses its percent sign, and a lone one
    // at the end vanishes. In "%%%" the first two give "%" and the third is dropped.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"100%%", "100%"},
        {"%q", "q"},
        {"a%%b%xc", "a%bxc"},
        {"trailing%", "trailing"},
        {"%", ""},
        {"%%%", "%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl);
        char out[64];
        // Filling the buffer first makes a missing terminator visible as trailing X characters.
        std::memset(out, 'X', sizeof out);
        EXPECT_EQ(expandStatusString(c.tmpl, out, 1, sizeof out), SC_STATUS_SUCCESS);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST_F(StatusStrings, ReportIsExpandedOnce) {
    report(50905, {"codec says no"});
    EXPECT_STREQ(getLastStatusString(50905), "JP2: internal error (codec says no) [50905]");
    // The first call used the report up. The failure to get values becomes part of the returned
    // text, so the caller still receives a string with the code.
    EXPECT_STREQ(getLastStatusString(50905), "error retrieving status string (3070) [50905]");
}

TEST_F(StatusStrings, FileSpecReportIsExpandedOnceFromItsOwnCopy) {
    SCFileSpec spec("/data/images/a.sid");
    beginStatusData(50613);
    pushStatusDataFileSpec(spec);
    commitStatusData();
    spec.setPath("/somewhere/else.sid");  // the record holds its own copy
    EXPECT_STREQ(getLastStatusString(50613), "can't open file: /data/images/a.sid [50613]");
    EXPECT_STREQ(getLastStatusString(50613), "error retrieving status string (3070) [50613]");

    // The pop hands the recorded path to the caller's specification.
    beginStatusData(915);
    pushStatusDataFileSpec(SCFileSpec("/x/y.jp2"));
    commitStatusData();
    uint32_t code = 0;
    // The code is popped first, then the values in the order they were pushed.
    ASSERT_EQ(popStatusDataStatus(code), SC_STATUS_SUCCESS);
    ASSERT_EQ(popStatusDataFileSpec(spec), SC_STATUS_SUCCESS);
    EXPECT_STREQ(spec.getPath(), "/x/y.jp2");
    EXPECT_EQ(popStatusDataFileSpec(spec), SC_STATUS_STATUSDATA_TYPE);  // exhausted
}

TEST_F(StatusStrings, FileSpecPlaceholderMismatchAndEmptySpec) {
    // The value is a string but the template wants a file specification, so a question mark stands
    // in for it. An empty specification, tested next, is of the right kind and expands to nothing.
    report(915, {"a string"});
    EXPECT_STREQ(getLastStatusString(915), "status test filespec=? [915]");

    beginStatusData(915);
    pushStatusDataFileSpec(SCFileSpec());
    commitStatusData();
    EXPECT_STREQ(getLastStatusString(915), "status test filespec= [915]");

    // A file specification where a string is expected is a kind mismatch too.
    beginStatusData(50905);
    pushStatusDataFileSpec(SCFileSpec("/a"));
    commitStatusData();
    EXPECT_STREQ(getLastStatusString(50905), "JP2: internal error (?) [50905]");
}

TEST_F(StatusStrings, ValuesOfAnotherCodeGiveFailureNotAPartialText) {
    // The committed values belong to 50905. Asking for 50613, whose template needs a value, must
    // not borrow them, and the text reports failure code 1 instead.
    report(50905, {"codec says no"});
    EXPECT_STREQ(getLastStatusString(50613), "error retrieving status string (1) [50613]");
}

TEST_F(StatusStrings, TemplateWithoutPlaceholdersKeepsValuesCommitted) {
    report(50905, {"kept"});
    // Neither text has a placeholder, so the values are not touched and the later call for 50905
    // still finds them.
    EXPECT_STREQ(getLastStatusString(2001), "mg3 read error [2001]");
    EXPECT_STREQ(getLastStatusString(8), "unknown status [8]");
    EXPECT_STREQ(getLastStatusString(50905), "JP2: internal error (kept) [50905]");
}

TEST_F(StatusStrings, NewReportReplacesCommittedAndUncommittedValues) {
    report(50905, {"first"});
    beginStatusData(50905);
    // This report is never committed. The next begin discards it together with the committed
    // "first".
    pushStatusDataString("abandoned");
    report(50905, {"second"});
    EXPECT_STREQ(getLastStatusString(50905), "JP2: internal error (second) [50905]");
}

TEST_F(StatusStrings, MismatchedMissingAndNullValues) {
    // %u, %u and %f meet strings (kind mismatch), the last %s finds the list exhausted.
    report(914, {"one", nullptr, "three", "four", "five"});
    EXPECT_STREQ(getLastStatusString(914),
                 "status test uint=? uint=? double=? string=four string=five string=? foo [914]");

    // A null string is of the right kind and expands to empty text, whereas a missing value, as in
    // the report for 911, gives a question mark.
    report(913, {nullptr});
    EXPECT_STREQ(getLastStatusString(913), "status test string= [913]");

    report(911, {});
    EXPECT_STREQ(getLastStatusString(911), "status test int32=? [911]");
}

TEST_F(StatusStrings, PopsOutsideAnExpansion) {
    uint32_t code = 0;
    EXPECT_EQ(popStatusDataStatus(code), SC_STATUS_STATUSDATA_INIT);  // nothing committed

    report(913, {"value", nullptr});
    ASSERT_EQ(popStatusDataStatus(code), SC_STATUS_SUCCESS);
    EXPECT_EQ(code, 913u);
    char* text = nullptr;
    ASSERT_EQ(popStatusDataString(text), SC_STATUS_SUCCESS);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "value");
    // The popped string belongs to the caller and was allocated as an array.
    delete[] text;
    // Starting from a non-null pointer proves that popping a null string really sets the output to
    // null.
    char sentinel[] = "unchanged";
    text = sentinel;
    ASSERT_EQ(popStatusDataString(text), SC_STATUS_SUCCESS);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(popStatusDataString(text), SC_STATUS_STATUSDATA_TYPE);  // exhausted
    int32_t i = 0;
    EXPECT_EQ(popStatusDataInt32(i), SC_STATUS_STATUSDATA_TYPE);
    EXPECT_EQ(resetStatusDataConsumed(), SC_STATUS_SUCCESS);
}

TEST_F(StatusStrings, LifecycleAndDestroyedStatusData) {
    report(50905, {"survives"});
    EXPECT_EQ(initializeStatusStrings(), SC_STATUS_STATUSDATA_INIT);  // keeps the first object
    EXPECT_STREQ(getLastStatusString(50905), "JP2: internal error (survives) [50905]");

    // Terminating while a committed report is still unread must release it as well; a leak checker
    // would show it otherwise.
    report(50905, {"freed with the status data"});
    ASSERT_EQ(terminateStatusStrings(), SC_STATUS_SUCCESS);
    EXPECT_FALSE(isStatusDataInitialized());
    EXPECT_EQ(terminateStatusStrings(), SC_STATUS_STATUSDATA_INIT);

    report(50905, {"ignored"});  // recording is a no-op
    // Without status data the template is returned unexpanded, placeholder included, rather than
    // as an error text.
    EXPECT_STREQ(getLastStatusString(50905), "JP2: internal error (%s) [50905]");
    EXPECT_STREQ(getLastStatusString(50613), "can't open file: %F [50613]");
    EXPECT_STREQ(getLastStatusString(0), "Success [0]");

    uint32_t code = 0;
    char* text = nullptr;
    EXPECT_EQ(popStatusDataStatus(code), SC_STATUS_STATUSDATA_INIT);
    EXPECT_EQ(popStatusDataString(text), SC_STATUS_STATUSDATA_INIT);
    EXPECT_EQ(resetStatusDataConsumed(), SC_STATUS_STATUSDATA_INIT);
    // Expanding a value placeholder needs the status data.
    char out[32];
    EXPECT_EQ(expandStatusString("x=%s", out, 913, sizeof out), SC_STATUS_STATUSDATA_INIT);
}

TEST_F(StatusStrings, CodeSuffixIsSignedDecimal) {
    // The code is unsigned in the call but printed as a signed 32-bit number, so 0xFFFFFFFF
    // appears as -1.
    EXPECT_STREQ(getLastStatusString(0xFFFFFFFFu), "unknown status [-1]");
}

TEST_F(StatusStrings, LongValuesAreCutBeforeTheCodeSuffix) {
    const std::string longText(10000, 'x');
    report(50905, {longText.c_str()});
    const std::string result = getLastStatusString(50905);
    // The text fills the buffer except for its terminator. The value is shortened early enough to
    // leave room for the suffix, 8 characters for a five-digit code.
    EXPECT_EQ(result.size(), SC_STATUS_TEXT_BUFFER_SIZE - 1);
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test.
    EXPECT_EQ(result.rfind("JP2: internal error (xxxx", 0), 0u);
    EXPECT_EQ(result.substr(result.size() - 8), " [50905]");

    // A cut never splits a UTF-8 sequence: one ASCII byte shifts the two-byte characters so
    // that the last one would straddle the limit.
    std::string accented = "a";
    for (int i = 0; i < 5000; ++i) {
        accented += "\xC3\xA9";
    }
    report(50905, {accented.c_str()});
    const std::string cut = getLastStatusString(50905);
    const std::string text = cut.substr(0, cut.size() - 8);
    EXPECT_EQ(cut.substr(cut.size() - 8), " [50905]");
    EXPECT_EQ(text.substr(text.size() - 2), "\xC3\xA9");
    // Keeping a two-byte character whole may cost at most one byte of the available length.
    EXPECT_GE(cut.size(), SC_STATUS_TEXT_BUFFER_SIZE - 2);

    // A caller's path of 10,000 characters for the file-open report.
    const std::string longPath = "/" + std::string(9999, 'p');
    beginStatusData(50613);
    pushStatusDataFileSpec(SCFileSpec(longPath.c_str()));
    commitStatusData();
    const std::string openFailure = getLastStatusString(50613);
    EXPECT_EQ(openFailure.size(), SC_STATUS_TEXT_BUFFER_SIZE - 1);
    EXPECT_EQ(openFailure.rfind("can't open file: /ppp", 0), 0u);
    EXPECT_EQ(openFailure.substr(openFailure.size() - 8), " [50613]");

    // Directly into a small buffer: the sanitizers see any byte written past it.
    report(913, {longText.c_str()});
    std::vector<char> small(8, 'X');
    EXPECT_EQ(expandStatusString("status test string=%s", small.data(), 913, small.size()),
              SC_STATUS_SUCCESS);
    // Seven characters and the terminator fill the 8 bytes, so the cut falls in the template's own
    // text, before the value. Cutting still counts as success.
    EXPECT_STREQ(small.data(), "status ");
    // With no values recorded, each of the two placeholders would give a question mark, but the
    // buffer has room for one and the terminator.
    report(912, {});
    std::vector<char> tiny(2, 'X');
    EXPECT_EQ(expandStatusString("%f%s", tiny.data(), 912, tiny.size()), SC_STATUS_SUCCESS);
    EXPECT_STREQ(tiny.data(), "?");
}

}  // namespace
