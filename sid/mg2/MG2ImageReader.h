#pragma once
// The image stage of one MG2 image: a plain MG2 file, or an MG2 image embedded in an MG3 file
// (a sub-stream whose byte 0 is the embedded file's first byte).
//
// Usage: create(), then initialize() once; a failed initialize leaves a reader that is only
// released. The image presented is the header's region at L - R levels: its size is the
// region's, pixels are unsigned 8-bit grey (1 band), RGB (3) or CMYK (4), the magnification
// range is [2^-(L - R), 2^20], and reads go in strips of 64 rows unless changed.
//
// Statuses of initialize: 8101 (short read, or a header or block table value the file cannot
// hold), 8103 (seek, open or close), 8104 (not "msid"), 8105 (version above 1.1), 8106 (a
// subband header without its marker), 50605 (the metadata block cannot be reached), 50601
// (a band count other than 1, 3 or 4), 8 (memory), 50603 (any other exception during the
// index read), and those of the metadata and georeferencing set-up.

#include <cstdint>
#include <memory>

#include "core/SCIGeoImageReader.h"
#include "core/SCIRect.h"
#include "sid/SIDImageReaderInterface.h"

class MG2Decoder;
class MG2FileDBInfo;
class SCIOStreamInf;

class MG2ImageReader : public SCIGeoImageReader, public SIDImageReaderInterface {
public:
    static constexpr uint32_t STRIP_HEIGHT = 64;

    // A new reader holding one reference, or null when memory is short.
    static MG2ImageReader* create();

    // Reads the metadata and the index of the image in stream, which the reader keeps (see
    // setOwnsStream) and leaves closed unless streamUsage is SIDStreamUsageKeepOpen. An optional
    // world-file stream replaces the position from the metadata; it is not kept. memoryUsage
    // SIDMemoryUsageHigh keeps every loaded block set in memory.
    [[nodiscard]] SCStatus initialize(SCIOStreamInf* stream, SCIOStreamInf* worldFileStream,
                                      SIDMemoryUsage memoryUsage, SIDStreamUsage streamUsage);
    // With true the reader closes and deletes its stream when destroyed.
    void setOwnsStream(bool owns) noexcept { m_ownsStream = owns; }

    // The image's index; null before a successful initialize.
    MG2FileDBInfo* getIndex() const noexcept { return m_index.get(); }
    // False when the metadata holds IMAGE::NO_DITHER.
    bool getDither() const noexcept { return m_dither; }

    // The size at the level nearest mag, whether or not mag lies in the magnification range;
    // 3 when a side would pass 2^31 - 1 pixels, 1 before initialize.
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    // The stream's size in bytes (opened for the measurement when closed); -1 without stream.
    int64_t getPhysicalFileSize() const override;

    // L - R.
    uint8_t getNumLevels() const override;
    // Major version, minor version, third version byte, 0.
    void getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const override;

    // The scene's whole-pixel rectangle and level, moved into full-image terms at the absolute
    // level (see MG2DBInfo::getSceneRect): 8117 for a scene not wholly inside the image at its
    // magnification, 3 at sizes past 32 bits.
    [[nodiscard]] SCStatus getSceneRect(const SCIScene& scene, SCIRect& rect, int32_t& level) const;

protected:
    MG2ImageReader();
    ~MG2ImageReader() override;

    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    [[nodiscard]] SCStatus decodeEnd() override;

private:
    [[nodiscard]] SCStatus initializeImpl(SCIOStreamInf* worldFileStream);
    [[nodiscard]] SCStatus readClassicalMetadata();
    [[nodiscard]] SCStatus readIndex();
    [[nodiscard]] SCStatus setupImage();

    std::unique_ptr<MG2FileDBInfo> m_index;
    // Made at the first decode begin over the index; lives as long as the reader.
    std::unique_ptr<MG2Decoder> m_decoder;
    bool m_dither = true;
    SCIOStreamInf* m_stream = nullptr;
    bool m_ownsStream = false;
    // The scene of the current decode, in full-image terms at the absolute level.
    SCIRect m_decodeRect;
    int32_t m_decodeLevel = 0;
};
