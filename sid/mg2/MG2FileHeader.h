#pragma once
// The fixed header at the start of an MG2 file (all integers big-endian; offsets count from the
// file's first byte, which for an MG2 image embedded in an MG3 file is the first byte of its
// packet data):
//
//   0   4         "msid"
//   4   1 1 1     major version, minor version, a third version byte (kept, not interpreted)
//   7   4         number of bands B
//  11   4         number of levels L
//  15   4         width, then height of the full image (at 19)
//  23   4(3L+1)   subband offsets, in subband order; 0 for a subband without data
//       2         a marker: FF D0 + the 32-bit metadata offset + 2 more bytes;
//                 then, when those are FF D2, the region x0, y0, x1, y1 (inclusive, full-image
//                 pixels at the region's level) and its level offset R + 2 more bytes (FF D3
//                 closes the header). Any other two bytes end the header: no region.
//
// The region is what the file presents: its size is the image size and the presented image has
// L - R levels, its level 0 being level R of the encoded image.

#include <cstdint>
#include <vector>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"

class SCIOStreamInf;

struct MG2FileHeader {
    // Upper bound of the number of levels: a 32-bit coordinate halves to one pixel in 31 levels,
    // and shifts by the level stay defined.
    static constexpr uint32_t MAX_LEVELS = 31;

    uint8_t majorVersion = 1;
    uint8_t minorVersion = 0;
    uint8_t thirdVersion = 1;
    uint32_t numBands = 0;
    uint32_t numLevels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // 3L + 1 entries.
    std::vector<uint32_t> subbandOffsets;
    // 0 without the FF D0 marker.
    uint32_t metadataOffset = 0;
    bool hasRegion = false;
    // (0, 0, width - 1, height - 1) and 0 without a region.
    SCIRect region;
    int32_t levelOffset = 0;
};

// Reads a header from the stream's current position into header (defaults first).
//   8101  a short read; or a value the image cannot have: more than MAX_LEVELS levels, a width
//         or height of 0 or above 2^31 - 1, a level offset outside [0, L], a region that is
//         empty or not inside the image at its level
//   8104  the first four bytes are not "msid"
//   8105  see checkMG2Version
[[nodiscard]] SCStatus readMG2FileHeader(SCIOStreamInf& stream, MG2FileHeader& header);

// 8105 for a version above 1.1 (any major version above 1 included); 0 otherwise, major
// version 0 too.
[[nodiscard]] SCStatus checkMG2Version(const MG2FileHeader& header) noexcept;

// Reads a header from the stream's current position and gives its metadata offset (0 when it
// has none); the statuses of readMG2FileHeader.
[[nodiscard]] SCStatus readMG2MetadataOffset(SCIOStreamInf& stream, uint32_t& offset);

// The header of one subband, at the subband's offset:
//
//   0   2   FF AC
//   2   1   dither column offset, then (3) the dither row offset
//   4   4   number of blocks N (0: the subband holds nothing)
//   8       N block records of 4(B + 4) bytes: B band data offsets (0 for a band without data),
//           then x0, y0, x1, y1 (inclusive, in the subband's sample coordinates)
struct MG2SubbandHeader {
    uint8_t ditherColOffset = 0;
    uint8_t ditherRowOffset = 0;
    uint32_t numBlocks = 0;
};

// Reads a subband header from the stream's current position: 8106 without FF AC, 8101 for a
// short read.
[[nodiscard]] SCStatus readMG2SubbandHeader(SCIOStreamInf& stream, MG2SubbandHeader& header);
