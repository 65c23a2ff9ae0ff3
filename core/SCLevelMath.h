#pragma once
// Magnification/level conversions, signed division by powers of two, and a 32-bit byte swap.

#include <cstdint>

// A resolution level counts halvings: level 0 is magnification 1, level 1 is 0.5, level -1 is 2.

// -log2(mag) (ln mag / ln 2 in double precision).
double magnificationToFractionalLevel(double mag) noexcept;
// floor(0.5 - log2(mag)): the nearest level, halves going to the higher level. Results outside
// the signed 32-bit range are clamped to it (mag <= 0 gives INT32_MAX); NaN gives INT32_MAX,
// so that no level range ever accepts it.
int32_t magnificationToLevel(double mag) noexcept;
// 2^-level (0 or infinity where a double cannot hold it).
double levelToMagnification(int32_t level) noexcept;

// All three compute in 64 bits and never overflow. For shift <= 0 the first two return value
// shifted left by -shift, wrapped to 32 bits (0 from a shift of 32 on); check
// shiftLeftOverflows() first where that matters.
//
// value / 2^shift rounded away from zero: ceilShiftRight(5, 1) == 3, ceilShiftRight(-5, 1) == -3.
int32_t ceilShiftRight(int32_t value, int32_t shift) noexcept;
// value / 2^shift rounded towards minus infinity: floorShiftRight(-5, 1) == -3.
int32_t floorShiftRight(int32_t value, int32_t shift) noexcept;
// False for shift >= 0; for shift < 0 true when |value| >= 2^(31 + shift), i.e. when value
// shifted left by -shift may leave the signed 32-bit range (-2^30 with shift -1 counts).
bool shiftLeftOverflows(int32_t value, int32_t shift) noexcept;

// Reverses the four bytes at p in place and returns p.
uint8_t* swapByteOrder32(uint8_t* p) noexcept;
