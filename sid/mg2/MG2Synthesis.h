#pragma once
// One-dimensional inverse of the irreversible 9/7 wavelet of ISO/IEC 15444-1 (Annex F), without
// its final scaling step: the MG2 subband weights take its place.

#include <cstdint>

// Synthesises positions first to last (inclusive) of a parent line of lowCount + highCount
// samples into output[0 .. last - first]. Position 2n is low sample n and 2n + 1 high sample n.
// `low` addresses low sample max(0, ceil((first - 3) / 2)) and `high` high sample
// max(0, ceil((first - 5) / 2)), consecutive samples `stride` floats apart; they must hold the
// samples up to min((last + 3) / 2, count - 1), the support that the child rectangles of the
// decoder's trees give. Beyond the ends of the line the samples are mirrored as in the
// symmetric extension of ISO/IEC 15444-1 (whole-sample, about the first and the last sample),
// repeatedly for lines shorter than the filter. Each lifting step is computed in double
// precision and stored as single, so that any split of a line gives the same floats.
void synthesize97Line(float* output, int32_t first, int32_t last, const float* low, const float* high, int32_t stride,
                      int32_t lowCount, int32_t highCount);

// The same synthesis down every column of two row-major child planes at once: output row r
// (first + r of the parent, outStride floats apart) gets, in each of its `width` columns, what
// synthesize97Line gives for that column. `low` and `high` address the first column of low
// sample max(0, ceil((first - 3) / 2)) and high sample max(0, ceil((first - 5) / 2)), rows
// lowStride and highStride floats apart. Bit-identical to the line form; it works on whole rows
// so that no column is read with a large stride.
void synthesize97Columns(float* output, int32_t outStride, int32_t first, int32_t last, const float* low,
                         int32_t lowStride, const float* high, int32_t highStride, int32_t width, int32_t lowCount,
                         int32_t highCount);
