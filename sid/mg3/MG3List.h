#pragma once
// The ordered list that the packet database, the container and the metadata support share.

#include <list>
#include <new>

#include "core/SCUtilException.h"

// MG3List keeps its elements in insertion order. It owns the elements themselves but not what
// pointer elements point to: their owners delete them. Appending reports allocation failure as
// false instead of throwing, so callers can turn it into their own status.
template <typename T>
class MG3List {
public:
    using Iterator = typename std::list<T>::iterator;
    using ConstIterator = typename std::list<T>::const_iterator;

    MG3List() = default;
    virtual ~MG3List() = default;
    MG3List(const MG3List&) = default;
    MG3List& operator=(const MG3List&) = default;

    // False when memory is short (the list is then unchanged).
    [[nodiscard]] bool append(const T& value) noexcept
    {
        try {
            m_items.push_back(value);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    void clear() noexcept { m_items.clear(); }

    Iterator begin() noexcept { return m_items.begin(); }
    Iterator end() noexcept { return m_items.end(); }
    ConstIterator begin() const noexcept { return m_items.begin(); }
    ConstIterator end() const noexcept { return m_items.end(); }

    T& front() { return m_items.front(); }
    const T& front() const { return m_items.front(); }
    T& back() { return m_items.back(); }
    const T& back() const { return m_items.back(); }

private:
    std::list<T> m_items;
};

template <typename T>
using MG3ListIterator = typename MG3List<T>::Iterator;
template <typename T>
using MG3ListConstIterator = typename MG3List<T>::ConstIterator;
