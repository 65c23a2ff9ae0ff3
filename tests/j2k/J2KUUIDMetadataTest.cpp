// Metadata of the three uuid boxes (classical records, the "MSIG" geo block, the GeoJP2 TIFF
// directory) as it reaches a JPEG 2000 reader: GDAL's GeoJP2 files against gdalinfo, blocks and
// records injected into a JP2 file with the test box writer.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <ogr_srs_api.h>

#include "J2KReaderTestUtil.h"
#include "core/SCIGeoCoord.h"
#include "j2k/J2KImageReader.h"
#include "j2k/J2KStatus.h"
#include "j2k/J2KUUIDMetadata.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataEntry.h"
#include "support/ByteWriter.h"
#include "support/J2KBoxWriter.h"

namespace {

using W = J2KBoxWriter;

// An "MSIG" block (little-endian, short header) with one geo chunk of the six doubles
// x resolution, x rotation, y rotation, y resolution (positive north-up), x, y; or, with
// chunkType other than 0, one chunk of that type.
J2KBytes msigBlock(const double values[6], uint8_t chunkType = 0)
{
    ByteWriter w(ByteWriter::Endian::Little);
    w.str("MSIG").u16(1).zeros(8).u8(1).u8(0);
    w.u8(chunkType).u8(0).u32(48);
    for (int i = 0; i < 6; ++i)
        w.f64(values[i]);
    w.zeros(6);
    return w.take();
}

// A classical record stream (big-endian): version 1, then the records, then IMAGE::EOM.
class ClassicalStream {
public:
    ClassicalStream() : m_w(ByteWriter::Endian::Big) { m_w.i16(1).u16(0); }
    ClassicalStream& f64(const std::string& name, std::vector<double> values)
    {
        head(name, 7, uint32_t(values.size()));
        for (double v : values)
            m_w.f64(v);
        return *this;
    }
    ClassicalStream& text(const std::string& name, const std::string& value)
    {
        head(name, 5, 1);
        m_w.cstr(value);
        return *this;
    }
    J2KBytes bytes()
    {
        head("IMAGE::EOM", 3, 1);
        m_w.u32(0);
        return m_w.take();
    }

private:
    void head(const std::string& name, uint32_t type, uint32_t count)
    {
        m_w.u32(0).cstr(name).u32(type).u32(count).u32(1).u32(count);
    }
    ByteWriter m_w;
};

J2KBytes codestream() { return readJ2KTestFile("rgb-single.j2k"); }

void expectCoord(const SCIGeoCoord& g, double x, double y, double xRes, double yRes, double xRot,
                 double yRot)
{
    EXPECT_DOUBLE_EQ(g.getX(), x);
    EXPECT_DOUBLE_EQ(g.getY(), y);
    EXPECT_DOUBLE_EQ(g.getXRes(), xRes);
    EXPECT_DOUBLE_EQ(g.getYRes(), yRes);
    EXPECT_DOUBLE_EQ(g.getXRot(), xRot);
    EXPECT_DOUBLE_EQ(g.getYRot(), yRot);
}

bool sameSystem(const char* a, const char* b)
{
    OGRSpatialReferenceH sa = OSRNewSpatialReference(a);
    OGRSpatialReferenceH sb = OSRNewSpatialReference(b);
    const bool same = sa && sb && OSRIsSame(sa, sb);
    OSRDestroySpatialReference(sa);
    OSRDestroySpatialReference(sb);
    return same;
}

} // namespace

TEST(J2KUUIDMetadata, GeoJP2BoxesOfGDALGiveWhatGdalinfoReports)
{
    for (const char* name : {"geo-before", "geo-after"}) {
        SCOPED_TRACE(name);
        std::ifstream oracle(j2kReaderDataPath(std::string(name) + ".gdalinfo.txt"));
        double gt[6];
        for (double& v : gt)
            oracle >> v;
        std::string wkt;
        std::getline(oracle >> std::ws, wkt);
        ASSERT_TRUE(oracle) << "oracle does not read";

        SCStatus status;
        RefPtr<J2KImageReader> reader =
            openJ2K(std::string(SARVO_TEST_DATA_DIR) + "/j2k/" + name + ".jp2", status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        const SCIGeoCoord& g = reader->getGeoCoord();
        EXPECT_FALSE(reader->isGeoCoordImplicit());
        // gdalinfo gives the corner of the first pixel; the reader, its centre (pixel is area).
        expectCoord(g, gt[0] + gt[1] / 2, gt[3] + gt[5] / 2, gt[1], gt[5], gt[2], gt[4]);
        ASSERT_NE(g.getWKT(), nullptr);
        EXPECT_TRUE(sameSystem(g.getWKT(), wkt.c_str())) << g.getWKT();
    }
}

TEST(J2KUUIDMetadata, MSIGBlockInJP2GivesItsCoordinate)
{
    const double first[6] = {2.0, 0.25, 0.5, 3.0, 1000.0, 5000.0};
    const double second[6] = {9.0, 0.0, 0.0, 9.0, -1.0, -1.0};
    J2KBytes truncated = msigBlock(first);
    truncated.resize(40);
    struct Case {
        const char* name;
        J2KBytes before, after;
        bool found;
    };
    const std::vector<Case> cases = {
        {"one block before the codestream", W::uuid(kJ2KMSIGUUID, msigBlock(first)), {}, true},
        {"one block after the codestream", {}, W::uuid(kJ2KMSIGUUID, msigBlock(first)), true},
        {"the first of two wins",
         W::concat({W::uuid(kJ2KMSIGUUID, msigBlock(first)), W::uuid(kJ2KMSIGUUID, msigBlock(second))}), {}, true},
        // A chunk of an unknown type: the block is not used, the open goes on.
        {"a bad block is ignored", W::uuid(kJ2KMSIGUUID, msigBlock(first, 7)), {}, false},
        {"a truncated block is ignored",
         W::uuid(kJ2KMSIGUUID, truncated), {}, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        MemJ2K j2k = openJ2KBytes(W::jp2File(codestream(), tc.before, tc.after));
        ASSERT_EQ(j2k.status, SC_STATUS_SUCCESS);
        const SCIGeoCoord& g = j2k.reader->getGeoCoord();
        EXPECT_EQ(j2k.reader->isGeoCoordImplicit(), !tc.found);
        if (tc.found) {
            expectCoord(g, 1000.0, 5000.0, 2.0, -3.0, 0.25, 0.5);
            EXPECT_EQ(g.getWKT(), nullptr);
        } else {
            expectCoord(g, 0.0, 44.0, 1.0, -1.0, 0.0, 0.0);  // the default of a 67 x 45 image
        }
    }
}

TEST(J2KUUIDMetadata, ClassicalRecordsReachTheReaderAndLaterBoxesWin)
{
    const J2KBytes records = ClassicalStream()
                                 .text("USER::Survey", "harbour 1998")
                                 .f64("IMAGE::XY_ORIGIN", {100.0, 200.0})
                                 .f64("IMAGE::X_RESOLUTION", {2.0})
                                 .f64("IMAGE::Y_RESOLUTION", {3.0})
                                 .bytes();
    // An id equal to the classical one up to the zero byte at index 12 counts as the same id.
    uint8_t alias[16];
    std::copy(kJ2KClassicalMetadataUUID, kJ2KClassicalMetadataUUID + 13, alias);
    alias[13] = 1, alias[14] = 2, alias[15] = 3;
    const double msig[6] = {5.0, 0.0, 0.0, 5.0, 7.0, 8.0};
    struct Case {
        const char* name;
        J2KBytes boxes;
        double x, y, xRes, yRes;
    };
    const std::vector<Case> cases = {
        {"records alone", W::uuid(kJ2KClassicalMetadataUUID, records), 100, 200, 2, -3},
        {"an id that matches up to its zero byte", W::uuid(alias, records), 100, 200, 2, -3},
        // Read after the records whatever the order in the file, the block replaces their position.
        {"an MSIG block before the records",
         W::concat({W::uuid(kJ2KMSIGUUID, msigBlock(msig)), W::uuid(kJ2KClassicalMetadataUUID, records)}), 7, 8, 5, -5},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        MemJ2K j2k = openJ2KBytes(W::jp2File(codestream(), tc.boxes));
        ASSERT_EQ(j2k.status, SC_STATUS_SUCCESS);
        const SCIMetadataEntry* entry = nullptr;
        ASSERT_EQ(j2k.reader->getMetadata().get("USER::Survey", entry), SC_STATUS_SUCCESS);
        expectCoord(j2k.reader->getGeoCoord(), tc.x, tc.y, tc.xRes, tc.yRes, 0, 0);
        // The image-describing records became properties and left the reader's metadata.
        EXPECT_FALSE(j2k.reader->getMetadata().has("IMAGE::XY_ORIGIN"));
    }
}

TEST(J2KUUIDMetadata, PayloadsThatDoNotParseAddNothing)
{
    const double geo[6] = {1, 0, 0, 1, 0, 0};
    J2KBytes records = ClassicalStream().f64("IMAGE::XY_ORIGIN", {1.0, 2.0}).bytes();
    records.resize(records.size() - 9);  // cut inside the end record
    struct Case {
        const char* name;
        SCStatus (*read)(const uint8_t*, size_t, SCIMetadataDatabase&);
        J2KBytes payload;
        SCStatus status;
    };
    const std::vector<Case> cases = {
        {"MSIG with an unknown chunk", readMSIGPayload, msigBlock(geo, 3), SC_STATUS_JP2_MSIG},
        {"MSIG without its magic", readMSIGPayload, W::text("MSIX0000000000000000"), SC_STATUS_JP2_MSIG},
        {"MSIG empty", readMSIGPayload, {}, SC_STATUS_JP2_MSIG},
        {"GeoJP2 that is no TIFF file", readGeoJP2Payload, W::text("not a tiff file"), SC_STATUS_FAILURE},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        SCIMetadataDatabase db;
        EXPECT_EQ(tc.read(tc.payload.data(), tc.payload.size(), db), tc.status);
        EXPECT_EQ(db.getCount(), 0u);
    }
    SCIMetadataDatabase db;
    EXPECT_NE(readClassicalMetadataPayload(records.data(), records.size(), db), SC_STATUS_SUCCESS);
}
