/*
 * Parses the start of an MG2 image, and the header of a single subband, from a stream field by
 * field in file order. Values that later steps depend on are checked first: the version before the
 * sizes, the level count before the offset table, the level offset before the region. Failures
 * come back as statuses, and the header may then hold the fields read so far. The metadata lookup
 * runs the same full parse, so it rejects the same files.
 */
#include "sid/mg2/MG2FileHeader.h"

#include <cstdint>

#include "io/SCIOStreamReader.h"
#include "sid/mg2/MG2Status.h"

namespace {

constexpr uint32_t MAX_IMAGE_SIZE = 0x7FFFFFFF;

bool readMarker(SCIOStreamReader& reader, uint8_t marker[2])
{
    return reader.readBytes(marker, 2);
}

bool isMarker(const uint8_t marker[2], uint8_t code) { return marker[0] == 0xFF && marker[1] == code; }

// The region must be a non-empty rectangle inside the image at level R.
bool isRegionValid(const MG2FileHeader& h)
{
    // Tested first because both shifts below need a count from 0 to 31; numLevels is at most 31 by
    // the time readMG2FileHeader calls this.
    if (h.levelOffset < 0 || static_cast<uint32_t>(h.levelOffset) > h.numLevels)
        return false;
    // Shifting the last index rather than the size rounds the size up: a width of 1000 at level 3
    // gives 999 >> 3 = 124, so 125 columns.
    const int64_t lastCol = int64_t((h.width - 1) >> h.levelOffset);
    const int64_t lastRow = int64_t((h.height - 1) >> h.levelOffset);
    const SCIRect& r = h.region;
    return r.x0 >= 0 && r.y0 >= 0 && r.x0 <= r.x1 && r.y0 <= r.y1 && r.x1 <= lastCol &&
           r.y1 <= lastRow;
}

}  // namespace

SCStatus checkMG2Version(const MG2FileHeader& header) noexcept
{
    if (header.majorVersion > 1 || (header.majorVersion == 1 && header.minorVersion > 1))
        return MG2_STATUS_BAD_VERSION;
    return SC_STATUS_SUCCESS;
}

SCStatus readMG2FileHeader(SCIOStreamInf& stream, MG2FileHeader& header)
{
    header = MG2FileHeader();
    SCIOStreamReader reader(stream);

    uint8_t magic[4];
    if (!reader.readBytes(magic, 4))
        return MG2_STATUS_READ_ERROR;
    if (magic[0] != 'm' || magic[1] != 's' || magic[2] != 'i' || magic[3] != 'd')
        return MG2_STATUS_NOT_MG2;

    uint8_t version[3];
    if (!reader.readBytes(version, 3))
        return MG2_STATUS_READ_ERROR;
    header.majorVersion = version[0];
    header.minorVersion = version[1];
    header.thirdVersion = version[2];
    if (const SCStatus status = checkMG2Version(header); status != SC_STATUS_SUCCESS)
        return status;

    if (!reader.readUInt32(header.numBands) || !reader.readUInt32(header.numLevels) ||
        !reader.readUInt32(header.width) || !reader.readUInt32(header.height))
        return MG2_STATUS_READ_ERROR;
    // Checked before the offsets are read: the level count sizes the offset table, and every
    // level computation shifts by it.
    if (header.numLevels > MG2FileHeader::MAX_LEVELS || header.width == 0 ||
        header.width > MAX_IMAGE_SIZE || header.height == 0 || header.height > MAX_IMAGE_SIZE)
        return MG2_STATUS_READ_ERROR;

    header.subbandOffsets.resize(3 * size_t(header.numLevels) + 1);
    for (uint32_t& offset : header.subbandOffsets)
        if (!reader.readUInt32(offset))
            return MG2_STATUS_READ_ERROR;

    uint8_t marker[2];
    if (!readMarker(reader, marker))
        return MG2_STATUS_READ_ERROR;
    // Without FF D0 these two bytes stay in marker for the FF D2 test below, so a region may
    // directly follow the offset table; with it, marker is refilled from behind the metadata
    // offset.
    if (isMarker(marker, 0xD0)) {
        if (!reader.readUInt32(header.metadataOffset) || !readMarker(reader, marker))
            return MG2_STATUS_READ_ERROR;
    }
    // The casts fit because width and height are from 1 to 2^31 - 1 here; 640 x 480 gives (0, 0,
    // 639, 479).
    header.region = SCIRect{0, 0, int32_t(header.width - 1), int32_t(header.height - 1)};
    if (isMarker(marker, 0xD2)) {
        uint32_t values[5];
        for (uint32_t& v : values)
            if (!reader.readUInt32(v))
                return MG2_STATUS_READ_ERROR;
        if (!readMarker(reader, marker))
            return MG2_STATUS_READ_ERROR;
        header.hasRegion = true;
        // Coordinates above 2^31 - 1 turn negative here, and isRegionValid refuses them through
        // its sign and order tests.
        header.region = SCIRect{int32_t(values[0]), int32_t(values[1]), int32_t(values[2]),
                                int32_t(values[3])};
        header.levelOffset = int32_t(values[4]);
        if (!isRegionValid(header))
            return MG2_STATUS_READ_ERROR;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus readMG2MetadataOffset(SCIOStreamInf& stream, uint32_t& offset)
{
    MG2FileHeader header;
    const SCStatus status = readMG2FileHeader(stream, header);
    // On failure the caller's offset stays untouched.
    if (status == SC_STATUS_SUCCESS)
        offset = header.metadataOffset;
    return status;
}

SCStatus readMG2SubbandHeader(SCIOStreamInf& stream, MG2SubbandHeader& header)
{
    header = MG2SubbandHeader();
    SCIOStreamReader reader(stream);
    // The marker is judged before anything after it is read: a wrong marker is 8106 even
    // where the file ends inside the header.
    uint8_t bytes[2];
    if (!readMarker(reader, bytes))
        return MG2_STATUS_READ_ERROR;
    if (!isMarker(bytes, 0xAC))
        return MG2_STATUS_BAD_MARKER;
    if (!reader.readBytes(bytes, 2))
        return MG2_STATUS_READ_ERROR;
    header.ditherColOffset = bytes[0];
    header.ditherRowOffset = bytes[1];
    if (!reader.readUInt32(header.numBlocks))
        return MG2_STATUS_READ_ERROR;
    return SC_STATUS_SUCCESS;
}
