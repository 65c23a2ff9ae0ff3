#pragma once
// The description of a JPEG 2000 codestream, as read from its main header (SIZ, COD, COC;
// ISO/IEC 15444-1 Annex A).
//
// Coordinates are on the reference grid unless a member says otherwise; every "end" is
// exclusive. A component's samples at resolution reduction `level` lie on its own grid at
// ceil(x / (dx * 2^level)) (ISO/IEC 15444-1 B.2 and B.5); getComponentArea() gives that area.

#include <cstdint>
#include <vector>

// Progression order as the COD marker codes it (SGcod byte 0); Unknown for any other value
// (OpenJPEG reports it and reads on).
enum class J2KProgression : uint8_t { LRCP = 0, RLCP = 1, RPCL = 2, PCRL = 3, CPRL = 4, Unknown = 255 };

// An area on some grid: origin and size.
struct J2KArea {
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct J2KComponentInfo {
    uint32_t depth = 0;        // bits per sample (1 to 38)
    bool isSigned = false;
    uint32_t dx = 1;           // horizontal and vertical subsampling (XRsiz, YRsiz)
    uint32_t dy = 1;
    // The component's area at full resolution on its own grid (Sdims of the component).
    J2KArea area;
    // Coding style of the main header (COD, overridden by this component's COC).
    uint32_t numResolutions = 1;  // wavelet levels + 1
    bool reversible = true;       // 5/3 reversible (true) or 9/7 irreversible wavelet
    uint32_t codeBlockWidth = 64;   // in samples
    uint32_t codeBlockHeight = 64;
    bool usePrecincts = false;      // precinct sizes given explicitly (Scod bit 0)
    // Precinct sizes in samples per resolution, index 0 the lowest resolution; with
    // usePrecincts false every entry is 2^15 (the maximal precinct).
    std::vector<uint32_t> precinctWidth;
    std::vector<uint32_t> precinctHeight;
};

// The finest coding style that the tile-part headers of one tile give it (COD and COC segments,
// over all of its components): what OpenJPEG may have to set up for the tile beyond the main
// header's style. Exponents are log2 of sizes in samples.
struct J2KTileCodingBound {
    uint32_t tile = 0;
    uint32_t numLayers = 0;       // the most quality layers of its COD segments
    uint32_t numResolutions = 0;  // the most resolutions of any segment
    uint32_t codeBlockWidthExp = 31;   // the smallest code-block exponents
    uint32_t codeBlockHeightExp = 31;
    uint32_t precinctWidthExp = 31;    // the smallest explicit precinct exponents
    uint32_t precinctHeightExp = 31;
};

struct J2KCodestreamInfo {
    // Image area on the reference grid: [x0, x1) x [y0, y1) (XOsiz, YOsiz, Xsiz, Ysiz).
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
    // Tiling: origin (XTOsiz, YTOsiz), size (XTsiz, YTsiz) and count across and down.
    uint32_t tileX0 = 0;
    uint32_t tileY0 = 0;
    uint32_t tileWidth = 0;
    uint32_t tileHeight = 0;
    uint32_t tilesAcross = 0;
    uint32_t tilesDown = 0;
    // Coding style of the main header.
    uint32_t numLayers = 0;
    J2KProgression progression = J2KProgression::LRCP;
    bool multiComponentTransform = false;  // RCT/ICT over components 0 to 2 (SGcod byte 4)
    // The smallest number of wavelet levels over all components (numResolutions - 1).
    uint32_t minLevels = 0;

    std::vector<J2KComponentInfo> components;
    // Tiles whose tile-part headers carry COD or COC segments, in increasing tile order.
    std::vector<J2KTileCodingBound> tileCoding;

    uint32_t getNumComponents() const { return static_cast<uint32_t>(components.size()); }
    uint32_t getNumTiles() const { return tilesAcross * tilesDown; }
    // Area of component c after discarding `level` resolution levels, on the component's
    // grid at that resolution. c must be below getNumComponents().
    J2KArea getComponentArea(uint32_t c, uint32_t level) const;
    // Largest component height times largest component width at full resolution, in 64 bits.
    uint64_t getLargestComponentArea() const;
};

// ceil(value / 2^shift) for non-negative values, shift up to 63.
uint64_t j2kCeilShift(uint64_t value, uint32_t shift);
// ceil(a / b) for b > 0.
uint64_t j2kCeilDiv(uint64_t a, uint64_t b);
