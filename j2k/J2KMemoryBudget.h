#pragma once
// A bound on the memory that OpenJPEG may set up for one codestream, checked before it is asked
// to.
//
// OpenJPEG sizes its structures from the codestream header, not from the file: reading the
// main header allocates coding parameters for every tile and component, and decoding any area
// of a tile sets up the precincts and code-blocks of the whole tile at every resolution. A
// file of a few hundred bytes can declare a single tile of 10^13 samples, or 65535 tiles of
// 16384 components, and OpenJPEG then allocates until memory runs out (or for minutes). The
// estimates below follow OpenJPEG 2.5's allocations with the coding style of the main header
// (COD, COC); a codestream whose estimate exceeds the budget is refused with 50907 before
// OpenJPEG sees it.
//
// The budget is process-wide (default kDefaultBytes, which admits single-tile RGB images of
// about 50000 x 50000 samples); setJ2KMemoryBudget lowers or raises it, e.g. for a fuzz run.

#include <cstdint>

#include "core/SCUtilException.h"
#include "j2k/J2KCodestreamInfo.h"

constexpr uint64_t kJ2KDefaultMemoryBudgetBytes = uint64_t(1) << 30;

void setJ2KMemoryBudget(uint64_t bytes);
uint64_t getJ2KMemoryBudget();

// The fields of an SIZ segment (ISO/IEC 15444-1 A.5.1) that size OpenJPEG's header structures.
struct J2KSizeHeader {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;              // XOsiz, YOsiz, Xsiz, Ysiz
    uint32_t tileX0 = 0, tileY0 = 0, tileWidth = 0, tileHeight = 0;  // XTOsiz, YTOsiz, XTsiz, YTsiz
    uint32_t numComponents = 0;                          // Csiz
    // Tiles across times tiles down; 0 when the tiling is not valid (OpenJPEG refuses it).
    uint64_t getNumTiles() const;
};

// Parses SOC and SIZ from the first bytes of a codestream (at least 4 + Lsiz - 2 of them).
// False when they are not there or the segment is shorter than its component count needs.
bool parseJ2KSizeHeader(const uint8_t* bytes, uint64_t size, J2KSizeHeader& out);

// Bytes OpenJPEG allocates for the main header of such a codestream: per tile its coding
// parameters and index, per tile and component the component's coding parameters.
uint64_t estimateJ2KHeaderBytes(const J2KSizeHeader& siz);

// Bytes OpenJPEG sets up to decode any part of tile `tile` (row-major) with the coding style of
// info's main header: precincts and code-blocks of every component at every resolution, and the
// segment lists of its code-blocks. 0 for a tile index out of range.
uint64_t estimateJ2KTileDecodeBytes(const J2KCodestreamInfo& info, uint32_t tile);

// The largest tile estimate over the tiles that meet the reference-grid area [x0, x1) x
// [y0, y1): OpenJPEG decodes one tile at a time.
uint64_t estimateJ2KAreaDecodeBytes(const J2KCodestreamInfo& info, uint32_t x0, uint32_t y0,
                                    uint32_t x1, uint32_t y1);
