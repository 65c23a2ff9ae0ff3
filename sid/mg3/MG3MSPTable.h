#pragma once
// Plane-position tables: for each subblock of each subband, where its first present plane lies.
// Filled once by the set-up scan (through MG3FilePlaneStore::insertPlane), then only read.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3PlaneTypes.h"

class MG3ImageInfo;
class MG3PlaneReader;

class MG3MSPTable {
public:
    virtual ~MG3MSPTable();
    MG3MSPTable(const MG3MSPTable&) = delete;
    MG3MSPTable& operator=(const MG3MSPTable&) = delete;

    // Records the first present plane of a subblock (desc names it). 2012 when memory is short;
    // the table keeps what it had.
    [[nodiscard]] virtual SCStatus insert(const MG3PlaneDesc& desc, const MG3PlanePosition& position) = 0;
    // Finds the start of request's subblock. found is set when the subblock has an entry whose
    // first plane is not after the request's (band first, then plane; "any" matches every
    // entry); start is then the subblock with the entry's band and plane and the positions are
    // where they lie. A subblock without an entry is no error (found false, 0). The reader serves
    // the walks of a partial table and keeps its last hit.
    [[nodiscard]] virtual SCStatus lookup(const MG3PlaneDesc& request, MG3PlaneReader& reader, bool& found,
                                          MG3PlaneDesc& start, uint64_t& dataPosition,
                                          uint64_t& headerPosition) = 0;

protected:
    explicit MG3MSPTable(const MG3ImageInfo* info) : m_info(info) {}
    // The rule of the first plane being "not after" the request: stored band below the requested
    // one, or the same band and the requested plane at least the stored plane.
    static bool notAfter(uint16_t band, uint8_t plane, const MG3PlaneDesc& request);

    const MG3ImageInfo* m_info; // not owned
};

// One entry per subblock that has data. Entries of a subband are kept sorted by subblock number,
// so the table grows with the planes the file holds, never with the subblock count an image header
// declares. A scan delivers each subband's subblocks in increasing order, except that every
// raster block starts again from the low numbers: such entries are appended and merged in batches
// (n log n overall, never an insertion into the middle per entry), and the first insert of a
// subblock still wins. The plane store calls finishInserts after its scan, so that lookups only
// read.
class MG3FullMSPTable final : public MG3MSPTable {
public:
    // subblockCounts (not owned) holds rows x columns per subband, numSubbands of them.
    // Throws std::bad_alloc when memory is short.
    MG3FullMSPTable(const MG3ImageInfo* info, uint8_t numSubbands, const uint32_t* subblockCounts,
                    uint16_t numBands, uint8_t planesPerBand);
    ~MG3FullMSPTable() override;

    [[nodiscard]] SCStatus insert(const MG3PlaneDesc& desc, const MG3PlanePosition& position) override;
    [[nodiscard]] SCStatus lookup(const MG3PlaneDesc& request, MG3PlaneReader& reader, bool& found,
                                  MG3PlaneDesc& start, uint64_t& dataPosition, uint64_t& headerPosition) override;

    // Merges the entries that came out of order into the sorted ones (a lookup does it too when
    // it is still pending).
    void finishInserts();
    uint32_t getEntryCount()
    {
        finishInserts();
        return m_entryCount;
    }

private:
    struct Entry {
        uint64_t dataPosition;
        uint64_t headerPosition;
        uint32_t subblock;
        uint16_t band;
        uint8_t plane;
    };
    // entries[0, sorted) are sorted by subblock without repeats; the rest came out of order, in
    // the order inserted, and may repeat subblocks.
    struct SubbandEntries {
        std::vector<Entry> entries;
        size_t sorted = 0;
    };
    const Entry* find(uint8_t subband, uint32_t subblock) const;
    void merge(SubbandEntries& subband);

    uint8_t m_numSubbands;
    const uint32_t* m_subblockCounts;
    uint16_t m_numBands;
    uint8_t m_planesPerBand;
    std::vector<SubbandEntries> m_subbands; // made at the first insert
    uint32_t m_entryCount = 0;
    bool m_pending = false; // some subband has entries out of order
};

// One page per row of subblocks: the position of the first subblock entered in the row and a
// presence bit per subblock. Other subblocks of a row are found by walking the plane headers from
// the page's start, or from the reader's last hit when that lies in the same row at or left of the
// request. Used only for data-first planes in pipe order.
class MG3PartialMSPTable final : public MG3MSPTable {
public:
    // Throws std::bad_alloc when memory is short.
    explicit MG3PartialMSPTable(const MG3ImageInfo* info);
    ~MG3PartialMSPTable() override;

    [[nodiscard]] SCStatus insert(const MG3PlaneDesc& desc, const MG3PlanePosition& position) override;
    [[nodiscard]] SCStatus lookup(const MG3PlaneDesc& request, MG3PlaneReader& reader, bool& found,
                                  MG3PlaneDesc& start, uint64_t& dataPosition, uint64_t& headerPosition) override;

private:
    struct Page {
        uint64_t dataPosition;
        uint64_t headerPosition;
        uint16_t column;
        uint16_t band;
        uint8_t plane;
        // Column c is bit c % 8 of byte c / 8. The bytes reach as far as the last column set
        // (inserts come left to right), at most ceil(columns / 8).
        std::vector<uint8_t> bits;
    };
    struct Level {
        uint8_t subband;
        uint16_t rows;
        // One per row up to the last row entered (inserts come top to bottom).
        std::vector<std::unique_ptr<Page>> pages;
    };

    std::unique_ptr<std::unique_ptr<Level>[]> m_root; // one per subband
    uint8_t m_numSubbands;
};
