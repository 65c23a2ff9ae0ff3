#pragma once
// The 8-byte head of an MG3 file: the letters "msid" and four version bytes (3, 0, 26 and a
// fourth of at most 116, compared as a signed byte, so 0x80 to 0xFF pass too).

#include <cstdint>

#include "core/SCUtilException.h"
#include "io/SCIOStreamInf.h"

class MG3FileVersion {
public:
    // 3, 0, 26, 116: what this system writes.
    MG3FileVersion() = default;
    MG3FileVersion(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) : m_bytes{b0, b1, b2, b3} {}

    // Reads the head at the stream's position. 2001 when fewer than 8 bytes come; 2006 when the
    // magic is not "msid" or the version is not supported (the bytes are kept either way).
    [[nodiscard]] SCStatus read(SCIOStreamInf& stream);
    // 2002 when fewer than 8 bytes are written.
    [[nodiscard]] SCStatus write(SCIOStreamInf& stream) const;
    bool isSupported() const;

    uint8_t getByte(int i) const { return m_bytes[i & 3]; }

private:
    uint8_t m_bytes[4] = {3, 0, 26, 116};
};
