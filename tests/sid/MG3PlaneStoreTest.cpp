// MG3 plane-store pieces on their own: plane headers as a table, the slot iterator, the
// plane-position tables (the partial one against a walker that counts its walks), the memory-model
// choice and size estimate, and the refusals of malformed plane data.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "sid/mg3/MG3FilePlaneReader.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3MSPTable.h"
#include "sid/mg3/MG3PlaneDescIter.h"
#include "sid/mg3/MG3PlaneReaders.h"
#include "sid/mg3/MG3Status.h"
#include "support/ByteWriter.h"
#include "support/MG3PlaneStoreFixture.h"
#include "support/MG3PlaneWriter.h"
#include "support/MG3TestImage.h"
#include "support/TestTimeout.h"

namespace {

// Slots in one band of a subblock, 32 in these tests. The records of a subblock are laid out band
// after band, so a buffer needs bands * P entries and entry 40 of a two-band subblock is band 1,
// plane 8.
constexpr uint32_t P = MG3TestGeometry::kPlanes;
// Read straight from the stream, a header cut short gives the stream's last error: a memory
// stream's after a read at its end.
constexpr SCStatus kMemStreamShortRead = 1;

// ---- plane headers -----------------------------------------------------------------------

// An interleaved plane reader over stream (not taken) that keeps it open, the headers in the
// 64-bit form when wide.
std::unique_ptr<MG3FilePlaneReader> interleavedReader(const MG3ImageInfo& info, SCIOStreamInf* stream, bool wide,
                                                      bool shortValues, bool windows)
{
    MG3PlanesetLayout layout;
    layout.layout = MG3PlanesetLayout::kInterleaved;
    // The minor version is what picks the header form: 1 gives the 64-bit headers, 0 the 32-bit
    // ones.
    layout.minorVersion = wide ? 1 : 0;
    return std::unique_ptr<MG3FilePlaneReader>(
        createPlaneReader(&info, layout, stream, false, shortValues, true, windows));
}

// One header as bytes and what it must decode to. Refused headers leave the fields after status at
// zero, since nothing is decoded to compare them with.
struct HeaderCase {
    const char* name;
    bool wide;
    std::vector<uint8_t> bytes;
    SCStatus status; // with and without a window unless cutShort
    bool present, raw;
    uint64_t value;
    uint32_t size;
};

TEST(MG3PlaneHeader, DecodesBothFormsAndRefusesBadHeaders)
{
    // In the first byte 0x80 marks a present plane, 0x40 a raw one and 0x20 that another byte
    // follows; the low five bits start the value. Later bytes add seven bits each above those,
    // with 0x80 as their continue bit. So 0xE1 0x02 is present and raw with 1 + (2 << 5) = 65. In
    // the 32-bit form the fourth byte gives all eight bits, 5 + 7 + 7 + 8 = 27 in total; in the
    // 64-bit form eight bytes give 5 + 7 * 7 = 54.
    const std::vector<HeaderCase> cases = {
        {"present, one byte", false, {0x85}, 0, true, false, 5, 1},
        {"raw present, two bytes", false, {0xE1, 0x02}, 0, true, true, 65, 2},
        {"skip, one byte", false, {0x05}, 0, false, false, 5, 1},
        {"32-bit fourth byte gives eight bits and ends", false, {0xBF, 0xFF, 0xFF, 0xFF, 0x77}, 0, true, false,
         (uint64_t(1) << 27) - 1, 4},
        {"64-bit fourth byte continues", true, {0xA0, 0x80, 0x80, 0x81, 0x01}, 0, true, false,
         (uint64_t(1) << 19) | (uint64_t(1) << 26), 5},
        {"64-bit eight bytes", true, {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0, true, false,
         (uint64_t(1) << 54) - 1, 8},
        {"64-bit needs a ninth byte", true, {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 2010},
        {"skip of zero", false, {0x00}, 2001},
        {"skip of zero over two bytes", true, {0x20, 0x00}, 2001},
    };
    const MG3ImageInfo info = mg3TestImageInfo(2, 2, 0, 2);
    for (const HeaderCase& c : cases)
        for (bool windows : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (windows ? " windows" : ""));
            // Each pass gets its own stream and reader, so the position left by one case cannot
            // shift the next.
            auto stream = makeMemStream(c.bytes);
            const auto reader = interleavedReader(info, stream.get(), c.wide, false, windows);
            ASSERT_TRUE(reader);
            bool present = false, raw = false;
            uint64_t value = 0;
            uint32_t size = 0;
            ASSERT_EQ(reader->readHeader(0, present, raw, value, size), c.status);
            if (c.status != 0)
                continue;
            EXPECT_EQ(present, c.present);
            EXPECT_EQ(raw, c.raw);
            EXPECT_EQ(value, c.value);
            // The size counts the bytes the header used, not those on hand: the case with a
            // trailing 0x77 has five bytes but a size of 4, which also keeps it out of the
            // comparison with the writer below.
            EXPECT_EQ(size, c.size);
            // The writer's encoding of the same header decodes the same.
            if (size == c.bytes.size())
                EXPECT_EQ(mg3EncodePlaneHeader(present, raw, value, c.wide), c.bytes);
        }
}

TEST(MG3PlaneHeader, CutShortIsAFormatErrorOnlyThroughAWindow)
{
    const MG3ImageInfo info = mg3TestImageInfo(2, 2, 0, 2);
    for (bool windows : {false, true}) {
        // Both bytes have their continue bit set, 0x20 in 0xA1 and 0x80 in 0x81, so the decoder
        // has to ask for a third byte that is not there.
        auto stream = makeMemStream(std::vector<uint8_t>{0xA1, 0x81});
        const auto reader = interleavedReader(info, stream.get(), false, true, windows);
        ASSERT_TRUE(reader);
        bool present = false, raw = false;
        uint64_t value = 0;
        uint32_t size = 0;
        EXPECT_EQ(reader->readHeader(0, present, raw, value, size), windows ? 2005u : kMemStreamShortRead);
    }
}

// A plane body cut short by the end of the data: a 16-bit value through a window is a format
// error, coded bytes cut short are a read error, and so is anything cut short without a window.
TEST(MG3PlaneHeader, BodiesCutShortGiveTheirStatus)
{
    // One plane body with the length its header would have given, and the status expected with a
    // window and without one.
    struct Case {
        const char* name;
        bool shortValues;
        std::vector<uint8_t> bytes;
        uint32_t length;
        SCStatus windowed, direct;
    };
    // The 16-bit value comes before the coded bytes and is not part of the length, so the whole
    // body of length 3 takes five bytes, and a body of length 0 still needs two.
    const std::vector<Case> cases = {
        {"whole body with its 16-bit value", true, {0x12, 0x34, 7, 8, 9}, 3, 0, 0},
        {"16-bit value cut short", true, {0x12}, 0, 2005, 2001},
        {"coded bytes cut short after the 16-bit value", true, {0x12, 0x34, 7}, 3, 2001, 2001},
        {"coded bytes cut short", false, {7, 8}, 3, 2001, 2001},
    };
    const MG3ImageInfo info = mg3TestImageInfo(2, 2, 0, 2);
    for (const Case& c : cases)
        for (bool windows : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (windows ? " windows" : ""));
            auto stream = makeMemStream(c.bytes);
            const auto reader = interleavedReader(info, stream.get(), false, c.shortValues, windows);
            ASSERT_TRUE(reader);
            MG3PlaneRecord record;
            const SCStatus status = reader->readPlaneRecord(0, record, c.length, true);
            ASSERT_EQ(status, windows ? c.windowed : c.direct);
            if (status != 0)
                continue;
            // Only the whole body gets this far, so the expected values can be written out: 0x12
            // 0x34 is read high byte first as 0x1234, and 7, 8, 9 are the coded bytes.
            EXPECT_TRUE(record.isPresent() && record.isRaw() && record.hasShortValue() && record.ownsData());
            EXPECT_EQ(record.shortValue, 0x1234);
            // This has to stop the test on a mismatch, because the next line reads three bytes
            // from the record's data.
            ASSERT_EQ(record.length, 3u);
            EXPECT_EQ(std::vector<uint8_t>(record.data, record.data + 3), (std::vector<uint8_t>{7, 8, 9}));
        }
}

// Only data-first readers walk between subblock starts; the other layouts refuse it with 2015.
TEST(MG3PlaneHeader, OnlyDataFirstReadersWalkToASubblockStart)
{
    const MG3ImageInfo info = mg3TestImageInfo(4, 2, 0, 2);
    // Each 0x81 is the header of a present plane one byte long. The image has two subblocks of one
    // band, so 32 such headers cover subblock 0 and the walk to subblock 1 stays within the 64
    // bytes.
    auto stream = makeMemStream(std::vector<uint8_t>(64, 0x81));
    // These are the interleaved, data-first and raster-block layouts, in that order.
    for (uint8_t layout : {uint8_t(0), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(layout));
        MG3PlanesetLayout planeset;
        planeset.layout = layout;
        std::unique_ptr<MG3FilePlaneReader> reader(
            createPlaneReader(&info, planeset, stream.get(), false, false, true, false));
        ASSERT_TRUE(reader);
        MG3PlaneDesc result;
        uint64_t header = 0, data = 0;
        EXPECT_EQ(reader->findSubblockStart(MG3PlaneDesc(0, 0, 0, 0), 0, 0, 1, result, header, data),
                  layout == MG3PlanesetLayout::kDataFirst ? SC_STATUS_SUCCESS : MG3_STATUS_INVALID);
    }
}

TEST(MG3PlaneHeader, EncoderRoundTripsThroughTheReader)
{
    const MG3ImageInfo info = mg3TestImageInfo(2, 2, 0, 2);
    for (bool wide : {false, true}) {
        // One past the largest value a header can hold: 27 value bits in the 32-bit form and 54 in
        // the 64-bit form.
        const uint64_t limit = wide ? uint64_t(1) << 54 : uint64_t(1) << 27;
        ByteWriter bytes(ByteWriter::Endian::Big);
        std::vector<uint64_t> values;
        // The values start at 1 because a skip of zero is refused. The series 1, 4, 13, 40 and so
        // on alternates between odd and even, so skip and present headers take turns, and it
        // passes through every header length.
        for (uint64_t v = 1; v < limit; v = v * 3 + 1)
            values.push_back(v);
        // The largest value sets all value bits, which the series above does not reach by itself.
        values.push_back(limit - 1);
        for (uint64_t v : values)
            bytes.bytes(mg3EncodePlaneHeader(v % 2 == 0, v % 3 == 0, v, wide));
        auto stream = makeMemStream(bytes);
        const auto reader = interleavedReader(info, stream.get(), wide, false, true);
        ASSERT_TRUE(reader);
        // No position is passed along: each read carries on where the last header ended. A header
        // read with the wrong size would therefore upset the ones after it too.
        for (uint64_t v : values) {
            bool present = false, raw = false;
            uint64_t value = 0;
            uint32_t size = 0;
            ASSERT_EQ(reader->readHeader(0, present, raw, value, size), SC_STATUS_SUCCESS) << v;
            EXPECT_EQ(value, v);
            EXPECT_EQ(present, v % 2 == 0);
            EXPECT_EQ(raw, v % 3 == 0);
        }
    }
}

// ---- slot iterator -----------------------------------------------------------------------

TEST(MG3PlaneDescIter, AdvanceCrossesBandsAndSubblocksLikeSingleSteps)
{
    // Two decomposition levels, three bands and odd image sides give subbands of differing sizes,
    // so the jumps below also cross from one subband to another.
    const MG3ImageInfo info = mg3TestImageInfo(9, 7, 2, 2, 3);
    for (uint8_t ordering : {uint8_t(1), uint8_t(5)}) {
        SCOPED_TRACE(int(ordering));
        MG3PlaneDescIter stepped, jumped;
        ASSERT_TRUE(stepped.init(info, ordering));
        ASSERT_TRUE(jumped.init(info, ordering));
        std::vector<MG3PlaneDesc> slots;
        // Single steps give the reference order; slot k of this list is where any mix of jumps
        // adding up to k has to land.
        for (stepped.reset(); !stepped.atEnd(); stepped.next())
            slots.push_back(stepped.current());
        EXPECT_EQ(slots.size(), info.getTotalSubblocks() * 3 * P);
        // The steps cover one slot, part of a band, exactly one band, exactly one subblock of
        // three bands, a subblock and a bit more, and a jump over many subblocks.
        for (uint64_t step : {uint64_t(1), uint64_t(5), uint64_t(P), uint64_t(3 * P), uint64_t(3 * P + 7), uint64_t(1000)}) {
            SCOPED_TRACE(step);
            jumped.reset();
            // The index k grows by the same step as the iterator. When k runs past the list, the
            // last advance has run past the slots by up to step - 1, and the iterator must then
            // stay at its end.
            for (size_t k = 0; k < slots.size(); k += step) {
                ASSERT_FALSE(jumped.atEnd());
                ASSERT_EQ(jumped.current(), slots[k]) << k;
                jumped.advance(step);
            }
            EXPECT_TRUE(jumped.atEnd());
        }
        // One subblock's worth of slots keeps band and plane.
        jumped.reset();
        jumped.advance(5);
        const MG3PlaneDesc before = jumped.current();
        jumped.advance(3 * P);
        EXPECT_EQ(jumped.current().band, before.band);
        EXPECT_EQ(jumped.current().plane, before.plane);
        EXPECT_EQ(jumped.current(), slots[5 + 3 * P]);
        // The iterator is at slot 5 + 96 = 101 here. Adding 2^64 - 3 to that in 64 bits would wrap
        // round to slot 98, so a huge step has to be recognised as passing the end before any sum
        // is trusted.
        jumped.advance(~uint64_t(0) - 2);
        EXPECT_TRUE(jumped.atEnd());
    }
    // An ordering without a slot order is reported by init() returning false.
    MG3PlaneDescIter none;
    EXPECT_FALSE(none.init(info, 2));
    EXPECT_FALSE(none.init(info, 0));
}

// ---- tables ------------------------------------------------------------------------------

// A reader that only walks, answering from a script and counting its walks.
class FakeWalker : public MG3PlaneReader {
public:
    SCStatus readSubblockPlanes(const MG3PlanePosition&, const MG3PlaneDesc&, MG3PlaneRecord*) override { return 0; }
    SCStatus scanForPlanes(MG3FilePlaneStore&, uint64_t) override { return 0; }
    // Notes where the walk was asked to start and then answers at once. The answer is built from
    // the target, 1000 + target for the header and 2000 + target for the data, so a test can tell
    // a walked position from an inserted one. The result is filled in even when status is an
    // error.
    SCStatus findSubblockStart(const MG3PlaneDesc& start, uint64_t header, uint64_t, uint32_t target,
                               MG3PlaneDesc& result, uint64_t& resultHeader, uint64_t& resultData) override
    {
        walks.push_back({start.subblock, header, target});
        result = MG3PlaneDesc(target, answerBand, start.subband, answerPlane);
        resultHeader = 1000 + target;
        resultData = 2000 + target;
        return status;
    }
    // One request for a walk: the subblock and header position it starts from, and the subblock it
    // is to reach.
    struct Walk {
        uint32_t from;
        uint64_t header;
        uint32_t target;
    };
    std::vector<Walk> walks;
    // The scripted answer: band and plane of the start that is reported, and the status returned.
    // A test may change them between lookups.
    uint16_t answerBand = 0;
    uint8_t answerPlane = 0;
    SCStatus status = 0;
};

TEST(MG3MSPTable, FullTableKeepsTheFirstInsertAndAppliesTheNotAfterRule)
{
    const MG3ImageInfo info = mg3TestImageInfo(16, 16, 1, 4, 2);
    std::vector<uint32_t> counts;
    // The table needs the number of subblocks of each subband up front; these counts are also the
    // bound that insert() checks against.
    for (uint8_t s = 0; s < info.getNumSubbands(); ++s)
        counts.push_back(uint32_t(info.getSubband(s).rows) * info.getSubband(s).columns);
    MG3FullMSPTable table(&info, info.getNumSubbands(), counts.data(), 2, 32);
    FakeWalker walker;
    // A position holds the data offset first and the header offset second, so {10, 20} comes back
    // from the lookups below as data 10 and header 20.
    ASSERT_EQ(table.insert(MG3PlaneDesc(3, 1, 2, 4), MG3PlanePosition{10, 20}), SC_STATUS_SUCCESS);
    // A second insert for the same subblock succeeds but changes nothing, even though band 0 comes
    // before the band 1 already stored.
    ASSERT_EQ(table.insert(MG3PlaneDesc(3, 0, 2, 0), MG3PlanePosition{11, 21}), SC_STATUS_SUCCESS);
    // A lower subblock number after a higher one is accepted as well.
    ASSERT_EQ(table.insert(MG3PlaneDesc(1, 0, 2, 0), MG3PlanePosition{5, 6}), SC_STATUS_SUCCESS);
    EXPECT_EQ(table.getEntryCount(), 2u);
    // Subblocks count from zero, so the count itself is the first number out of range.
    EXPECT_EQ(table.insert(MG3PlaneDesc(counts[2], 0, 2, 0), MG3PlanePosition{1, 1}), MG3_STATUS_BAD_ARGUMENT);

    struct Case {
        MG3PlaneDesc request;
        bool found;
    };
    // A request is met when the stored first plane, band 1 plane 4, is not after it, comparing the
    // band first and then the plane. That is why band 2 plane 0 is met although plane 0 is below
    // 4. Entries belong to their subband, so subblock 3 is unknown in subband 1, and a subblock
    // number far out of range is simply not found.
    const Case cases[] = {
        {MG3PlaneDesc(3, MG3PlaneDesc::kAnyBand, 2, MG3PlaneDesc::kAnyPlane), true},
        {MG3PlaneDesc(3, 0, 2, 0), false},  // the first plane is in band 1
        {MG3PlaneDesc(3, 1, 2, 3), false},  // band 1 plane 4 is after plane 3
        {MG3PlaneDesc(3, 1, 2, 4), true},
        {MG3PlaneDesc(3, 2, 2, 0), true},   // a later band
        {MG3PlaneDesc(2, MG3PlaneDesc::kAnyBand, 2, MG3PlaneDesc::kAnyPlane), false},
        {MG3PlaneDesc(3, MG3PlaneDesc::kAnyBand, 1, MG3PlaneDesc::kAnyPlane), false},
        {MG3PlaneDesc(0xFFFFFFF0u, MG3PlaneDesc::kAnyBand, 2, MG3PlaneDesc::kAnyPlane), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.request.subblock) + " " + std::to_string(c.request.band) + " " +
                     std::to_string(c.request.plane));
        // Starting from the opposite of the expected answer makes the test fail if lookup() does
        // not set it.
        bool found = !c.found;
        MG3PlaneDesc start;
        uint64_t data = 0, header = 0;
        ASSERT_EQ(table.lookup(c.request, walker, found, start, data, header), SC_STATUS_SUCCESS);
        EXPECT_EQ(found, c.found);
        if (found) {
            // What comes back is the stored first plane, not the band and plane asked for, because
            // a reader has to start there.
            EXPECT_EQ(start, MG3PlaneDesc(3, 1, 2, 4));
            EXPECT_EQ(data, 10u);
            EXPECT_EQ(header, 20u);
        }
    }
}

// Raster blocks each list the subblocks of a subband from the low numbers again, with subblocks
// that earlier blocks had already. Whatever the order, the first insert of a subblock is the one
// found, and the table is built in n log n: two interleaved halves of a million subblocks take a
// fraction of a second where an insertion into the middle per entry takes minutes.
TEST(MG3MSPTable, FullTableTakesSubblocksInAnyOrderAndKeepsTheFirstInsert)
{
    struct Order {
        const char* name;
        std::vector<std::pair<uint8_t, uint32_t>> inserts; // (subband, subblock)
    };
    const MG3ImageInfo info = mg3TestImageInfo(256, 128, 1, 2); // subbands of 64 x 32 subblocks
    std::vector<uint32_t> counts;
    for (uint8_t s = 0; s < info.getNumSubbands(); ++s)
        counts.push_back(uint32_t(info.getSubband(s).rows) * info.getSubband(s).columns);
    // A fixed seed keeps the inserted subblocks the same in every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    std::vector<Order> orders(3);
    orders[0].name = "three blocks of one subband, each from the low numbers";
    // Each block keeps about two thirds of the subband in rising order. The second and third start
    // low again and bring both repeats and subblocks that were left out before.
    for (int block = 0; block < 3; ++block)
        for (uint32_t n = 0; n < counts[1]; ++n)
            if (rng() % 3 != 0)
                orders[0].inserts.push_back({1, n});
    orders[1].name = "repeats while out of order";
    // Nine inserts of five different subblocks. Subblock 10 must keep insert 2, 60 insert 1 and 50
    // insert 0, whatever follows.
    for (uint32_t n : {50u, 60u, 10u, 10u, 55u, 10u, 60u, 0u, 50u})
        orders[1].inserts.push_back({2, n});
    orders[2].name = "blocks of columns across two subbands";
    // The left 32 columns of all rows come first, ending with subblock 31 * 64 + 31 = 2015 at the
    // latest, and then the right half goes back to 32 and up, falling between the entries of the
    // left.
    for (uint32_t half = 0; half < 2; ++half)
        for (uint8_t s : {uint8_t(3), uint8_t(4)})
            for (uint32_t row = 0; row < 32; ++row)
                for (uint32_t column = half * 32; column < half * 32 + 32; ++column)
                    if (rng() % 4 != 0)
                        orders[2].inserts.push_back({s, row * 64 + column});
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        MG3FullMSPTable table(&info, info.getNumSubbands(), counts.data(), 1, 32);
        std::map<std::pair<uint8_t, uint32_t>, uint64_t> first;
        for (size_t k = 0; k < order.inserts.size(); ++k) {
            const auto [subband, subblock] = order.inserts[k];
            // Plane and position are made from the insert's number k, so the lookup result shows
            // which insert was kept: header k, data k + 1, plane k % 32.
            ASSERT_EQ(table.insert(MG3PlaneDesc(subblock, 0, subband, uint8_t(k % 32)), MG3PlanePosition{k + 1, k}),
                      SC_STATUS_SUCCESS);
            // Inserting into a std::map leaves an existing key as it is, which is the same rule
            // the table has to follow.
            first.insert({{subband, subblock}, k});
        }
        EXPECT_EQ(table.getEntryCount(), first.size());
        FakeWalker walker;
        // All subblocks of all subbands are looked up, so those that were not inserted are checked
        // to be absent.
        for (uint8_t s = 0; s < info.getNumSubbands(); ++s)
            for (uint32_t n = 0; n < counts[s]; ++n) {
                bool found = false;
                MG3PlaneDesc start;
                uint64_t data = 0, header = 0;
                ASSERT_EQ(table.lookup(MG3PlaneDesc(n, MG3PlaneDesc::kAnyBand, s, MG3PlaneDesc::kAnyPlane), walker,
                                       found, start, data, header),
                          SC_STATUS_SUCCESS);
                const auto at = first.find({s, n});
                ASSERT_EQ(found, at != first.end()) << int(s) << " " << n;
                if (!found)
                    continue;
                EXPECT_EQ(header, at->second) << int(s) << " " << n;
                EXPECT_EQ(data, at->second + 1);
                EXPECT_EQ(start, MG3PlaneDesc(n, 0, s, uint8_t(at->second % 32)));
            }
    }

    // A slow table would still end up with the right count, so the time limit is what makes it
    // fail.
    ScopedTestTimeout timeout(20);
    const MG3ImageInfo large = mg3TestImageInfo(2048, 2048, 0, 2); // 1024 x 1024 subblocks
    const uint32_t count = 1024 * 1024;
    // The left half ends at subblock 1023 * 1024 + 511 = 1048063 and the right half starts again
    // at 512, so nearly half of the inserts fall between entries that are already there.
    MG3FullMSPTable table(&large, 1, &count, 1, 32);
    for (uint32_t half = 0; half < 2; ++half)
        for (uint32_t row = 0; row < 1024; ++row)
            for (uint32_t column = half * 512; column < half * 512 + 512; ++column)
                ASSERT_EQ(table.insert(MG3PlaneDesc(row * 1024 + column, 0, 0, 0), MG3PlanePosition{column, row}),
                          SC_STATUS_SUCCESS);
    EXPECT_EQ(table.getEntryCount(), count);
}

TEST(MG3MSPTable, PartialTableWalksFromThePageOrTheReadersLastHit)
{
    // Subband 0 of a 32 x 8 image at S = 2 without levels: 16 columns, 4 rows.
    const MG3ImageInfo info = mg3TestImageInfo(32, 8, 0, 2);
    // The table keeps positions for one subblock of a row, its page, and a bit for each other
    // subblock that has planes. Any other subblock with a bit is found by walking from a known
    // start to its left.
    MG3PartialMSPTable table(&info);
    // Row 1: subblocks 16 + 2, 16 + 5, 16 + 6, 16 + 9 have planes; the page is that of column 2.
    for (uint32_t column : {2u, 5u, 6u, 9u})
        ASSERT_EQ(table.insert(MG3PlaneDesc(16 + column, 0, 0, column == 2 ? 3 : 0),
                               MG3PlanePosition{100 + column, 200 + column}),
                  SC_STATUS_SUCCESS);
    FakeWalker walker;
    // Looks up a subblock of subband 0 with any band and plane, so the not-after rule cannot hide
    // a subblock that is there. The data offset is dropped, as the header offset is enough to tell
    // the source.
    auto look = [&](uint32_t subblock, bool& found, MG3PlaneDesc& start, uint64_t& header) {
        uint64_t data = 0;
        return table.lookup(MG3PlaneDesc(subblock, MG3PlaneDesc::kAnyBand, 0, MG3PlaneDesc::kAnyPlane), walker,
                            found, start, data, header);
    };
    bool found = false;
    MG3PlaneDesc start;
    uint64_t header = 0;

    // The page's own subblock: its positions, no walk.
    ASSERT_EQ(look(18, found, start, header), SC_STATUS_SUCCESS);
    EXPECT_TRUE(found);
    EXPECT_EQ(start, MG3PlaneDesc(18, 0, 0, 3));
    EXPECT_EQ(header, 202u);
    EXPECT_TRUE(walker.walks.empty());

    // A subblock without its bit, or in a row without a page: no walk, not found.
    ASSERT_EQ(look(16 + 4, found, start, header), SC_STATUS_SUCCESS);
    EXPECT_FALSE(found);
    // Subblock 40 is row 2, column 8, and nothing was inserted in that row.
    ASSERT_EQ(look(40, found, start, header), SC_STATUS_SUCCESS);
    EXPECT_FALSE(found);
    EXPECT_TRUE(walker.walks.empty());

    // Left to right: the first walk starts at the page, the next at the last hit.
    ASSERT_EQ(look(16 + 5, found, start, header), SC_STATUS_SUCCESS);
    EXPECT_TRUE(found);
    // The header offset is the walker's 1000 + 21, not the 205 given at insert, which shows that
    // the table did not keep it.
    EXPECT_EQ(header, 1000u + 21);
    ASSERT_EQ(look(16 + 9, found, start, header), SC_STATUS_SUCCESS);
    EXPECT_TRUE(found);
    ASSERT_EQ(walker.walks.size(), 2u);
    EXPECT_EQ(walker.walks[0].from, 18u);
    EXPECT_EQ(walker.walks[0].header, 202u);
    // Starting from 21 with the header offset of the last answer saves walking again over the
    // planes from 18 to 21.
    EXPECT_EQ(walker.walks[1].from, 21u);
    EXPECT_EQ(walker.walks[1].header, 1021u);

    // The last hit's own subblock needs no walk; one left of it walks from the page again.
    ASSERT_EQ(look(16 + 9, found, start, header), SC_STATUS_SUCCESS);
    EXPECT_EQ(walker.walks.size(), 2u);
    // Walks only go forward, so the last hit at 25 is of no use for 22.
    ASSERT_EQ(look(16 + 6, found, start, header), SC_STATUS_SUCCESS);
    ASSERT_EQ(walker.walks.size(), 3u);
    EXPECT_EQ(walker.walks[2].from, 18u);

    // A walk's error is returned; a walk that ends elsewhere is no error.
    walker.status = MG3_STATUS_FORMAT_ERROR;
    // The last hit is now 22, so 25 needs a walk again and the walker's status can show. Looking
    // up 22 itself would be answered without a walk.
    EXPECT_EQ(look(16 + 9, found, start, header), MG3_STATUS_FORMAT_ERROR);
    walker.status = 0;

    // Another reader keeps its own last hit.
    FakeWalker other;
    uint64_t data = 0;
    ASSERT_EQ(table.lookup(MG3PlaneDesc(16 + 9, MG3PlaneDesc::kAnyBand, 0, MG3PlaneDesc::kAnyPlane), other, found,
                           start, data, header),
              SC_STATUS_SUCCESS);
    ASSERT_EQ(other.walks.size(), 1u);
    // The first walker's last hit at 22 lies closer to 25, but the new reader has none of its own
    // and starts at the page.
    EXPECT_EQ(other.walks[0].from, 18u);
}

// ---- memory model ------------------------------------------------------------------------

TEST(MG3MemoryModel, EstimateFollowsItsFormulaAndSaturates)
{
    const MG3ImageInfo info = mg3TestImageInfo(34, 2, 0, 2); // 17 subblocks, one band
    // The slots count 8 each: 32 * 17 * 8 = 4352, and with the fixed 11814 the estimate is 16166.
    EXPECT_EQ(computeMG3StoreEstimate(info, 0), 32u * 17 * 8 + 11814);
    EXPECT_EQ(computeMG3StoreEstimate(info, 1000), 32u * 17 * 8 + 3400 + 11814);
    const MG3ImageInfo three = mg3TestImageInfo(34, 2, 0, 2, 3);
    // The size figure is divided by the number of bands, so 3000 over three bands adds 3400, as
    // much as 1000 does for one band, while the slot term grows threefold.
    EXPECT_EQ(computeMG3StoreEstimate(three, 3000), 32u * 17 * 3 * 8 + 3400 + 11814);
    // Negative figures: the truncated sum is signed, so a small negative one lowers the estimate
    // and one below -11814 reads as a huge unsigned value; beyond the 64-bit range it saturates.
    EXPECT_EQ(computeMG3StoreEstimate(info, -2000), 32u * 17 * 8 + 11814 - 6800);
    // The sum is 4352 - 34000 + 11814 = -17834. It is worked out in signed int and widened to
    // int64_t first so that the sign carries into the upper 32 bits; with unsigned terms as above
    // the expected value would stay below 2^32.
    EXPECT_EQ(computeMG3StoreEstimate(info, -10000), uint64_t(int64_t(32 * 17 * 8 - 34000 + 11814)));
    // The sum stops at the 64-bit limit before 11814 is added, and that last addition is unsigned,
    // so the result may go above INT64_MAX.
    EXPECT_EQ(computeMG3StoreEstimate(info, INT64_MAX), uint64_t(INT64_MAX) + 11814);
    EXPECT_EQ(computeMG3StoreEstimate(info, INT64_MIN), uint64_t(INT64_MIN) + 11814);
}

TEST(MG3MemoryModel, VariableConstructorModelAndPlanesetKindDecide)
{
    const MG3ImageInfo info = mg3TestImageInfo(34, 2, 0, 2);
    // The base case is a planeset that can use model 3. Each variant below changes one property of
    // it, so a fall back to model 2 can be put down to that property.
    MG3PlanesetLayout dataFirstPipe;
    dataFirstPipe.ordering = 1;
    dataFirstPipe.layout = MG3PlanesetLayout::kDataFirst;
    MG3PlanesetLayout interleaved = dataFirstPipe;
    interleaved.layout = MG3PlanesetLayout::kInterleaved;
    MG3PlanesetLayout rasterBlock = dataFirstPipe;
    rasterBlock.layout = MG3PlanesetLayout::kRasterBlock;
    MG3PlanesetLayout subbandOrder = dataFirstPipe;
    subbandOrder.ordering = 5;
    MG3PlanesetLayout major1 = dataFirstPipe;
    major1.majorVersion = 1;
    // 256 x 17 + 3.4 x X + 11814 is exactly 0x10000000 at X = 78946850.
    MG3PlanesetLayout atThreshold = dataFirstPipe;
    atThreshold.sizeFigure = 78946850;
    MG3PlanesetLayout belowThreshold = dataFirstPipe;
    // Ten less in the size figure takes 34 off the estimate, giving 268435422, just under the
    // threshold. The threshold itself already counts as large enough for model 3.
    belowThreshold.sizeFigure = 78946850 - 10;
    // The threshold cases mean something only if the estimate hits the limit exactly, so this is
    // checked before they run.
    ASSERT_EQ(computeMG3StoreEstimate(info, atThreshold.sizeFigure), kMG3PartialTableThreshold);

    // The value of the environment variable, null for unset, the model given to the constructor,
    // the planeset and the model that must come out: 2 for the full table, 3 for the partial one.
    // Model 4 leaves the choice to the estimate.
    struct Case {
        const char* variable;
        int model;
        const MG3PlanesetLayout* planeset;
        int expected;
    };
    // The variable is matched by its beginning and by case: "partia" and "fuller" count, "defaul"
    // and "Full" do not, and a value that is not recognised leaves the constructor's model in
    // force. "default" acts like model 4, whatever the constructor asked for. The planeset has the
    // last word: an interleaved one gives 2 even with "partial".
    const Case cases[] = {
        {nullptr, 2, &dataFirstPipe, 2},
        {nullptr, 3, &dataFirstPipe, 3},
        {nullptr, 3, &interleaved, 2},
        {nullptr, 3, &rasterBlock, 2},
        {nullptr, 3, &subbandOrder, 2},
        {nullptr, 3, &major1, 2},
        {nullptr, 4, &dataFirstPipe, 2},
        {nullptr, 4, &atThreshold, 3},
        {nullptr, 4, &belowThreshold, 2},
        {"partia", 2, &dataFirstPipe, 3},
        {"partial", 2, &dataFirstPipe, 3},
        {"partially", 4, &dataFirstPipe, 3},
        {"partial", 2, &interleaved, 2},
        {"full", 3, &dataFirstPipe, 2},
        {"fuller", 3, &dataFirstPipe, 2},
        {"Full", 3, &dataFirstPipe, 3},
        {"none", 3, &dataFirstPipe, 3},
        {"", 3, &dataFirstPipe, 3},
        {"default", 3, &dataFirstPipe, 2},
        {"defaults", 3, &atThreshold, 3},
        {"defaul", 3, &dataFirstPipe, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " model " + std::to_string(c.model));
        // The environment belongs to the whole process, so the value is set for one pass of the
        // loop only.
        ScopedEnv env("SC_MG3_MEMORY_MODEL", c.variable);
        EXPECT_EQ(chooseMemoryModel(c.model, info, *c.planeset), c.expected);
    }
}

// ---- malformed plane data ----------------------------------------------------------------

// Plane data of a 2 x 2 image (one subblock, one band: 32 slots) after a planeset header.
MG3PlaneFile handMade(uint8_t layout, std::vector<uint8_t> data, bool wide = false, uint8_t ordering = 5)
{
    MG3PlaneWriterOptions o;
    o.layout = layout;
    o.wide = wide;
    o.ordering = ordering;
    // Writing an image without planes gives a well-formed planeset header in front; only the plane
    // data behind it is replaced.
    MG3PlaneFile file = writeMG3Planes(MG3TestGeometry{2, 2, 0, 2, 1}, {}, o);
    file.bytes.resize(file.planeset.dataStart);
    file.bytes.insert(file.bytes.end(), data.begin(), data.end());
    // The end must follow the new bytes, since the planeset's bounds are what offsets and plane
    // lengths are measured against.
    file.planeset.dataEnd = file.bytes.size();
    return file;
}

TEST(MG3PlaneStoreSetUp, MalformedPlaneDataIsRefusedWithItsStatus)
{
    auto be32 = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    auto cat = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (auto& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // The 32-bit offset of a data-first section whose headers start right after `bodies` bytes.
    const MG3PlaneFile probe = handMade(2, {});
    // Offsets in the data count from a point 10 bytes plus the key header before the data start,
    // not from the start of the file.
    const uint32_t base = uint32_t(probe.planeset.dataStart - 10 - probe.planeset.keyHeaderSize);
    const uint32_t keyHeader = probe.planeset.keyHeaderSize;
    // The 4 steps over the offset field itself. The result comes to 14 + keyHeader + bodies, so
    // offsetTo(2) points just behind two body bytes.
    auto offsetTo = [&](uint32_t bodies) { return be32(uint32_t(probe.planeset.dataStart + 4 + bodies - base)); };

    struct Case {
        const char* name;
        MG3PlaneFile file;
        SCStatus status;
    };
    // The headers must account for exactly 32 slots: 0x20 0x01 skips 0 + (1 << 5) = 32, 0x28 0x01
    // skips 40 and is too many, and 0x82 with its two bytes followed by 31 makes 1 + 31. A length
    // is checked against the planeset, so 0xA0 0x7F, asking for 127 << 5 = 4064 bytes, is refused.
    // Data-first data has the offset, the bodies and then the headers; raster-block data has a
    // 64-bit block count and then an offset for the block.
    const std::vector<Case> cases = {
        {"all 32 slots skipped", handMade(0, {0x20 | 0, 0x01}), 0},
        {"skips past the slot count", handMade(0, {0x20 | 8, 0x01}), 2001},
        {"a present plane then the rest skipped", handMade(0, {0x82, 0xAA, 0xBB, 31}), 0},
        {"present plane longer than the planeset", handMade(0, {0xA0, 0x7F, 0xAA}), 2005},
        {"interleaved skip of zero", handMade(0, {0x00}), 2001},
        {"interleaved headers cut short", handMade(0, {0x05}), kMemStreamShortRead},
        {"ordering without an order", handMade(0, {0x20, 0x01}, false, 7), 2009},
        {"wide header needs a ninth byte", handMade(0, {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, true), 2010},
        {"data-first", handMade(2, cat({offsetTo(2), {0xAA, 0xBB}, {0x82, 31}})), 0},
        {"data-first last header cut short", handMade(2, cat({offsetTo(2), {0xAA, 0xBB}, {0x82, 0x3F}})), 2005},
        {"data-first body past the planeset", handMade(2, cat({offsetTo(0), {0x89, 31}})), 2005},
        {"data-first offset before the data", handMade(2, cat({be32(3), {0x20, 0x01}})), 2005},
        {"data-first offset past the planeset", handMade(2, cat({offsetTo(50), {0x20, 0x01}})), 2005},
        {"data-first offset cut short", handMade(2, {0x00, 0x00}), 2001},
        {"raster-block without blocks", handMade(3, {0, 0, 0, 0, 0, 0, 0, 0}), 0},
        {"raster-block count cut short", handMade(3, {0, 0, 0}), 2001},
        // A block's 32-bit offset counts from where the packet would begin if the block were the
        // planeset's data: 14 + the header size points right after the offset.
        {"raster-block with one block", handMade(3, cat({{0, 0, 0, 0, 0, 0, 0, 1}, be32(14 + keyHeader), {0x20, 0x01}})), 0},
        {"raster-block with more blocks than data",
         handMade(3, cat({{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, be32(14 + keyHeader), {0x20, 0x01}})), 2005},
    };
    for (const Case& c : cases)
        for (bool keepOpen : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (keepOpen ? "" : " closing"));
            MG3PlaneStoreHarness h(MG3TestGeometry{2, 2, 0, 2, 1}, c.file, false);
            EXPECT_EQ(h.setUp(MG3_MEMORY_MODEL_FULL, keepOpen), c.status);
            if (c.status != 0)
                continue;
            auto client = h.client();
            ASSERT_TRUE(client);
            // One subblock of one band needs room for P records.
            std::vector<MG3PlaneRecord> records(P);
            ASSERT_EQ(client->getPlanes(0, 0, records.data()), SC_STATUS_SUCCESS);
        }
}

TEST(MG3PlaneStoreSetUp, UnknownLayoutHasNoStoreAndNoReader)
{
    MG3PlaneFile file = handMade(0, {0x20, 0x01});
    // Layout 1 is not one of the three known layouts; the plane data itself would be fine for the
    // interleaved one.
    file.planeset.layout = 1;
    MG3PlaneStoreHarness h(MG3TestGeometry{2, 2, 0, 2, 1}, file, false);
    EXPECT_EQ(h.setUp(MG3_MEMORY_MODEL_FULL), MG3_STATUS_FORMAT_ERROR);
    EXPECT_FALSE(h.store);
    auto stream = makeMemStream(file.bytes);
    for (uint8_t layout : {uint8_t(1), uint8_t(4), uint8_t(5), uint8_t(255)}) {
        file.planeset.layout = layout;
        // An unknown layout gives a null reader, so callers have to check the result before using
        // it.
        EXPECT_EQ(createPlaneReader(&h.info, file.planeset, stream.get(), false, false, true, true), nullptr);
    }
}

TEST(MG3PlaneStoreSetUp, EdgeRecordsAndSkipsAtTheSubblockEnd)
{
    // One subblock of two bands: a zero-length present plane, a raw one with a 16-bit value, and a
    // skip running past the subblock's last slot into the next subblock.
    const MG3TestGeometry g{4, 2, 0, 2, 2}; // two subblocks
    MG3TestPlaneMap map;
    // Both subblocks list all their slots, absent ones included, with band 1 starting at index P.
    std::vector<MG3TestPlane> first(2 * P), second(2 * P);
    first[0].present = true;
    first[0].shortValue = 0x1234;
    first[3].present = true;
    first[3].raw = true;
    first[3].bytes = {1, 2, 3};
    // Slot 40 is band 1, plane 8. Between the last plane of the first subblock and this one lie 60
    // + 40 = 100 empty slots.
    second[40].present = true;
    second[40].bytes = {9};
    map[{0, 0}] = std::move(first);
    map[{0, 1}] = std::move(second);
    for (uint8_t layout : {uint8_t(0), uint8_t(2), uint8_t(3)}) {
        SCOPED_TRACE(int(layout));
        MG3PlaneWriterOptions o;
        o.layout = layout;
        o.shortValues = true;
        o.blocks = 1;
        MG3PlaneStoreHarness h(g, writeMG3Planes(g, map, o), true);
        ASSERT_EQ(h.setUp(MG3_MEMORY_MODEL_FULL), SC_STATUS_SUCCESS);
        auto client = h.client();
        ASSERT_TRUE(client);
        std::vector<MG3PlaneRecord> records(2 * P);
        ASSERT_EQ(client->getPlanes(0, 0, records.data()), SC_STATUS_SUCCESS);
        EXPECT_TRUE(records[0].isPresent());
        // A plane of length zero is present but has no buffer, so presence must be read from the
        // flag and not from the data pointer.
        EXPECT_FALSE(records[0].ownsData());
        EXPECT_EQ(records[0].data, nullptr);
        EXPECT_EQ(records[0].length, 0u);
        EXPECT_EQ(records[0].shortValue, 0x1234);
        EXPECT_TRUE(records[3].isPresent() && records[3].isRaw() && records[3].ownsData());
        // The rest of the subblock must be empty: the long skip ends in the next subblock, and the
        // plane found there must not show up here.
        for (uint32_t i = 4; i < 2 * P; ++i)
            EXPECT_FALSE(records[i].isPresent()) << i;
        // The second subblock has its one plane in band 1, so the answer differs between its
        // bands.
        EXPECT_FALSE(client->hasPlanes(0, 1, 0));
        EXPECT_TRUE(client->hasPlanes(0, 1, 1));
        EXPECT_FALSE(client->hasPlanes(1, 0, 5)); // no such subband
        // A subblock that does not exist has no planes.
        ASSERT_EQ(client->getPlanes(0, 7, records.data()), SC_STATUS_SUCCESS);
        // The buffer still held the planes of subblock 0, so this also shows that a successful
        // read of nothing clears old records.
        for (const MG3PlaneRecord& r : records)
            EXPECT_FALSE(r.isPresent());
    }
}

} // namespace
