/*
 * Owns the pixel memory of a 24-bit bitmap and hands out direct pointers into it, one lock at a
 * time. The constructor fixes the size and stride that LockBits and GetPixel use for their bounds
 * and offsets.
 */
#include "facade/Bitmap.h"

#include <limits>
#include <stdexcept>

namespace SarvoCompressedImage {

Bitmap::Bitmap(int32_t width, int32_t height) : m_width(width), m_height(height), m_stride(0) {
    if (width < 1 || height < 1) {
        throw std::invalid_argument("bitmap size must be at least 1 x 1");
    }
    // Width 5 needs 15 bytes and gets 16. In 64 bits neither this nor the product below can wrap,
    // so the limit test sees true sizes.
    const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
    const uint64_t bytes = stride * static_cast<uint64_t>(height);
    if (stride > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        throw std::length_error("bitmap too large");
    }
    m_stride = static_cast<int32_t>(stride);
    m_bytes.assign(static_cast<size_t>(bytes), 0);
}

BitmapData Bitmap::LockBits(const Rectangle& rect, ImageLockMode mode) {
    (void)mode;  // the memory is always readable and writable
    if (m_locked) {
        throw std::logic_error("bitmap already locked");
    }
    // Widened first, since X + Width could overflow 32 bits before the test sees it.
    const int64_t x1 = static_cast<int64_t>(rect.X) + rect.Width;
    const int64_t y1 = static_cast<int64_t>(rect.Y) + rect.Height;
    if (rect.X < 0 || rect.Y < 0 || rect.Width < 1 || rect.Height < 1 || x1 > m_width ||
        y1 > m_height) {
        throw std::invalid_argument("lock rectangle outside the bitmap");
    }
    m_locked = true;
    BitmapData data;
    data.Width = rect.Width;
    data.Height = rect.Height;
    data.Stride = m_stride;
    // Points into m_bytes, so writes need no copying back on unlock; the stride stays the whole
    // bitmap's, whatever the rectangle's width.
    data.Scan0 = m_bytes.data() + static_cast<size_t>(rect.Y) * static_cast<size_t>(m_stride) +
                 static_cast<size_t>(rect.X) * 3;
    return data;
}

void Bitmap::UnlockBits(const BitmapData& data) {
    (void)data;
    if (!m_locked) {
        throw std::logic_error("bitmap not locked");
    }
    m_locked = false;
}

Bitmap::Color Bitmap::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        throw std::out_of_range("pixel outside the bitmap");
    }
    const uint8_t* p =
        m_bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(m_stride) + size_t(x) * 3;
    // Memory order is blue, green, red.
    return Color{p[2], p[1], p[0]};
}

}  // namespace SarvoCompressedImage
