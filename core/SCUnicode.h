#pragma once
// Conversions between UTF-16 and UTF-8 (ISO/IEC 10646, RFC 3629) for file paths.

#include <cstdint>

// Outcome of a conversion. On anything but OK both cursors point at the start of the
// character that stopped the conversion; everything before it has been converted.
enum SCUTFResult : int {
    SC_UTF_OK = 0,                // all of the source was converted
    SC_UTF_SOURCE_EXHAUSTED = 1,  // the source ends inside a character
    SC_UTF_TARGET_EXHAUSTED = 2,  // the target has no room for the next character
    SC_UTF_SOURCE_ILLEGAL = 3,    // an illegal sequence (strict mode) or malformed UTF-8
};

// flags: 0 is strict; any other value is lenient.
constexpr int SC_UTF_STRICT = 0;
constexpr int SC_UTF_LENIENT = 1;

// UTF-16 to UTF-8. In strict mode an unpaired surrogate stops with SC_UTF_SOURCE_ILLEGAL; in
// lenient mode it is written as its own three-byte form. A high surrogate as the last unit
// gives SC_UTF_SOURCE_EXHAUSTED in both modes.
SCUTFResult convertUTF16ToUTF8(const uint16_t** source, const uint16_t* sourceEnd, uint8_t** target,
                               uint8_t* targetEnd, int flags) noexcept;

// UTF-8 to UTF-16. Overlong forms, encoded surrogates, values above U+10FFFF and stray
// continuation bytes give SC_UTF_SOURCE_ILLEGAL in either mode; a sequence cut off by the end of
// the source gives SC_UTF_SOURCE_EXHAUSTED. A character that needs two units is written only
// when both fit.
SCUTFResult convertUTF8ToUTF16(const uint8_t** source, const uint8_t* sourceEnd, uint16_t** target,
                               uint16_t* targetEnd, int flags) noexcept;

// True when the length bytes at sequence form exactly one well-formed UTF-8 character
// (length 1 to 4, matching what the lead byte announces).
bool isLegalUTF8(const uint8_t* sequence, int length) noexcept;
