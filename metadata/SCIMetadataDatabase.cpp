#include "metadata/SCIMetadataDatabase.h"

#include <cstring>
#include <new>

#include "metadata/SCIMetadataTags.h"

SCIMetadataDatabase::SCIMetadataDatabase() = default;

SCIMetadataDatabase::SCIMetadataDatabase(const SCIMetadataDatabase& other) {
    // A copy of a valid database cannot meet a duplicate, so a failure means memory ran out.
    // A copy that lost records must never pass for a whole one.
    const SCStatus status = addAll(other);
    if (status != SC_STATUS_SUCCESS) {
        removeAll();
        throw SCUtilException(status);
    }
}

SCIMetadataDatabase& SCIMetadataDatabase::operator=(const SCIMetadataDatabase& other) {
    if (this != &other) {
        SCIMetadataDatabase copy(other);
        m_entries.swap(copy.m_entries);
    }
    return *this;
}

SCIMetadataDatabase::~SCIMetadataDatabase() { removeAll(); }

ptrdiff_t SCIMetadataDatabase::find(const char* name) const noexcept {
    if (!name) return -1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (std::strcmp(m_entries[i]->getName(), name) == 0) return static_cast<ptrdiff_t>(i);
    }
    return -1;
}

SCStatus SCIMetadataDatabase::add(const SCIMetadataEntry& entry) {
    if (find(entry.getName()) >= 0) return SC_STATUS_METADATA_DUPLICATE_TAG;
    std::unique_ptr<SCIMetadataEntry> copy;
    try {
        m_entries.reserve(m_entries.size() + 1);
        // A failing deep copy throws SCUtilException(8) out of here.
        copy.reset(new SCIMetadataEntry(entry));
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    m_entries.push_back(std::move(copy));  // capacity reserved above: cannot throw
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataDatabase::addAll(const SCIMetadataDatabase& other) {
    for (const auto& entry : other.m_entries) {
        if (!entry) return SC_STATUS_METADATA_INTERNAL_ERROR;
        if (find(entry->getName()) >= 0) return SC_STATUS_METADATA_DUPLICATE_TAG;
    }
    for (const auto& entry : other.m_entries) {
        const SCStatus status = add(*entry);
        if (status != SC_STATUS_SUCCESS) return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataDatabase::remove(const char* name) {
    const ptrdiff_t index = find(name);
    if (index < 0) return SC_STATUS_METADATA_TAG_NOT_FOUND;
    m_entries.erase(m_entries.begin() + index);
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataDatabase::removeByTagNumber(int32_t tagNumber) {
    return remove(getMetadataTagName(tagNumber));
}

void SCIMetadataDatabase::removeAll() noexcept {
    while (!m_entries.empty()) m_entries.pop_back();
}

SCStatus SCIMetadataDatabase::get(const char* name, const SCIMetadataEntry*& entry) const {
    const ptrdiff_t index = find(name);
    if (index < 0) {
        entry = nullptr;
        return SC_STATUS_METADATA_TAG_NOT_FOUND;
    }
    entry = m_entries[static_cast<size_t>(index)].get();
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMetadataDatabase::getByTagNumber(int32_t tagNumber,
                                             const SCIMetadataEntry*& entry) const {
    return get(getMetadataTagName(tagNumber), entry);
}

bool SCIMetadataDatabase::has(const char* name) const noexcept { return find(name) >= 0; }

bool SCIMetadataDatabase::hasByTagNumber(int32_t tagNumber) const noexcept {
    return has(getMetadataTagName(tagNumber));
}

SCStatus SCIMetadataDatabase::getByIndex(uint32_t index, const SCIMetadataEntry*& entry) const {
    if (index >= m_entries.size()) {
        entry = nullptr;
        return SC_STATUS_METADATA_TAG_NOT_FOUND;
    }
    entry = m_entries[index].get();
    return SC_STATUS_SUCCESS;
}
