#include "metadata/SCIMetadataDatabase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "metadata/SCIMetadataTags.h"

SCIMetadataDatabase::SCIMetadataDatabase() = default;

SCIMetadataDatabase::SCIMetadataDatabase(const SCIMetadataDatabase& other) {
    // A copy of a valid database cannot meet a duplicate, so a failure means memory ran out.
    // A copy that lost records must never pass for a whole one.
    // The slots own their records by plain pointer and a constructor that throws runs no
    // destructor: records copied before a failure are freed here.
    SCStatus status;
    try {
        status = addAll(other);
    } catch (...) {
        removeAll();
        throw;
    }
    if (status != SC_STATUS_SUCCESS) {
        removeAll();
        throw SCUtilException(status);
    }
}

SCIMetadataDatabase& SCIMetadataDatabase::operator=(const SCIMetadataDatabase& other) {
    if (this != &other) {
        SCIMetadataDatabase copy(other);
        m_entries.swap(copy.m_entries);
        m_byName.swap(copy.m_byName);
        std::swap(m_first, copy.m_first);
        std::swap(m_nextStamp, copy.m_nextStamp);
    }
    return *this;
}

SCIMetadataDatabase::~SCIMetadataDatabase() { removeAll(); }

const SCIMetadataEntry* SCIMetadataDatabase::find(const char* name) const noexcept {
    if (!name) return nullptr;
    const auto it = m_byName.find(std::string_view(name));
    return it != m_byName.end() ? it->second.entry : nullptr;
}

SCStatus SCIMetadataDatabase::add(const SCIMetadataEntry& entry) {
    if (find(entry.getName())) return SC_STATUS_METADATA_DUPLICATE_TAG;
    std::unique_ptr<SCIMetadataEntry> copy;
    try {
        // Room for one more, growing geometrically: reserving just size + 1 would move every
        // record pointer on every add.
        if (m_entries.size() == m_entries.capacity() && m_first > 0) {
            m_entries.erase(m_entries.begin(), m_entries.begin() + ptrdiff_t(m_first));
            m_first = 0;
        }
        if (m_entries.size() == m_entries.capacity())
            m_entries.reserve(m_entries.size() < 8 ? 8 : 2 * m_entries.size());
        // A failing deep copy throws SCUtilException(8) out of here.
        copy.reset(new SCIMetadataEntry(entry));
        m_byName.emplace(std::string_view(copy->getName()), Slot{m_nextStamp, copy.get()});
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    m_entries.push_back(Slot{m_nextStamp++, copy.release()});  // capacity reserved: cannot throw
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataDatabase::addAll(const SCIMetadataDatabase& other) {
    const auto begin = other.m_entries.begin() + ptrdiff_t(other.m_first);
    for (auto it = begin; it != other.m_entries.end(); ++it) {
        const Slot& entry = *it;
        if (!entry.entry) return SC_STATUS_METADATA_INTERNAL_ERROR;
        if (find(entry.entry->getName())) return SC_STATUS_METADATA_DUPLICATE_TAG;
    }
    for (auto it = begin; it != other.m_entries.end(); ++it) {
        const SCStatus status = add(*it->entry);
        if (status != SC_STATUS_SUCCESS) return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataDatabase::remove(const char* name) {
    if (!name) return SC_STATUS_METADATA_TAG_NOT_FOUND;
    const auto found = m_byName.find(std::string_view(name));
    if (found == m_byName.end()) return SC_STATUS_METADATA_TAG_NOT_FOUND;
    const Slot slot = found->second;
    const auto first = m_entries.begin() + ptrdiff_t(m_first);
    const auto at = std::lower_bound(first, m_entries.end(), slot.stamp,
                                     [](const Slot& s, uint64_t stamp) { return s.stamp < stamp; });
    // The key views the record's name: it goes before the record does.
    m_byName.erase(found);
    if (at - first < m_entries.end() - at) {
        std::copy_backward(first, at, at + 1);
        ++m_first;
    } else {
        m_entries.erase(at);
    }
    delete slot.entry;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataDatabase::removeByTagNumber(int32_t tagNumber) {
    return remove(getMetadataTagName(tagNumber));
}

void SCIMetadataDatabase::removeAll() noexcept {
    m_byName.clear();
    while (m_entries.size() > m_first) {
        delete m_entries.back().entry;
        m_entries.pop_back();
    }
    m_entries.clear();
    m_first = 0;
}

SCStatus SCIMetadataDatabase::get(const char* name, const SCIMetadataEntry*& entry) const {
    entry = find(name);
    return entry ? SC_STATUS_SUCCESS : SC_STATUS_METADATA_TAG_NOT_FOUND;
}

SCStatus SCIMetadataDatabase::getByTagNumber(int32_t tagNumber,
                                             const SCIMetadataEntry*& entry) const {
    return get(getMetadataTagName(tagNumber), entry);
}

bool SCIMetadataDatabase::has(const char* name) const noexcept { return find(name) != nullptr; }

bool SCIMetadataDatabase::hasByTagNumber(int32_t tagNumber) const noexcept {
    return has(getMetadataTagName(tagNumber));
}

SCStatus SCIMetadataDatabase::getByIndex(uint32_t index, const SCIMetadataEntry*& entry) const {
    if (index >= getCount()) {
        entry = nullptr;
        return SC_STATUS_METADATA_TAG_NOT_FOUND;
    }
    entry = m_entries[m_first + index].entry;
    return SC_STATUS_SUCCESS;
}
