/*
 * Stores float planes as separate vectors and passes whole planes between arrays by moving those
 * vectors, without copying samples. takePlane leaves an absent plane under the same number and
 * putPlane fills that slot again, so one plane can be worked on alone and returned. Both check
 * their arguments before they change either array.
 */
#include "sid/mg2/MG2Array2D.h"

#include <algorithm>
#include <cstring>

#include "sid/mg2/MG2Status.h"

Array2D::Array2D(uint32_t numPlanes, int32_t width, int32_t height) { allocatePlanes(numPlanes, width, height); }

Array2D::~Array2D() = default;

bool Array2D::hasPlanes() const noexcept
{
    for (const auto& p : m_planes)
        if (p.empty())
            return false;
    // An array with no planes passes the loop above, so the plane count and the size are tested as
    // well.
    return !m_planes.empty() && m_width > 0 && m_height > 0;
}

void Array2D::allocatePlanes(uint32_t numPlanes, int32_t width, int32_t height, bool zero)
{
    // A width or height of 0 or less gives planes without samples; both dimensions are then stored
    // as 0 to agree with them, while the plane count is still numPlanes.
    const size_t n = (width > 0 && height > 0) ? size_t(width) * size_t(height) : 0;
    m_planes.resize(numPlanes);
    for (auto& p : m_planes) {
        if (zero)
            p.assign(n, 0.0f);
        else
            p.resize(n);
    }
    m_width = n ? width : 0;
    m_height = n ? height : 0;
}

Array2D Array2D::takePlane(uint32_t i)
{
    if (i >= m_planes.size())
        throw SCUtilException(MG2_STATUS_ARRAY_PLANE);
    Array2D out;
    out.m_planes.push_back(std::move(m_planes[i]));
    m_planes[i] = Plane();
    out.m_width = m_width;
    out.m_height = m_height;
    return out;
}

void Array2D::putPlane(uint32_t i, Array2D&& plane)
{
    if (i >= m_planes.size())
        throw SCUtilException(MG2_STATUS_ARRAY_PLANE);
    // An absent plane has no samples, so it fails the last test unless this array's own size is 0.
    if (plane.m_planes.size() != 1 || plane.m_width != m_width || plane.m_height != m_height ||
        plane.m_planes[0].size() != size_t(m_width) * size_t(m_height))
        throw SCUtilException(MG2_STATUS_PUT_PLANE);
    m_planes[i] = std::move(plane.m_planes[0]);
    plane.m_planes.clear();
}

void Array2D::copyInto(Array2D& target, int32_t column, int32_t row)
{
    if (m_planes.size() != target.m_planes.size())
        throw SCUtilException(MG2_STATUS_COPY_PLANES);
    if (column < 0 || row < 0 || int64_t(column) + m_width > target.m_width ||
        int64_t(row) + m_height > target.m_height)
        throw SCUtilException(MG2_STATUS_COPY_FIT);
    for (size_t p = 0; p < m_planes.size(); ++p) {
        if (m_planes[p].empty() || target.m_planes[p].empty())
            throw SCUtilException(MG2_STATUS_COPY_FIT);
        for (int32_t y = 0; y < m_height; ++y)
            std::memcpy(target.m_planes[p].data() + (size_t(row) + y) * size_t(target.m_width) + size_t(column),
                        m_planes[p].data() + size_t(y) * size_t(m_width), size_t(m_width) * sizeof(float));
    }
    freePlanes();
}

void Array2D::freePlanes() noexcept
{
    for (auto& p : m_planes)
        p = Plane();
}
