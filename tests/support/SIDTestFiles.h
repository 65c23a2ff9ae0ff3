#pragma once
// Small SID test images shared by the SID reader, facade and fixture tests: known pixels, MG2
// files placed on the ground, and MG3 image records.

#include <cstdint>
#include <vector>

// bands planes of w x h samples (row by row): gradients that differ per band, with a grid line
// of 250 every 8 pixels, all in 20..250 (nowhere near black, which mosaics may treat as no
// data), so that a wrong band, row or column shows.
std::vector<std::vector<int64_t>> sidGridPixels(uint32_t w, uint32_t h, int bands);

// Classical metadata placing an image's upper-left pixel at (x, y) on the ground, with square
// pixels of `resolution` ground units.
std::vector<uint8_t> placementMetadata(double x, double y, double resolution = 2.0);

// An MG2 file of three bands whose pixels decode as zeros, with classical metadata placing its
// upper-left pixel at (x, y) with 2-unit pixels; subbands cut into blocks of blockSize (0: one
// block each).
std::vector<uint8_t> placedMG2File(uint32_t width, uint32_t height, uint32_t levels, double x, double y,
                                   uint32_t blockSize = 0);

// An MG3 image record (metadata kind 3) with the position of the upper-left pixel and the
// resolutions, and the no-data and background pixel records when given (encodeMG3PixelRecord).
std::vector<uint8_t> mg3GeoRecord(double x, double y, double xRes, double yRes,
                                  const std::vector<uint8_t>& noData = {},
                                  const std::vector<uint8_t>& background = {});
