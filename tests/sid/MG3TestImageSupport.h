#pragma once
// Shared set-up of the MG3 decoder tests: image information for a size and level count, and a
// fake plane store filled from per-subband coefficients by the test-side subblock coder.

#include <cstdint>
#include <random>
#include <vector>

#include "sid/mg3/MG3ImageInfo.h"
#include "support/MG3SubblockEncoder.h"
#include "support/MG3TestColor.h"
#include "support/MG3TestImage.h"
#include "support/MG3Wavelet53.h"

namespace mg3test {

// Signed 16-bit samples (data type 8) unless dataType says otherwise; colour code 10 for three
// bands, 1 for any other count.
inline MG3ImageHeaderValues header(uint32_t w, uint32_t h, uint8_t levels, uint16_t S, uint16_t bands,
                                   uint8_t colorTransform = 1, uint32_t dataType = 8)
{
    MG3ImageHeaderValues v = mg3TestHeader(w, h, levels, S, bands);
    v.dataType = dataType;
    v.minValue = dataType == 8 ? -32768 : 0;
    v.maxValue = dataType == 8 ? 32767 : 255;
    v.colorCode = bands == 3 ? 10 : 1;
    v.colorTransform = colorTransform;
    return v;
}

// Codes every subblock of every subband (bands x subbands of coefficients; the image's colour
// transform code applied to the first three bands first, as a writer does) into the client.
inline void fillClient(MG3FakePlaneStoreClient& client, const MG3ImageInfo& info,
                       const std::vector<std::vector<MG3TestSubband>>& bandSubbands, std::mt19937& rng,
                       bool mixRawPlanes)
{
    const uint16_t bands = info.getNumBands();
    const uint32_t S = info.getSubblockSize();
    for (uint8_t s = 0; s < info.getNumSubbands(); ++s) {
        const MG3SubbandInfo& sb = info.getSubband(s);
        for (uint32_t r = 0; r < sb.rows; ++r)
            for (uint32_t c = 0; c < sb.columns; ++c) {
                const uint32_t w = std::min(S, sb.width - c * S), h = std::min(S, sb.height - r * S);
                std::vector<std::vector<int32_t>> coef(bands, std::vector<int32_t>(size_t(w) * h));
                for (uint16_t b = 0; b < bands; ++b)
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                            coef[b][y * w + x] = int32_t(bandSubbands[b][s].at(int32_t(c * S + x), int32_t(r * S + y)));
                if (info.getColorTransform() != 1 && bands >= 3)
                    for (size_t i = 0; i < coef[0].size(); ++i) {
                        int64_t a = coef[0][i], b = coef[1][i], c = coef[2][i];
                        mg3TestColorTransform(info.getColorTransform(), a, b, c);
                        coef[0][i] = int32_t(a);
                        coef[1][i] = int32_t(b);
                        coef[2][i] = int32_t(c);
                    }
                MG3SubblockCoding coding;
                if (mixRawPlanes)
                    for (int p = 1; p < 32; ++p)
                        if (rng() % 3 == 0)
                            coding.rawPlanes.push_back(p);
                client.setPlanes(s, info.getSubblockIndex(s, r, c), encodeMG3Subblock(coef, int(w), int(h), s, coding));
            }
    }
}

}  // namespace mg3test
