#include "j2k/J2KMemoryBudget.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<uint64_t> g_budget{kJ2KDefaultMemoryBudgetBytes};

// Per-item costs in OpenJPEG 2.5 (64-bit), rounded up: a tile's coding parameters (opj_tcp_t
// with its progression and rate tables) and its codestream index entry, a component's coding
// parameters (opj_tccp_t with 97 step sizes and 33 precinct sizes), a precinct with its
// code-block array and two tag trees (four allocations), and a code-block (opj_tcd_cblk_dec_t,
// its tag-tree leaves and the segment list that packet decoding gives it). The packet iterator
// of a tile keeps one 16-bit inclusion flag per layer, resolution, component and precinct
// position (of the resolution with the most precincts).
constexpr uint64_t kBytesPerTile = 8192;
constexpr uint64_t kBytesPerTileComponent = 1152;
constexpr uint64_t kBytesPerPrecinct = 512;
constexpr uint64_t kBytesPerCodeBlock = 512;

uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint32_t log2Of(uint32_t powerOfTwo) {
    uint32_t n = 0;
    while (n < 31 && (uint32_t(1) << n) < powerOfTwo) ++n;
    return n;
}

// Items of size 2^e needed to cover [a, b) on a grid aligned at multiples of 2^e.
uint64_t cells(uint64_t a, uint64_t b, uint32_t e) {
    if (b <= a) return 0;
    return j2kCeilShift(b, e) - (a >> e);
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t saturatingMul(uint64_t a, uint64_t b) {
    return (a != 0 && b > UINT64_MAX / a) ? UINT64_MAX : a * b;
}
}  // namespace

void setJ2KMemoryBudget(uint64_t bytes) { g_budget.store(bytes); }
uint64_t getJ2KMemoryBudget() { return g_budget.load(); }

uint64_t J2KSizeHeader::getNumTiles() const {
    if (tileWidth == 0 || tileHeight == 0 || x1 <= tileX0 || y1 <= tileY0) return 0;
    return j2kCeilDiv(uint64_t(x1) - tileX0, tileWidth) * j2kCeilDiv(uint64_t(y1) - tileY0, tileHeight);
}

bool parseJ2KSizeHeader(const uint8_t* b, uint64_t size, J2KSizeHeader& out) {
    // SOC, SIZ marker, Lsiz, Rsiz, then eight 32-bit values and Csiz.
    if (size < 42 || be16(b) != 0xFF4F || be16(b + 2) != 0xFF51) return false;
    const uint32_t length = be16(b + 4);
    J2KSizeHeader s;
    s.x1 = be32(b + 8);
    s.y1 = be32(b + 12);
    s.x0 = be32(b + 16);
    s.y0 = be32(b + 20);
    s.tileWidth = be32(b + 24);
    s.tileHeight = be32(b + 28);
    s.tileX0 = be32(b + 32);
    s.tileY0 = be32(b + 36);
    s.numComponents = be16(b + 40);
    if (length < 38 + 3 * uint64_t(s.numComponents)) return false;
    out = s;
    return true;
}

uint64_t estimateJ2KHeaderBytes(const J2KSizeHeader& siz) {
    const uint64_t perTile = kBytesPerTile + uint64_t(siz.numComponents) * kBytesPerTileComponent;
    return saturatingMul(siz.getNumTiles(), perTile);
}

uint64_t estimateJ2KTileDecodeBytes(const J2KCodestreamInfo& info, uint32_t tile) {
    if (info.tilesAcross == 0 || tile >= info.getNumTiles()) return 0;
    const uint64_t tx = tile % info.tilesAcross, ty = tile / info.tilesAcross;
    // The tile on the reference grid, clipped to the image (ISO/IEC 15444-1 B-7).
    const uint64_t rx0 = std::max<uint64_t>(info.tileX0 + tx * info.tileWidth, info.x0);
    const uint64_t ry0 = std::max<uint64_t>(info.tileY0 + ty * info.tileHeight, info.y0);
    const uint64_t rx1 = std::min<uint64_t>(info.tileX0 + (tx + 1) * info.tileWidth, info.x1);
    const uint64_t ry1 = std::min<uint64_t>(info.tileY0 + (ty + 1) * info.tileHeight, info.y1);
    if (rx1 <= rx0 || ry1 <= ry0) return 0;

    // A tile whose tile-part headers give a finer coding style is set up with it.
    const J2KTileCodingBound* bound = nullptr;
    auto it = std::lower_bound(info.tileCoding.begin(), info.tileCoding.end(), tile,
                               [](const J2KTileCodingBound& b, uint32_t t) { return b.tile < t; });
    if (it != info.tileCoding.end() && it->tile == tile) bound = &*it;

    uint64_t precincts = 0, codeBlocks = 0, mostPrecincts = 0, mostResolutions = 0;
    for (const J2KComponentInfo& comp : info.components) {
        const uint64_t cx0 = j2kCeilDiv(rx0, comp.dx), cx1 = j2kCeilDiv(rx1, comp.dx);
        const uint64_t cy0 = j2kCeilDiv(ry0, comp.dy), cy1 = j2kCeilDiv(ry1, comp.dy);
        uint32_t numRes = std::max<uint32_t>(1, comp.numResolutions);
        uint32_t cbw = log2Of(comp.codeBlockWidth), cbh = log2Of(comp.codeBlockHeight);
        uint32_t maxPdx = 31, maxPdy = 31;
        mostResolutions = std::max<uint64_t>(mostResolutions, std::max<uint32_t>(1, comp.numResolutions));
        if (bound != nullptr) {
            numRes = std::max(numRes, std::min<uint32_t>(bound->numResolutions, 33));
            mostResolutions = std::max<uint64_t>(mostResolutions, numRes);
            cbw = std::min(cbw, bound->codeBlockWidthExp);
            cbh = std::min(cbh, bound->codeBlockHeightExp);
            maxPdx = bound->precinctWidthExp;
            maxPdy = bound->precinctHeightExp;
        }
        for (uint32_t r = 0; r < numRes; ++r) {
            const uint32_t level = numRes - 1 - r;
            const uint64_t x0 = j2kCeilShift(cx0, level), x1 = j2kCeilShift(cx1, level);
            const uint64_t y0 = j2kCeilShift(cy0, level), y1 = j2kCeilShift(cy1, level);
            const uint32_t pdx = std::min(
                maxPdx, r < comp.precinctWidth.size() ? log2Of(comp.precinctWidth[r]) : 15);
            const uint32_t pdy = std::min(
                maxPdy, r < comp.precinctHeight.size() ? log2Of(comp.precinctHeight[r]) : 15);
            const uint64_t bands = r == 0 ? 1 : 3;
            const uint64_t positions = saturatingMul(cells(x0, x1, pdx), cells(y0, y1, pdy));
            mostPrecincts = std::max(mostPrecincts, positions);
            precincts = saturatingAdd(precincts, saturatingMul(bands, positions));
            // Sub-bands of resolution r > 0 are half the resolution's size; code-blocks are no
            // larger than the precinct (halved for those sub-bands, B.7).
            const uint32_t bx = r == 0 ? pdx : (pdx > 0 ? pdx - 1 : 0);
            const uint32_t by = r == 0 ? pdy : (pdy > 0 ? pdy - 1 : 0);
            const uint32_t ex = std::min(cbw, bx), ey = std::min(cbh, by);
            const uint64_t bw = r == 0 ? x1 - x0 : (x1 - x0 + 1) / 2;
            const uint64_t bh = r == 0 ? y1 - y0 : (y1 - y0 + 1) / 2;
            if (bw == 0 || bh == 0) continue;
            const uint64_t perBand = (j2kCeilShift(bw, ex) + 1) * (j2kCeilShift(bh, ey) + 1);
            codeBlocks = saturatingAdd(codeBlocks, saturatingMul(bands, perBand));
        }
    }
    const uint64_t layers =
        std::max<uint64_t>(info.numLayers, bound != nullptr ? bound->numLayers : 0) + 1;
    const uint64_t inclusion = saturatingMul(
        saturatingMul(layers, mostResolutions),
        saturatingMul(info.getNumComponents(), saturatingMul(mostPrecincts, 2)));
    return saturatingAdd(saturatingAdd(saturatingMul(precincts, kBytesPerPrecinct),
                                       saturatingMul(codeBlocks, kBytesPerCodeBlock)),
                         inclusion);
}

uint64_t estimateJ2KAreaDecodeBytes(const J2KCodestreamInfo& info, uint32_t x0, uint32_t y0,
                                    uint32_t x1, uint32_t y1) {
    if (info.tileWidth == 0 || info.tileHeight == 0 || x1 <= x0 || y1 <= y0) return 0;
    // Tiles whose rectangle meets the area: columns and rows from the tile grid's origin.
    auto first = [](uint64_t v, uint64_t origin, uint64_t size) {
        return v <= origin ? 0 : (v - origin) / size;
    };
    const uint64_t c0 = first(x0, info.tileX0, info.tileWidth);
    const uint64_t r0 = first(y0, info.tileY0, info.tileHeight);
    const uint64_t c1 = std::min<uint64_t>(first(x1 - 1, info.tileX0, info.tileWidth) + 1, info.tilesAcross);
    const uint64_t r1 = std::min<uint64_t>(first(y1 - 1, info.tileY0, info.tileHeight) + 1, info.tilesDown);
    // Tiles of one size share one estimate except at the image's edges: the first, the last and
    // one inner tile of each row and column are enough.
    auto picks = [](uint64_t a, uint64_t b) {
        std::vector<uint64_t> v;
        for (uint64_t i : {a, a + 1, b - 1})
            if (i >= a && i < b && std::find(v.begin(), v.end(), i) == v.end()) v.push_back(i);
        return v;
    };
    if (c0 >= c1 || r0 >= r1) return 0;
    uint64_t most = 0;
    for (uint64_t r : picks(r0, r1))
        for (uint64_t c : picks(c0, c1))
            most = std::max(most, estimateJ2KTileDecodeBytes(info, uint32_t(r * info.tilesAcross + c)));
    // And every tile of its own coding style that the area meets.
    for (const J2KTileCodingBound& b : info.tileCoding) {
        const uint64_t c = b.tile % info.tilesAcross, r = b.tile / info.tilesAcross;
        if (c >= c0 && c < c1 && r >= r0 && r < r1)
            most = std::max(most, estimateJ2KTileDecodeBytes(info, b.tile));
    }
    return most;
}
