#pragma once
// Image information of a chosen geometry for plane-store and ordering tests.

#include <cstdint>

#include "sid/mg3/MG3ImageInfo.h"

// width x height pixels, `levels` levels, subblocks of S x S, `bands` bands, 32 planes per band.
MG3ImageInfo mg3TestImageInfo(uint32_t width, uint32_t height, uint8_t levels, uint16_t S, uint16_t bands = 1);
