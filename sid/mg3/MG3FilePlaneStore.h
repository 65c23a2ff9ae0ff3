#pragma once
// The plane store of an MG3 image read from a file: the plane-position table that the set-up
// scan fills once, and the lookups and reads that the plane-store clients make through it.

#include <cstdint>
#include <memory>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3PlaneTypes.h"
#include "sid/mg3/MG3PlanesetLayout.h"

class MG3ImageInfo;
class MG3MSPTable;
class MG3Container;
class MG3FilePlaneReader;
class MG3PlaneReader;
class SCIOStreamInf;

// How much of the plane index is kept in memory.
enum MG3MemoryModel : int {
    MG3_MEMORY_MODEL_FULL = 2,    // one entry per subblock with data
    MG3_MEMORY_MODEL_PARTIAL = 3, // one page per row of subblocks, other starts found by walking
    MG3_MEMORY_MODEL_CHOOSE = 4,  // chosen by the size estimate
};

// The estimate at or above which model 4 chooses partial tables (256 MiB).
constexpr uint64_t kMG3PartialTableThreshold = 0x10000000;

// The memory a full plane store of the image is estimated to need, in bytes:
// planes x subblocks x bands x 8 + sizeFigure x 3.4 / bands + 11814, summed in double precision,
// truncated toward zero to a signed 64-bit integer (saturating beyond its range) and the constant
// added in unsigned 64-bit arithmetic: a sum below -11814 gives a huge estimate.
uint64_t computeMG3StoreEstimate(const MG3ImageInfo& info, int64_t sizeFigure);

// The estimate for image imageId of a container from its header and planeset packets: 0 and the
// size, 2010 when either packet is missing, else the query's status. The container's stream must
// be open.
[[nodiscard]] SCStatus estimateMG3StoreSize(MG3Container& container, uint32_t imageId, uint64_t& size);

// The model that the environment variable SC_MG3_MEMORY_MODEL asks for: its first six characters
// "partia" (so "partial" and anything beginning with it) 3, first four "full" 2, first seven
// "default" 4; unset or any other value keeps `model`.
int readMemoryModelSetting(int model);

// The model a plane store is set up with: the setting above, model 4 resolved by the estimate
// (partial from kMG3PartialTableThreshold on), and partial only for data-first planes in pipe order
// with majorVersion 0, else full.
int chooseMemoryModel(int model, const MG3ImageInfo& info, const MG3PlanesetLayout& planeset);

// Base of the plane stores: the image information they serve (not owned).
class MG3PlaneStore {
public:
    explicit MG3PlaneStore(const MG3ImageInfo* info) : m_info(info) {}
    virtual ~MG3PlaneStore();
    MG3PlaneStore(const MG3PlaneStore&) = delete;
    MG3PlaneStore& operator=(const MG3PlaneStore&) = delete;

    const MG3ImageInfo* getImageInfo() const { return m_info; }

protected:
    const MG3ImageInfo* m_info;
};

class MG3FilePlaneStore final : public MG3PlaneStore {
public:
    // info (not owned) must outlive the store and its clients; model is 2 or 3.
    MG3FilePlaneStore(const MG3ImageInfo* info, const MG3PlanesetLayout& planeset, int model);
    ~MG3FilePlaneStore() override;

    // The file-backed set-up of an image's plane store: chooses the memory model from `model`
    // (chooseMemoryModel), makes the store and fills its table with a scan by a reader over
    // `stream` (owned from here on, also on failure: the reader closes and frees it). info must
    // carry the planeset's ordering and layout bytes. 2005 for a layout without a plane reader,
    // 2012 when memory is short, else the status of the scan.
    [[nodiscard]] static SCStatus create(const MG3ImageInfo* info, const MG3PlanesetLayout& planeset, int model,
                                         SCIOStreamInf* stream, bool keepOpen,
                                         std::unique_ptr<MG3FilePlaneStore>& store);

    // Makes the table and fills it with reader's scan of the plane data (the reader's stream is
    // opened for the scan and closed after it unless the file is kept open). 2015 for a model
    // other than 2 and 3, 2012 when memory is short, else the scan's or the stream's status.
    [[nodiscard]] SCStatus setUp(MG3FilePlaneReader& reader);

    // Called by the scans for every present plane in slot order: only the first present plane of
    // each subblock reaches the table.
    [[nodiscard]] SCStatus insertPlane(const MG3PlaneDesc& desc, const MG3PlanePosition& position);

    // Clears the numBands x planesPerBand records, then fills them with the subblock's planes
    // (desc names subband and subblock; band and plane "any") read through reader. found is set
    // when the subblock has coded planes.
    [[nodiscard]] SCStatus getSubblockPlanes(const MG3PlaneDesc& desc, MG3PlaneReader& reader, bool& found,
                                             MG3PlaneRecord* records);
    // Whether the table knows a start for desc.
    [[nodiscard]] SCStatus hasEntry(const MG3PlaneDesc& desc, MG3PlaneReader& reader, bool& found);

    const MG3PlanesetLayout& getPlaneset() const { return m_planeset; }
    int getMemoryModel() const { return m_model; }
    uint16_t getNumBands() const { return m_numBands; }
    uint8_t getPlanesPerBand() const { return m_planesPerBand; }

private:
    std::unique_ptr<MG3MSPTable> m_table;
    MG3PlanesetLayout m_planeset;
    uint8_t m_numSubbands;
    uint16_t m_numBands;
    uint8_t m_planesPerBand;
    std::unique_ptr<uint32_t[]> m_subblockCounts;
    MG3PlaneDesc m_lastInserted;
    bool m_inserted = false;
    int m_model;
};
