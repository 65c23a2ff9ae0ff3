#pragma once
// Owner of one array allocated with new[]: scratch arrays of filters and decoders.

#include <cstddef>
#include <new>

#include "core/SCUtilException.h"

// Frees the array with delete[] when destroyed or given another. Not copyable.
template <class T>
class SCArrayHolder {
public:
    SCArrayHolder() noexcept = default;
    explicit SCArrayHolder(T* array) noexcept : m_array(array) {}
    ~SCArrayHolder() { reset(); }
    SCArrayHolder(const SCArrayHolder&) = delete;
    SCArrayHolder& operator=(const SCArrayHolder&) = delete;

    T* get() const noexcept { return m_array; }
    T& operator[](size_t i) const noexcept { return m_array[i]; }
    explicit operator bool() const noexcept { return m_array != nullptr; }

    // Frees the held array and holds array instead (null for none).
    void reset(T* array = nullptr) noexcept
    {
        delete[] m_array;
        m_array = array;
    }
    // Gives up ownership: returns the array and holds none.
    T* release() noexcept
    {
        T* array = m_array;
        m_array = nullptr;
        return array;
    }
    // Replaces the held array by a new value-initialised one of count elements; 8 when it
    // cannot be allocated (the old array is then kept).
    [[nodiscard]] SCStatus allocate(size_t count) noexcept
    {
        T* array = new (std::nothrow) T[count]();
        if (array == nullptr)
            return SC_STATUS_NO_MEMORY;
        reset(array);
        return SC_STATUS_SUCCESS;
    }

private:
    T* m_array = nullptr;
};
