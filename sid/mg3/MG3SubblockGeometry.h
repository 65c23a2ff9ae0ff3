#pragma once
// Where one subblock lies and which of its coefficients are coded: the subblock's size and the
// window of coefficients (in the subblock's own coordinates) that fall inside the image's crop
// window once it is carried down to the subblock's subband. Coefficients outside the window are
// not coded and decode as 0; the coded planes follow the window in raster order.

#include <cstdint>

class MG3ImageInfo;

// The range of a subband's coefficients (along one axis) that the pixel range lo..hi of an image
// of `size` pixels reaches after `shift` halvings. high selects the high-pass half. A shift of 0
// (or less, which the geometry cannot carry further) keeps lo..hi.
void subbandCoefficientRange(int32_t shift, bool high, int32_t size, int32_t lo, int32_t hi,
                             int32_t& outLo, int32_t& outHi) noexcept;

struct SubblockGeometry {
    uint16_t numBands = 0;
    uint8_t subband = 0;
    uint32_t subblock = 0;
    uint16_t width = 0; // the subblock's size in coefficients
    uint16_t height = 0;
    int32_t extraWord = 0; // carried from the image information
    // The coded window, inclusive; empty as x0 = 1, x1 = 0 (likewise y).
    int32_t x0 = 1, x1 = 0, y0 = 1, y1 = 0;

    SubblockGeometry() = default;
    // The geometry of subblock `number` of `subband`. A subblock that does not exist has size
    // 0 x 0 and an empty window.
    SubblockGeometry(const MG3ImageInfo& info, uint8_t subband, uint32_t number);

    bool isWindowEmpty() const noexcept { return x1 < x0 || y1 < y0; }
};
