// Band decoding: strips served from bands equal one whole decode (and opj_decompress), for
// single-tile and tiled codestreams, every level, small budgets that make strips straddle
// bands; the decode-count and bytes-read guards; the file closed between band decodes.

#include <gtest/gtest.h>

#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KBandDecoder.h"
#include "j2k/J2KCodecCounters.h"
#include "j2k/J2KStatus.h"
#include "j2k/Jpeg2000CompressedSource.h"
#include "support/ByteWriter.h"
#include "support/InstrumentedStream.h"
#include "support/J2KBoxWriter.h"

namespace {

// Decoded planes of one area: plane p holds width x height values.
struct Planes {
    uint32_t width = 0, height = 0;
    std::vector<std::vector<int32_t>> data;
};

// Members are built in the order declared: the stream is made from bytes, and the codec then reads
// its header through the stream. Destruction runs the other way, so the codec goes before the
// stream it was given. Keep this order when adding members. The constructor can only use EXPECT,
// because a gtest ASSERT cannot return from a constructor; a caller that needs the header checks
// it for null.
struct Fixture {
    J2KBytes bytes;
    std::unique_ptr<SCIODynamicMemStream> stream;
    std::unique_ptr<J2KCodec> header;
    explicit Fixture(const std::string& name) : bytes(readJ2KTestFile(name)), stream(makeMemStream(bytes)) {
        EXPECT_EQ(J2KCodec::create(stream.get(), window(), {}, header), 0u);
    }
    // Offset and length of the codestream. These files are bare codestreams, so the window is the
    // whole buffer.
    J2KByteWindow window() const { return {0, int64_t(bytes.size())}; }
    const J2KCodestreamInfo& info() const { return header->getInfo(); }
};

// The narrowest format that holds the component: depth 8 still fits one byte, depth 12 takes two.
J2KSampleFormat formatOf(const J2KComponentInfo& c) {
    if (c.depth <= 8) return c.isSigned ? J2KSampleFormat::Int8 : J2KSampleFormat::UInt8;
    return c.isSigned ? J2KSampleFormat::Int16 : J2KSampleFormat::UInt16;
}

// The whole image at the level decoded by one codec, for the listed components (all of them
// decoded, so that the colour transform is undone), cropped to the area.
Planes wholeDecode(Fixture& f, uint32_t level, const std::vector<uint32_t>& comps, uint32_t x,
                   uint32_t y, uint32_t w, uint32_t h) {
    // A new codec for each call keeps the reference free of any state left by band decoding or by
    // an earlier level.
    std::unique_ptr<J2KCodec> codec;
    EXPECT_EQ(J2KCodec::create(f.stream.get(), f.window(), {}, codec), 0u);
    EXPECT_EQ(codec->setLevel(level), 0u);
    const J2KCodestreamInfo& info = codec->getInfo();
    J2KImagePtr image;
    // The corners stay those of the full image at any level; setLevel alone makes the planes
    // smaller. The crop offsets x and y are therefore in samples of the reduced plane.
    EXPECT_EQ(codec->decodeArea(info.x0, info.y0, info.x1, info.y1, image), 0u);
    Planes out{w, h, {}};
    for (uint32_t c : comps) {
        const opj_image_comp_t& ic = image->comps[c];
        std::vector<int32_t> plane;
        // Rows of the decoded plane are ic.w apart, not w. With ic.w 40, x 13 and y 8, the sample
        // at r 1, col 2 is index 9 * 40 + 15 = 375.
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t col = 0; col < w; ++col) plane.push_back(ic.data[(y + r) * ic.w + x + col]);
        out.data.push_back(plane);
    }
    return out;
}

// Reinterprets raw as count values of T and widens each one, so T decides the sign: byte 0xFF
// becomes 255 as uint8_t and -1 as int8_t. raw must hold at least count * sizeof(T) bytes, and
// two-byte values are taken in the host's byte order.
template <typename T>
void widen(const std::vector<uint8_t>& raw, std::vector<int32_t>& out, size_t count) {
    const T* p = reinterpret_cast<const T*>(raw.data());
    out.assign(p, p + count);
}

// Reads the area through a band decoder in strips of stripRows rows.
SCStatus bandDecode(Fixture& f, const J2KDecodeRequest& request, uint64_t budget, uint32_t stripRows,
                    Planes& out, uint32_t* bands = nullptr,
                    Jpeg2000CompressedSourceControlBase* control = nullptr, SCIOStreamInf* stream = nullptr) {
    // A test that counts stream calls passes its own stream and control; the others read the
    // fixture's memory stream with no control.
    J2KBandDecoder decoder(stream ? stream : f.stream.get(), control, f.window(), f.info());
    SCStatus status = decoder.begin(request, budget);
    // A refused request returns here, before out and bands are touched. A strip that fails later
    // leaves the rows gathered so far in out.
    if (status != 0) return status;
    if (bands) *bands = decoder.getNumBands();
    // The first requested component sets the format for all of them, so a request must not mix
    // depths or signedness.
    J2KSampleFormat format = formatOf(f.info().components[request.components[0]]);
    size_t bytes = (format == J2KSampleFormat::UInt8 || format == J2KSampleFormat::Int8) ? 1 : 2;
    // Rows are padded by 3 samples to check the row stride.
    const size_t stride = request.width + 3;
    out = Planes{request.width, request.height, std::vector<std::vector<int32_t>>(request.components.size())};
    // The last strip may be short: 23 rows in strips of 16 are read as 16 and then 7.
    for (uint32_t row = 0; row < request.height; row += stripRows) {
        uint32_t rows = std::min(stripRows, request.height - row);
        // The stride is in samples while the buffer is in bytes, hence the factor. Each strip gets
        // fresh zeroed buffers, so rows left over from the strip before cannot pass for decoded
        // ones.
        std::vector<std::vector<uint8_t>> raw(request.components.size(), std::vector<uint8_t>(rows * stride * bytes));
        std::vector<void*> planes;
        for (auto& r : raw) planes.push_back(r.data());
        status = decoder.readStrip(row, rows, format, planes.data(), stride);
        if (status != 0) return status;
        for (size_t p = 0; p < raw.size(); ++p) {
            for (uint32_t r = 0; r < rows; ++r) {
                // Cuts the padding off. With one-byte samples and width 34 the stride is 37, so
                // row 1 is bytes 37 to 70. Had the decoder packed its rows by width, this slice
                // would start three samples late and the comparison would fail.
                std::vector<uint8_t> line(raw[p].begin() + r * stride * bytes,
                                          raw[p].begin() + (r * stride + request.width) * bytes);
                std::vector<int32_t> v;
                switch (format) {
                case J2KSampleFormat::UInt8: widen<uint8_t>(line, v, request.width); break;
                case J2KSampleFormat::Int8: widen<int8_t>(line, v, request.width); break;
                case J2KSampleFormat::UInt16: widen<uint16_t>(line, v, request.width); break;
                case J2KSampleFormat::Int16: widen<int16_t>(line, v, request.width); break;
                }
                // Strips arrive from top to bottom, so appending gives planes of width x height
                // without gaps, the same layout that wholeDecode returns.
                out.data[p].insert(out.data[p].end(), v.begin(), v.end());
            }
        }
    }
    decoder.end();
    return 0;
}

// The position and size are in samples of the requested components at the requested level, not in
// full-image coordinates: chroma of a 48 x 40 image in 4:2:0 is asked for as 24 x 20.
J2KDecodeRequest request(uint32_t level, std::vector<uint32_t> comps, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    J2KDecodeRequest r;
    r.level = level;
    r.components = std::move(comps);
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

// Lists the components in ascending order. Use it only where all components share one grid, since
// a request with mixed subsampling is refused.
std::vector<uint32_t> allComponents(const J2KCodestreamInfo& info) {
    std::vector<uint32_t> c;
    for (uint32_t i = 0; i < info.getNumComponents(); ++i) c.push_back(i);
    return c;
}

}  // namespace

TEST(J2KBandDecoder, StripsFromBandsEqualOneWholeDecode) {
    for (const char* name : {"rgb-single.j2k", "rgb-tiled.j2k", "rgb-tiles-lossless.j2k", "grey12.j2k", "signed8.j2k", "four.j2k"}) {
        Fixture f(name);
        ASSERT_NE(f.header, nullptr);
        const J2KCodestreamInfo& info = f.info();
        for (uint32_t level : {0u, 1u, info.minLevels}) {
            // Component 0 stands for all of them here, which holds because the files listed have
            // no subsampled components.
            J2KArea a = info.getComponentArea(0, level);
            // The whole image, and an inner window at odd offsets.
            struct Win { uint32_t x, y, w, h; } wins[] = {
                {0, 0, a.width, a.height},
                {a.width / 3, a.height / 4 + 1, std::max(1u, a.width / 2), std::max(1u, a.height / 2)}};
            // The inner window of a 40 x 30 area starts at 13, 8 and is 20 x 15. The std::max
            // calls keep it at least one sample wide and high on small reduced levels, because an
            // empty area is refused.
            for (const Win& win : wins) {
                // A budget of a few rows makes strips straddle bands; the default makes one band.
                uint64_t tiny = uint64_t(win.w) * info.getNumComponents() * 4 * 5;
                // The tiny budget pays for five rows of 4-byte samples in every component: 40 * 4
                // * 4 * 5 = 3200 bytes for a window 40 wide with four components. Strips of 16 and
                // 7 rows are both longer than that, and 7 does not divide 16, so the two sizes cut
                // the bands at different rows.
                for (uint64_t budget : {tiny, J2KBandDecoder::kDefaultBudgetBytes}) {
                    for (uint32_t strip : {16u, 7u}) {
                        SCOPED_TRACE(testing::Message() << name << " level " << level << " window "
                                                        << win.x << "," << win.y << " " << win.w << "x"
                                                        << win.h << " budget " << budget << " strip " << strip);
                        Planes expected = wholeDecode(f, level, allComponents(info), win.x, win.y, win.w, win.h);
                        Planes got;
                        ASSERT_EQ(bandDecode(f, request(level, allComponents(info), win.x, win.y, win.w, win.h),
                                             budget, strip, got),
                                  0u);
                        EXPECT_EQ(got.data, expected.data);
                    }
                }
            }
        }
    }
}

// The test above compares two paths through the same codec class, so an error common to both would
// pass it. Here the expected samples come from files written by another program.
TEST(J2KBandDecoder, WholeDecodesMatchOpjDecompress) {
    // *.rN.rawl: opj_decompress -r N, one plane per component, 1 or 2 little-endian bytes.
    struct Case { const char* name; uint32_t level; } cases[] = {
        {"rgb-single", 0}, {"rgb-single", 1}, {"rgb-single", 3}, {"rgb-tiled", 0},
        {"rgb-tiled", 1},  {"rgb-tiled", 2},  {"grey12", 0},     {"signed8", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " level " << c.level);
        Fixture f(std::string(c.name) + ".j2k");
        const J2KCodestreamInfo& info = f.info();
        J2KArea a = info.getComponentArea(0, c.level);
        Planes got;
        // The budget is eight rows of three 4-byte components, half a strip of 16. For the
        // one-component files the same sum pays for 24 rows.
        ASSERT_EQ(bandDecode(f, request(c.level, allComponents(info), 0, 0, a.width, a.height),
                             uint64_t(a.width) * 4 * 3 * 8, 16, got),
                  0u);
        J2KBytes ref = readJ2KTestFile(std::string(c.name) + ".r" + std::to_string(c.level) + ".rawl");
        const J2KComponentInfo& comp = info.components[0];
        size_t n = size_t(a.width) * a.height, bytes = comp.depth <= 8 ? 1 : 2;
        // The size must match before the slices below are taken, or they would run past the end of
        // ref. It also catches a reference file made at another level.
        ASSERT_EQ(ref.size(), n * bytes * info.getNumComponents());
        for (uint32_t p = 0; p < info.getNumComponents(); ++p) {
            // Planes follow each other without padding. For a 34 x 23 area of one-byte samples n
            // is 782, so plane 2 starts at byte 1564.
            std::vector<uint8_t> plane(ref.begin() + p * n * bytes, ref.begin() + (p + 1) * n * bytes);
            std::vector<int32_t> want;
            if (bytes == 1) comp.isSigned ? widen<int8_t>(plane, want, n) : widen<uint8_t>(plane, want, n);
            else comp.isSigned ? widen<int16_t>(plane, want, n) : widen<uint16_t>(plane, want, n);
            EXPECT_EQ(got.data[p], want) << "component " << p;
        }
    }
}

TEST(J2KBandDecoder, SelectedComponentsOfTransformedAndSubsampledCodestreams) {
    // rgb-single uses the colour transform: component 2 alone must still be the true blue.
    Fixture rgb("rgb-single.j2k");
    Planes all = wholeDecode(rgb, 1, {0, 1, 2}, 0, 0, 34, 23);
    Planes blue, pair;
    // A request for component 2 alone fills plane 0 of the result: output planes are numbered by
    // their place in the request, not by component.
    ASSERT_EQ(bandDecode(rgb, request(1, {2}, 0, 0, 34, 23), J2KBandDecoder::kDefaultBudgetBytes, 16, blue), 0u);
    EXPECT_EQ(blue.data[0], all.data[2]);
    // Output order follows the request.
    ASSERT_EQ(bandDecode(rgb, request(1, {2, 0}, 0, 0, 34, 23), 34 * 4 * 6, 5, pair), 0u);
    EXPECT_EQ(pair.data[0], all.data[2]);
    EXPECT_EQ(pair.data[1], all.data[0]);

    // Four components, the transform over the first three: any of those needs every
    // component decoded (a selection comes out untransformed); the fourth goes alone. Without
    // a transform the selection is the request.
    struct Case { const char* file; std::vector<uint32_t> wanted, decoded; } cases[] = {
        {"four-mct.j2k", {1}, {0, 1, 2, 3}},
        {"four-mct.j2k", {2, 0, 1}, {0, 1, 2, 3}},
        {"four-mct.j2k", {3}, {3}},
        {"four.j2k", {2, 0}, {0, 2}},
        {"four.j2k", {3}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.wanted[0]));
        Fixture four(c.file);
        // The reference decodes every component and picks the wanted ones afterwards, so it does
        // not depend on the selection being tested.
        Planes want = wholeDecode(four, 0, c.wanted, 0, 0, 40, 30);
        // This decoder is only begun, to look at its selection; bandDecode makes its own for the
        // pixels.
        J2KBandDecoder decoder(four.stream.get(), nullptr, four.window(), four.info());
        ASSERT_EQ(decoder.begin(request(0, c.wanted, 0, 0, 40, 30)), 0u);
        // The codec's list is ascending whatever the request's order: {2, 0} gives {0, 2}. The
        // pixel comparison below then shows that the planes were put back in the requested order.
        EXPECT_EQ(decoder.getCodecComponents(), c.decoded);
        Planes got;
        ASSERT_EQ(bandDecode(four, request(0, c.wanted, 0, 0, 40, 30), 40 * 4 * 4 * 7, 16, got), 0u);
        EXPECT_EQ(got.data, want.data);
    }

    // 4:2:0: the chroma components on their own grid.
    Fixture sub("sub420.j2k");
    Planes chroma = wholeDecode(sub, 0, {1, 2}, 0, 0, 24, 20);
    Planes got;
    // The budget is three rows of the two chroma components, so strips of four rows cross a band
    // edge.
    ASSERT_EQ(bandDecode(sub, request(0, {1, 2}, 0, 0, 24, 20), 24 * 4 * 2 * 3, 4, got), 0u);
    EXPECT_EQ(got.data, chroma.data);
}

TEST(J2KBandDecoder, RefusesRequestsOutsideTheCodestream) {
    Fixture sub("sub420.j2k");  // 48 x 40, chroma 24 x 20, 2 levels
    J2KBandDecoder decoder(sub.stream.get(), nullptr, sub.window(), sub.info());
    // Each request breaks one rule. The last two miss by a single sample: 40 + 9 = 49 against a
    // width of 48, and 21 rows against the 20 that level 1 has.
    struct Case { const char* what; J2KDecodeRequest r; } cases[] = {
        {"level above the coarsest", request(3, {0}, 0, 0, 1, 1)},
        {"no components", request(0, {}, 0, 0, 1, 1)},
        {"component out of range", request(0, {3}, 0, 0, 1, 1)},
        {"mixed subsampling", request(0, {0, 1}, 0, 0, 24, 20)},
        {"empty area", request(0, {0}, 0, 0, 0, 5)},
        {"past the right edge", request(0, {0}, 40, 0, 9, 1)},
        {"past the bottom at level 1", request(1, {0}, 0, 0, 24, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decoder.begin(c.r), SC_STATUS_OUT_OF_RANGE);
    }
    // The same decoder takes a good request after all the refused ones, so a refusal must leave it
    // usable.
    ASSERT_EQ(decoder.begin(request(0, {0}, 0, 0, 48, 40)), 0u);
    uint8_t row[48];
    void* planes[] = {row};
    // Row 39 is the last, so two rows from there end at 41 of 40. The buffer holds one row only:
    // the range has to be checked before any sample is written. The next call has a stride one
    // sample shorter than the row.
    EXPECT_EQ(decoder.readStrip(39, 2, J2KSampleFormat::UInt8, planes, 48), SC_STATUS_OUT_OF_RANGE);
    EXPECT_EQ(decoder.readStrip(0, 1, J2KSampleFormat::UInt8, planes, 47), SC_STATUS_OUT_OF_RANGE);
}

TEST(J2KBandDecoder, OneCodecPerReadForOneTileOnePerBandForTiles) {
    // The tiled case has tiles of about a kilobyte, so that skipping a tile costs less than
    // reading it; bytesRead is what OpenJPEG was handed, against the file's size.
    struct Case { const char* name; bool tiled; double maxRatio; } cases[] = {
        {"rgb-single.j2k", false, 1.05}, {"rgb-tiles-lossless.j2k", true, 1.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.name);
        const J2KCodestreamInfo& info = f.info();
        J2KArea a = info.getComponentArea(0, 0);
        // About a third of the image per band.
        uint64_t budget = uint64_t(a.width) * 3 * 4 * (a.height / 3);
        // The counts are read as a difference, taken after the fixture has created its header
        // codec, so that codec is not included.
        J2KCodecCounts before = getJ2KCodecCounts();
        Planes got;
        uint32_t bands = 0;
        ASSERT_EQ(bandDecode(f, request(0, {0, 1, 2}, 0, 0, a.width, a.height), budget, 4, got, &bands), 0u);
        J2KCodecCounts used = getJ2KCodecCounts().since(before);
        // Rounds up, so that a short last strip counts as one.
        uint32_t strips = (a.height + 3) / 4;
        ASSERT_GT(bands, 1u);
        // Both bounds give the counts below their meaning. With a single band, one codec per read
        // and one per band look the same; with as many bands as strips, a decode per strip would
        // pass for a decode per band.
        ASSERT_LT(bands, strips);
        EXPECT_EQ(used.codecsCreated, c.tiled ? bands : 1u);
        EXPECT_EQ(used.decodeCalls, bands);
        // The compressed data is read about once (headers again per codec of a tiled stream).
        EXPECT_LE(double(used.bytesRead), c.maxRatio * f.bytes.size());
        if (c.tiled) {
            // Bands begin on tile rows.
            J2KBandDecoder d(f.stream.get(), nullptr, f.window(), info);
            ASSERT_EQ(d.begin(request(0, {0}, 0, 0, a.width, a.height), budget), 0u);
            // Starts at 1 because band 0 begins where the area does, which need not be a tile row.
            // A band start is a row of the area; adding y0 and taking off tileY0 makes it a
            // distance from the tile grid's origin, which holds at level 0 only.
            for (uint32_t k = 1; k < d.getNumBands(); ++k)
                EXPECT_EQ((d.getBandStart(k) + info.y0 - info.tileY0) % info.tileHeight, 0u);
        }
    }
}

TEST(J2KBandDecoder, FileIsClosedBetweenBandsAndAFailedReopenIsReported) {
    Fixture f("rgb-tiled.j2k");
    InstrumentedStream counted(f.stream.get());
    Jpeg2000CompressedSourceControl control(&counted, false);
    // The read starts with the file closed, so the first band has to open it too.
    ASSERT_EQ(control.close(), 0u);
    const J2KCodestreamInfo& info = f.info();
    J2KArea a = info.getComponentArea(0, 0);
    uint64_t budget = uint64_t(a.width) * 3 * 4 * 24;
    Planes got;
    uint32_t bands = 0;
    ASSERT_EQ(bandDecode(f, request(0, {0, 1, 2}, 0, 0, a.width, a.height), budget, 16, got, &bands,
                         &control, &counted),
              0u);
    // One open for each band. The closes are one more because they include the close made by the
    // test before the read.
    EXPECT_EQ(counted.opens, bands);
    EXPECT_EQ(counted.closes, bands + 1);
    EXPECT_FALSE(counted.isOpen());
    EXPECT_EQ(counted.readsWhileClosed, 0u);
    // Guards the zero above: no reads while closed would also be true if nothing had gone through
    // this stream.
    EXPECT_GT(counted.bytesRead, 0u);

    counted.m_failOpens = true;
    uint32_t readsBefore = counted.reads;
    EXPECT_EQ(bandDecode(f, request(0, {0, 1, 2}, 0, 0, a.width, a.height), budget, 16, got, nullptr,
                         &control, &counted),
              SC_STATUS_JP2_FILE_READ);
    // After a failed open the decoder must give up with the status and not try to read.
    EXPECT_EQ(counted.reads, readsBefore);
}
