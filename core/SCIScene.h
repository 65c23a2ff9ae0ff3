#pragma once
// A requested rectangle of an image stage, in pixels of the image at a magnification.

#include <cstdint>

// Five doubles: upper-left column x and row y, width and height, and the magnification at
// which they count (1 full resolution, 0.5 half, 2 double). Positions may be fractional; whole
// rows and columns come from floor(v + 0.5) of the edges, so halves round up and the column
// count is floor(x + width + 0.5) - floor(x + 0.5). Integer results are saturated to the
// int32 range, and NaN gives 0 (see SCNumeric.h).
class SCIScene {
public:
    // All zero with magnification -1: the blank value of a scene not filled yet.
    SCIScene() noexcept;
    SCIScene(double x, double y, double width, double height, double magnification) noexcept;
    SCIScene(const SCIScene& other) noexcept = default;
    SCIScene& operator=(const SCIScene& other) noexcept = default;

    double getUpperLeftCol() const noexcept { return m_x; }
    double getUpperLeftRow() const noexcept { return m_y; }
    double getNumCols() const noexcept { return m_width; }
    double getNumRows() const noexcept { return m_height; }
    double getMagnification() const noexcept { return m_magnification; }
    // Exclusive ends: x + width and y + height.
    double getEndCol() const noexcept { return m_x + m_width; }
    double getEndRow() const noexcept { return m_y + m_height; }

    int32_t getUpperLeftColInt() const noexcept;   // floor(x + 0.5)
    int32_t getUpperLeftRowInt() const noexcept;   // floor(y + 0.5)
    int32_t getNumColsInt() const noexcept;        // floor(x + width + 0.5) - floor(x + 0.5)
    int32_t getNumRowsInt() const noexcept;        // floor(y + height + 0.5) - floor(y + 0.5)
    int32_t getLowerRightColInt() const noexcept;  // floor(x + width + 0.5) - 1, inclusive
    int32_t getLowerRightRowInt() const noexcept;  // floor(y + height + 0.5) - 1, inclusive

    // True when any of the five doubles differs; a NaN on either side counts as different.
    bool operator!=(const SCIScene& other) const noexcept;
    bool operator==(const SCIScene& other) const noexcept { return !(*this != other); }

private:
    double m_x;
    double m_y;
    double m_width;
    double m_height;
    double m_magnification;
};
