// Box headers, the box cursor, the JPX box objects and their writer, and the box lists of
// real files (GDAL's GeoJP2 and GMLJP2 boxes) and of files built in memory.

#include <gtest/gtest.h>

#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KBox.h"
#include "j2k/J2KStatus.h"
#include "j2k/JPXBox.h"
#include "j2k/Jpeg2000ReaderSource.h"
#include "support/ByteWriter.h"
#include "support/J2KBoxWriter.h"

using W = J2KBoxWriter;

namespace {

const uint8_t kGeoJP2ID[16] = {0xB1, 0x4B, 0xF8, 0xBD, 0x08, 0x3D, 0x4B, 0x43,
                               0xA5, 0xAE, 0x8C, 0xD7, 0xD5, 0xA6, 0xCE, 0x03};

// The stream is declared before the source that reads from it, so it is destroyed after it. The
// status is kept rather than checked here, because some tests expect initialize to fail.
struct Source {
    std::unique_ptr<SCIODynamicMemStream> stream;
    Jpeg2000ReaderStreamSource source;
    SCStatus status;
    explicit Source(const J2KBytes& bytes) : stream(makeMemStream(bytes)) {
        status = source.initialize(stream.get(), nullptr);
    }
};

std::string textOf(const JPXBox* box) {
    if (box == nullptr) return "<none>";
    switch (box->getType()) {
    case JPX_BOX_XML: {
        auto& b = static_cast<const JPXBoxXML*>(box)->getBytes();
        return "xml:" + std::string(b.begin(), b.end());
    }
    case JPX_BOX_LABEL: return std::string("lbl:") + static_cast<const JPXBoxLabel*>(box)->getText();
    // Prints the size of the stored data, not of the payload. A box that was read keeps its 16 id
    // bytes there, so 7 payload bytes show as 23.
    case JPX_BOX_UUID: return "uuid:" + std::to_string(static_cast<const JPXBoxUUID*>(box)->getData().size());
    case JPX_BOX_NLIST: {
        std::string s = "nlst:";
        for (uint32_t n : static_cast<const JPXBoxNList*>(box)->getNumbers()) s += std::to_string(n) + ",";
        return s;
    }
    // The first child is held apart from the list of the others, so it is printed separately. The
    // recursion goes as deep as the tree, which the reader limits for boxes that come from a file.
    case JPX_BOX_ASSOC: {
        auto* a = static_cast<const JPXBoxAssoc*>(box);
        std::string s = "asoc(" + textOf(a->getFirstChild());
        for (uint32_t i = 0; i < a->getChildren().getCount(); ++i) s += " " + textOf(a->getChildren().get(i));
        return s + ")";
    }
    }
    return "?";
}

std::string listOf(const Jpeg2000ReaderSource& source) {
    std::string s;
    for (uint32_t i = 0; i < source.getNumBoxes(); ++i) s += (i ? " " : "") + textOf(source.getBoxList()->get(i));
    return s;
}

J2KBytes codestream() { return readJ2KTestFile("rgb-single.j2k"); }

}  // namespace

TEST(J2KBoxHeader, LengthFormsAndBounds) {
    J2KBytes payload = W::text("abcd");
    // Contents start after 8 header bytes, or 16 with the extended length. A box to the end takes
    // all that is left: 4 + 3 = 7 bytes. A length past the limit is cut and flagged, not refused:
    // with limit 10, 10 - 8 = 2 bytes remain. Lengths too small to cover their own header, such as
    // 2, 7 or an extended 15, are errors.
    struct Case {
        const char* what;
        J2KBytes bytes;
        int64_t limit;  // -1: the whole buffer
        SCStatus status;
        int64_t contentOffset, contentLength;
        bool toEnd, truncated;
    } cases[] = {
        {"normal", W::box("xml ", payload), -1, 0, 8, 4, false, false},
        {"extended length", W::box("xml ", payload, W::Length::Extended), -1, 0, 16, 4, false, false},
        {"to the end", W::concat({W::box("xml ", payload, W::Length::ToEnd), W::text("xyz")}), -1, 0, 8, 7, true, false},
        {"longer than the file", W::boxWithLBox("xml ", 100, payload), -1, 0, 8, 4, false, true},
        {"longer than its container", W::box("xml ", payload), 10, 0, 8, 2, false, true},
        {"LBox 2", W::boxWithLBox("xml ", 2, payload), -1, SC_STATUS_JP2_METADATA_READ, 0, 0, false, false},
        {"LBox 7", W::boxWithLBox("xml ", 7, payload), -1, SC_STATUS_JP2_METADATA_READ, 0, 0, false, false},
        {"header cut", W::box("xml ", payload), 6, SC_STATUS_JP2_METADATA_READ, 0, 0, false, false},
        {"XLBox below 16", [] { ByteWriter w(ByteWriter::Endian::Big); w.u32(1).str("xml ").u64(15).u32(0); return w.take(); }(),
         -1, SC_STATUS_JP2_METADATA_READ, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stream = makeMemStream(c.bytes);
        J2KBoxHeader h;
        bool found = false;
        int64_t limit = c.limit < 0 ? int64_t(c.bytes.size()) : c.limit;
        EXPECT_EQ(readJ2KBoxHeader(*stream, 0, limit, h, found), c.status);
        // After an error the header fields are not compared; the zeros in those rows are only
        // fillers.
        if (c.status != 0) continue;
        EXPECT_TRUE(found);
        EXPECT_EQ(h.type, J2K_BOX_XML);
        EXPECT_EQ(h.contentOffset, c.contentOffset);
        EXPECT_EQ(h.contentLength, c.contentLength);
        EXPECT_EQ(h.toEnd, c.toEnd);
        EXPECT_EQ(h.truncated, c.truncated);
    }
}

TEST(J2KInputBox, WalksSubBoxesInsideTheirContainerOnly) {
    // The parent holds a box whose declared length runs past the parent; the next top-level
    // box follows the parent.
    J2KBytes inner = W::boxWithLBox("lbl ", 40, W::text("abcdef"));
    // The asoc box is 8 + 14 = 22 bytes and the xml box follows at offset 22. The inner box starts
    // at 8 and declares 40 bytes, which would take it to 48, over the xml box and past the file's
    // end.
    J2KBytes file = W::concat({W::box("asoc", inner), W::xml("<a/>")});
    auto stream = makeMemStream(file);
    J2KInputBox top;
    ASSERT_EQ(top.openFirst(stream.get(), int64_t(file.size())), 0u);
    ASSERT_TRUE(top.exists());
    J2KInputBox sub;
    ASSERT_EQ(sub.openFirstSubBox(top), 0u);
    ASSERT_TRUE(sub.exists());
    EXPECT_TRUE(sub.getHeader().truncated);
    // The content is cut at the parent's end: 22 - 16 = 6 bytes. A read asking for 64 then gets
    // those 6, and the next one gets 0.
    EXPECT_EQ(sub.getRemaining(), 6);
    uint8_t buf[64];
    EXPECT_EQ(sub.read(buf, sizeof buf), 6);
    EXPECT_EQ(sub.read(buf, sizeof buf), 0);
    // Running out of boxes is not an error: openNext succeeds and exists() turns false. The xml
    // box lies after the parent, so the sub-box cursor must not find it.
    ASSERT_EQ(sub.openNext(), 0u);
    EXPECT_FALSE(sub.exists());
    // The outer cursor moves by its own box's length, so the reads made through sub do not disturb
    // it.
    ASSERT_EQ(top.openNext(), 0u);
    ASSERT_TRUE(top.exists());
    EXPECT_EQ(top.getType(), J2K_BOX_XML);
    ASSERT_EQ(top.openNext(), 0u);
    EXPECT_FALSE(top.exists());
}

TEST(JPXBoxList, BoxListsOfGDALFiles) {
    // GeoJP2 uuid box and the GMLJP2 association (label "gml.data" around a label and the XML),
    // before and after the codestream.
    struct Case { const char* name; bool uuidFirst; } cases[] = {{"geo-before.jp2", true}, {"geo-after.jp2", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source s(readJ2KTestFile(c.name));
        ASSERT_EQ(s.status, 0u);
        ASSERT_EQ(s.source.getNumBoxes(), 2u);
        // The list keeps the boxes in file order, so the two files give the same pair swapped.
        const JPXBox* uuid = s.source.getBoxList()->get(c.uuidFirst ? 0 : 1);
        const JPXBox* assoc = s.source.getBoxList()->get(c.uuidFirst ? 1 : 0);
        ASSERT_EQ(uuid->getType(), JPX_BOX_UUID);
        auto* u = static_cast<const JPXBoxUUID*>(uuid);
        ASSERT_NE(u->getID(), nullptr);
        EXPECT_TRUE(std::equal(kGeoJP2ID, kGeoJP2ID + 16, u->getID()));
        // The data holds the id, then a TIFF directory.
        ASSERT_GT(u->getData().size(), 20u);
        EXPECT_EQ(u->getData()[16], 'I');
        ASSERT_EQ(assoc->getType(), JPX_BOX_ASSOC);
        auto* a = static_cast<const JPXBoxAssoc*>(assoc);
        EXPECT_EQ(textOf(a->getFirstChild()), "lbl:gml.data");
        // The label is the first child and is not counted here; only the nested association is.
        ASSERT_EQ(a->getChildren().getCount(), 1u);
        auto* inner = static_cast<const JPXBoxAssoc*>(a->getChildren().get(0));
        ASSERT_EQ(inner->getType(), JPX_BOX_ASSOC);
        EXPECT_EQ(textOf(inner->getFirstChild()), "lbl:gml.root-instance");
        ASSERT_EQ(inner->getChildren().getCount(), 1u);
        std::string xml = textOf(inner->getChildren().get(0));
        // rfind with position 0 can match at the start only, so this tests a prefix.
        EXPECT_EQ(xml.rfind("xml:<gml:FeatureCollection", 0), 0u) << xml.substr(0, 80);
    }
    // A file without metadata boxes has an empty list.
    Source plain(readJ2KTestFile("rgb-single.jp2"));
    ASSERT_EQ(plain.status, 0u);
    EXPECT_EQ(plain.source.getNumBoxes(), 0u);
    // No boxes means an empty list, not a null one.
    ASSERT_NE(plain.source.getBoxList(), nullptr);
}

TEST(JPXBoxList, BoxListsOfBuiltFiles) {
    struct Case { const char* what; J2KBytes before, after; std::string list; } cases[] = {
        {"unknown box between two xml", W::concat({W::xml("<a/>"), W::box("free", W::text("zz")), W::xml("<b/>")}), {},
         "xml:<a/> xml:<b/>"},
        {"asoc of a label and xml", W::superBox("asoc", {W::label("name"), W::xml("<x/>")}), {},
         "asoc(lbl:name xml:<x/>)"},
        {"nlst of 10 bytes keeps two numbers", W::box("nlst", {0, 0, 0, 1, 0x80, 0, 0, 2, 0xAB, 0xCD}), {},
         "nlst:1,2147483650,"},
        {"asoc whose first box is not kept", W::superBox("asoc", {W::box("free", {}), W::nlst({7})}), {},
         "asoc(<none> nlst:7,)"},
        {"boxes after the codestream", {}, W::concat({W::label("tail"), W::box("uuid", W::text("0123456789abcdefXY"))}),
         "lbl:tail uuid:18"},
        {"empty asoc", W::box("asoc", {}), {}, "asoc(<none>)"},
    };
    // A box of a kind that is not kept leaves no entry in a list, but as the first box of an
    // association it leaves that place empty: the nlst after it does not move up. Ten nlst bytes
    // give 10 / 4 = 2 numbers, and the last two bytes are dropped. Numbers are unsigned:
    // 0x80000002 prints as 2147483650.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Source s(W::jp2File(codestream(), c.before, c.after));
        ASSERT_EQ(s.status, 0u);
        EXPECT_EQ(listOf(s.source), c.list);
    }
}

TEST(JPXBoxList, DeepAssociationsAreRefusedWithoutExhaustingTheStack) {
    auto nest = [](int depth) {
        J2KBytes b = W::label("leaf");
        // Each pass wraps all that was built so far, so the label ends at a depth equal to the
        // number of passes.
        for (int i = 0; i < depth; ++i) b = W::box("asoc", b);
        return b;
    };
    // Depth 64 is the deepest box followed: 64 nested asoc boxes put the label at depth 64.
    Source ok(W::jp2File(codestream(), nest(int(J2K_MAX_BOX_DEPTH))));
    EXPECT_EQ(ok.status, 0u);
    // One level past the limit checks the exact bound, and 5000 is deep enough to show that the
    // reader stops early instead of recursing to the label. The refusal fails the whole source,
    // not just the deep box.
    for (int depth : {int(J2K_MAX_BOX_DEPTH) + 1, 5000}) {
        SCOPED_TRACE(depth);
        Source deep(W::jp2File(codestream(), nest(depth)));
        EXPECT_EQ(deep.status, SC_STATUS_JP2_METADATA_READ);
    }
}

TEST(JPXBox, WrittenBoxesReadBackTheSame) {
    const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    JPXBoxAssoc assoc;
    assoc.setFirstChild(std::unique_ptr<JPXBox>(new JPXBoxLabel("geo")));
    // 0x01000000 shows the byte order: written or read the wrong way round it would come back as
    // 1, not 16777216.
    assoc.appendChild(std::unique_ptr<JPXBox>(new JPXBoxNList({0x01000000u, 5u})));
    assoc.appendChild(std::unique_ptr<JPXBox>(new JPXBoxXML(W::text("<r/>"))));
    JPXBoxUUID uuid(id, W::text("payload"));
    auto out = makeMemStream(J2KBytes());
    ASSERT_EQ(assoc.write(out.get(), nullptr), 0u);
    ASSERT_EQ(uuid.write(out.get(), nullptr), 0u);
    J2KBytes written(out->getData(), out->getData() + out->getDataSize());
    // The expected bytes come from the tests' own box writer, so an error made alike by the box
    // classes' write and read cannot cancel out.
    EXPECT_EQ(written, W::concat({W::superBox("asoc", {W::label("geo"), W::nlst({0x01000000u, 5u}), W::xml("<r/>")}),
                                  W::uuid(id, W::text("payload"))}));

    Source s(W::jp2File(codestream(), written));
    ASSERT_EQ(s.status, 0u);
    EXPECT_EQ(listOf(s.source), "asoc(lbl:geo nlst:16777216,5, xml:<r/>) uuid:23");
    // A uuid box that was read holds its id in its data and writes the same box again.
    auto* read = static_cast<const JPXBoxUUID*>(s.source.getBoxList()->get(1));
    // write has to take this flag into account: putting the id in front of data that already
    // starts with it would make the box 16 bytes too long.
    EXPECT_TRUE(read->dataHoldsID());
    EXPECT_TRUE(std::equal(id, id + 16, read->getID()));
    auto again = makeMemStream(J2KBytes());
    ASSERT_EQ(read->write(again.get(), nullptr), 0u);
    EXPECT_EQ(J2KBytes(again->getData(), again->getData() + again->getDataSize()), W::uuid(id, W::text("payload")));
    // Assoc boxes are not read through their own read operation.
    J2KInputBox unused;
    EXPECT_EQ(JPXBoxAssoc().read(unused), SC_STATUS_JPX_ASSOC_READ);
}
