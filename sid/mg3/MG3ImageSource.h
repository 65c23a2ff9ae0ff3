#pragma once
// What a reader knows of one MG3 image before it decodes: the image's header packet, an own
// copy of its image information, the size it is presented at (the crop window's when the header
// sets one) and its image record (metadata kind 3).
//
// Calling order: construct over the container and the image id, initialize once (a second call
// gives 2010); the getters are valid after a successful initialize.

#include <cstdint>
#include <memory>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3ImageRecord.h"

class MG3Container;
class MG3HeaderPacket;

class MG3ImageSource {
public:
    // The container is not owned and must outlive the source.
    MG3ImageSource(MG3Container& container, uint32_t imageId);
    virtual ~MG3ImageSource();
    MG3ImageSource(const MG3ImageSource&) = delete;
    MG3ImageSource& operator=(const MG3ImageSource&) = delete;

    // Finds the image's single header packet (1, any, any, id) and copies its image
    // information, then reads the image record when the image has one. 2010 on a second call and
    // when there is no single header packet; 2009 when the image is not in the container's list;
    // 2012 when memory is short; the packet and record failures unchanged (8 when the copy of the
    // image information cannot be made). The container's stream must be open.
    [[nodiscard]] virtual SCStatus initialize();
    // A rectangle of the stored image at a level, made relative to the presented image's origin
    // at that level (2020 when the level's size overflows).
    [[nodiscard]] virtual SCStatus getSceneRectAtLevel(const SCIRect& in, int level, SCIRect& out) const;
    // The presented image's size at a level: halved per positive level (rounded up), doubled
    // per negative one. 2020 when it overflows 32 bits.
    [[nodiscard]] virtual SCStatus getDimsAtLevel(int level, uint32_t& width, uint32_t& height) const;

    // The levels of the presented image: the image information's, less the crop level when the
    // image is windowed.
    uint8_t getNumLevels() const;
    // The crop window is not the whole image (the crop level plays no part).
    bool isWindowed() const;

    bool isInitialized() const { return m_initialized; }
    uint32_t getImageId() const { return m_imageId; }
    MG3Container& getContainer() const { return *m_container; }
    // Valid after initialize.
    const MG3ImageInfo& getImageInfo() const { return *m_info; }
    // The packet found (owned by the container's database).
    const MG3HeaderPacket* getHeaderPacket() const { return m_header; }
    uint32_t getPresentedWidth() const { return m_width; }
    uint32_t getPresentedHeight() const { return m_height; }
    // Empty when the image has no record; a pixel whose band count differs from the image's is
    // left out.
    const MG3ImageRecord& getImageRecord() const { return *m_record; }
    bool hasImageRecord() const { return m_recordFound; }

private:
    // The crop window (windowed) or the whole image at a level.
    [[nodiscard]] SCStatus getPresentedRectAtLevel(int level, SCIRect& rect) const;

    MG3Container* m_container;
    bool m_initialized = false;
    uint32_t m_imageId;
    std::unique_ptr<MG3ImageInfo> m_info;
    const MG3HeaderPacket* m_header = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    std::unique_ptr<MG3ImageRecord> m_record;
    bool m_recordFound = false;
};
