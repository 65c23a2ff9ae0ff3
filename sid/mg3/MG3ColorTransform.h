#pragma once
// The reversible three-band colour transforms of MG3 images. An image names one transform code;
// the decoder applies the inverse of that code to the first three bands of every subband strip it
// decodes, so the transforms work on wavelet coefficients, not on pixels.
//
// Codes: 1 none; 4 and 7 colorTransform4; 10 and 13 colorTransform10, its exact inverse. Every
// rounding is the exact floor R(v) = floor((v + 8192) / 16384) of a 64-bit product; results are
// wrapped to 32 bits only when stored.

#include <cstdint>

class MG3ImageInfo;

// 1 -> 1, 4 -> 10, 7 -> 13, 10 -> 4, 13 -> 7; any other code -> 254 (no transform exists).
uint8_t inverseColorTransformCode(uint8_t code) noexcept;

// True for the codes that have a transform or are the identity (1, 4, 7, 10, 13).
bool isKnownColorTransformCode(uint8_t code) noexcept;

// One sample of bands 0, 1 and 2, in place. (0, 0, 0) stays (0, 0, 0) in both.
void colorTransform10(int32_t& band0, int32_t& band1, int32_t& band2) noexcept;
void colorTransform4(int32_t& band0, int32_t& band1, int32_t& band2) noexcept;

// Transform `count` samples of bands 0, 1 and 2 (sample k of band b at bands[b][k x step]) by
// code: 1 and unknown codes do nothing, 4 and 7 colorTransform4, 10 and 13 colorTransform10.
// Nothing happens with fewer than three bands.
void applyColorTransform(uint8_t code, int32_t* const* bands, uint16_t bandCount, int32_t step,
                         int64_t count) noexcept;

// The transform that undoes an image's colour transform code, for the subband strip cache.
class MG3ColorTransform {
public:
    // imageCode is the image's colour transform code; active when it is not 1.
    MG3ColorTransform(uint8_t imageCode, uint16_t bandCount) noexcept;
    // The image's code and band count.
    explicit MG3ColorTransform(const MG3ImageInfo& info) noexcept;

    bool isActive() const noexcept { return m_active; }
    // The code applied: the inverse of the image's code (1 when inactive).
    uint8_t getCode() const noexcept { return m_code; }

    // Applies the inverse transform to count samples of the first three of bands (step 1).
    void apply(int32_t* const* bands, int64_t count) const noexcept
    {
        if (m_active)
            applyColorTransform(m_code, bands, m_bandCount, 1, count);
    }

private:
    uint8_t m_code;
    uint16_t m_bandCount;
    bool m_active;
};
