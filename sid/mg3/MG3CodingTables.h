#pragma once
// Context tables of MG3 subblock decoding (ISO/IEC 15444-1 Tables D.1 to D.4), indexed by bits of
// a coefficient's neighbourhood word:
//
//   0x0001 below-right, 0x0002 below-left, 0x0004 above-right, 0x0008 above-left significant;
//   0x0010 right, 0x0020 left, 0x0040 above, 0x0080 below significant;
//   0x0100 right, 0x0200 left, 0x0400 above, 0x0800 below significant and positive;
//   0x1000 the coefficient has had its first refinement; 0x2000 it is significant.
//
// Zero coding reads w & 0xFF, sign coding (w >> 4) & 0xFF.

#include <cstdint>

constexpr uint32_t kMG3WordSignificant = 0x2000;
constexpr uint32_t kMG3WordRefined = 0x1000;

// Zero-coding contexts 0-8: the LL and LH table (subband 0 and (s - 1) mod 4 = 0 or 2), the HL
// table ((s - 1) mod 4 = 1, horizontal and vertical exchanged) and the HH table
// ((s - 1) mod 4 = 3).
extern const uint8_t (&kMG3ZeroCodingLL)[256];
extern const uint8_t (&kMG3ZeroCodingHL)[256];
extern const uint8_t kMG3ZeroCodingHH[256];
// Sign contexts 9-13 and the bit that the decoded sign decision is XORed with.
extern const uint8_t kMG3SignContext[256];
extern const uint8_t kMG3SignXor[256];

// The zero-coding table of a subband's orientation.
inline const uint8_t* zeroCodingTableForSubband(uint8_t subband) noexcept
{
    if (subband == 0)
        return kMG3ZeroCodingLL;
    switch ((subband - 1) & 3) {
    case 1: return kMG3ZeroCodingHL;
    case 3: return kMG3ZeroCodingHH;
    default: return kMG3ZeroCodingLL;
    }
}

// Refinement context: 16 after the first refinement, else 14 without and 15 with a significant
// neighbour.
inline int refinementContext(uint32_t w) noexcept
{
    return (w & kMG3WordRefined) ? 16 : ((w & 0xFF) == 0 ? 14 : 15);
}
