#pragma once
// The decoded coefficients of one subblock row (a strip) per subband, for the wavelet decoder's
// row requests. A strip holds the requested columns of every band over the rows of the subblock
// row that contains the requested row; a request for a row of another subblock row moves the
// strip there (decoding its subblocks once), a request for other columns replaces it. When the
// image has a colour transform, its inverse is applied to the first three bands of every strip
// as it is filled, so rows come out as the wavelet coefficients of each band.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3ColorTransform.h"

class DecodeBase;
class MG3ImageInfo;

struct SubbandStrip {
    int32_t x0 = 0, x1 = -1; // columns held
    int32_t y0 = 0, y1 = -1; // rows held, inclusive
    bool valid = false;
    std::vector<int32_t> data; // band-major: bands x rows x (x1 - x0 + 1)
};

class SubbandStripCache {
public:
    explicit SubbandStripCache(const MG3ImageInfo& info);

    // out[b] = column x0 of `row` of band b of the subband. The pointers stay valid until the
    // next request for the same subband; consecutive rows of one strip lie one row length apart.
    // 2009 when the subband does not exist, or row, x0 or x1 lie outside it or x0 > x1; 2012
    // when the strip cannot be allocated; the statuses of subblock decoding otherwise.
    [[nodiscard]] SCStatus getSubbandRows(DecodeBase& base, int32_t** out, uint8_t subband, uint32_t row,
                                          int32_t x0, int32_t x1);

private:
    const MG3ImageInfo& m_info;
    MG3ColorTransform m_colorTransform;
    uint16_t m_subblockSize;
    uint16_t m_numBands;
    std::vector<SubbandStrip> m_strips;
    std::vector<int32_t*> m_bandPointers;
};
