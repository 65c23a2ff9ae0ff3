#pragma once
// The image record of an MG3 image (metadata packet of kind 3): its ground position and
// resolution, a 32-bit value, and optional no-data and background pixels.
//
// Bytes (big-endian): flags u8 (bit 0 geo, bit 1 value, bit 2 no-data pixel, bit 3 background
// pixel; above 15 refused), then when their bits are set: d0..d5 (IEEE doubles: d0 upper-left
// x, d1 upper-left y, d2 and d3 unused, d4 x resolution, d5 y resolution), the value u32, the
// no-data pixel record and the background pixel record.
//
// Pixel record: band count u16, sample kind u8 (5 unsigned 8-bit, 6 signed 8-bit, 7 unsigned
// 16-bit, 8 signed 16-bit), then one value per band in the kind's width. Any other kind gives no
// pixel (and the rest of the record is not read).

#include <cstdint>
#include <memory>

#include "core/SCIPixel.h"
#include "core/SCUtilException.h"
#include "io/SCIOStreamReader.h"

class MG3ImageRecord {
public:
    MG3ImageRecord() = default;

    // Reads the record from the stream's position; the pixels get the colour space of the SID
    // colour code. 2001 on a short read, 2005 for flags above 15, 2012 when memory is short.
    [[nodiscard]] SCStatus read(SCIOStreamInf& stream, uint8_t colorCode);

    bool hasGeo() const { return m_hasGeo; }
    // d0..d5 (zero without geo).
    double getGeo(int i) const { return m_geo[i]; }
    double getUpperLeftX() const { return m_geo[0]; }
    double getUpperLeftY() const { return m_geo[1]; }
    double getXResolution() const { return m_geo[4]; }
    double getYResolution() const { return m_geo[5]; }
    bool hasValue() const { return m_hasValue; }
    uint32_t getValue() const { return m_value; }
    // Null when the record has none (or its kind gave none).
    const SCIPixel* getNoDataPixel() const { return m_noData.get(); }
    const SCIPixel* getBackgroundPixel() const { return m_background.get(); }

    // Forgets pixels whose band count is not `bands`: a pixel that does not fit the image is
    // treated as absent.
    void dropPixelsNotMatching(uint16_t bands);

private:
    bool m_hasGeo = false;
    double m_geo[6] = {0, 0, 0, 0, 0, 0};
    std::unique_ptr<SCIPixel> m_noData;
    std::unique_ptr<SCIPixel> m_background;
    bool m_hasValue = false;
    uint32_t m_value = 0;
};

// Reads one pixel record; out (owned by the caller) is null for kinds other than 5 to 8, with
// status 0. 2001 on a short read, 2012 when memory is short.
[[nodiscard]] SCStatus readMG3PixelRecord(SCIOStreamReader& reader, SCIPixel*& out, SCIColorSpace colorSpace);
