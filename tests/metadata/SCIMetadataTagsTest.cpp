/*
 * Compares the library's tag table and its lookup with an independent listing of tag numbers and
 * names. The first test goes through both tables row by row, so order counts as well as content.
 * The second checks that the listing has no duplicates and that getMetadataTagName() agrees with
 * it, including for numbers without a name. The last ties selected enumerators to their names,
 * which catches an enumerator that carries the wrong number.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "metadata/SCIMetadataTags.h"

namespace {

struct Row {
    int32_t number;
    // Null marks a number that has a row but no name, which is the case for 0 only.
    const char* name;
};

// The vocabulary as the file formats spell it, trailing colons and near-twin names included.
const Row kExpected[] = {
        {0, nullptr},
        {2, "TEST::TestScalar"},
        {3, "TEST::TestVector"},
        {4, "TEST::TestArray"},
        {10, "IMAGE::SOM"},
        {11, "IMAGE::EOM"},
        {100, "IMAGE::INPUT_FORMAT"},
        {101, "IMAGE::CREATION_DATE"},
        {102, "IMAGE::INPUT_NAME"},
        {103, "IMAGE::NO_DATA_VALUE"},
        {104, "IMAGE::INPUT_LUT"},
        {105, "IMAGE::NO_DITHER"},
        {106, "IMAGE::INPUT_FILE_SIZE"},
        {107, "IMAGE::DYNAMIC_RANGE_WINDOW"},
        {108, "IMAGE::DYNAMIC_RANGE_LEVEL"},
        {109, "IMAGE::TARGET_COMPRESSION_RATIO"},
        {110, "IMAGE::COMPRESSION_WEIGHT"},
        {111, "IMAGE::COMPRESSION_KWEIGHT"},
        {112, "IMAGE::COMPRESSION_GAMMA"},
        {113, "IMAGE::WIDTH"},
        {114, "IMAGE::HEIGHT"},
        {115, "IMAGE::COMPRESSION_BLOCK_SIZE"},
        {116, "IMAGE::COLOR_SCHEME"},
        {117, "IMAGE::COMPRESSION_NLEV"},
        {118, "IMAGE::COMPRESSION_VERSION"},
        {119, "IMAGE::DEFAULT_DATA_VALUE"},
        {120, "IMAGE::TRANSPARENT_DATA_VALUE"},
        {124, "IMAGE::XY_ORIGIN"},
        {125, "IMAGE::Z_ORIGIN"},
        {126, "IMAGE::X_RESOLUTION"},
        {127, "IMAGE::Y_RESOLUTION"},
        {128, "IMAGE::Z_RESOLUTION"},
        {129, "IMAGE::X_ROTATION"},
        {130, "IMAGE::BITS_PER_SAMPLE"},
        {131, "IMAGE::HORIZONTAL_UNITS"},
        {132, "IMAGE::VERTICAL_UNITS"},
        {133, "IMAGE::DATA_TYPE"},
        {134, "IMAGE::Z_UNITS"},
        {135, "IMAGE::Y_ROTATION"},
        {137, "IMAGE::WKT"},
        {138, "IMAGE::ENCODING_APPLICATION"},
        {139, "IMAGE::SCI_ESDK_VERSION"},
        {200, "GEO::PCSCitationGeoKey"},
        {201, "GEO::HORIZONTAL_DATUM"},
        {202, "GEO::ModelTypeGeoKey"},
        {203, "GEO::ProjectedCSTypeGeoKey"},
        {204, "GEO::HORIZONTAL_COORDSYSTEMZONE"},
        {300, "USGS::QUADCOMMENT:"},
        {301, "USGS::QUADRECT:"},
        {400, "IMG::CLASSNAME:"},
        {401, "IMG::HORIZONTAL_UNITS"},
        {402, "IMG::TIME_STAMP"},
        {403, "IMG::PROJECTION:NAME"},
        {404, "IMG::PROJECTION:TYPE"},
        {405, "IMG::PROJECTION:PARAMETERS"},
        {406, "IMG::SPHEROID:NAME"},
        {407, "IMG::BYTE_ORDER"},
        {408, "IMG::SPHEROID:SEMI_MAJOR_AXIS"},
        {409, "IMG::SPHEROID:SEMI_MINOR_AXIS"},
        {410, "IMG::SPHEROID:ECCENTRICITY_SQUARED"},
        {411, "IMG::SPHEROID:RADIUS"},
        {412, "IMG::STATISTICS:MEAN"},
        {413, "IMG::STATISTICS:MEDIAN"},
        {414, "IMG::STATISTICS:MODE"},
        {415, "IMG::STATISTICS:STDDEV"},
        {416, "IMG::PROJECTION:NUMBER"},
        {417, "IMG::PROJECTION:ZONE"},
        {500, "ICC::Profile"},
        {501, "PShop::ImageResources"},
        {600, "USER::COMPANY_NAME"},
        {601, "USER::COPYRIGHT"},
        {602, "USER::CREDIT"},
        {603, "USER::SUMMARY"},
        {604, "USER::KEYWORDS"},
        {605, "USER::COMMENTS"},
        {606, "USER::IMAGE_ID"},
        {607, "USER::IMAGING_DATE"},
        {608, "USER::IMAGING_TIME"},
        {609, "USER::SOURCE_DEVICE"},
        {610, "USER::SCAN_INFO"},
        {611, "USER::GEOGRAPHIC_LOCATION"},
        {700, "ASCII::COMMENT"},
        {800, "GDAL::COORDINATE_SYSTEM"},
        {900, "IMAGE::STATISTICS:MIN"},
        {901, "IMAGE::STATISTICS:MAX"},
        {902, "IMAGE::STATISTICS:MEAN"},
        {903, "IMAGE::STATISTICS:STANDARD_DEVIATION"},
};

TEST(MetadataTagTable, MatchesTheVocabularyRowByRow) {
    // Must stop the test on a mismatch, because the loop below uses the library's size to index
    // kExpected and could run past its end.
    ASSERT_EQ(SCIMetadataTagTableSize, sizeof(kExpected) / sizeof(kExpected[0]));
    for (size_t i = 0; i < SCIMetadataTagTableSize; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(SCIMetadataTagTable[i].number, kExpected[i].number);
        if (kExpected[i].name == nullptr) {
            EXPECT_EQ(SCIMetadataTagTable[i].name, nullptr);
        } else {
            // Ends the test at a missing name, whereas a wrong number or a wrong spelling is
            // reported and the loop goes on.
            ASSERT_NE(SCIMetadataTagTable[i].name, nullptr);
            EXPECT_STREQ(SCIMetadataTagTable[i].name, kExpected[i].name);
        }
    }
}

TEST(MetadataTagTable, NumbersAndNamesAreUniqueAndLookupFindsThem) {
    std::set<int32_t> numbers;
    std::set<std::string> names;
    for (const Row& row : kExpected) {
        // insert() returns false in second when the value is already there, so a repeated number
        // is reported at its second row.
        EXPECT_TRUE(numbers.insert(row.number).second) << row.number;
        if (row.name) {
            // The set compares whole strings with case and punctuation, so IMG::STATISTICS:MEAN
            // and IMAGE::STATISTICS:MEAN count as different names.
            EXPECT_TRUE(names.insert(row.name).second) << row.name;
            const char* found = getMetadataTagName(row.number);
            ASSERT_NE(found, nullptr) << row.number;
            EXPECT_STREQ(found, row.name);
        }
    }
    // Number 0 has a row, yet the lookup gives the same null as for a number without one, so
    // callers cannot tell the two apart.
    EXPECT_EQ(getMetadataTagName(0), nullptr);
    // These values lie just outside the runs of used numbers or in gaps between them: 121 falls
    // between 120 and 124, 136 between 135 and 137, and 904 follows the last row. A lookup that
    // returned the nearest row or indexed by position would fail here.
    for (int32_t unnamed : {1, 5, 12, 121, 136, 140, 205, 418, 612, 904, -1})
        EXPECT_EQ(getMetadataTagName(unnamed), nullptr) << unnamed;
}

// The enumerators are chosen where a mix-up is easy. The two MEAN tags are 412 and 902, the two
// HORIZONTAL_UNITS tags are 401 and 131, and each pair differs only in its prefix.
TEST(MetadataTagTable, EnumeratorsCarryTheirRowNumbers) {
    EXPECT_STREQ(getMetadataTagName(SCI_METADATA_TAG_IMAGE_XY_ORIGIN), "IMAGE::XY_ORIGIN");
    // The trailing colon is part of the name and must come back from the lookup.
    EXPECT_STREQ(getMetadataTagName(SCI_METADATA_TAG_USGS_QUADCOMMENT), "USGS::QUADCOMMENT:");
    EXPECT_STREQ(getMetadataTagName(SCI_METADATA_TAG_IMG_STATISTICS_MEAN), "IMG::STATISTICS:MEAN");
    EXPECT_STREQ(getMetadataTagName(SCI_METADATA_TAG_IMAGE_STATISTICS_MEAN),
                 "IMAGE::STATISTICS:MEAN");
    EXPECT_STREQ(getMetadataTagName(SCI_METADATA_TAG_IMG_HORIZONTAL_UNITS), "IMG::HORIZONTAL_UNITS");
    EXPECT_STREQ(getMetadataTagName(SCI_METADATA_TAG_IMAGE_HORIZONTAL_UNITS),
                 "IMAGE::HORIZONTAL_UNITS");
}

}  // namespace
