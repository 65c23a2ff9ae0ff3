/*
 * Records where the planes of subblocks lie in the file and fetches a subblock's planes by that
 * record. create settles the memory model, makes a reader over the stream and has setUp build the
 * table; the reader's scan then calls back into insertPlane. That reader goes away with its stream
 * when create returns, so getSubblockPlanes and hasEntry work through a reader the caller brings.
 * The model can depend on a size estimate, which estimateMG3StoreSize also gives for a container
 * without making a store.
 */
#include "sid/mg3/MG3FilePlaneStore.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "io/SCIOStreamHelpers.h"
#include "sid/mg3/MG3FilePlaneReader.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3MSPTable.h"
#include "sid/mg3/MG3Container.h"
#include "sid/mg3/MG3PacketType.h"
#include "sid/mg3/MG3PlanesetPacket.h"
#include "sid/mg3/MG3PlaneReaders.h"
#include "sid/mg3/MG3Status.h"

uint64_t computeMG3StoreEstimate(const MG3ImageInfo& info, int64_t sizeFigure)
{
    const uint16_t bands = info.getNumBands();
    if (bands == 0)
        return 11814;
    // P x S x N fits 64 bits: S is below 2^40 and P x N below 2^22.
    const uint64_t slots = uint64_t(info.getPlanesPerBand()) * info.getTotalSubblocks() * bands;
    // Example: 10 planes, 1000 subblocks and 3 bands make 30000 slots, which count 240000; a
    // sizeFigure of 3000000 adds 3400000, and with the constant the estimate is 3651814.
    const double sum = double(slots) * 8.0 + double(sizeFigure) * 3.4 / bands;
    // Truncated toward zero to a signed 64-bit integer, saturating outside its range; the constant
    // is added in unsigned arithmetic, so a sum below -11814 gives a value that compares as huge,
    // as the signed result read as unsigned does.
    int64_t truncated = 0;
    // The range is tested first because converting a double outside it to an integer is undefined.
    if (sum < -9223372036854775808.0)
        truncated = INT64_MIN;
    else if (sum >= 9223372036854775808.0)
        truncated = INT64_MAX;
    else
        truncated = int64_t(sum);
    return uint64_t(truncated) + 11814;
}

SCStatus estimateMG3StoreSize(MG3Container& container, uint32_t imageId, uint64_t& size)
{
    size = 0;
    MG3Packet* header = nullptr;
    SCStatus status =
        container.findPacket(MG3PacketType(MG3_PACKET_HEADER, MG3_KEY_ANY, MG3_KEY_ANY, imageId, 0, 0), header);
    if (status != SC_STATUS_SUCCESS)
        return status;
    const auto* headerPacket = dynamic_cast<const MG3HeaderPacket*>(header);
    if (headerPacket == nullptr || headerPacket->getImageInfo() == nullptr)
        return MG3_STATUS_BAD_CONTEXT;
    MG3Packet* planeset = nullptr;
    status =
        container.findPacket(MG3PacketType(MG3_PACKET_PLANESET, MG3_KEY_ANY, MG3_KEY_ANY, imageId, 0, 0), planeset);
    if (status != SC_STATUS_SUCCESS)
        return status;
    const auto* planesetPacket = dynamic_cast<const MG3PlanesetPacket*>(planeset);
    if (planesetPacket == nullptr)
        return MG3_STATUS_BAD_CONTEXT;
    size = computeMG3StoreEstimate(*headerPacket->getImageInfo(), planesetPacket->getPlanesetValue());
    return SC_STATUS_SUCCESS;
}

int readMemoryModelSetting(int model)
{
    // The environment overrides the caller's choice, and only the start of the value is compared,
    // case-sensitively: full and fullest both match. Any other text leaves model as it was.
    const char* value = std::getenv("SC_MG3_MEMORY_MODEL");
    if (value == nullptr)
        return model;
    if (std::strncmp(value, "partia", 6) == 0)
        return MG3_MEMORY_MODEL_PARTIAL;
    if (std::strncmp(value, "full", 4) == 0)
        return MG3_MEMORY_MODEL_FULL;
    if (std::strncmp(value, "default", 7) == 0)
        return MG3_MEMORY_MODEL_CHOOSE;
    return model;
}

int chooseMemoryModel(int model, const MG3ImageInfo& info, const MG3PlanesetLayout& planeset)
{
    model = readMemoryModelSetting(model);
    if (model == MG3_MEMORY_MODEL_CHOOSE)
        model = computeMG3StoreEstimate(info, planeset.sizeFigure) >= kMG3PartialTableThreshold
                    ? MG3_MEMORY_MODEL_PARTIAL
                    : MG3_MEMORY_MODEL_FULL;
    // Tested last, so that it also binds a partial model asked for by the caller or the
    // environment: only ordering 1, data first and major version 0 keep it. An unknown model
    // number passes through and is refused in setUp.
    if (model == MG3_MEMORY_MODEL_PARTIAL &&
        !(planeset.ordering == 1 && planeset.layout == MG3PlanesetLayout::kDataFirst && planeset.majorVersion == 0))
        model = MG3_MEMORY_MODEL_FULL;
    return model;
}

MG3PlaneStore::~MG3PlaneStore() = default;

MG3FilePlaneStore::MG3FilePlaneStore(const MG3ImageInfo* info, const MG3PlanesetLayout& planeset, int model)
    : MG3PlaneStore(info), m_planeset(planeset), m_numSubbands(info->getNumSubbands()),
      m_numBands(info->getNumBands()), m_planesPerBand(info->getPlanesPerBand()), m_model(model)
{
}

MG3FilePlaneStore::~MG3FilePlaneStore() = default;

SCStatus MG3FilePlaneStore::create(const MG3ImageInfo* info, const MG3PlanesetLayout& planeset, int model,
                                   SCIOStreamInf* stream, bool keepOpen, std::unique_ptr<MG3FilePlaneStore>& store)
{
    // store is filled only at the end, so it is null after any failure. The stream belongs to this
    // call from the start and is closed on the early returns too.
    store.reset();
    if (info == nullptr || stream == nullptr) {
        if (stream != nullptr)
            (void)closeAndDeleteStream(stream);
        return MG3_STATUS_IO_ERROR;
    }
    // A layout without a reader cannot be set up; refuse it before anything is made.
    if (planeset.layout != MG3PlanesetLayout::kInterleaved && planeset.layout != MG3PlanesetLayout::kDataFirst &&
        planeset.layout != MG3PlanesetLayout::kRasterBlock) {
        (void)closeAndDeleteStream(stream);
        return MG3_STATUS_FORMAT_ERROR;
    }
    model = chooseMemoryModel(model, *info, planeset);
    std::unique_ptr<MG3FilePlaneStore> made(new (std::nothrow) MG3FilePlaneStore(info, planeset, model));
    std::unique_ptr<MG3FilePlaneReader> reader(
        made ? createPlaneReader(info, planeset, stream, true, info->hasShortValues(), keepOpen, false) : nullptr);
    // Without a reader nothing else would free the stream; once there is one, its destructor does,
    // so the returns below leave the stream alone.
    if (!reader) {
        (void)closeAndDeleteStream(stream);
        return MG3_STATUS_OUT_OF_MEMORY;
    }
    const SCStatus status = made->setUp(*reader);
    if (status != SC_STATUS_SUCCESS)
        return status;
    store = std::move(made);
    return SC_STATUS_SUCCESS;
}

SCStatus MG3FilePlaneStore::setUp(MG3FilePlaneReader& reader)
{
    m_subblockCounts.reset(new (std::nothrow) uint32_t[m_numSubbands]);
    if (!m_subblockCounts)
        return MG3_STATUS_OUT_OF_MEMORY;
    for (uint8_t s = 0; s < m_numSubbands; ++s) {
        const MG3SubbandInfo& subband = m_info->getSubband(s);
        m_subblockCounts[s] = uint32_t(subband.rows) * subband.columns;
    }
    // Plain new here, so that allocations failing inside the table constructors arrive as
    // bad_alloc as well and turn into a status.
    try {
        if (m_model == MG3_MEMORY_MODEL_FULL)
            m_table.reset(new MG3FullMSPTable(m_info, m_numSubbands, m_subblockCounts.get(), m_numBands,
                                              m_planesPerBand));
        else if (m_model == MG3_MEMORY_MODEL_PARTIAL)
            m_table.reset(new MG3PartialMSPTable(m_info));
        else
            return MG3_STATUS_INVALID;
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
    m_inserted = false;
    SCStatus status = reader.openStream();
    if (status != SC_STATUS_SUCCESS)
        return status;
    // Kept aside so the stream is closed after a failed scan too; the scan's status then outranks
    // that of the close.
    const SCStatus scan = reader.scanForPlanes(*this, m_planeset.dataStart);
    // Clients only read the table from here on.
    if (auto* full = dynamic_cast<MG3FullMSPTable*>(m_table.get()))
        full->finishInserts();
    status = reader.closeStream();
    return scan != SC_STATUS_SUCCESS ? scan : status;
}

SCStatus MG3FilePlaneStore::insertPlane(const MG3PlaneDesc& desc, const MG3PlanePosition& position)
{
    // Only the first plane met of a subblock gets an entry, as the planes after it are read on
    // from there; band and plane play no part in the test. It looks at the last entry only, so a
    // subblock that comes again after another one goes to the table again.
    if (m_inserted && desc.subband == m_lastInserted.subband && desc.subblock == m_lastInserted.subblock)
        return SC_STATUS_SUCCESS;
    m_inserted = true;
    m_lastInserted = desc;
    if (!m_table)
        return MG3_STATUS_INVALID;
    return m_table->insert(desc, position);
}

SCStatus MG3FilePlaneStore::getSubblockPlanes(const MG3PlaneDesc& desc, MG3PlaneReader& reader, bool& found,
                                              MG3PlaneRecord* records)
{
    // records must have room for bands x planes entries, 24 for 3 bands of 8 planes. Clearing
    // comes first, so a subblock without an entry returns success with found false and cleared
    // records.
    clearPlaneRecords(records, uint32_t(m_numBands) * m_planesPerBand);
    found = false;
    if (!m_table)
        return MG3_STATUS_INVALID;
    MG3PlaneDesc start;
    MG3PlanePosition position;
    const SCStatus status =
        m_table->lookup(desc, reader, found, start, position.dataPosition, position.headerPosition);
    if (status != SC_STATUS_SUCCESS || !found)
        return status;
    return reader.readSubblockPlanes(position, start, records);
}

SCStatus MG3FilePlaneStore::hasEntry(const MG3PlaneDesc& desc, MG3PlaneReader& reader, bool& found)
{
    found = false;
    if (!m_table)
        return MG3_STATUS_INVALID;
    // The same lookup as in getSubblockPlanes, but the positions are dropped and no plane body is
    // fetched.
    MG3PlaneDesc start;
    uint64_t dataPosition = 0, headerPosition = 0;
    return m_table->lookup(desc, reader, found, start, dataPosition, headerPosition);
}
