#pragma once
// Test-side integer 5/3 wavelet of MG3 images, written apart from the library: the forward
// analysis of a whole band into the 4L + 1 subbands (per level: along rows, then down columns)
// and a direct reference synthesis of any level from a full set of subbands, with the residual
// subbands added, for comparison with the pipelined decoder.

#include <cstddef>
#include <cstdint>
#include <vector>

// One subband's coefficients, row by row.
struct MG3TestSubband {
    int32_t width = 0, height = 0;
    std::vector<int64_t> data;
    int64_t& at(int32_t x, int32_t y) { return data[size_t(y) * size_t(width) + size_t(x)]; }
    int64_t at(int32_t x, int32_t y) const { return data[size_t(y) * size_t(width) + size_t(x)]; }
};

// Subband sizes of an image of width x height with `levels` levels (index = subband number).
std::vector<MG3TestSubband> makeMG3Subbands(int32_t width, int32_t height, int levels);

// pixels (width x height, row by row) into 4L + 1 subbands. The residual subbands are 0, or, with
// `residuals`, each level's low-pass band leaves a small pattern of both signs in its residual
// subband and the coarser levels analyse the rest (what a decoder adds back gives the same band).
std::vector<MG3TestSubband> forwardMG353(const std::vector<int64_t>& pixels, int32_t width, int32_t height,
                                        int levels, bool residuals = false);

// The image at decode level d (-d extra levels with zero details when d < 0; subband 0 plus
// subband 1 at d = L) from the subbands, with its size in width and height.
std::vector<int64_t> inverseMG353(const std::vector<MG3TestSubband>& subbands, int32_t width, int32_t height,
                                  int levels, int decodeLevel, int32_t& outWidth, int32_t& outHeight);
