/*
 * Checks that metadata entries own deep copies of their values and that the database keeps
 * uniquely named entries in insertion order. Entry tests cover the shapes, from which element
 * count and byte size follow, and the constructors, which report failure by throwing
 * SCUtilException. Database operations return status codes instead, and a failed lookup also
 * clears the caller's pointer. Successful lookups hand out pointers to the stored entries, so some
 * tests compare addresses as well as values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/SCUtilException.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataTags.h"

namespace {

// Passing the address of a parameter works because the entry copies the element before v goes out
// of scope.
SCIMetadataEntry u32(const char* name, uint32_t v) {
    return SCIMetadataEntry(name, SCI_METADATA_DATATYPE_UINT32, &v);
}

std::vector<std::string> names(const SCIMetadataDatabase& db) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < db.getCount(); ++i) {
        const SCIMetadataEntry* e = nullptr;
        EXPECT_EQ(db.getByIndex(i, e), SC_STATUS_SUCCESS);
        out.push_back(e->getName());
    }
    return out;
}

TEST(MetadataEntry, ShapesGiveElementCountsAndSizes) {
    const double values[6] = {1, 2, 3, 4, 5, 6};
    const uint32_t dims23[2] = {2, 3};
    const uint32_t dimsWithZero[2] = {4, 0};

    // The arguments after the data choose the shape: none gives a scalar, a count gives a vector,
    // and a count with a dimension list gives an array.
    SCIMetadataEntry scalar("s", SCI_METADATA_DATATYPE_FLOAT64, values);
    SCIMetadataEntry vector("v", SCI_METADATA_DATATYPE_FLOAT64, values, 4u);
    SCIMetadataEntry array("a", SCI_METADATA_DATATYPE_FLOAT64, values, 2u, dims23);
    // Zero dimensions still mean one element, but such an entry is neither a scalar nor a vector.
    SCIMetadataEntry noDims("n", SCI_METADATA_DATATYPE_FLOAT64, values, 0u, nullptr);
    SCIMetadataEntry empty("e", SCI_METADATA_DATATYPE_FLOAT64, values, 2u, dimsWithZero);
    // An unknown type keeps its element count of 3 but has size 0, because the size of one element
    // is not known.
    SCIMetadataEntry badType("b", 42, values, 3u);

    struct Case {
        const SCIMetadataEntry* entry;
        uint64_t elements;
        size_t size;
        // A scalar also passes as a vector of length one, so its row has both flags set.
        bool scalar, vector;
    } cases[] = {
        {&scalar, 1, 8, true, true},   {&vector, 4, 32, false, true},
        {&array, 6, 48, false, false}, {&noDims, 1, 8, false, false},
        {&empty, 0, 0, false, false},  {&badType, 3, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry->getName());
        EXPECT_EQ(c.entry->getNumElements(), c.elements);
        EXPECT_EQ(c.entry->getDataSize(), c.size);
        EXPECT_EQ(c.entry->getScalarData() != nullptr, c.scalar);
        // No row expects 99, so a matching count shows that getVectorData() wrote it.
        uint32_t count = 99;
        // A vector without bytes gives a null pointer, though its count is still reported, as 3
        // for badType.
        EXPECT_EQ(c.entry->getVectorData(count) != nullptr, c.vector && c.size != 0);
        if (c.vector) {
            EXPECT_EQ(count, c.elements);
        }
    }
    uint32_t numDims = 0;
    const uint32_t* dims = nullptr;
    const auto* data = static_cast<const double*>(array.getArrayData(numDims, dims));
    ASSERT_EQ(numDims, 2u);
    EXPECT_EQ(dims[0], 2u);
    EXPECT_EQ(dims[1], 3u);
    EXPECT_EQ(data[5], 6.0);
    EXPECT_NE(data, values);  // a copy, not the caller's memory
}

TEST(MetadataEntry, CopiesAreDeepIncludingEachText) {
    std::string a = "a", bc = "bc";
    // For texts the data argument is an array of pointers, so a deep copy has to duplicate the
    // characters as well as the pointers.
    const char* texts[2] = {a.c_str(), bc.c_str()};
    auto original = std::make_unique<SCIMetadataEntry>("t", SCI_METADATA_DATATYPE_ASCII, texts, 2u);
    a[0] = 'X';  // the record must not see later changes of the caller's texts
    SCIMetadataEntry copy(*original);
    // Kept for comparing addresses only, since it dangles once the original is destroyed.
    const char* const* before = original->getTexts();
    original.reset();
    uint32_t count = 0;
    const auto* got = static_cast<const char* const*>(copy.getVectorData(count));
    ASSERT_EQ(count, 2u);
    EXPECT_NE(got, before);
    EXPECT_STREQ(got[0], "a");
    EXPECT_STREQ(got[1], "bc");
    // The size counts the pointers and not the characters, which makes 16 bytes where a pointer
    // takes 8.
    EXPECT_EQ(copy.getDataSize(), 2 * sizeof(char*));
}

TEST(MetadataEntry, TagNumberConstructorsNameTheRecordOrRefuseUnnamedNumbers) {
    const double v = 2.5;
    SCIMetadataEntry e(SCI_METADATA_TAG_IMAGE_X_RESOLUTION, SCI_METADATA_DATATYPE_FLOAT64, &v);
    EXPECT_STREQ(e.getName(), "IMAGE::X_RESOLUTION");
    // Number 0 has a table row with a null name, while 1 and 999 have no row. All three must be
    // refused alike.
    for (int32_t number : {0, 1, 999}) {
        SCOPED_TRACE(number);
        try {
            SCIMetadataEntry bad(number, SCI_METADATA_DATATYPE_FLOAT64, &v, 1u);
            FAIL() << "built a record without a name";
        } catch (const SCUtilException& ex) {
            EXPECT_EQ(ex.getStatus(), SC_STATUS_METADATA_TAG_NOT_FOUND);
        }
    }
}

TEST(MetadataEntry, ShapesTooLargeForMemoryThrowOutOfMemory) {
    // The product is close to 2^96. Cut to 64 bits it would be 3 x 2^32 - 1, about 12 GiB, so a
    // wrapped multiplication would hide how large the shape really is.
    const uint32_t dims[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    try {
        SCIMetadataEntry e("huge", SCI_METADATA_DATATYPE_UINT8, nullptr, 3u, dims);
        FAIL();
    } catch (const SCUtilException& ex) {
        EXPECT_EQ(ex.getStatus(), SC_STATUS_NO_MEMORY);
    }
}

TEST(MetadataDatabase, NamesAreUniqueAndCaseSensitive) {
    SCIMetadataDatabase db;
    EXPECT_EQ(db.add(u32("IMAGE::WIDTH", 1)), SC_STATUS_SUCCESS);
    EXPECT_EQ(db.add(u32("image::width", 2)), SC_STATUS_SUCCESS);
    EXPECT_EQ(db.add(u32("IMAGE::WIDTH", 3)), SC_STATUS_METADATA_DUPLICATE_TAG);
    EXPECT_EQ(db.getCount(), 2u);
    const SCIMetadataEntry* e = nullptr;
    ASSERT_EQ(db.getByTagNumber(SCI_METADATA_TAG_IMAGE_WIDTH, e), SC_STATUS_SUCCESS);
    // The refused third add must leave the first value, 1, in place.
    EXPECT_EQ(*static_cast<const uint32_t*>(e->getScalarData()), 1u);
    EXPECT_TRUE(db.hasByTagNumber(SCI_METADATA_TAG_IMAGE_WIDTH));
    EXPECT_FALSE(db.has(nullptr));
    EXPECT_FALSE(db.has("IMAGE::Width"));
}

TEST(MetadataDatabase, KeepsInsertionOrderAndStableRecordsAcrossRemoval) {
    SCIMetadataDatabase db;
    for (const char* n : {"first", "second", "third"}) ASSERT_EQ(db.add(u32(n, 0)), SC_STATUS_SUCCESS);
    const SCIMetadataEntry* third = nullptr;
    ASSERT_EQ(db.get("third", third), SC_STATUS_SUCCESS);
    // Many more records force the sequence to grow; records must not move.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(db.add(u32(("x" + std::to_string(i)).c_str(), 0)), 0u);
    // Removing index 1 shifts "third" from index 2 to index 1, while its address has to stay the
    // same.
    EXPECT_EQ(db.remove("second"), SC_STATUS_SUCCESS);
    const SCIMetadataEntry* atOne = nullptr;
    ASSERT_EQ(db.getByIndex(1, atOne), SC_STATUS_SUCCESS);
    EXPECT_EQ(atOne, third);
    EXPECT_STREQ(third->getName(), "third");

    // Starting from a non-null pointer proves that the failed lookup itself sets it to null.
    const SCIMetadataEntry* e = third;
    EXPECT_EQ(db.getByIndex(db.getCount(), e), SC_STATUS_METADATA_TAG_NOT_FOUND);
    EXPECT_EQ(e, nullptr);
    e = third;
    EXPECT_EQ(db.get("second", e), SC_STATUS_METADATA_TAG_NOT_FOUND);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(db.remove("second"), SC_STATUS_METADATA_TAG_NOT_FOUND);
    // Unnamed tag numbers count as absent.
    EXPECT_EQ(db.removeByTagNumber(1), SC_STATUS_METADATA_TAG_NOT_FOUND);
    EXPECT_EQ(db.getByTagNumber(0, e), SC_STATUS_METADATA_TAG_NOT_FOUND);
    EXPECT_FALSE(db.hasByTagNumber(0));

    db.removeAll();
    EXPECT_EQ(db.getCount(), 0u);
}

// A hostile file brings tens of thousands of records and repeats their names. Adding, replacing
// (remove, then add at the end) and removing must keep the order a plain list would have, and
// take linear time: a scan over all records per operation takes minutes here.
TEST(MetadataDatabase, TensOfThousandsOfRecordsKeepTheirOrderAndStayFast) {
    const auto start = std::chrono::steady_clock::now();
    SCIMetadataDatabase db;
    // The list holds the expected order and the map finds a name's place in it. List iterators
    // stay valid while other elements come and go, so the model needs no scan of its own.
    std::list<std::string> model;
    std::map<std::string, std::list<std::string>::iterator> where;
    auto add = [&](const std::string& name, uint32_t value) {
        ASSERT_EQ(db.add(u32(name.c_str(), value)), SC_STATUS_SUCCESS);
        where[name] = model.insert(model.end(), name);
    };
    auto remove = [&](const std::string& name) {
        ASSERT_EQ(db.remove(name.c_str()), SC_STATUS_SUCCESS);
        // The list element goes first, because its iterator is looked up in the map entry that is
        // erased next.
        model.erase(where[name]);
        where.erase(name);
    };
    const int n = 40000;
    for (int i = 0; i < n; ++i) add("r" + std::to_string(i), uint32_t(i));
    // Replace the first half front to back and the second half back to front, drop every
    // seventh record, and give a few names back.
    for (int i = 0; i < n / 2; ++i) {
        // Replaced records get the value n + i, so r1 must later read 40001 and not 1.
        remove("r" + std::to_string(i));
        add("r" + std::to_string(i), uint32_t(n + i));
    }
    // After this loop the order is r0 to r19999, then r39999 down to r20000.
    for (int i = n - 1; i >= n / 2; --i) {
        remove("r" + std::to_string(i));
        add("r" + std::to_string(i), uint32_t(n + i));
    }
    for (int i = 0; i < n; i += 7) remove("r" + std::to_string(i));
    // Multiples of 700 are also multiples of 7, so each of these names was just removed and can be
    // added without a duplicate. 5715 records go and 58 return, which leaves 34343.
    for (int i = 0; i < n; i += 700) add("r" + std::to_string(i), uint32_t(i));

    ASSERT_EQ(db.getCount(), model.size());
    EXPECT_EQ(names(db), std::vector<std::string>(model.begin(), model.end()));
    const SCIMetadataEntry* e = nullptr;
    ASSERT_EQ(db.get("r1", e), SC_STATUS_SUCCESS);
    EXPECT_EQ(*static_cast<const uint32_t*>(e->getScalarData()), uint32_t(n + 1));
    // 7 is a multiple of 7 but not of 700, so r7 stays removed.
    EXPECT_EQ(db.get("r7", e), SC_STATUS_METADATA_TAG_NOT_FOUND);
    SCIMetadataDatabase copy(db);
    EXPECT_EQ(names(copy), names(db));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(MetadataDatabase, AddAllIsAllOrNothingOnDuplicates) {
    SCIMetadataDatabase target, source;
    ASSERT_EQ(target.add(u32("b", 1)), 0u);
    ASSERT_EQ(source.add(u32("a", 2)), 0u);
    ASSERT_EQ(source.add(u32("b", 3)), 0u);
    ASSERT_EQ(source.add(u32("c", 4)), 0u);

    // "a" precedes the duplicate "b" in the source, so a version that added entries until the
    // first clash would leave "a" behind in the target.
    EXPECT_EQ(target.addAll(source), SC_STATUS_METADATA_DUPLICATE_TAG);
    EXPECT_EQ(names(target), std::vector<std::string>{"b"});

    ASSERT_EQ(target.remove("b"), 0u);
    ASSERT_EQ(target.add(u32("z", 0)), 0u);
    EXPECT_EQ(target.addAll(source), SC_STATUS_SUCCESS);
    EXPECT_EQ(names(target), (std::vector<std::string>{"z", "a", "b", "c"}));
    // Adding a database to itself finds every name taken and must change nothing.
    EXPECT_EQ(target.addAll(target), SC_STATUS_METADATA_DUPLICATE_TAG);
    EXPECT_EQ(target.getCount(), 4u);
}

TEST(MetadataDatabase, CopiesAreDeepAndIndependent) {
    auto original = std::make_unique<SCIMetadataDatabase>();
    ASSERT_EQ(original->add(u32("a", 7)), 0u);
    ASSERT_EQ(original->add(u32("b", 8)), 0u);
    SCIMetadataDatabase copy(*original);
    SCIMetadataDatabase assigned;
    // Assignment replaces the contents, so "old" must be gone afterwards.
    ASSERT_EQ(assigned.add(u32("old", 0)), 0u);
    assigned = *original;
    // Destroying the source before the checks shows that neither copy relies on its entries.
    original.reset();
    for (const SCIMetadataDatabase* db : {&copy, &assigned}) {
        EXPECT_EQ(names(*db), (std::vector<std::string>{"a", "b"}));
        const SCIMetadataEntry* e = nullptr;
        ASSERT_EQ(db->get("b", e), 0u);
        EXPECT_EQ(*static_cast<const uint32_t*>(e->getScalarData()), 8u);
    }
    ASSERT_EQ(copy.remove("a"), 0u);
    EXPECT_EQ(assigned.getCount(), 2u);
}

}  // namespace
