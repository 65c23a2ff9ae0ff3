#pragma once
// The bit-plane decoder of one MG3 subblock: every band of the subblock is stored as up to 32
// bit planes (plane p carries magnitude bit 31 - p; plane 0 would be the sign bit and is never
// decoded). A band's present planes from its first one up to the first gap are decoded, one
// raster pass over the coded window per plane; each coefficient takes one decision per plane
// (a refinement bit once it is significant, else a significance bit and, on 1, a sign bit),
// either arithmetic-coded with context modelling (SCMQDecoder, contexts carried from plane to
// plane of a band) or stored raw. Coefficients are sign-magnitude while planes are decoded and
// two's complement afterwards, the magnitudes of non-zero coefficients moved half a step of the
// last decoded plane away from zero (one less at even raster positions).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sid/mg3/MG3PlaneTypes.h"
#include "sid/mg3/MG3SubblockGeometry.h"

class SCMQDecoder;

// The state a subblock's decoding works over: the geometry, the per-band plane range, and one
// block of neighbourhood words (a border of two words on every side, so that marking and context
// formation need no bounds tests) for each of up to three bands decoded side by side, reused
// band after band and subblock after subblock.
class Subblock {
public:
    static constexpr int kPlanesPerBand = 32;
    // Word blocks for up to three bands decoded side by side.
    static constexpr int kWordBlocks = 3;
    // The word blocks an image of numBands bands uses.
    static constexpr int wordBlocksFor(uint32_t numBands) noexcept
    {
        return numBands < uint32_t(kWordBlocks) ? int(numBands) : kWordBlocks;
    }

    Subblock() = default;
    // Throws SCUtilException(8) when memory is short.
    explicit Subblock(const SubblockGeometry& geometry) { reset(geometry); }
    virtual ~Subblock() = default;
    Subblock(const Subblock&) = delete;
    Subblock& operator=(const Subblock&) = delete;

    // Takes over a new subblock's geometry; the word blocks grow when they must. Throws
    // SCUtilException(8) when memory is short.
    void reset(const SubblockGeometry& geometry);

    const SubblockGeometry& getGeometry() const noexcept { return m_geometry; }
    // The planes decoded for a band: first..last (first > last when none).
    uint8_t getFirstPlane(uint16_t band) const noexcept { return m_first[band]; }
    uint8_t getLastPlane(uint16_t band) const noexcept { return m_last[band]; }

protected:

    void clearWords(int block) noexcept;
    uint32_t* wordAt(int block, int32_t x, int32_t y) noexcept
    {
        return m_words[block].data() + size_t(y + 2) * m_wordStride + size_t(x + 2);
    }

    SubblockGeometry m_geometry;
    int32_t m_wordStride = 0;
    const uint8_t* m_zeroCoding = nullptr;
    std::vector<uint32_t> m_words[kWordBlocks];
    std::vector<uint8_t> m_first;
    std::vector<uint8_t> m_last;
};

class SubblockDecode : public Subblock {
public:
    using Subblock::Subblock;

    // Decodes all bands of the subblock from records (numBands x 32 of them, band-major) into
    // bandBuffers[b] (the coefficient (0, 0) of the subblock, rows `stride` coefficients apart).
    // The subblock's whole width x height of every band is written: coefficients outside the
    // window are 0. Raw planes shorter than their window read the missing bits as 0; an
    // arithmetic-coded plane shorter than its decisions reads 1 bits past its end.
    void decode(const MG3PlaneRecord* records, int32_t* const* bandBuffers, int32_t stride) noexcept;

private:
    // The planes of `count` bands (at most kWordBlocks) side by side, band k in word block k,
    // then their reconstruction.
    void decodeBands(const MG3PlaneRecord* records, int32_t* const* bandBuffers, int32_t stride,
                     const uint16_t* bands, int count) noexcept;
    // The arithmetic-coded planes plane[k] (plane number planeNumber[k]) of the lanes k listed in
    // `lanes`, decoded together.
    void decodeArithmeticPlanes(SCMQDecoder* mq, const MG3PlaneRecord* const* plane, const int* planeNumber,
                                uint32_t* const* coefficients, int32_t stride, const int* lanes, int count) noexcept;
    void decodeRawPlane(const MG3PlaneRecord& record, uint32_t mask, uint32_t* coefficients, int32_t stride,
                        int block) noexcept;
    void reconstruct(uint16_t band, int32_t* coefficients, int32_t stride) noexcept;
};
