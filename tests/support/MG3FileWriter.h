#pragma once
// Test-side writer of whole MG3 files from known pixels, sharing no transform, coding or colour
// code with the library: pixels go through the test's forward 5/3 wavelet (support/MG3Wavelet53),
// the image's colour transform on the first three bands' coefficients (support/MG3TestColor),
// the test bit-plane coder with its own MQ encoder and raw planes (support/MG3SubblockEncoder),
// the plane writer in any layout and header form (support/MG3PlaneWriter), and the packet writer
// (support/MG3PacketWriter): the file head, a header packet and the planeset packet of image 1.

#include <cstdint>
#include <vector>

#include "support/MG3PlaneWriter.h"

struct MG3FileWriterOptions {
    uint8_t levels = 2;
    uint16_t subblockSize = 16;
    uint8_t colorTransform = 1; // 1 none, 4, 7, 10 or 13
    uint8_t precision = 8;      // 8 (unsigned 8-bit samples) or 16 (unsigned 16-bit)
    MG3PlaneWriterOptions planes; // layout, header form, 16-bit values, ordering
    std::vector<int> rawPlanes;   // plane numbers stored raw in every subblock
    int lastPlane = 31;           // planes after it are left out (a truncated, lossy file)
    // Fill in the header's sample range from the precision (0 .. 2^precision - 1) unless set.
    int32_t minValue = 0;
    int32_t maxValue = -1;
};

struct MG3WrittenFile {
    std::vector<uint8_t> bytes;
    MG3TestGeometry geometry;
};

// bandPixels[b][y * width + x]; 1 band is grey, 3 RGB, 4 or more multispectral.
MG3WrittenFile writeMG3File(const std::vector<std::vector<int64_t>>& bandPixels, uint32_t width, uint32_t height,
                            const MG3FileWriterOptions& options);
