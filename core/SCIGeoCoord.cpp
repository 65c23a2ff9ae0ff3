/*
 * Holds a ground coordinate with its optional WKT text, maps pixels to the ground, and supplies
 * stateless helpers for ranges and magnified sizes. The constructors and assignment all pass the
 * text through setWKT, which turns an allocation failure into SCUtilException.
 */
#include "core/SCIGeoCoord.h"

#include <cmath>
#include <new>

#include "core/SCNumeric.h"

SCIGeoCoord::SCIGeoCoord() noexcept
    : m_x(0.0), m_y(0.0), m_xRes(1.0), m_yRes(-1.0), m_xRot(0.0), m_yRot(0.0) {}

SCIGeoCoord::SCIGeoCoord(double x, double y, double xRes, double yRes, double xRot, double yRot,
                         const char* wkt)
    : m_x(x), m_y(y), m_xRes(xRes), m_yRes(yRes), m_xRot(xRot), m_yRot(yRot) {
    setWKT(wkt);
}

SCIGeoCoord::SCIGeoCoord(const SCIGeoCoord& other)
    : m_x(other.m_x), m_y(other.m_y), m_xRes(other.m_xRes), m_yRes(other.m_yRes),
      m_xRot(other.m_xRot), m_yRot(other.m_yRot) {
    setWKT(other.getWKT());
}

SCIGeoCoord& SCIGeoCoord::operator=(const SCIGeoCoord& other) {
    if (this == &other) return *this;
    // The text goes first because it can throw; the six doubles are then still the old ones.
    setWKT(other.getWKT());
    set(other.m_x, other.m_y, other.m_xRes, other.m_yRes, other.m_xRot, other.m_yRot);
    return *this;
}

SCIGeoCoord::~SCIGeoCoord() = default;

void SCIGeoCoord::set(double x, double y, double xRes, double yRes, double xRot,
                      double yRot) noexcept {
    m_x = x;
    m_y = y;
    m_xRes = xRes;
    m_yRes = yRes;
    m_xRot = xRot;
    m_yRot = yRot;
}

void SCIGeoCoord::setWKT(const char* wkt) {
    if (wkt && wkt == getWKT()) return;
    if (!wkt) {
        m_wkt.reset();
        return;
    }
    try {
        // Copying before the swap keeps the old text if allocation fails, and keeps wkt readable
        // even when it points into that text.
        std::optional<std::string> copy(std::in_place, wkt);
        m_wkt.swap(copy);
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

SCStatus SCIGeoCoord::pixelToGeo(double col, double row, double mag, double& groundX,
                                 double& groundY) const noexcept {
    // At mag 0.5, column 10 counts as 20 full-size columns.
    const double scale = 1.0 / mag;
    groundX = m_x + (m_xRes * col + m_xRot * row) * scale;
    groundY = m_y + (m_yRot * col + m_yRes * row) * scale;
    return SC_STATUS_SUCCESS;
}

void windowLevelToRange(double window, double level, double& min, double& max) noexcept {
    // Window 256 and level 128 give min 0.5 and max 255.5.
    min = (2.0 * level - window + 1.0) * 0.5;
    max = window + min - 1.0;
}

bool isNearPowerOfTwo(double v) noexcept {
    if (!(v > 0.0) || std::isinf(v)) return false;
    int exponent = 0;
    double m = std::frexp(v, &exponent);  // m in [0.5, 1)
    // 4.02 has mantissa 0.5025, doubled to 1.005; 3.98 has 0.995 and stays. Both then compare with
    // 1.
    if (m < 0.75) m *= 2.0;
    return std::fabs(m - 1.0) < 0.01;
}

SCStatus computeDimsAtMag(uint32_t width, uint32_t height, double mag, uint32_t& w,
                          uint32_t& h) noexcept {
    // Rounding up keeps a partial last column: 1001 at 0.5 gives 501.
    w = saturateToUint32(std::ceil(width * mag));
    h = saturateToUint32(std::ceil(height * mag));
    return SC_STATUS_SUCCESS;
}
