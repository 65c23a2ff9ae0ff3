/*
 * Converts the image header packet between its stream form and an MG3ImageInfo that the packet may
 * own or borrow. The stream form is a 64-bit flag word, a fixed record of image values and, when
 * the crop flag is set, a crop window with its level. read builds and checks a separate image
 * information and hands it to setImageInfo only at the end, while write takes the values back from
 * the information held. The flag word must agree with what follows it, so the setters update its
 * bits.
 */
#include "sid/mg3/MG3HeaderPacket.h"

#include <new>

#include "sid/SIDDataTypes.h"
#include "sid/mg3/MG3Status.h"

MG3HeaderPacket::~MG3HeaderPacket()
{
    releaseInfo();
}

// Deletes the information only when it is owned, and clears both fields so that a second call does
// nothing.
void MG3HeaderPacket::releaseInfo()
{
    if (m_ownsInfo)
        delete m_info;
    m_info = nullptr;
    m_ownsInfo = false;
}

DBObject* MG3HeaderPacket::clone() const
{
    try {
        std::unique_ptr<MG3HeaderPacket> copy(new MG3HeaderPacket(getType()));
        // The copy gets its own image information and owns it, even when this packet only borrows.
        if (m_info)
            copy->setImageInfo(new MG3ImageInfo(*m_info), true);
        // Copied after setImageInfo, which may raise the crop flag, so the copy ends with exactly
        // this packet's flags.
        copy->m_headerFlags = m_headerFlags;
        copy->m_incomplete = m_incomplete;
        return copy.release();
    } catch (...) {
        return nullptr;
    }
}

void MG3HeaderPacket::setImageInfo(MG3ImageInfo* info, bool owns)
{
    // Passing the pointer already held changes only the ownership; releasing first would delete
    // the object about to be stored.
    if (info != m_info)
        releaseInfo();
    m_info = info;
    m_ownsInfo = owns && info;
    // The raised flag makes write append the crop window.
    if (info && info->isCropped())
        m_headerFlags |= kFlagCropWindow;
}

// Keeps the field and the flag bit in step: equals compares both, and write looks at the bit.
void MG3HeaderPacket::setIncomplete(bool incomplete)
{
    m_incomplete = incomplete;
    if (incomplete)
        m_headerFlags |= kFlagIncomplete;
    else
        m_headerFlags &= ~kFlagIncomplete;
}

// Returns false with out null for an unknown version, a short read or a value out of range, so
// read reports all three as a read error. On success the caller owns out.
bool MG3HeaderPacket::readImageInfo(SCIOStreamReader& reader, uint8_t majorVersion, uint8_t minorVersion,
                                    uint32_t imageId, MG3ImageInfo*& out)
{
    out = nullptr;
    if (majorVersion != 0 || minorVersion != 0)
        return false;
    MG3ImageHeaderValues v;
    v.imageId = imageId;
    uint8_t precision = 0;
    uint32_t minValue = 0, maxValue = 0;
    if (!reader.readUInt32(v.width) || !reader.readUInt32(v.height) || !reader.readUInt8(v.numLevels) ||
        !reader.readUInt16(v.numBands) || !reader.readUInt8(v.planesPerBand) ||
        !reader.readUInt16(v.subblockSize) || !reader.readUInt8(precision) || !reader.readUInt32(minValue) ||
        !reader.readUInt32(maxValue) || !reader.readUInt8(v.colorCode) || !reader.readUInt8(v.infoByte1) ||
        !reader.readUInt8(v.colorTransform) || !reader.readUInt32(v.infoWord3) ||
        !reader.readUInt8(v.infoByte2) || !reader.readUInt8(v.infoByte3))
        return false;
    v.dataType = sidDataTypeFromPrecision(precision);
    // The limits are stored as unsigned words and taken as signed: 0xFFFFFFFF becomes -1.
    v.minValue = int32_t(minValue);
    v.maxValue = int32_t(maxValue);
    if (v.infoByte3 < 1 || v.infoByte3 > 5 || MG3ImageInfo::checkHeaderValues(v) != SC_STATUS_SUCCESS)
        return false;
    out = new MG3ImageInfo(v);
    return true;
}

// The order and widths must match readImageInfo field by field. The record takes 32 bytes, so with
// the flag word a packet has 40, or 57 with the 17 bytes of a crop window.
bool MG3HeaderPacket::writeImageInfo(const MG3ImageInfo& info, SCIOStreamReader& writer)
{
    const MG3ImageHeaderValues& v = info.getHeaderValues();
    return writer.writeUInt32(v.width) && writer.writeUInt32(v.height) && writer.writeUInt8(v.numLevels) &&
           writer.writeUInt16(v.numBands) && writer.writeUInt8(v.planesPerBand) &&
           writer.writeUInt16(v.subblockSize) && writer.writeUInt8(sidPrecision(v.dataType)) &&
           writer.writeUInt32(uint32_t(v.minValue)) && writer.writeUInt32(uint32_t(v.maxValue)) &&
           writer.writeUInt8(v.colorCode) && writer.writeUInt8(v.infoByte1) &&
           writer.writeUInt8(v.colorTransform) && writer.writeUInt32(v.infoWord3) &&
           writer.writeUInt8(v.infoByte2) && writer.writeUInt8(v.infoByte3);
}

SCStatus MG3HeaderPacket::read(SCIOStreamReader& reader, int64_t)
{
    try {
        uint64_t flags = 0;
        if (!reader.readUInt64(flags))
            return MG3_STATUS_READ_ERROR;
        // Tested before anything else is parsed, so such a packet gives a version error even if
        // the rest is cut short.
        if (flags & kRefusedFlags)
            return MG3_STATUS_BAD_VERSION;
        MG3ImageInfo* raw = nullptr;
        if (!readImageInfo(reader, getMajorVersion(), getMinorVersion(), getType().getKey3(), raw))
            return MG3_STATUS_READ_ERROR;
        // Held here until every check has passed: an early return frees it and leaves the packet's
        // earlier information and flags untouched.
        std::unique_ptr<MG3ImageInfo> info(raw);
        if (flags & kFlagCropWindow) {
            uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            uint8_t level = 0;
            if (!reader.readUInt32(x0) || !reader.readUInt32(y0) || !reader.readUInt32(x1) ||
                !reader.readUInt32(y1) || !reader.readUInt8(level))
                return MG3_STATUS_READ_ERROR;
            // A window outside the image (or beyond 31 bits) would give sizes that wrap.
            if (x0 > MG3ImageInfo::kMaxDimension || y0 > MG3ImageInfo::kMaxDimension ||
                x1 > MG3ImageInfo::kMaxDimension || y1 > MG3ImageInfo::kMaxDimension)
                return MG3_STATUS_FORMAT_ERROR;
            SCIRect crop;
            crop.x0 = int32_t(x0);
            crop.y0 = int32_t(y0);
            crop.x1 = int32_t(x1);
            crop.y1 = int32_t(y1);
            SCStatus status = info->setCropRect(crop);
            if (status == SC_STATUS_SUCCESS)
                status = info->setCropLevel(level);
            if (status != SC_STATUS_SUCCESS)
                return status;
        }
        info->setShortValues((flags & kFlagShortValues) != 0);
        // Refused only after the record and window have been parsed, so damage in those is
        // reported first.
        if (flags & kFlagIncomplete)
            return MG3_STATUS_BAD_VERSION;
        setImageInfo(info.release(), true);
        // Replaces the whole word, including a crop bit just raised by setImageInfo, so the packet
        // keeps the flags as read.
        m_headerFlags = flags;
        m_incomplete = false;
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

SCStatus MG3HeaderPacket::write(SCIOStreamReader& writer)
{
    if (!m_info)
        return MG3_STATUS_BAD_CONTEXT;
    // The short-values bit is taken from the image information at the time of writing, not from
    // the stored flags, which stay unchanged.
    uint64_t flags = m_headerFlags & ~kFlagShortValues;
    if (m_info->hasShortValues())
        flags |= kFlagShortValues;
    if (!writer.writeUInt64(flags) || !writeImageInfo(*m_info, writer))
        return MG3_STATUS_WRITE_ERROR;
    if (flags & kFlagCropWindow) {
        const SCIRect& crop = m_info->getCropRect();
        if (!writer.writeUInt32(uint32_t(crop.x0)) || !writer.writeUInt32(uint32_t(crop.y0)) ||
            !writer.writeUInt32(uint32_t(crop.x1)) || !writer.writeUInt32(uint32_t(crop.y1)) ||
            !writer.writeUInt8(uint8_t(m_info->getLevelOffset())))
            return MG3_STATUS_WRITE_ERROR;
    }
    // An incomplete header is written in full before this status is returned, and read refuses
    // such a packet.
    return (flags & kFlagIncomplete) ? MG3_STATUS_NOTREACHED : SC_STATUS_SUCCESS;
}

bool MG3HeaderPacket::equals(const MG3Packet& other) const
{
    const MG3HeaderPacket* o = dynamic_cast<const MG3HeaderPacket*>(&other);
    if (!o || other.getPacketType() != MG3_PACKET_HEADER || o->m_incomplete != m_incomplete ||
        o->m_headerFlags != m_headerFlags)
        return false;
    // With either pointer null, the packets are equal only if both are null.
    if (!m_info || !o->m_info)
        return m_info == o->m_info;
    return m_info->equals(*o->m_info);
}
