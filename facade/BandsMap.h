#pragma once
// Which one-based bands of an image become the red, green and blue of an extracted bitmap.

#include <cstdint>

namespace SarvoCompressedImage {

class BandsMap {
public:
    int32_t Red() const { return m_red; }
    int32_t Green() const { return m_green; }
    int32_t Blue() const { return m_blue; }
    void Red(int32_t band) { m_red = band; }
    void Green(int32_t band) { m_green = band; }
    void Blue(int32_t band) { m_blue = band; }

private:
    int32_t m_red = 1;
    int32_t m_green = 2;
    int32_t m_blue = 3;
};

// The band presets: true colour uses bands 1, 2, 3; near-infrared false colour shows band 4 as
// red and bands 2 and 3 as green and blue.
enum class DisplayTypeEnum : int32_t { TrueColor = 0, NIRRed = 1 };

}  // namespace SarvoCompressedImage
