/*
 * Turns the plane headers of a planeset into known plane positions, and later reads one subblock's
 * coded planes back from such a position. A scan walks the headers in slot order, hands present
 * planes to the store and checks that present and skipped slots add up to the image's slot count.
 * Interleaved data needs one cursor, while the data-first forms move a header cursor and a data
 * cursor side by side. The raster-block reader runs the data-first section scan once per block.
 * createPlaneReader sets up the windows and scratch arrays that scans and reads depend on.
 */
#include "sid/mg3/MG3PlaneReaders.h"

#include <new>

#include "io/SCIOStreamInf.h"
#include "io/SCIOStreamReader.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PlaneDescIter.h"
#include "sid/mg3/MG3Status.h"

namespace {

// The planeset body's ordering byte, layout byte and 64-bit figure, before the data start.
constexpr uint64_t kPlanesetFixedBytes = 10;
// The header window of the data-first scan.
constexpr uint32_t kScanWindowSize = 0x40000;

// Folds whatever error a seek or window release gives into the one read error that callers of the
// readers see.
SCStatus seekStatus(SCStatus status) { return status == SC_STATUS_SUCCESS ? status : MG3_STATUS_READ_ERROR; }

} // namespace

// ---- interleaved -------------------------------------------------------------------------

SCStatus MG3InterleavedPlaneReader::scanForPlanes(MG3FilePlaneStore& store, uint64_t dataStart)
{
    SCStatus status = seekStatus(seekWindow(0, dataStart));
    if (status != SC_STATUS_SUCCESS)
        return status;
    MG3PlaneDescIter iter;
    if (!startSlotWalk(iter))
        return MG3_STATUS_BAD_ARGUMENT;
    uint64_t position = dataStart, present = 0, skipped = 0;
    while (!iter.atEnd()) {
        MG3PlaneHeader h;
        status = readHeader(0, h);
        if (status != SC_STATUS_SUCCESS)
            return status;
        // An absent header stands for a run of h.value empty slots and has no body, so the next
        // header follows at once.
        if (!h.present) {
            skipped += h.value;
            iter.advance(h.value);
            position += h.size;
            continue;
        }
        const uint64_t body = position + h.size;
        // This branch has no advance of its own: the iterator goes to enterPresentPlane, the one
        // step here that can move it to the next slot.
        status = enterPresentPlane(store, iter, h, body, position);
        if (status != SC_STATUS_SUCCESS)
            return status;
        ++present;
        // The body is the extra bytes plus h.value coded bytes. The scan jumps over it without
        // reading it.
        position = body + extraSize() + h.value;
        status = seekStatus(seekWindow(0, position));
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    // The iterator can also end on a skip that runs too far, so the sum is what proves the headers
    // fit the image: with 96 slots, 30 present and 66 skipped pass, 30 and 70 fail.
    return present + skipped == slotsOfImage() ? SC_STATUS_SUCCESS : MG3_STATUS_READ_ERROR;
}

SCStatus MG3InterleavedPlaneReader::readSubblockPlanes(const MG3PlanePosition& position, const MG3PlaneDesc& start,
                                                       MG3PlaneRecord* records)
{
    // Window numbers follow the subband, so reads that alternate between subbands do not disturb
    // each other's read-ahead.
    const uint32_t window = start.subband;
    SCStatus status = seekStatus(seekWindow(window, position.headerPosition));
    if (status != SC_STATUS_SUCCESS)
        return status;
    const uint64_t total = slotsPerSubblock();
    // Slots count band-major. With 8 planes per band, band 2 plane 3 is slot 19, which is also the
    // index into records.
    uint64_t i = uint64_t(start.band) * m_info->getPlanesPerBand() + start.plane;
    while (i < total) {
        MG3PlaneHeader h;
        status = readHeader(window, h);
        if (status != SC_STATUS_SUCCESS)
            return status;
        if (h.present) {
            // The header value is 64 bits wide but a record's length has 32, so a larger value is
            // refused rather than cut short.
            if (h.value > 0xFFFFFFFFu)
                return MG3_STATUS_FORMAT_ERROR;
            // No seek is needed between planes: the body follows its header, and reading it in
            // full leaves the window at the next header.
            status = readPlaneRecord(window, records[i], uint32_t(h.value), h.raw);
            if (status != SC_STATUS_SUCCESS)
                return status;
            ++i;
        } else {
            // Skip runs may cross into the next subblock. With 24 slots and i at 20, a skip of 10
            // ends this subblock, while a skip of 4 brings i to 24 and ends the loop.
            if (h.value > total - i)
                break;
            i += h.value;
        }
    }
    return SC_STATUS_SUCCESS;
}

SCStatus MG3InterleavedPlaneReader::findSubblockStart(const MG3PlaneDesc&, uint64_t, uint64_t, uint32_t,
                                                      MG3PlaneDesc&, uint64_t&, uint64_t&)
{
    return MG3_STATUS_INVALID;
}

// ---- data-first --------------------------------------------------------------------------

bool MG3DataFirstPlaneReader::makeArrays()
{
    // The arrays hold one subblock's slots and are reused by later reads, so a reader can serve
    // one read at a time. They start uninitialized; readSubblockPlanes zeroes them before use.
    const uint64_t slots = slotsPerSubblock();
    m_lengths.reset(new (std::nothrow) uint32_t[slots]);
    m_present.reset(new (std::nothrow) uint8_t[slots]);
    m_raw.reset(new (std::nothrow) uint8_t[slots]);
    return m_lengths && m_present && m_raw;
}

SCStatus MG3DataFirstPlaneReader::scanSection(MG3FilePlaneStore& store, uint64_t begin, uint64_t& sectionEnd)
{
    // The window count is one past the last window index, and the offset is then read from
    // m_stream itself, not from a window.
    SCStatus status = seekStatus(seekWindow(getWindowCount(), begin));
    if (status != SC_STATUS_SUCCESS)
        return status;
    SCIOStreamReader in(*m_stream);
    // Where the header section begins, computed in signed 64 bits and checked against the data:
    // an offset that points before the data or past the planeset is a format error.
    int64_t headers = 0;
    if (m_wide) {
        uint64_t offset = 0;
        if (!in.readUInt64(offset))
            return MG3_STATUS_READ_ERROR;
        // Tested before adding, so that begin + offset still fits a signed 64-bit value.
        if (offset > uint64_t(INT64_MAX) - begin)
            return MG3_STATUS_FORMAT_ERROR;
        // With begin 1010 and offset 500 the headers start at 1500. The 32-bit form below reaches
        // the same place with offset 520 and a key header of 20 bytes.
        headers = int64_t(begin + offset) - int64_t(kPlanesetFixedBytes);
    } else {
        uint32_t offset = 0;
        if (!in.readUInt32(offset))
            return MG3_STATUS_READ_ERROR;
        if (begin > uint64_t(INT64_MAX) / 2)
            return MG3_STATUS_FORMAT_ERROR;
        headers = int64_t(begin) - int64_t(kPlanesetFixedBytes) + int64_t(offset) -
                  int64_t(m_planeset.keyHeaderSize);
    }
    // The bodies start right after the offset field, so the stream position at this point is the
    // first body's position.
    const int64_t dataPosition = m_stream->tell();
    if (dataPosition < 0)
        return MG3_STATUS_READ_ERROR;
    // Equality with dataPosition is allowed: it means that no body bytes lie between the offset
    // field and the headers.
    if (headers < dataPosition || uint64_t(headers) > dataLimit())
        return MG3_STATUS_FORMAT_ERROR;

    setWindowSize(0, kScanWindowSize);
    status = seekStatus(seekWindow(0, uint64_t(headers)));
    if (status != SC_STATUS_SUCCESS)
        return status;
    MG3PlaneDescIter iter;
    if (!startSlotWalk(iter))
        return MG3_STATUS_BAD_ARGUMENT;
    // Two cursors run in step: a present plane moves data by its body size, and present or absent,
    // a header moves header by its own size. Both must be current when a plane is entered.
    uint64_t data = uint64_t(dataPosition), header = uint64_t(headers), present = 0, skipped = 0;
    while (!iter.atEnd()) {
        MG3PlaneHeader h;
        status = readHeader(0, h);
        if (status != SC_STATUS_SUCCESS)
            return status;
        if (h.present) {
            status = enterPresentPlane(store, iter, h, data, header);
            if (status != SC_STATUS_SUCCESS)
                return status;
            ++present;
            data += extraSize() + h.value;
        } else {
            iter.advance(h.value);
            skipped += h.value;
        }
        header += h.size;
    }
    // The enlarged scan window is given up before returning. The raster-block scan asks the stream
    // for its position next and expects the end of this section's headers.
    status = releaseWindow(0);
    if (status != SC_STATUS_SUCCESS)
        return seekStatus(status);
    sectionEnd = header;
    return present + skipped == slotsOfImage() ? SC_STATUS_SUCCESS : MG3_STATUS_READ_ERROR;
}

SCStatus MG3DataFirstPlaneReader::scanForPlanes(MG3FilePlaneStore& store, uint64_t dataStart)
{
    uint64_t end = 0;
    return scanSection(store, dataStart, end);
}

SCStatus MG3DataFirstPlaneReader::readSubblockPlanes(const MG3PlanePosition& position, const MG3PlaneDesc& start,
                                                     MG3PlaneRecord* records)
{
    SCStatus status = seekStatus(seekWindow(0, position.headerPosition));
    if (status != SC_STATUS_SUCCESS)
        return status;
    const uint64_t total = slotsPerSubblock();
    // Results of the previous subblock are wiped first, because the loops below touch present
    // slots only and absent ones must read as cleared.
    for (uint64_t k = 0; k < total; ++k) {
        m_lengths[k] = 0;
        m_present[k] = 0;
        m_raw[k] = 0;
        records[k].clear();
    }
    const uint64_t first = uint64_t(start.band) * m_info->getPlanesPerBand() + start.plane;
    // last is one past the highest present slot. If none is found it stays 0 and the body loop
    // does not run.
    uint64_t i = first, last = 0;
    while (i < total) {
        MG3PlaneHeader h;
        status = readHeader(0, h);
        if (status != SC_STATUS_SUCCESS)
            return status;
        if (h.present) {
            if (h.value > 0xFFFFFFFFu)
                return MG3_STATUS_FORMAT_ERROR;
            m_lengths[i] = uint32_t(h.value);
            m_present[i] = 1;
            m_raw[i] = h.raw ? 1 : 0;
            last = ++i;
        } else {
            // A skip that reaches the subblock's end exactly also stops the walk, since no present
            // slot can follow within it.
            if (h.value >= total - i)
                break;
            i += h.value;
        }
    }
    // Window 0 holds headers, so body windows are shifted by one: subband 0 uses window 1.
    const uint32_t window = uint32_t(start.subband) + 1;
    status = seekStatus(seekWindow(window, position.dataPosition));
    if (status != SC_STATUS_SUCCESS)
        return status;
    // Bodies lie back to back in slot order, so one seek to the first is enough, provided they are
    // read in that order and none is left out.
    for (uint64_t slot = first; slot < last; ++slot) {
        if (!m_present[slot])
            continue;
        status = readPlaneRecord(window, records[slot], m_lengths[slot], m_raw[slot] != 0);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus MG3DataFirstPlaneReader::findSubblockStart(const MG3PlaneDesc& start, uint64_t headerPosition,
                                                    uint64_t dataPosition, uint32_t target, MG3PlaneDesc& result,
                                                    uint64_t& resultHeaderPosition, uint64_t& resultDataPosition)
{
    // The zeroed outputs stand, with a success status, whenever the walk does not end exactly on
    // target.
    result = MG3PlaneDesc(0, 0, 0, 0);
    resultHeaderPosition = 0;
    resultDataPosition = 0;
    SCStatus status = seekStatus(seekWindow(0, headerPosition));
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (start.subband >= m_info->getNumSubbands())
        return SC_STATUS_SUCCESS;
    const uint64_t columns = m_info->getSubband(start.subband).columns;
    if (columns == 0)
        return SC_STATUS_SUCCESS;
    const uint64_t P = m_info->getPlanesPerBand(), N = m_info->getNumBands();
    // The walk is confined to the start's row of subblocks. With 10 columns and start subblock 23,
    // rowEnd is 30.
    const uint64_t rowEnd = (start.subblock / columns + 1) * columns;
    uint64_t subblock = start.subblock, band = start.band, plane = start.plane;
    uint64_t header = headerPosition, data = dataPosition;
    // The walk ends as soon as the cursor reaches the target: the next header then describes the
    // target's first slot (its first band and plane when the previous subblock ended in a present
    // plane, a later slot after a skip into it).
    while (subblock < target) {
        MG3PlaneHeader h;
        status = readHeader(0, h);
        if (status != SC_STATUS_SUCCESS)
            return status;
        header += h.size;
        if (h.present) {
            // Checked before the addition, so a corrupt length cannot carry the data cursor out of
            // range.
            if (!lengthFits(data, extraSize() + h.value))
                return MG3_STATUS_FORMAT_ERROR;
            data += extraSize() + h.value;
            if (++plane == P) {
                plane = 0;
                if (++band == N) {
                    band = 0;
                    if (++subblock >= rowEnd)
                        break;
                }
            }
        } else {
            // A skip carries from plane to band to subblock like digits. With P 8 and N 3, band 2
            // plane 6 plus a skip of 5 gives t 11, so plane 3, then u 3, so band 0 of the next
            // subblock.
            const uint64_t t = plane + h.value;
            plane = t % P;
            const uint64_t q = t / P;
            if (q != 0) {
                const uint64_t u = band + q;
                band = u % N;
                if (u >= N) {
                    subblock += u / N;
                    if (subblock >= rowEnd)
                        break;
                }
            }
        }
    }
    if (subblock == target) {
        result = MG3PlaneDesc(target, uint16_t(band), start.subband, uint8_t(plane));
        resultHeaderPosition = header;
        resultDataPosition = data;
    }
    return SC_STATUS_SUCCESS;
}

// ---- raster-block ------------------------------------------------------------------------

SCStatus MG3RasterBlockPlaneReader::scanForPlanes(MG3FilePlaneStore& store, uint64_t dataStart)
{
    SCStatus status = seekStatus(seekWindow(getWindowCount(), dataStart));
    if (status != SC_STATUS_SUCCESS)
        return status;
    SCIOStreamReader in(*m_stream);
    uint64_t blocks = 0;
    if (!in.readUInt64(blocks))
        return MG3_STATUS_READ_ERROR;
    // Each block begins strictly after the one before and inside the data, so even a huge count
    // ends within the file.
    uint64_t previous = dataStart;
    for (uint64_t b = 0; b < blocks; ++b) {
        const int64_t begin = m_stream->tell();
        if (begin < 0)
            return MG3_STATUS_READ_ERROR;
        // Requiring growth also guards against a section whose headers lead back to data already
        // scanned.
        if (uint64_t(begin) <= previous || uint64_t(begin) >= dataLimit())
            return MG3_STATUS_FORMAT_ERROR;
        previous = uint64_t(begin);
        uint64_t end = 0;
        // end is not used: the next block's start is taken from the stream. Each section must
        // balance its own slot count, and the first failing one ends the scan.
        status = scanSection(store, uint64_t(begin), end);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus MG3RasterBlockPlaneReader::findSubblockStart(const MG3PlaneDesc&, uint64_t, uint64_t, uint32_t,
                                                      MG3PlaneDesc&, uint64_t&, uint64_t&)
{
    return MG3_STATUS_INVALID;
}

// ---- factory -----------------------------------------------------------------------------

MG3FilePlaneReader* createPlaneReader(const MG3ImageInfo* info, const MG3PlanesetLayout& planeset,
                                      SCIOStreamInf* stream, bool ownsStream, bool shortValueFlag, bool keepOpen,
                                      bool useWindows)
{
    if (info == nullptr || stream == nullptr)
        return nullptr;
    const uint32_t subbands = info->getNumSubbands();
    std::unique_ptr<MG3FilePlaneReader> reader;
    uint32_t windows = 0;
    bool dataFirst = false;
    switch (planeset.layout) {
    case MG3PlanesetLayout::kInterleaved:
        // The reader is built as not owning the stream, so any early return below destroys it
        // without touching the caller's stream.
        reader.reset(new (std::nothrow) MG3InterleavedPlaneReader(info, planeset, stream, false, shortValueFlag, keepOpen));
        windows = useWindows ? subbands : 0;
        break;
    case MG3PlanesetLayout::kDataFirst:
        reader.reset(new (std::nothrow) MG3DataFirstPlaneReader(info, planeset, stream, false, shortValueFlag, keepOpen));
        windows = useWindows ? subbands + 1 : 1;
        dataFirst = true;
        break;
    case MG3PlanesetLayout::kRasterBlock:
        reader.reset(new (std::nothrow) MG3RasterBlockPlaneReader(info, planeset, stream, false, shortValueFlag, keepOpen));
        windows = subbands + 1;
        dataFirst = true;
        break;
    default:
        return nullptr;
    }
    if (!reader || !reader->setWindowCount(windows))
        return nullptr;
    // The cast is valid because dataFirst is set only for the data-first reader and the
    // raster-block reader derived from it.
    if (dataFirst && !static_cast<MG3DataFirstPlaneReader*>(reader.get())->makeArrays())
        return nullptr;
    // Ownership passes last, when nothing can fail any more.
    reader->m_ownsStream = ownsStream;
    return reader.release();
}
