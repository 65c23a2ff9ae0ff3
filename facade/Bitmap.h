#pragma once
// A small 24-bit bitmap for the facade: rows of blue-green-red pixels, each row padded to a
// multiple of 4 bytes, with lock and unlock of rectangles as imaging toolkits offer them.

#include <cstdint>
#include <vector>

namespace SarvoCompressedImage {

// A rectangle of pixels: upper-left corner and size.
struct Rectangle {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

enum class ImageLockMode { ReadOnly = 1, WriteOnly = 2, ReadWrite = 3 };

// What a lock hands out: the first byte of the locked rectangle's first row and the distance
// in bytes between the starts of two rows. Valid until the matching UnlockBits.
struct BitmapData {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
    uint8_t* Scan0 = nullptr;
};

class Bitmap {
public:
    // Throws std::invalid_argument for a width or height below 1, std::length_error when the
    // pixel memory would exceed 2^31 - 1 bytes, std::bad_alloc when it cannot be had.
    // Pixels start black.
    Bitmap(int32_t width, int32_t height);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Bytes per row: 3 x width rounded up to a multiple of 4.
    int32_t Stride() const { return m_stride; }

    // Locks a rectangle for access. Throws std::invalid_argument when the rectangle does not lie
    // inside the bitmap or is empty, and std::logic_error while another lock is held.
    BitmapData LockBits(const Rectangle& rect, ImageLockMode mode);
    // Ends the lock that `data` came from. Throws std::logic_error when nothing is locked.
    void UnlockBits(const BitmapData& data);
    bool IsLocked() const { return m_locked; }

    struct Color {
        uint8_t R, G, B;
        bool operator==(const Color& o) const { return R == o.R && G == o.G && B == o.B; }
    };
    // One pixel's colour; throws std::out_of_range outside the bitmap.
    Color GetPixel(int32_t x, int32_t y) const;
    // The whole pixel memory: Height() rows of Stride() bytes.
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    int32_t m_width;
    int32_t m_height;
    int32_t m_stride;
    bool m_locked = false;
    std::vector<uint8_t> m_bytes;
};

}  // namespace SarvoCompressedImage
