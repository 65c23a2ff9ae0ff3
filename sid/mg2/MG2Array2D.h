#pragma once
// A stack of equally sized float planes, the storage of the MG2 decoder's subband nodes.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/SCUtilException.h"

// An allocator whose value-less construction leaves floats uninitialised, so that planes that
// are about to be overwritten are not zeroed first.
template <class T>
struct MG2UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = MG2UninitAllocator<U>;
    };
    MG2UninitAllocator() = default;
    template <class U>
    MG2UninitAllocator(const MG2UninitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};

// Planes are row-major with a row stride equal to their width. A plane that is absent (never
// made, or taken over by another array) has no samples.
class Array2D {
public:
    Array2D() = default;
    // numPlanes planes of width x height samples, all 0. Throws std::bad_alloc.
    Array2D(uint32_t numPlanes, int32_t width, int32_t height);
    virtual ~Array2D();
    Array2D(Array2D&&) noexcept = default;
    Array2D& operator=(Array2D&&) noexcept = default;
    Array2D(const Array2D&) = delete;
    Array2D& operator=(const Array2D&) = delete;

    uint32_t getNumPlanes() const noexcept { return uint32_t(m_planes.size()); }
    int32_t getWidth() const noexcept { return m_width; }
    int32_t getHeight() const noexcept { return m_height; }
    int32_t getStride() const noexcept { return m_width; }
    // True when every plane is present.
    bool hasPlanes() const noexcept;
    // Null for an absent plane or i not below getNumPlanes().
    float* getPlane(uint32_t i) noexcept { return i < m_planes.size() && !m_planes[i].empty() ? m_planes[i].data() : nullptr; }
    const float* getPlane(uint32_t i) const noexcept
    {
        return i < m_planes.size() && !m_planes[i].empty() ? m_planes[i].data() : nullptr;
    }

    // (Re)makes numPlanes planes of width x height samples: zeros, or with zero false samples
    // the caller overwrites.
    void allocatePlanes(uint32_t numPlanes, int32_t width, int32_t height, bool zero = true);
    // A one-plane array that takes over plane i (which becomes absent here); throws 8001 when i
    // is not a plane number.
    Array2D takePlane(uint32_t i);
    // Gives a one-plane array of exactly this array's size back as plane i; throws 8001 for a
    // bad i, 8017 for another size.
    void putPlane(uint32_t i, Array2D&& plane);
    // Copies every plane into target's planes with its first sample at (column, row) of the
    // target, then frees its own planes. Throws 8019 when the plane counts differ and 8018 when
    // the planes do not fit inside the target's.
    void copyInto(Array2D& target, int32_t column, int32_t row);
    // Frees every plane (the plane count stays).
    void freePlanes() noexcept;

protected:
    using Plane = std::vector<float, MG2UninitAllocator<float>>;
    std::vector<Plane> m_planes;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
