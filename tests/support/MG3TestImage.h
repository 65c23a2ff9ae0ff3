#pragma once
// Image header values and image information of a chosen geometry for plane-store, ordering and
// decoder tests.

#include <cstdint>

#include "sid/mg3/MG3ImageInfo.h"

// Header values of width x height pixels, `levels` levels, subblocks of S x S and `bands` bands:
// image 1, 32 planes per band, unsigned 8-bit samples (0 to 255), colour code 10, no colour
// transform. Tests that need another sample type or colour set those fields on the result.
MG3ImageHeaderValues mg3TestHeader(uint32_t width, uint32_t height, uint8_t levels, uint16_t S, uint16_t bands = 1);

// The image information of mg3TestHeader(width, height, levels, S, bands).
MG3ImageInfo mg3TestImageInfo(uint32_t width, uint32_t height, uint8_t levels, uint16_t S, uint16_t bands = 1);
