/*
 * Builds deterministic inputs for SID tests: computed pixel planes, and byte vectors assembled by
 * the metadata, MG2 and MG3 writers. The functions keep no state, and a placed MG2 file gets its
 * position through the same metadata builder that tests can call directly.
 */
#include "support/SIDTestFiles.h"

#include "support/ClassicalMetadataWriter.h"
#include "support/MG2Writer.h"
#include "support/MG3PacketWriter.h"

std::vector<std::vector<int64_t>> sidGridPixels(uint32_t w, uint32_t h, int bands) {
    std::vector<std::vector<int64_t>> px(size_t(bands), std::vector<int64_t>(size_t(w) * h));
    for (int b = 0; b < bands; ++b)
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                px[size_t(b)][size_t(y) * w + x] =
                    (x % 8 == 0 || y % 8 == 0) ? 250 : int64_t(20 + (x * (3 + b) + y * (5 - b) + 40 * b) % 220);
    return px;
}

std::vector<uint8_t> placementMetadata(double x, double y, double resolution) {
    return ClassicalMetadataWriter()
        .f64Vector("IMAGE::XY_ORIGIN", {x, y})
        .f64("IMAGE::X_RESOLUTION", resolution)
        .f64("IMAGE::Y_RESOLUTION", resolution)
        .bytes();
}

std::vector<uint8_t> placedMG2File(uint32_t width, uint32_t height, uint32_t levels, double x, double y,
                                   uint32_t blockSize) {
    MG2Writer w(width, height, levels, 3);
    if (blockSize != 0) w.setBlockSize(blockSize);
    w.metadata = placementMetadata(x, y);
    return w.build().vector();
}

std::vector<uint8_t> mg3GeoRecord(double x, double y, double xRes, double yRes, const std::vector<uint8_t>& noData,
                                  const std::vector<uint8_t>& background) {
    const double geo[6] = {x, y, 0, 0, xRes, yRes};
    // Bit 1 is always set; both optional records together give 1 | 4 | 8 = 13.
    const uint8_t flags = uint8_t(1 | (noData.empty() ? 0 : 4) | (background.empty() ? 0 : 8));
    return encodeMG3ImageRecord(flags, geo, 0, noData, background);
}
