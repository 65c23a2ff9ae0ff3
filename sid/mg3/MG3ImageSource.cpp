/*
 * Presents one image of a container, seen through its crop window, to callers that need its size,
 * level count and rectangles. initialize finds the header packet, copies its image information and
 * reads the image record; the other methods work from that copy. Until the copy exists, the level
 * count is 0 and the rectangle queries return a bad-context status. isWindowed decides throughout
 * whether the window or the whole image is presented.
 */
#include "sid/mg3/MG3ImageSource.h"

#include <new>

#include "sid/mg3/MG3Container.h"
#include "sid/mg3/MG3ContainerMetadata.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3Status.h"

MG3ImageSource::MG3ImageSource(MG3Container& container, uint32_t imageId)
    : m_container(&container), m_imageId(imageId)
{
}

MG3ImageSource::~MG3ImageSource() = default;

SCStatus MG3ImageSource::initialize()
{
    if (m_initialized)
        return MG3_STATUS_BAD_CONTEXT;
    // Set before the work starts, so a failed initialization cannot be repeated on the same
    // object; a second call gets the bad-context status.
    m_initialized = true;

    MG3Packet* packet = nullptr;
    SCStatus status =
        m_container->findPacket(MG3PacketType(MG3_PACKET_HEADER, MG3_KEY_ANY, MG3_KEY_ANY, m_imageId, 255, 255), packet);
    if (status != SC_STATUS_SUCCESS)
        return status;
    const MG3HeaderPacket* header = dynamic_cast<const MG3HeaderPacket*>(packet);
    if (!header || !header->getImageInfo())
        return MG3_STATUS_BAD_CONTEXT;
    m_header = header;
    try {
        // The source gets its own copy, so later changes to the packet's image information do not
        // reach it. The constructor reports refused values and a failed table by exception, which
        // is turned into a status here.
        m_info.reset(new MG3ImageInfo(*header->getImageInfo()));
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return MG3_STATUS_OUT_OF_MEMORY;
    }

    m_record.reset(new (std::nothrow) MG3ImageRecord());
    if (!m_record)
        return MG3_STATUS_OUT_OF_MEMORY;
    MG3ImageDesc desc;
    // Only the status matters here: an image whose description cannot be obtained ends the
    // initialization.
    status = m_container->getImageDesc(m_imageId, desc);
    if (status != SC_STATUS_SUCCESS)
        return status;
    MG3ContainerMetadata* metadata = m_container->getMetadataSupport();
    if (!metadata)
        return MG3_STATUS_BAD_CONTEXT;
    // Needs the image information from above for the colour code. m_recordFound is not tested
    // here, so only an error status stops the initialization.
    status = metadata->readImageInfoRecord(m_imageId, m_recordFound, *m_record, m_info->getColorCode());
    if (status != SC_STATUS_SUCCESS)
        return status;
    m_record->dropPixelsNotMatching(m_info->getNumBands());

    if (isWindowed()) {
        const SCIRect& crop = m_info->getCropRect();
        // The size is that of the window at full resolution: columns 10 to 109 give a width of
        // 100. The level offset plays no part in it.
        m_width = uint32_t(crop.getNumCols());
        m_height = uint32_t(crop.getNumRows());
    } else {
        m_width = m_info->getWidth();
        m_height = m_info->getHeight();
    }
    return SC_STATUS_SUCCESS;
}

// Looks at the window alone. An image with a full window and a level offset of 1 is cropped for
// MG3ImageInfo::isCropped but not windowed here.
bool MG3ImageSource::isWindowed() const
{
    if (!m_info)
        return false;
    const SCIRect& crop = m_info->getCropRect();
    return crop.x0 != 0 || crop.y0 != 0 || uint32_t(crop.x1) + 1u != m_info->getWidth() ||
           uint32_t(crop.y1) + 1u != m_info->getHeight();
}

uint8_t MG3ImageSource::getNumLevels() const
{
    if (!m_info)
        return 0;
    uint8_t levels = m_info->getNumLevels();
    // With 5 levels and an offset of 2, a windowed image offers 3 levels; without a window it
    // offers 5, whatever the offset.
    if (isWindowed())
        levels = uint8_t(levels - m_info->getLevelOffset()); // the offset is at most the levels
    return levels;
}

SCStatus MG3ImageSource::getPresentedRectAtLevel(int level, SCIRect& rect) const
{
    rect = SCIRect();
    if (!m_info)
        return MG3_STATUS_BAD_CONTEXT;
    // The level is passed without the level offset, so level 0 is the window at full resolution.
    return m_info->getLevelRect(level, false, isWindowed(), rect);
}

SCStatus MG3ImageSource::getDimsAtLevel(int level, uint32_t& width, uint32_t& height) const
{
    width = height = 0;
    SCIRect rect;
    SCStatus status = getPresentedRectAtLevel(level, rect);
    if (status != SC_STATUS_SUCCESS)
        return status;
    width = uint32_t(rect.getNumCols());
    height = uint32_t(rect.getNumRows());
    return SC_STATUS_SUCCESS;
}

// Moves a rectangle from image coordinates at the level to coordinates relative to the presented
// origin. With a window starting at x = 100, the origin at level 1 is 50, so x = 60 becomes 10.
// Nothing is clipped, so input left of or above the window gives negative results.
SCStatus MG3ImageSource::getSceneRectAtLevel(const SCIRect& in, int level, SCIRect& out) const
{
    out = SCIRect();
    SCIRect origin;
    SCStatus status = getPresentedRectAtLevel(level, origin);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // The differences are taken in 64 bits and tested together before any is stored, so out stays
    // empty on overflow.
    const int64_t shifted[4] = {int64_t(in.x0) - origin.x0, int64_t(in.y0) - origin.y0,
                                int64_t(in.x1) - origin.x0, int64_t(in.y1) - origin.y0};
    for (int64_t v : shifted)
        if (v < INT32_MIN || v > INT32_MAX)
            return MG3_STATUS_INTEGER_OVERFLOW;
    out.x0 = int32_t(shifted[0]);
    out.y0 = int32_t(shifted[1]);
    out.x1 = int32_t(shifted[2]);
    out.y1 = int32_t(shifted[3]);
    return SC_STATUS_SUCCESS;
}
