#pragma once
// Test-side MG2 encoder: turns 8-bit pixels into the coded subbands of an MG2Writer, written
// from the format description independently of the library's decoder. Colour (grey, RGB into
// Y I Q, CMYK into Y I Q and a black plane), the forward 9/7 lifting of ISO/IEC 15444-1 without
// its scaling, the subband weights, quantisation to the decoder's reconstruction points (with
// the dither pattern added where the decoder subtracts it), and symbol coding with stuffing.
//
// Only the dither table is shared with the library: it is fixed data that any encoder of the
// format must use as the decoder does.

#include <cstdint>
#include <vector>

#include "support/MG2Writer.h"

struct MG2EncodeOptions {
    uint32_t levels = 3;
    // The quantisation step of every subband as the decoder applies it at level 0: the stored
    // band step divided by the subband's weight. Fine steps (0.05 and below) make 8-bit decodes
    // exact; steps around 2 to 8 give about 1 to 2 bits per pixel on natural images.
    float step = 0.02f;
    // Every subband cut into blocks of at most blockSize x blockSize samples; 0: one block.
    uint32_t blockSize = 0;
    // Tile size in every band; 0: one tile across (down) the block.
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    // The decoder subtracts a dither pattern from band 0 unless the file says IMAGE::NO_DITHER;
    // false encodes for a decoder that does not.
    bool dither = true;
};

// planes: numBands planes (1 grey, 3 R G B, 4 C M Y K) of width x height samples, row-major.
MG2Writer encodeMG2Image(const std::vector<std::vector<uint8_t>>& planes, uint32_t width, uint32_t height,
                         const MG2EncodeOptions& options);
