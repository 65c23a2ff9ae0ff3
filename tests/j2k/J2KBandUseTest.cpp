// Reads through a band selection decode only the components of the bands shown, and still give
// opj_decompress's pixels: with and without a colour transform over the first three components
// (four-mct.j2k and four.j2k, scripts/make-j2k-fixtures.sh), and a direct read afterwards
// decodes every band again.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "J2KReaderTestUtil.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "filters/SCIBandSelectFilter.h"
#include "j2k/J2KImageReader.h"
#include "j2k/JPCReader.h"

namespace {

// Reads the scene through a band selection of three bands of reader into 8-bit planes.
SCStatus readBands(J2KImageReader& reader, const std::array<int, 3>& bands, const SCIScene& scene,
                   uint32_t cols, uint32_t rows, std::vector<std::vector<uint8_t>>& planes)
{
    SCIBandSelectFilter* filter = SCIBandSelectFilter::create();
    if (filter == nullptr)
        return SC_STATUS_NO_MEMORY;
    SCIImageStage* inputs[3] = {&reader, &reader, &reader};
    SCStatus status = filter->initialize(inputs, bands.data(), 3, SCI_COLORSPACE_RGB);
    planes.assign(3, std::vector<uint8_t>(size_t(cols) * rows, 0xEE));
    void* data[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
    if (status == SC_STATUS_SUCCESS) {
        SCIPixel pixel(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
        SCISceneBuffer buffer(pixel, cols, rows, data);
        status = filter->read(scene, buffer);
    }
    filter->release();
    return status;
}

} // namespace

TEST(J2KBandUse, BandSelectionDecodesOnlyTheComponentsShown)
{
    struct Case {
        const char* file;
        std::array<int, 3> bands;
        std::vector<uint16_t> decoded;  // bands of the reader that the decode delivers
    };
    const std::vector<Case> cases = {
        {"four-mct.j2k", {0, 1, 2}, {0, 1, 2}},
        {"four-mct.j2k", {2, 0, 1}, {0, 1, 2}},
        // One component of the transform: the codec decodes all three and delivers the one.
        {"four-mct.j2k", {1, 1, 1}, {1}},
        {"four-mct.j2k", {3, 3, 3}, {3}},
        {"four-mct.j2k", {3, 1, 2}, {1, 2, 3}},
        {"four.j2k", {0, 1, 2}, {0, 1, 2}},
        {"four.j2k", {3, 0, 0}, {0, 3}},
        {"four.j2k", {2, 2, 2}, {2}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.file) + " bands " + std::to_string(tc.bands[0]) +
                     std::to_string(tc.bands[1]) + std::to_string(tc.bands[2]));
        SCStatus status;
        RefPtr<J2KImageReader> reader =
            openJ2K(std::string(SARVO_TEST_DATA_DIR) + "/j2k/" + tc.file, status);
        ASSERT_EQ(status, SC_STATUS_SUCCESS);
        auto* jpc = dynamic_cast<JPCReader*>(reader->getPreviousStage());
        ASSERT_NE(jpc, nullptr);
        for (int32_t level : {0, 1}) {
            SCOPED_TRACE(level);
            const uint32_t cols = level == 0 ? 40 : 20, rows = level == 0 ? 30 : 15;
            const std::string name = std::string(tc.file) == "four-mct.j2k"
                                         ? std::string(SARVO_TEST_DATA_DIR) + "/j2k/four-mct.r"
                                         : j2kReaderDataPath("four-j2k.r");
            const std::string oracle = name + std::to_string(level) + ".rawl";
            const std::vector<RawPlane> want =
                readRawl(oracle, {cols, cols, cols, cols}, {rows, rows, rows, rows}, 1, false);
            std::vector<std::vector<uint8_t>> planes;
            ASSERT_EQ(readBands(*reader, tc.bands, SCIScene(0, 0, cols, rows, level == 0 ? 1.0 : 0.5),
                                cols, rows, planes),
                      SC_STATUS_SUCCESS);
            EXPECT_EQ(jpc->getDecodedBands(), tc.decoded);
            for (size_t b = 0; b < 3; ++b) {
                size_t mismatches = 0;
                for (uint32_t i = 0; i < cols * rows; ++i)
                    mismatches += planes[b][i] != want[size_t(tc.bands[b])].samples[i];
                EXPECT_EQ(mismatches, 0u) << "output band " << b;
            }
        }
        std::vector<std::vector<uint8_t>> planes;
        ASSERT_EQ(readBands(*reader, tc.bands, SCIScene(0, 0, 40, 30, 1.0), 40, 30, planes),
                  SC_STATUS_SUCCESS);
        EXPECT_EQ(jpc->getDecodedBands(), tc.decoded);

        // The hint holds for the band selection's read only.
        ScenePlanes all;
        ASSERT_EQ(readScene(*reader, SCIScene(0, 0, 40, 30, 1.0), all), SC_STATUS_SUCCESS);
        EXPECT_EQ(jpc->getDecodedBands(), (std::vector<uint16_t>{0, 1, 2, 3}));
    }
}
