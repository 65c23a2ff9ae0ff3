/*
 * Parses the image record and its pixel records from a stream. MG3ImageRecord::read takes the flag
 * byte first, then the parts it announces in their fixed order, and hands both pixels to
 * readMG3PixelRecord. The parts carry no lengths, so they have to be read in sequence. A failed
 * read may leave the record partly filled, so its contents count only after a success status.
 */
#include "sid/mg3/MG3ImageRecord.h"

#include <cstring>
#include <new>
#include <vector>

#include "sid/SIDDataTypes.h"
#include "sid/mg3/MG3Status.h"

SCStatus readMG3PixelRecord(SCIOStreamReader& reader, SCIPixel*& out, SCIColorSpace colorSpace)
{
    out = nullptr;
    uint16_t bands = 0;
    uint8_t kind = 0;
    if (!reader.readUInt16(bands) || !reader.readUInt8(kind))
        return MG3_STATUS_READ_ERROR;
    SCIDataType type;
    switch (kind) {
    case 5:
        type = SCI_DATATYPE_UINT8;
        break;
    case 6:
        type = SCI_DATATYPE_SINT8;
        break;
    case 7:
        type = SCI_DATATYPE_UINT16;
        break;
    case 8:
        type = SCI_DATATYPE_SINT16;
        break;
    default:
        // Without a known kind the width of a value is unknown, so the reader stays just behind
        // the kind byte; the caller sees success with a null pixel.
        return SC_STATUS_SUCCESS;
    }
    const uint32_t width = kind <= 6 ? 1 : 2;
    try {
        std::vector<uint8_t> bytes(size_t(bands) * width);
        // A count of 0 bands skips the read and gives a pixel without bands. The largest request
        // is 65535 x 2 = 131070 bytes.
        if (!bytes.empty() && !reader.readBytes(bytes.data(), uint32_t(bytes.size())))
            return MG3_STATUS_READ_ERROR;
        // Held by a unique_ptr until the samples are filled, so an exception in the loop frees it.
        std::unique_ptr<SCIPixel> pixel(new SCIPixel(colorSpace, bands, type, nullptr));
        for (uint16_t b = 0; b < bands; ++b) {
            // Bands beyond the colour space's (a band count that does not fit it) get the type
            // too, with their colour left unspecified.
            SCISample& sample = pixel->getSample(b);
            sample = SCISample(sample.getColor(), type, nullptr);
            if (width == 1)
                pixel->getSample(b).setUint8(bytes[b]);
            else
                pixel->getSample(b).setUint16(uint16_t(bytes[2 * b] << 8 | bytes[2 * b + 1]));
        }
        out = pixel.release();
        return SC_STATUS_SUCCESS;
    } catch (...) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }
}

SCStatus MG3ImageRecord::read(SCIOStreamInf& stream, uint8_t colorCode)
{
    SCIOStreamReader reader(stream);
    uint8_t flags = 0;
    if (!reader.readUInt8(flags))
        return MG3_STATUS_READ_ERROR;
    m_hasGeo = (flags & 1) != 0;
    m_hasValue = (flags & 2) != 0;
    // Bits 0 to 3 add up to 15 at most, so a larger value has an undefined bit set. Flags of 13 (1
    // + 4 + 8) mean geo and both pixels, but no value.
    if (flags > 15)
        return MG3_STATUS_FORMAT_ERROR;
    if (m_hasGeo) {
        for (double& d : m_geo) {
            uint64_t bits = 0;
            if (!reader.readUInt64(bits))
                return MG3_STATUS_READ_ERROR;
            // Copies the bit pattern unchanged; a cast would convert the integer's numeric value
            // instead.
            std::memcpy(&d, &bits, sizeof d);
        }
    }
    if (m_hasValue && !reader.readUInt32(m_value))
        return MG3_STATUS_READ_ERROR;
    const SCIColorSpace colorSpace = sidToSCIColorSpace(colorCode);
    // A pixel read again replaces the previous one.
    auto readPixel = [&](std::unique_ptr<SCIPixel>& into) {
        // Cleared before reading, so a failed read leaves no pixel rather than the old one.
        into.reset();
        SCIPixel* pixel = nullptr;
        SCStatus status = readMG3PixelRecord(reader, pixel, colorSpace);
        into.reset(pixel);
        return status;
    };
    SCStatus status = (flags & 4) ? readPixel(m_noData) : SC_STATUS_SUCCESS;
    // The background record follows the no-data record, so it can be read only once that one
    // succeeded.
    if (status == SC_STATUS_SUCCESS && (flags & 8))
        status = readPixel(m_background);
    return status;
}

// The two pixels are tested separately: for a 3-band image a 3-band background stays even if a
// 1-band no-data pixel is dropped.
void MG3ImageRecord::dropPixelsNotMatching(uint16_t bands)
{
    if (m_noData && m_noData->getNumBands() != bands)
        m_noData.reset();
    if (m_background && m_background->getNumBands() != bands)
        m_background.reset();
}
