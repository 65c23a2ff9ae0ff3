// Reader sources: detection of raw codestreams and JP2-family files, set-up over streams and
// files (with the world file), codestream opening, the closed-between-accesses control and the
// uuid look-up.

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "core/SCIGeoCoord.h"
#include "io/SCFileSpec.h"
#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KStatus.h"
#include "j2k/Jpeg2000ReaderSource.h"
#include "support/ByteWriter.h"
#include "support/InstrumentedStream.h"
#include "support/J2KBoxWriter.h"

using W = J2KBoxWriter;

namespace {

// The zero at byte 12 matters: UUIDLookUp builds its near and far variants around it.
const uint8_t kClassicalID[16] = {0xA3, 0x59, 0x96, 0x99, 0x18, 0x15, 0xEC, 0x4F,
                                  0x82, 0x7E, 0x94, 0x56, 0x00, 0xE7, 0x19, 0xB7};
const uint8_t kGeoJP2ID[16] = {0xB1, 0x4B, 0xF8, 0xBD, 0x08, 0x3D, 0x4B, 0x43,
                               0xA5, 0xAE, 0x8C, 0xD7, 0xD5, 0xA6, 0xCE, 0x03};

// The instrumented stream works on the memory stream, and the source on the instrumented one,
// through plain pointers. Members are destroyed in reverse order, so the source goes first and the
// memory stream last; keep this order of declaration. The set-up status is stored, so that tests
// can also expect failures.
struct Source {
    std::unique_ptr<SCIODynamicMemStream> mem;
    std::unique_ptr<InstrumentedStream> stream;
    Jpeg2000ReaderStreamSource source;
    SCStatus status;
    explicit Source(const J2KBytes& bytes)
        : mem(makeMemStream(bytes)), stream(new InstrumentedStream(mem.get())) {
        status = source.initialize(stream.get(), nullptr);
    }
};

// A scratch directory removed with its files.
struct TempDir {
    std::string path;
    std::vector<std::string> files;
    TempDir() {
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/j2ksrcXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        // rmdir removes only an empty directory, so the files go first. A file created in it by
        // other means than write() would keep the directory in place.
        for (const std::string& f : files) std::remove(f.c_str());
        rmdir(path.c_str());
    }
    std::string write(const std::string& name, const J2KBytes& bytes) {
        std::string p = path + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before its path is handed out.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        files.push_back(p);
        return p;
    }
};

}  // namespace

// Four bytes, SOC and the SIZ marker, are enough for a raw codestream, while the JP2 signature
// needs all twelve of its bytes. Input that is too short or unrecognised is not an error: the call
// succeeds and reports Unknown.
TEST(Jpeg2000Detection, KindsOfFiles) {
    J2KBytes raw = readJ2KTestFile("rgb-single.j2k"), jp2 = readJ2KTestFile("rgb-single.jp2");
    struct Case { const char* what; J2KBytes bytes; Jpeg2000Kind kind; } cases[] = {
        {"raw codestream", raw, Jpeg2000Kind::RawCodestream},
        {"JP2", jp2, Jpeg2000Kind::JP2Family},
        {"text", W::text("this is not an image at all"), Jpeg2000Kind::Unknown},
        {"empty", {}, Jpeg2000Kind::Unknown},
        {"4 bytes of SOC SIZ", {0xFF, 0x4F, 0xFF, 0x51}, Jpeg2000Kind::RawCodestream},
        {"11 bytes of SOC SIZ", J2KBytes(raw.begin(), raw.begin() + 11), Jpeg2000Kind::RawCodestream},
        {"3 bytes", {0xFF, 0x4F, 0xFF}, Jpeg2000Kind::Unknown},
        {"11 bytes of the signature", J2KBytes(jp2.begin(), jp2.begin() + 11), Jpeg2000Kind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stream = makeMemStream(c.bytes);
        // Starts as JP2Family so that a call which left the output untouched would fail the raw
        // and Unknown cases.
        Jpeg2000Kind kind = Jpeg2000Kind::JP2Family;
        EXPECT_EQ(detectJpeg2000Kind(*stream, kind), 0u);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(stream->tell(), 0);
    }
    // From a position other than 0: the stream goes back there, absolutely.
    J2KBytes padded = W::concat({W::text("junk!"), raw});
    auto stream = makeMemStream(padded);
    // The junk is five bytes long, so the codestream starts at 5 and detection has to look from
    // the current position, not from the start of the stream.
    ASSERT_EQ(stream->seek(5, SCIOSeekDir::Begin), 0u);
    Jpeg2000Kind kind = Jpeg2000Kind::Unknown;
    EXPECT_EQ(detectJpeg2000Kind(*stream, kind), 0u);
    EXPECT_EQ(kind, Jpeg2000Kind::RawCodestream);
    EXPECT_EQ(stream->tell(), 5);
    // A read that fails short of the end is an I/O error.
    auto mem = makeMemStream(raw);
    InstrumentedStream failing(mem.get());
    // Running out of bytes gives Unknown with success, as above; a read that reports failure has
    // to surface as a status instead.
    failing.m_failReads = true;
    EXPECT_EQ(detectJpeg2000Kind(failing, kind), SC_STATUS_JP2_FILE_READ);
}

// Set-up classifies the stream, walks the boxes of a JP2-family file and closes the stream again.
// Codestream headers are left for openCodestream, so a damaged one can pass set-up.
TEST(Jpeg2000ReaderStreamSource, SetUpOverStreams) {
    J2KBytes raw = readJ2KTestFile("rgb-single.j2k");
    {
        Source s(raw);
        ASSERT_EQ(s.status, 0u);
        EXPECT_FALSE(s.source.isJP2Family());
        EXPECT_EQ(s.source.getNumCodestreams(), 1u);
        // A raw codestream has no boxes, so structure and box list are null, and its single
        // codestream window spans the entire stream.
        EXPECT_EQ(s.source.getFileStructure(), nullptr);
        EXPECT_EQ(s.source.getBoxList(), nullptr);
        EXPECT_EQ(s.source.getNumBoxes(), 0u);
        EXPECT_EQ(s.source.getSize(), int64_t(raw.size()));
        EXPECT_STREQ(s.source.getID(), "instrumented");
        EXPECT_EQ(s.source.getCodestreamWindow(0).length, int64_t(raw.size()));
        // The file is closed after the set-up.
        EXPECT_FALSE(s.stream->isOpen());
        std::vector<uint8_t> data;
        // Asking a raw codestream for a uuid box is allowed and simply finds nothing.
        EXPECT_EQ(s.source.readUUIDBoxData(kGeoJP2ID, data), SC_STATUS_JP2_UUID_NOT_FOUND);
    }
    // The second case has an xml box where ftyp must follow the signature; the third has sound
    // boxes but no codestream. In the fourth the lbl box claims a length of 4, less than its own
    // 8-byte header, and is reported as a metadata error rather than as a foreign file.
    struct Case { const char* what; J2KBytes bytes; SCStatus status; } cases[] = {
        {"not JPEG 2000", W::text("GIF89a and more bytes"), SC_STATUS_JP2_NOT_JPEG2000},
        {"JP2 signature, boxes rejected", W::concat({W::signature(), W::xml("<a/>"), W::jp2c(raw)}), SC_STATUS_JP2_NOT_JPEG2000},
        {"JP2 without codestreams", W::concat({W::signature(), W::ftyp(), W::xml("<a/>")}), SC_STATUS_JP2_NOT_JPEG2000},
        {"bad metadata box", W::jp2File(raw, W::superBox("asoc", {W::boxWithLBox("lbl ", 4, {})})), SC_STATUS_JP2_METADATA_READ},
        // Detected raw from 4 bytes; the header fails only when the codestream is opened.
        {"8-byte raw stub", {0xFF, 0x4F, 0xFF, 0x51, 0, 0x29, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Source s(c.bytes);
        EXPECT_EQ(s.status, c.status);
    }
    Source stub(J2KBytes{0xFF, 0x4F, 0xFF, 0x51, 0, 0x29, 0, 0});
    EXPECT_EQ(stub.source.openCodestream(0), SC_STATUS_JP2_CODEC);
    // Even an open that fails in the codec must have reopened the stream before reading from it.
    EXPECT_EQ(stub.stream->readsWhileClosed, 0u);
    // A stream that cannot be opened.
    auto mem = makeMemStream(raw);
    ASSERT_EQ(mem->close(), 0u);
    InstrumentedStream closed(mem.get());
    closed.m_failOpens = true;
    Jpeg2000ReaderStreamSource source;
    EXPECT_EQ(source.initialize(&closed, nullptr), SC_STATUS_JP2_FILE_READ);
    // A null stream is reported with the same status as one that cannot be opened.
    EXPECT_EQ(source.initialize(nullptr, nullptr), SC_STATUS_JP2_FILE_READ);
}

TEST(Jpeg2000ReaderStreamSource, OpensEachCodestreamOnceWithTheFileClosedAfter) {
    J2KBytes a = readJ2KTestFile("rgb-single.j2k"), b = readJ2KTestFile("grey12.j2k");
    // The ihdr box gives 1 x 1, which fits neither codestream. Set-up accepts it all the same, and
    // the checks below see the values of the codestreams themselves.
    Source s(W::concat({W::signature(), W::ftyp("jpx ", {"jpx "}), W::superBox("jp2h", {W::ihdr(1, 1, 3, 7), W::colrEnumerated(16)}),
                        W::jp2c(a), W::jp2c(b)}));
    ASSERT_EQ(s.status, 0u);
    ASSERT_EQ(s.source.getNumCodestreams(), 2u);
    // The valid indices are 0 and 1; these are the nearest ones outside on either side.
    for (int i : {-1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.source.openCodestream(i), SC_STATUS_JP2_INVALID_CODESTREAM);
    }
    // Set-up finds the codestreams without opening them, so there is no codec until openCodestream
    // is called.
    EXPECT_EQ(s.source.getCodestream(0), nullptr);
    // Codestreams open independently and in any order; the depth of 12 below proves that index 1
    // led to the grey file and not to the first codestream.
    ASSERT_EQ(s.source.openCodestream(1), 0u);
    J2KCodec* second = s.source.getCodestream(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getInfo().components[0].depth, 12u);
    EXPECT_FALSE(s.stream->isOpen());
    uint32_t opens = s.stream->opens;
    // Opening an open codestream again succeeds without work: same codec, and no further opening
    // of the stream.
    ASSERT_EQ(s.source.openCodestream(1), 0u);
    EXPECT_EQ(s.source.getCodestream(1), second);
    EXPECT_EQ(s.stream->opens, opens);
    ASSERT_EQ(s.source.openCodestream(0), 0u);
    EXPECT_EQ(s.source.getCodestream(0)->getInfo().getNumComponents(), 3u);
    EXPECT_EQ(s.source.closeCodestream(1), 0u);
    // Once closed, a codestream has no codec again, as before its first open.
    EXPECT_EQ(s.source.getCodestream(1), nullptr);
    EXPECT_EQ(s.stream->readsWhileClosed, 0u);
    EXPECT_FALSE(s.stream->isOpen());
}

// The control gives the stream back between accesses and restores its position on reopening. Both
// close and reopen may be repeated without effect.
TEST(Jpeg2000CompressedSourceControl, ClosesAndReopensWhereItWas) {
    J2KBytes bytes = readJ2KTestFile("rgb-single.j2k");
    auto mem = makeMemStream(bytes);
    InstrumentedStream stream(mem.get());
    Jpeg2000CompressedSourceControl control(&stream, false);
    ASSERT_EQ(stream.seek(100, SCIOSeekDir::Begin), 0u);
    ASSERT_EQ(control.close(), 0u);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_TRUE(control.isClosedByControl());
    EXPECT_EQ(control.close(), 0u);  // nothing open: nothing to do
    ASSERT_EQ(control.reopen(), 0u);
    EXPECT_EQ(stream.tell(), 100);
    EXPECT_EQ(control.reopen(), 0u);  // already open
    // Only the reopen is counted, since the memory stream was open from the start; the second
    // reopen added nothing.
    EXPECT_EQ(stream.opens, 1u);
    ASSERT_EQ(control.close(), 0u);
    // Measured once, and left closed as it was.
    EXPECT_EQ(control.getSize(), int64_t(bytes.size()));
    // The first getSize has to open the closed stream to measure it, taking the count from 1 to 2.
    // The second answers from the stored value, so the count stays at 2.
    EXPECT_EQ(control.getSize(), int64_t(bytes.size()));
    EXPECT_EQ(stream.opens, 2u);
    EXPECT_FALSE(stream.isOpen());
    // A reopen that fails is reported and leaves the stream closed.
    stream.m_failOpens = true;
    EXPECT_EQ(control.reopen(), SC_STATUS_JP2_FILE_READ);
    EXPECT_FALSE(stream.isOpen());
    // Keep-open never closes.
    stream.m_failOpens = false;
    ASSERT_EQ(stream.open(), 0u);
    // The second argument asks for the stream to stay open: close then succeeds and does nothing.
    Jpeg2000CompressedSourceControl keep(&stream, true);
    EXPECT_EQ(keep.close(), 0u);
    EXPECT_TRUE(stream.isOpen());
}

TEST(Jpeg2000ReaderSource, UUIDLookUp) {
    Source geo(readJ2KTestFile("geo-after.jp2"));
    ASSERT_EQ(geo.status, 0u);
    std::vector<uint8_t> data;
    ASSERT_EQ(geo.source.readUUIDBoxData(kGeoJP2ID, data), 0u);
    ASSERT_GE(data.size(), 8u);
    // The length is given explicitly because the literal contains a zero byte. These four bytes
    // begin a little-endian TIFF header, which is 8 bytes long, hence the size check above.
    EXPECT_EQ(std::string(data.begin(), data.begin() + 4), std::string("II*\0", 4));
    EXPECT_FALSE(geo.stream->isOpen());
    EXPECT_EQ(geo.source.readUUIDBoxData(kClassicalID, data), SC_STATUS_JP2_UUID_NOT_FOUND);
    // A failed look-up empties the vector, so the bytes of the previous box cannot be mistaken for
    // a result.
    EXPECT_TRUE(data.empty());
    auto out = makeMemStream(J2KBytes());
    // The stream variant writes the same bytes as the vector variant returns.
    ASSERT_EQ(geo.source.readUUIDBox(kGeoJP2ID, *out), 0u);
    std::vector<uint8_t> again;
    ASSERT_EQ(geo.source.readUUIDBoxData(kGeoJP2ID, again), 0u);
    EXPECT_EQ(J2KBytes(out->getData(), out->getData() + out->getDataSize()), again);

    // The comparison stops at the first zero byte both ids share: the classical id (zero at
    // byte 12) matches any id with the same first 12 bytes and a zero at byte 12. The first
    // matching box wins.
    uint8_t near[16], other[16];
    std::copy(kClassicalID, kClassicalID + 16, near);
    // near differs from the classical id only behind the shared zero at byte 12, so it matches.
    // other differs at byte 11, 0x57 against 0x56, before that zero, so it does not.
    near[13] = near[14] = near[15] = 0xFF;
    std::copy(kClassicalID, kClassicalID + 16, other);
    other[11] = 0x57;
    J2KBytes raw = readJ2KTestFile("rgb-single.j2k");
    Source s(W::jp2File(raw, W::concat({W::uuid(other, W::text("wrong")), W::uuid(near, W::text("first"))}),
                        W::uuid(kClassicalID, W::text("second"))));
    ASSERT_EQ(s.status, 0u);
    // The boxes are met in the order other, near, classical. The first is passed over and the
    // second matches, so the exact id in the third is never reached.
    ASSERT_EQ(s.source.readUUIDBoxData(kClassicalID, data), 0u);
    EXPECT_EQ(std::string(data.begin(), data.end()), "first");
    // A uuid box too short for its id.
    Source shortID(W::jp2File(raw, W::box("uuid", W::text("abc"))));
    ASSERT_EQ(shortID.status, 0u);
    // Three bytes cannot hold a 16-byte id. Set-up lets the box pass, and the error appears only
    // when a look-up reaches it.
    EXPECT_EQ(shortID.source.readUUIDBoxData(kClassicalID, data), SC_STATUS_JP2_METADATA_READ);

    struct Cmp { const char* what; uint8_t a13, b13; uint8_t a14, b14; bool same; } cmps[] = {
        {"equal", 1, 1, 2, 2, true}, {"differ", 1, 2, 0, 0, false}, {"both zero, differ after", 0, 0, 5, 6, true},
        {"one zero", 0, 1, 0, 0, false}};
    for (const Cmp& c : cmps) {
        SCOPED_TRACE(c.what);
        // Bytes 0 to 12 are all 9 in both ids, so bytes 13 and 14 decide; byte 15 is zero in both.
        // With 0 and 0 at byte 13 the comparison ends there and 5 against 6 is never seen, while 0
        // against 1 is an ordinary difference.
        uint8_t a[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}, b[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        a[13] = c.a13; b[13] = c.b13; a[14] = c.a14; b[14] = c.b14;
        EXPECT_EQ(matchJ2KUUID(a, b), c.same);
    }
}

// The world file is looked for beside the image under the same stem, scene.jp2 and scene.j2w, and
// only when the second argument asks for it. The directory is declared first, so it is removed
// after the sources are gone.
TEST(Jpeg2000ReaderStreamSource, OpensFilesAndFindsTheWorldFileWithoutOpeningIt) {
    TempDir dir;
    std::string image = dir.write("scene.jp2", readJ2KTestFile("rgb-single.jp2"));
    std::string bare = dir.write("bare.j2k", readJ2KTestFile("rgb-single.j2k"));
    std::string world = dir.write("scene.j2w", W::text("2.0 0 0 -2.0 100.5 200.5\n"));
    {
        Jpeg2000ReaderStreamSource s;
        ASSERT_EQ(s.initialize(SCFileSpec(image.c_str()), true), 0u);
        EXPECT_EQ(std::string(s.getID()), "file://" + image);
        SCIOStreamInf* w = s.getWorldFileStream();
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isOpen());
        // The reader of the world file opens it, reads it and closes it.
        ASSERT_EQ(w->open(), 0u);
        SCIGeoCoord geo;
        EXPECT_EQ(geo.readWorldFile(*w), 0u);
        EXPECT_EQ(w->close(), 0u);
        // Reading the world file leaves the image unaffected: its codestream still opens
        // afterwards.
        EXPECT_EQ(s.openCodestream(0), 0u);
    }
    {
        Jpeg2000ReaderStreamSource s;
        ASSERT_EQ(s.initialize(SCFileSpec(image.c_str()), false), 0u);
        EXPECT_EQ(s.getWorldFileStream(), nullptr);
    }
    {
        Jpeg2000ReaderStreamSource s;
        ASSERT_EQ(s.initialize(SCFileSpec(bare.c_str()), true), 0u);
        // There is no bare.j2w, and a missing world file is no error: set-up succeeds and the
        // stream is null.
        EXPECT_EQ(s.getWorldFileStream(), nullptr);
        EXPECT_EQ(s.openCodestream(0), 0u);
    }
    Jpeg2000ReaderStreamSource missing;
    EXPECT_EQ(missing.initialize(SCFileSpec((dir.path + "/absent.jp2").c_str()), true), SC_STATUS_JP2_FILE_NOT_FOUND);
    // An empty file exists and can be opened, so it fails as not being JPEG 2000, whereas the
    // absent one above fails as not found.
    std::string empty = dir.write("empty.jp2", {});
    Jpeg2000ReaderStreamSource none;
    EXPECT_EQ(none.initialize(SCFileSpec(empty.c_str()), true), SC_STATUS_JP2_NOT_JPEG2000);
}
