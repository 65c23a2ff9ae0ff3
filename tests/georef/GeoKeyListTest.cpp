// The GeoTIFF key directory: our writer and reader against each other and against libgeotiff's
// own in-memory tag store, the guards against key entries that point outside their tags, and
// the tag callbacks given to libgeotiff.

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <geo_simpletags.h>
#include <geotiff.h>
#include <gtest/gtest.h>

#include "metadata/GeoKeyList.h"
#include "metadata/SCGeoTIFFTags.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/TIFFDirectory.h"

namespace {

void put(TIFFDirectory& dir, uint16_t tag, uint16_t type, uint32_t count, const void* values)
{
    ASSERT_EQ(dir.insert(new TIFFDirEntry(tag, type, count, values)), SC_STATUS_SUCCESS);
}

void putShorts(TIFFDirectory& dir, uint16_t tag, const std::vector<uint16_t>& v)
{
    put(dir, tag, TIFF_TYPE_SHORT, uint32_t(v.size()), v.data());
}

void putDoubles(TIFFDirectory& dir, uint16_t tag, const std::vector<double>& v)
{
    put(dir, tag, TIFF_TYPE_DOUBLE, uint32_t(v.size()), v.data());
}

void putText(TIFFDirectory& dir, uint16_t tag, const std::string& text)
{
    put(dir, tag, TIFF_TYPE_ASCII, uint32_t(text.size() + 1), text.c_str());
}

template <typename T>
std::vector<T> valuesOf(const TIFFDirectory& dir, uint16_t tag)
{
    const TIFFDirEntry* e = dir.find(tag);
    if (e == nullptr) {
        return {};
    }
    std::vector<T> v(e->getCount() * TIFFDirEntry::getTypeSize(e->getType()) / sizeof(T));
    if (!v.empty()) {
        std::memcpy(v.data(), e->getValues(), v.size() * sizeof(T));
    }
    return v;
}

// A list of one key of each kind, doubles and texts more than one, out of id order.
GeoKeyList sampleKeys()
{
    GeoKeyList keys;
    const uint16_t model = 1;
    const uint16_t pcs = 26915;
    const double semiMajor[] = {6378206.4};
    const double params[] = {1.5, -2.25, 3e10};
    EXPECT_EQ(keys.insert(3072, GEOKEY_TYPE_SHORT, 1, &pcs), SC_STATUS_SUCCESS);
    EXPECT_EQ(keys.insert(1024, GEOKEY_TYPE_SHORT, 1, &model), SC_STATUS_SUCCESS);
    EXPECT_EQ(keys.insert(3078, GEOKEY_TYPE_DOUBLE, 3, params), SC_STATUS_SUCCESS);
    EXPECT_EQ(keys.insert(2057, GEOKEY_TYPE_DOUBLE, 1, semiMajor), SC_STATUS_SUCCESS);
    EXPECT_EQ(keys.insert(1026, GEOKEY_TYPE_ASCII, 21, "NAD83 / UTM zone 15N"), SC_STATUS_SUCCESS);
    EXPECT_EQ(keys.insert(2049, GEOKEY_TYPE_ASCII, 6, "NAD83"), SC_STATUS_SUCCESS);
    return keys;
}

void expectSameKeys(const GeoKeyList& a, const GeoKeyList& b)
{
    ASSERT_EQ(a.getNumKeys(), b.getNumKeys());
    for (size_t i = 0; i < a.getKeys().size(); ++i) {
        const GeoKey& x = a.getKeys()[i];
        const GeoKey& y = b.getKeys()[i];
        SCOPED_TRACE("key " + std::to_string(x.id));
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.count, y.count);
        EXPECT_EQ(x.shorts, y.shorts);
        EXPECT_EQ(x.doubles, y.doubles);
        EXPECT_EQ(x.text, y.text);
    }
}

} // namespace

TEST(GeoKeyList, InsertKeepsIdOrderAndReplacesTheSameId)
{
    GeoKeyList keys = sampleKeys();
    const uint16_t replaced = 32767;
    ASSERT_EQ(keys.insert(3072, GEOKEY_TYPE_SHORT, 1, &replaced), SC_STATUS_SUCCESS);
    std::vector<uint16_t> ids;
    for (const GeoKey& k : keys.getKeys()) {
        ids.push_back(k.id);
    }
    EXPECT_EQ(ids, (std::vector<uint16_t>{1024, 1026, 2049, 2057, 3072, 3078}));
    EXPECT_EQ(keys.find(3072)->shorts, std::vector<uint16_t>{32767});
    EXPECT_EQ(keys.find(9), nullptr);

    // Types a key cannot hold, and texts without their zero byte.
    const float f = 1.0f;
    EXPECT_EQ(keys.insert(4000, 11, 1, &f), SC_STATUS_FAILURE);
    EXPECT_EQ(keys.insert(4000, GEOKEY_TYPE_ASCII, 0, ""), SC_STATUS_FAILURE);
    EXPECT_EQ(keys.insert(4000, GEOKEY_TYPE_ASCII, 3, "abc"), SC_STATUS_FAILURE);
    EXPECT_EQ(keys.getNumKeys(), 6);
}

TEST(GeoKeyList, KeyDirectoryRoundTrip)
{
    const GeoKeyList keys = sampleKeys();
    TIFFDirectory dir;
    ASSERT_EQ(keys.writeToTIFF(dir), SC_STATUS_SUCCESS);

    // GeoTIFF 1.0, 2.4: header {1, 1, 0, keys}, then {id, location, count, value} in id order.
    EXPECT_EQ(valuesOf<uint16_t>(dir, 34735),
              (std::vector<uint16_t>{1, 1, 0, 6,                //
                                     1024, 0, 1, 1,             //
                                     1026, 34737, 21, 0,        //
                                     2049, 34737, 6, 21,        //
                                     2057, 34736, 1, 0,         //
                                     3072, 0, 1, 26915,         //
                                     3078, 34736, 3, 1}));
    EXPECT_EQ(valuesOf<double>(dir, 34736), (std::vector<double>{6378206.4, 1.5, -2.25, 3e10}));
    const std::vector<char> ascii = valuesOf<char>(dir, 34737);
    EXPECT_EQ(std::string(ascii.begin(), ascii.end()), std::string("NAD83 / UTM zone 15N|NAD83|\0", 28));

    GeoKeyList back;
    ASSERT_EQ(back.readFromTIFF(dir), SC_STATUS_SUCCESS);
    expectSameKeys(keys, back);

    // Indexes into tag 34736 are SHORTs: values starting beyond 65535 cannot be written.
    GeoKeyList large;
    const std::vector<double> many(65535, 1.0);
    for (uint16_t id : {3000, 3001, 3002}) {
        ASSERT_EQ(large.insert(id, GEOKEY_TYPE_DOUBLE, 65535, many.data()), SC_STATUS_SUCCESS);
    }
    TIFFDirectory tooLarge;
    EXPECT_EQ(large.writeToTIFF(tooLarge), SC_STATUS_FAILURE);

    // An empty list writes nothing.
    TIFFDirectory empty;
    ASSERT_EQ(GeoKeyList().writeToTIFF(empty), SC_STATUS_SUCCESS);
    EXPECT_EQ(empty.getNumEntries(), 0u);
}

TEST(GeoKeyList, LibgeotiffReadsOurDirectoryAndWeReadItsDirectory)
{
    const GeoKeyList keys = sampleKeys();
    TIFFDirectory dir;
    ASSERT_EQ(keys.writeToTIFF(dir), SC_STATUS_SUCCESS);

    // Our tags into libgeotiff's simple tag store; its key reader must see every key.
    ST_TIFF* st = ST_Create();
    std::vector<uint16_t> shorts = valuesOf<uint16_t>(dir, 34735);
    std::vector<double> doubles = valuesOf<double>(dir, 34736);
    std::vector<char> ascii = valuesOf<char>(dir, 34737);
    ST_SetKey(st, 34735, int(shorts.size()), STT_SHORT, shorts.data());
    ST_SetKey(st, 34736, int(doubles.size()), STT_DOUBLE, doubles.data());
    ST_SetKey(st, 34737, 0, STT_ASCII, ascii.data());
    GTIF* gtif = GTIFNewSimpleTags(st);
    ASSERT_NE(gtif, nullptr);
    uint16_t s = 0;
    EXPECT_EQ(GTIFKeyGetSHORT(gtif, GeogLinearUnitSizeGeoKey, &s, 0, 1), 0); // absent key
    EXPECT_EQ(GTIFKeyGetSHORT(gtif, GTModelTypeGeoKey, &s, 0, 1), 1);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(GTIFKeyGetSHORT(gtif, ProjectedCSTypeGeoKey, &s, 0, 1), 1);
    EXPECT_EQ(s, 26915);
    double d[3] = {};
    EXPECT_EQ(GTIFKeyGetDOUBLE(gtif, ProjStdParallel1GeoKey, d, 0, 3), 3);
    EXPECT_EQ(d[0], 1.5);
    EXPECT_EQ(d[2], 3e10);
    char text[64] = {};
    EXPECT_GT(GTIFKeyGetASCII(gtif, GTCitationGeoKey, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "NAD83 / UTM zone 15N");
    EXPECT_GT(GTIFKeyGetASCII(gtif, GeogCitationGeoKey, text, sizeof(text)), 0);
    EXPECT_STREQ(text, "NAD83");
    GTIFFree(gtif);
    ST_Destroy(st);

    // The same keys written by libgeotiff into its store, read back by our reader.
    ST_TIFF* written = ST_Create();
    gtif = GTIFNewSimpleTags(written);
    ASSERT_NE(gtif, nullptr);
    for (const GeoKey& k : keys.getKeys()) {
        const geokey_t id = static_cast<geokey_t>(k.id);
        if (k.type == GEOKEY_TYPE_SHORT) {
            GTIFKeySet(gtif, id, TYPE_SHORT, 1, k.shorts[0]);
        } else if (k.type == GEOKEY_TYPE_DOUBLE && k.count == 1) {
            GTIFKeySet(gtif, id, TYPE_DOUBLE, 1, k.doubles[0]);
        } else if (k.type == GEOKEY_TYPE_DOUBLE) {
            GTIFKeySet(gtif, id, TYPE_DOUBLE, k.count, k.doubles.data());
        } else {
            GTIFKeySet(gtif, id, TYPE_ASCII, 0, k.text.data());
        }
    }
    ASSERT_EQ(GTIFWriteKeys(gtif), 1);
    TIFFDirectory theirs;
    for (int tag : {34735, 34736, 34737}) {
        int count = 0;
        int type = 0;
        void* data = nullptr;
        ASSERT_TRUE(ST_GetKey(written, tag, &count, &type, &data)) << tag;
        if (type == STT_SHORT) {
            put(theirs, uint16_t(tag), TIFF_TYPE_SHORT, uint32_t(count), data);
        } else if (type == STT_DOUBLE) {
            put(theirs, uint16_t(tag), TIFF_TYPE_DOUBLE, uint32_t(count), data);
        } else {
            putText(theirs, uint16_t(tag), static_cast<const char*>(data));
        }
    }
    GTIFFree(gtif);
    ST_Destroy(written);
    GeoKeyList back;
    ASSERT_EQ(back.readFromTIFF(theirs), SC_STATUS_SUCCESS);
    expectSameKeys(keys, back);
}

TEST(GeoKeyList, RefusesKeysOutsideTheirTags)
{
    struct Case {
        const char* label;
        std::vector<uint16_t> directory;
        bool withDoubles;
        bool withAscii;
        SCStatus status;
        int keysRead;
    };
    // Tag 34736 holds 2 doubles, tag 34737 "abc|de|" and its zero byte (8 bytes).
    const Case cases[] = {
        {"valid keys", {1, 1, 0, 2, 2049, 34737, 4, 0, 2057, 34736, 2, 0}, true, true, 0, 2},
        {"ASCII text of count 0", {1, 1, 0, 1, 2049, 34737, 0, 0}, true, true, 1, 0},
        {"ASCII text past the tag", {1, 1, 0, 1, 2049, 34737, 4, 5}, true, true, 1, 0},
        {"ASCII text ending on the tag's last byte", {1, 1, 0, 1, 2049, 34737, 4, 4}, true, true, 0, 1},
        {"DOUBLE values past the tag", {1, 1, 0, 1, 2057, 34736, 2, 1}, true, true, 1, 0},
        {"DOUBLE index past the tag", {1, 1, 0, 1, 2057, 34736, 1, 65535}, true, true, 1, 0},
        {"DOUBLE key without tag 34736", {1, 1, 0, 1, 2057, 34736, 1, 0}, false, true, 1, 0},
        {"ASCII key without tag 34737", {1, 1, 0, 1, 2049, 34737, 4, 0}, true, false, 1, 0},
        {"location of no GeoTIFF tag", {1, 1, 0, 1, 1024, 34735, 1, 4}, true, true, 1, 0},
        {"more keys announced than present", {1, 1, 0, 9, 1024, 0, 1, 1}, true, true, 0, 1},
        {"a header cut short", {1, 1, 0}, true, true, 0, 0},
        {"keys read before a bad one stay", {1, 1, 0, 2, 1024, 0, 1, 1, 2057, 34736, 3, 0}, true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TIFFDirectory dir;
        putShorts(dir, 34735, c.directory);
        if (c.withDoubles) {
            putDoubles(dir, 34736, {1.0, 2.0});
        }
        if (c.withAscii) {
            putText(dir, 34737, "abc|de|");
        }
        GeoKeyList keys;
        EXPECT_EQ(keys.readFromTIFF(dir), c.status);
        EXPECT_EQ(keys.getNumKeys(), c.keysRead);
    }

    // The text's '|' becomes its end.
    TIFFDirectory dir;
    putShorts(dir, 34735, {1, 1, 0, 1, 1026, 34737, 3, 4});
    putText(dir, 34737, "abc|de|");
    GeoKeyList keys;
    ASSERT_EQ(keys.readFromTIFF(dir), SC_STATUS_SUCCESS);
    EXPECT_STREQ(keys.find(1026)->text.data(), "de");
}

// The most keys a key directory holds, in descending id order with one id twice, read into a
// list that holds keys already (one kept, one replaced); then the same through a batch insert
// that meets a refused key. Inserting key by key moved every later key each time: 20 s under
// the sanitizers.
TEST(GeoKeyList, ManyKeysInDescendingIdOrderMergeInOnePass)
{
    const uint16_t n = 16383;
    std::vector<uint16_t> directory = {1, 1, 0, n};
    for (uint16_t i = 0; i < n; ++i) {
        const uint16_t id = i == n - 1 ? 60000 : uint16_t(65535 - i); // 60000 again, last
        directory.insert(directory.end(), {id, 0, 1, uint16_t(i)});
    }
    TIFFDirectory dir;
    putShorts(dir, 34735, directory);
    GeoKeyList keys;
    const uint16_t old = 7;
    ASSERT_EQ(keys.insert(1, GEOKEY_TYPE_SHORT, 1, &old), SC_STATUS_SUCCESS);
    ASSERT_EQ(keys.insert(65535, GEOKEY_TYPE_SHORT, 1, &old), SC_STATUS_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(keys.readFromTIFF(dir), SC_STATUS_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(keys.getNumKeys(), n); // n - 1 ids of the file and key 1
    EXPECT_EQ(keys.getKeys().front().id, 1);
    EXPECT_EQ(keys.find(1)->shorts, std::vector<uint16_t>{old});
    EXPECT_EQ(keys.find(65535)->shorts, std::vector<uint16_t>{0});
    EXPECT_EQ(keys.find(60000)->shorts, std::vector<uint16_t>{uint16_t(n - 1)});
    EXPECT_EQ(keys.find(65535 - (n - 2))->shorts, std::vector<uint16_t>{uint16_t(n - 2)});
    for (size_t i = 1; i < keys.getKeys().size(); ++i) {
        ASSERT_LT(keys.getKeys()[i - 1].id, keys.getKeys()[i].id);
    }

    const uint16_t values[] = {10, 11, 12};
    const std::vector<GeoKeyInput> batch = {
        {3000, GEOKEY_TYPE_SHORT, 1, &values[0]},
        {2000, GEOKEY_TYPE_SHORT, 1, &values[1]},
        {3000, GEOKEY_TYPE_SHORT, 1, &values[2]},
        {2500, GEOKEY_TYPE_ASCII, 3, "abc"}, // no zero byte: refused, the keys before stay
        {2600, GEOKEY_TYPE_SHORT, 1, &values[0]},
    };
    GeoKeyList batched;
    EXPECT_EQ(batched.insert(batch), SC_STATUS_FAILURE);
    ASSERT_EQ(batched.getNumKeys(), 2);
    EXPECT_EQ(batched.getKeys()[0].id, 2000);
    EXPECT_EQ(batched.find(3000)->shorts, std::vector<uint16_t>{12});
}

TEST(GeoKeyList, TagsOfAnotherFieldTypeCountAsAbsent)
{
    // A key directory stored as LONG is no key directory.
    TIFFDirectory longDirectory;
    const uint32_t longs[] = {1, 1, 0, 1, 1024, 0, 1, 1};
    put(longDirectory, 34735, TIFF_TYPE_LONG, 8, longs);
    GeoKeyList keys;
    EXPECT_EQ(keys.readFromTIFF(longDirectory), SC_STATUS_SUCCESS);
    EXPECT_EQ(keys.getNumKeys(), 0);

    // Double parameters stored as FLOAT: the key points into a missing tag.
    TIFFDirectory floatParams;
    putShorts(floatParams, 34735, {1, 1, 0, 1, 2057, 34736, 1, 0});
    const float f = 6378206.4f;
    put(floatParams, 34736, TIFF_TYPE_FLOAT, 1, &f);
    EXPECT_EQ(keys.readFromTIFF(floatParams), SC_STATUS_FAILURE);
}

TEST(GeoTIFFTagCallbacks, TypesCopiesAndStores)
{
    const std::pair<uint16_t, int> types[] = {{33550, 7}, {33922, 7}, {34264, 7}, {34736, 7},
                                              {34735, 2}, {34737, 5}, {256, 11}, {0, 11}};
    TIFFDirectory dir;
    for (const auto& t : types) {
        SCOPED_TRACE(t.first);
        EXPECT_EQ(geoTIFFTagType(dir, t.first), t.second);
    }

    // Set: libgeotiff passes count 0 for its ASCII tag; the text's length + 1 is stored.
    EXPECT_EQ(geoTIFFTagSet(dir, 34737, 0, "NAD83|"), 1);
    EXPECT_EQ(dir.find(34737)->getType(), TIFF_TYPE_ASCII);
    EXPECT_EQ(dir.find(34737)->getCount(), 7u);
    const double scale[] = {30, 30, 0};
    EXPECT_EQ(geoTIFFTagSet(dir, 33550, 3, scale), 1);
    EXPECT_EQ(dir.find(33550)->getType(), TIFF_TYPE_DOUBLE);
    const uint16_t header[] = {1, 1, 0, 0};
    EXPECT_EQ(geoTIFFTagSet(dir, 34735, 4, header), 1);
    EXPECT_EQ(dir.find(34735)->getType(), TIFF_TYPE_SHORT);
    EXPECT_EQ(geoTIFFTagSet(dir, 256, 1, header), 0);
    EXPECT_EQ(dir.find(256), nullptr);

    // Get: a copy in libgeotiff's allocator, or 0 for a missing or wrongly typed tag.
    int count = 0;
    void* values = nullptr;
    ASSERT_EQ(geoTIFFTagGet(dir, 33550, &count, &values), 1);
    EXPECT_EQ(count, 3);
    EXPECT_NE(values, dir.find(33550)->getValues());
    EXPECT_EQ(static_cast<double*>(values)[1], 30.0);
    freeGeoTIFFBuffer(values);
    EXPECT_EQ(geoTIFFTagGet(dir, 34264, &count, &values), 0);
    const float f[] = {30, 30, 0};
    put(dir, 33922, TIFF_TYPE_FLOAT, 3, f);
    EXPECT_EQ(geoTIFFTagGet(dir, 33922, &count, &values), 0);

    // A key directory claiming more keys than it holds is handed out with the keys it holds.
    TIFFDirectory claims;
    const uint16_t directory[] = {1, 1, 0, 100, 1024, 0, 1, 1};
    put(claims, 34735, TIFF_TYPE_SHORT, 8, directory);
    ASSERT_EQ(geoTIFFTagGet(claims, 34735, &count, &values), 1);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(static_cast<uint16_t*>(values)[3], 1);
    EXPECT_EQ(valuesOf<uint16_t>(claims, 34735)[3], 100); // the directory itself is unchanged
    freeGeoTIFFBuffer(values);

    // An ASCII tag whose text lacks its zero byte still comes back ended.
    TIFFDirectory unterminated;
    put(unterminated, 34737, TIFF_TYPE_ASCII, 3, "abc");
    ASSERT_EQ(geoTIFFTagGet(unterminated, 34737, &count, &values), 1);
    EXPECT_EQ(count, 3);
    EXPECT_STREQ(static_cast<char*>(values), "abc");
    freeGeoTIFFBuffer(values);
}
