#include "core/SCIScene.h"

#include <cmath>

#include "core/SCNumeric.h"

SCIScene::SCIScene() noexcept : SCIScene(0.0, 0.0, 0.0, 0.0, -1.0) {}

SCIScene::SCIScene(double x, double y, double width, double height, double magnification) noexcept
    : m_x(x), m_y(y), m_width(width), m_height(height), m_magnification(magnification) {}

int32_t SCIScene::getUpperLeftColInt() const noexcept { return roundHalfUpToInt32(m_x); }
int32_t SCIScene::getUpperLeftRowInt() const noexcept { return roundHalfUpToInt32(m_y); }

// The counts are differences of the rounded edges, taken in double so that no intermediate
// integer can overflow; the floors are exact for every value an image can have.
int32_t SCIScene::getNumColsInt() const noexcept {
    return saturateToInt32(std::floor(m_x + m_width + 0.5) - std::floor(m_x + 0.5));
}

int32_t SCIScene::getNumRowsInt() const noexcept {
    return saturateToInt32(std::floor(m_y + m_height + 0.5) - std::floor(m_y + 0.5));
}

int32_t SCIScene::getLowerRightColInt() const noexcept {
    return saturateToInt32(std::floor(m_x + m_width + 0.5) - 1.0);
}

int32_t SCIScene::getLowerRightRowInt() const noexcept {
    return saturateToInt32(std::floor(m_y + m_height + 0.5) - 1.0);
}

bool SCIScene::operator!=(const SCIScene& other) const noexcept {
    // Written with == so that a NaN, which equals nothing, makes the scenes differ.
    return !(m_x == other.m_x && m_y == other.m_y && m_width == other.m_width &&
             m_height == other.m_height && m_magnification == other.m_magnification);
}
