#pragma once
// The metadata of an image stage: an ordered set of named records.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/SCUtilException.h"
#include "metadata/SCIMetadataEntry.h"
#include "metadata/SCIMetadataStatus.h"

// Records are kept in insertion order; no two have the same name (names compare byte by
// byte, case-sensitively). Lookups by name go through a hash index and removals find their
// position by binary search and close the gap from the nearer end, so that the records of a
// file (tens as a rule, tens of thousands in a hostile one) are added and replaced without a
// scan over all records each time.
//
// Records are handed out as const pointers that stay valid until that record is removed or
// the database destroyed. A failing operation changes nothing, except addAll, which may have
// added the records before the failing one. Memory exhaustion inside a record copy throws
// SCUtilException carrying 8 through the operation.
//
// A tag number that has no name in the tag table counts as absent: has false, get and remove
// 50503.
//
// No locking: a database belongs to one stage and one caller at a time.
class SCIMetadataDatabase {
public:
    SCIMetadataDatabase();
    // Empty, then addAll of other; a copy that fails frees what it made and throws
    // SCUtilException with the failure (8 when memory ran out).
    SCIMetadataDatabase(const SCIMetadataDatabase& other);
    // Replaces every record by copies of other's.
    SCIMetadataDatabase& operator=(const SCIMetadataDatabase& other);
    virtual ~SCIMetadataDatabase();

    // Appends a deep copy: 50504 when a record of that name exists, 8 when the record object
    // cannot be allocated.
    [[nodiscard]] SCStatus add(const SCIMetadataEntry& entry);
    // Checks every record of other first (50504 when its name is already here) and adds
    // nothing when a check fails; then adds copies in other's order, stopping at the first
    // error. Adding a database to itself gives 50504 (unless it is empty).
    [[nodiscard]] SCStatus addAll(const SCIMetadataDatabase& other);

    // Deletes the record of that name; 50503 when there is none.
    [[nodiscard]] SCStatus remove(const char* name);
    [[nodiscard]] SCStatus removeByTagNumber(int32_t tagNumber);
    // Deletes every record, last first.
    void removeAll() noexcept;

    // The record of that name; null and 50503 when there is none.
    [[nodiscard]] SCStatus get(const char* name, const SCIMetadataEntry*& entry) const;
    [[nodiscard]] SCStatus getByTagNumber(int32_t tagNumber, const SCIMetadataEntry*& entry) const;
    // False for a null name or when no record has it.
    bool has(const char* name) const noexcept;
    bool hasByTagNumber(int32_t tagNumber) const noexcept;

    uint32_t getCount() const noexcept { return static_cast<uint32_t>(m_entries.size() - m_first); }
    // The record at that position of insertion order; null and 50503 out of range.
    [[nodiscard]] SCStatus getByIndex(uint32_t index, const SCIMetadataEntry*& entry) const;

private:
    // An owned record and its insertion stamp; stamps ascend along the insertion order.
    // Trivially copyable, so that erasing from the middle is one block move.
    struct Slot {
        uint64_t stamp;
        SCIMetadataEntry* entry;
    };

    // The record of that name, or null.
    const SCIMetadataEntry* find(const char* name) const noexcept;

    // The records are m_entries[m_first..]: removing near the front moves the slots before the
    // record up by one, and the unused front is reclaimed when the vector would grow.
    std::vector<Slot> m_entries;
    size_t m_first = 0;
    // Name -> slot of m_entries; the keys view the records' own names.
    std::unordered_map<std::string_view, Slot> m_byName;
    uint64_t m_nextStamp = 0;
};
