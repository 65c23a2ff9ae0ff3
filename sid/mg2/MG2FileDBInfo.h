#pragma once
// The index of an MG2 image: the header's geometry, and per subband where its blocks, bands
// and tiles lie in the file, plus the level geometry the decoder asks for.
//
// Subband order: index 0 is the coarsest low-pass subband (level L); indices 3(L - k) + 1 to
// 3(L - k) + 3 are the high-pass subbands of level k (L coarsest to 1 finest), in the order
// [x high, y low], [x low, y high], [x high, y high].
//
// Levels: the presented image is the header's region; its level 0 is level R (the level
// offset) of the encoded image. "Absolute" levels count in the encoded image. A negative level
// magnifies (level -1: twice the size).
//
// Reading a band's tiles (for the decoder), after openStream():
//   MG2SubbandInfo* sb = index.getSubband(i);            // null: the subband decodes as zeros
//   MG2BlockIterator it(*sb); it.reset(rect);            // the blocks that meet rect
//   for (; it.getBlockSet(); it.next()) {
//       MG2Band* band = it.getBlockSet()->getBand(b);    // null: band b has no data here
//       band->readTile(t, data);                         // getTileLength(t) + 2 bytes
//   }
// then closeStream().

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"
#include "sid/mg2/MG2SubbandInfo.h"

class SCIOStreamInf;

class MG2DBInfo {
public:
    virtual ~MG2DBInfo();
    MG2DBInfo(const MG2DBInfo&) = delete;
    MG2DBInfo& operator=(const MG2DBInfo&) = delete;

    // The full encoded image at level 0.
    uint32_t getWidth() const noexcept { return m_width; }
    uint32_t getHeight() const noexcept { return m_height; }
    uint32_t getNumLevels() const noexcept { return m_numLevels; }
    uint32_t getNumBands() const noexcept { return m_numBands; }
    bool hasRegion() const noexcept { return m_hasRegion; }
    // Inclusive, in full-image pixels at level getLevelOffset(); the whole image without region.
    const SCIRect& getRegion() const noexcept { return m_region; }
    int32_t getLevelOffset() const noexcept { return m_levelOffset; }
    // Whether the first band's coefficients carry the dither pattern (false when the metadata
    // says IMAGE::NO_DITHER).
    bool getDither() const noexcept { return m_dither; }
    void getVersion(uint8_t& major, uint8_t& minor, uint8_t& third) const noexcept;

    // 3L + 1.
    uint32_t getNumSubbands() const noexcept { return uint32_t(m_subbands.size()); }
    // Null for a subband without blocks and for an index not below getNumSubbands().
    MG2SubbandInfo* getSubband(uint32_t index) const noexcept;

    // The presented image at a presented level, in full-image coordinates of the absolute level
    // level + R. 3 when a coordinate or size leaves the signed 32-bit range (large
    // magnifications).
    [[nodiscard]] SCStatus getImageRectAtLevel(int32_t level, SCIRect& rect) const noexcept;
    // Width and height of that rectangle; 3 as above.
    [[nodiscard]] SCStatus getDimsAtLevel(int32_t level, uint32_t& width, uint32_t& height) const noexcept;
    // A scene rectangle of the presented image at a presented level, moved into full-image
    // coordinates at the absolute level outLevel = level + R. 8117 when it does not lie wholly
    // inside the image at that level (also for an empty scene), 3 as above.
    [[nodiscard]] SCStatus getSceneRect(const SCIRect& scene, int32_t level, SCIRect& out,
                                        int32_t& outLevel) const noexcept;

    // Stream access around every read of the file: open (8103 on failure) and close; the base
    // has no stream and returns 0.
    [[nodiscard]] virtual SCStatus openStream();
    [[nodiscard]] virtual SCStatus closeStream();
    // A second, independent index over the same data; null when that fails.
    virtual std::unique_ptr<MG2DBInfo> clone() const = 0;

protected:
    MG2DBInfo() = default;

    // Sizes and levels, region = the whole image, level offset 0, 3L + 1 empty subband slots.
    void setImageInfo(uint32_t width, uint32_t height, uint32_t numLevels, uint32_t numBands,
                      uint8_t major, uint8_t minor, uint8_t third);
    void setRegion(const SCIRect& region, int32_t levelOffset) noexcept;
    void setDither(bool dither) noexcept { m_dither = dither; }
    void setSubband(uint32_t index, std::unique_ptr<MG2SubbandInfo> subband);

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_numLevels = 0;
    uint32_t m_numBands = 0;
    bool m_hasRegion = false;
    SCIRect m_region;
    int32_t m_levelOffset = 0;
    bool m_dither = true;
    uint8_t m_version[3] = {1, 0, 1};
    std::vector<std::unique_ptr<MG2SubbandInfo>> m_subbands;
};

// The index of an MG2 file read through a stream (not owned, except by a clone).
class MG2FileDBInfo : public MG2DBInfo {
public:
    // keepOpen: the stream stays open between accesses (stream usage 2). cacheBlockSets: every
    // loaded block set is kept (memory usage 4; see reserveCachedBandBytes).
    MG2FileDBInfo(SCIOStreamInf& stream, bool dither, bool keepOpen, bool cacheBlockSets) noexcept;
    ~MG2FileDBInfo() override;

    // Reads the fixed header from the stream's current position (opened when closed), then
    // every subband header and block table; closes the stream again unless keepOpen (also
    // after a failure).
    //   the statuses of readMG2FileHeader (8101, 8104, 8105)
    //   8106  a subband header without FF AC
    //   8101  a short read; a block table that does not fit before the next subband; block
    //         rectangles that are empty or do not form a grid
    //   8103  a failed open, seek or close, or a stream whose size cannot be told
    // Allocation failures throw.
    [[nodiscard]] SCStatus readIndex();

    [[nodiscard]] SCStatus openStream() override;
    [[nodiscard]] SCStatus closeStream() override;
    // An index over a duplicate of the stream (owned by the clone), read again.
    std::unique_ptr<MG2DBInfo> clone() const override;

    SCIOStreamInf& getStream() const noexcept { return *m_stream; }
    uint32_t getMetadataOffset() const noexcept { return m_metadataOffset; }
    // The size of the stream when the index was read: no read goes past it.
    uint64_t getFileSize() const noexcept { return m_fileSize; }
    bool getCacheBlockSets() const noexcept { return m_cacheBlockSets; }
    // Counts bytes of band data towards the block sets kept with cacheBlockSets; false, and
    // nothing counted, when the kept sets would then span more bytes than the file holds. The
    // bands of different blocks never share bytes in a sound file, so only a block table that
    // names the same band data from many blocks is refused: its further sets are handed out
    // for the caller to delete, which keeps the memory of a hostile file bounded by its size.
    bool reserveCachedBandBytes(uint64_t bytes) noexcept;

private:
    [[nodiscard]] SCStatus readIndexFromStream();

    SCIOStreamInf* m_stream;
    bool m_ownsStream = false;
    bool m_keepOpen;
    bool m_cacheBlockSets;
    uint32_t m_metadataOffset = 0;
    uint64_t m_fileSize = 0;
    uint64_t m_cachedBandBytes = 0;
};

// The samples of a child subband that the synthesis of the parent rectangle needs, clipped to
// the child subband. Per axis, with the child low-pass (high flag false) or high-pass: start =
// ceil((p0 - h) / 2) with h = 3 (low) or 5 (high), end = (p1 + 3) / 2 truncated towards zero,
// then at least five samples (end >= start + 4), then start >= 0 and end <= child size - 1 where
// the child size is (parent size + 1) / 2 (low) or parent size / 2 (high).
void getChildRegion(SCIRect& out, const SCIRect& parent, int32_t parentWidth, int32_t parentHeight,
                    bool xHigh, bool yHigh) noexcept;
