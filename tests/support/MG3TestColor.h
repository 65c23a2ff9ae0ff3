#pragma once
// Test-side reversible colour transforms of MG3 images, written apart from the library: the
// writer applies the transform an image's code names to the first three bands of its wavelet
// coefficients (codes 4 and 7 the forward form, 10 and 13 its inverse), and the decoder undoes
// it. R(v) = floor((v + 8192) / 16384) on exact 64-bit products.

#include <cstdint>

// Applies the transform of `code` to one triple in place (1 and unknown codes: nothing).
void mg3TestColorTransform(uint8_t code, int64_t& band0, int64_t& band1, int64_t& band2);
