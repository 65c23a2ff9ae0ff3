/*
 * Fetches the payload of a uuid box from the source and turns it into records of a metadata
 * database. The three box functions share readBox, which looks a box up by its id and passes the
 * bytes to the matching payload reader; the payload readers can also be called directly on bytes
 * in memory. The classical and GeoJP2 readers parse through a temporary memory stream, while the
 * MSIG reader works on the bytes themselves. Each step runs inside a status boundary, so
 * exceptions leave as status codes.
 */
#include "j2k/J2KUUIDMetadata.h"

#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCStatusBoundary.h"
#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamHelpers.h"
#include "j2k/J2KStatus.h"
#include "j2k/Jpeg2000ReaderSource.h"
#include "metadata/MSIGBlock.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/SCIMetadataAccessors.h"
#include "metadata/SCIMetadataClassicalReader.h"
#include "metadata/TIFFDirectory.h"

const uint8_t kJ2KClassicalMetadataUUID[16] = {0xA3, 0x59, 0x96, 0x99, 0x18, 0x15, 0xEC, 0x4F,
                                               0x82, 0x7E, 0x94, 0x56, 0x00, 0xE7, 0x19, 0xB7};
const uint8_t kJ2KMSIGUUID[16] = {0x96, 0xA9, 0xF1, 0xF1, 0xDC, 0x98, 0x40, 0x2D,
                                  0xA7, 0xAE, 0xD6, 0x8E, 0x34, 0x45, 0x18, 0x09};
const uint8_t kJ2KGeoJP2UUID[16] = {0xB1, 0x4B, 0xF8, 0xBD, 0x08, 0x3D, 0x4B, 0x43,
                                    0xA5, 0xAE, 0x8C, 0xD7, 0xD5, 0xA6, 0xCE, 0x03};

namespace {

// Closes the stream as well as deleting it, so the early returns below need no cleanup of their
// own. The status of the close is dropped, since the payload has been dealt with by then.
struct StreamDeleter {
    void operator()(SCIOStreamInf* stream) const
    {
        SCIOStreamInf* s = stream;
        (void)closeAndDeleteStream(s);
    }
};
using StreamPtr = std::unique_ptr<SCIOStreamInf, StreamDeleter>;

// The payload in an open memory stream positioned at 0. The memory stream holds at most
// 0x7FFFFFFF bytes; a larger payload cannot be a sensible metadata box and is refused.
SCStatus payloadStream(const uint8_t* data, size_t length, StreamPtr& out)
{
    if (length > 0x7FFFFFFFu)
        return SC_STATUS_JP2_METADATA_READ;
    StreamPtr stream(openDynamicMemStream());
    if (!stream)
        return SC_STATUS_NO_MEMORY;
    // An empty payload skips the write, so a null data pointer with length 0 gives an empty
    // stream. A short write without an error of its own is reported as lack of memory.
    if (length > 0 && stream->write(data, static_cast<uint32_t>(length)) != length) {
        const SCStatus error = stream->getLastError();
        return error != SC_STATUS_SUCCESS ? error : SC_STATUS_NO_MEMORY;
    }
    // The write left the position behind the last byte, and a parser starting there would find no
    // data.
    const SCStatus status = stream->seek(0, SCIOSeekDir::Begin);
    if (status != SC_STATUS_SUCCESS)
        return status;
    out = std::move(stream);
    return SC_STATUS_SUCCESS;
}

template <typename ReadPayload>
SCStatus readBox(Jpeg2000ReaderSource& source, const uint8_t id[16], SCIMetadataDatabase& db,
                 ReadPayload readPayload)
{
    return statusBoundary(
        [&]() -> SCStatus {
            std::vector<uint8_t> data;
            const SCStatus status = source.readUUIDBoxData(id, data);
            // Success here means that the database is left as it was; the caller cannot tell a
            // missing box from one that was read.
            if (status == SC_STATUS_JP2_UUID_NOT_FOUND)
                return SC_STATUS_SUCCESS;
            if (status != SC_STATUS_SUCCESS)
                return status;
            return readPayload(data.data(), data.size(), db);
        },
        SC_STATUS_JP2_INTERNAL);
}

} // namespace

SCStatus readClassicalMetadataPayload(const uint8_t* data, size_t length, SCIMetadataDatabase& db)
{
    return statusBoundary(
        [&]() -> SCStatus {
            StreamPtr stream;
            const SCStatus status = payloadStream(data, length, stream);
            if (status != SC_STATUS_SUCCESS)
                return status;
            // The stream is declared before the reader and so is destroyed after it.
            SCIMetadataClassicalReader reader(db, *stream);
            return reader.read();
        },
        SC_STATUS_JP2_INTERNAL);
}

SCStatus readMSIGPayload(const uint8_t* data, size_t length, SCIMetadataDatabase& db)
{
    return statusBoundary(
        [&]() -> SCStatus {
            // The parser takes its length as an int, and a length of 0x80000000 would turn
            // negative in the cast below.
            if (length > size_t(INT_MAX))
                return SC_STATUS_JP2_MSIG;
            MSIGBlock block;
            if (block.parse(data, static_cast<int>(length)) != 0)
                return SC_STATUS_JP2_MSIG;
            double xRes = 0, yRes = 0, xRot = 0, yRot = 0, x = 0, y = 0;
            // A block that parses but has no usable transform counts as success and writes
            // nothing. The geo chunk is tested first, so getGeoTransform is not called without
            // one.
            if (!block.hasGeoChunk() || !block.getGeoTransform(xRes, yRes, xRot, yRot, x, y))
                return SC_STATUS_SUCCESS;
            // The block stores the y resolution as a positive step for north-up images.
            const SCIGeoCoord coord(x, y, xRes, -yRes, xRot, yRot, nullptr);
            SCIMetadataWriteAccessor writer(db);
            return writer.setGeoCoord(coord);
        },
        SC_STATUS_JP2_INTERNAL);
}

SCStatus readGeoJP2Payload(const uint8_t* data, size_t length, SCIMetadataDatabase& db)
{
    return statusBoundary(
        [&]() -> SCStatus {
            StreamPtr stream;
            SCStatus status = payloadStream(data, length, stream);
            if (status != SC_STATUS_SUCCESS)
                return status;
            // The directory is read in full before the conversion sees the database, so a TIFF
            // that fails to parse adds no records.
            TIFFDirectory dir;
            status = dir.read(*stream);
            if (status != SC_STATUS_SUCCESS)
                return status;
            return geoTIFFToMetadata(dir, db);
        },
        SC_STATUS_JP2_INTERNAL);
}

SCStatus readClassicalMetadataBox(Jpeg2000ReaderSource& source, SCIMetadataDatabase& db)
{
    return readBox(source, kJ2KClassicalMetadataUUID, db, readClassicalMetadataPayload);
}

SCStatus readMSIGBox(Jpeg2000ReaderSource& source, SCIMetadataDatabase& db)
{
    return readBox(source, kJ2KMSIGUUID, db, readMSIGPayload);
}

SCStatus readGeoJP2Box(Jpeg2000ReaderSource& source, SCIMetadataDatabase& db)
{
    return readBox(source, kJ2KGeoJP2UUID, db, readGeoJP2Payload);
}
