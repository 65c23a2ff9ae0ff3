#pragma once
// Test-side bit-plane coder of MG3 subblocks, written apart from the library's decoder: it turns
// the coefficients of one subblock (two's complement, every band) into the coded planes a plane
// store hands the decoder, arithmetic-coded through the test MQ encoder or raw, and a fake plane
// store client that serves the planes of a whole image by subband and subblock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sid/mg3/MG3PlaneStoreClient.h"
#include "support/MG3PlaneWriter.h"

// The 32 planes of every band of one subblock, band-major.
using MG3TestSubblockPlanes = std::vector<MG3TestPlane>;

struct MG3SubblockCoding {
    // Planes whose number is in rawPlanes are stored raw.
    std::vector<int> rawPlanes;
    // The last plane coded (31: lossless). Planes after it are left out, as in a truncated file.
    int lastPlane = 31;
    // When set, every band's planes start at plane 1 even when its top magnitude bits are 0.
    bool fromPlaneOne = false;
    // The coded window x0..x1, y0..y1 (inclusive, subblock coordinates); x1 < 0 means the whole
    // subblock. Coefficients outside it are not coded (a decoder gives 0 there) and are never
    // significant neighbours.
    int windowX0 = 0, windowX1 = -1, windowY0 = 0, windowY1 = -1;
};

// Zero-coding context of a coefficient with h significant horizontal, v vertical and d diagonal
// neighbours in subband `subband` (0 and odd subbands code as LL, 4n - 2 as HL, 4n as HH).
int mg3TestZeroCodingContext(int h, int v, int d, int subband);

// Codes a subblock of width x height coefficients per band (coefficients[b][y * width + x]),
// subband `subband`, over the coded window of `coding`. Magnitudes must stay below 2^30.
// When `reconstructed` is given it receives, per band, the coefficients a decoder makes of the
// planes: the kept magnitude bits, moved away from zero by half the step of the last plane (one
// less at even raster indices) when planes were left out.
MG3TestSubblockPlanes encodeMG3Subblock(const std::vector<std::vector<int32_t>>& coefficients, int width,
                                        int height, int subband, const MG3SubblockCoding& coding = {},
                                        std::vector<std::vector<int32_t>>* reconstructed = nullptr);

// Serves planes from a map keyed by (subband, subblock); subblocks without an entry have no
// planes. Counts the fetches so that tests can see what a decode read.
class MG3FakePlaneStoreClient : public MG3PlaneStoreClient {
public:
    explicit MG3FakePlaneStoreClient(uint16_t numBands) : MG3PlaneStoreClient(nullptr, nullptr), m_numBands(numBands) {}

    void setPlanes(uint8_t subband, uint32_t subblock, MG3TestSubblockPlanes planes)
    {
        m_planes[{subband, subblock}] = std::move(planes);
    }
    // Every fetch fails with this status from now on (0: none).
    void setFailure(SCStatus status) { m_failure = status; }

    bool hasPlanes(uint8_t subband, uint32_t first, uint32_t last) override;
    SCStatus getSubblockPlanes(uint8_t subband, uint32_t subblock, MG3PlaneRecord* records) override;

    int getFetchCount() const { return m_fetches; }
    const std::vector<std::pair<uint8_t, uint32_t>>& getFetched() const { return m_fetched; }

private:
    uint16_t m_numBands;
    std::map<std::pair<uint8_t, uint32_t>, MG3TestSubblockPlanes> m_planes;
    SCStatus m_failure = 0;
    int m_fetches = 0;
    std::vector<std::pair<uint8_t, uint32_t>> m_fetched;
};
