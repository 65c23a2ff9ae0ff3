#pragma once
// The in-memory description of one MG3 image: what its header packet stores, and the subband
// and subblock geometry derived from it that the plane store, the plane readers and the decoder
// share.
//
// Geometry. An image of L levels has 4L + 1 subbands. Subband 0 is the coarsest low-pass band;
// level n (1 the coarsest, L the finest) has subband 4n - 3 (the low-pass residual), 4n - 2
// (high-pass across columns), 4n - 1 (high-pass across rows) and 4n (high-pass both ways).
// Starting from the full size (w, h) and going from level L down to 1, the level's subbands are
// 4n: (floor(w / 2), floor(h / 2)), 4n - 1: (ceil(w / 2), floor(h / 2)),
// 4n - 2: (floor(w / 2), ceil(h / 2)), 4n - 3: (ceil(w / 2), ceil(h / 2)); then w and h become
// ceil(w / 2) and ceil(h / 2), and subband 0 has what is left. Every subband is cut into square
// subblocks of S x S coefficients (the last row and column smaller), numbered row by row.

#include <cstdint>
#include <memory>

#include "core/SCIRect.h"
#include "core/SCUtilException.h"

// The fields of the 32-byte image-information record of a header packet, with the data-type code
// derived from the stored precision (the header packet converts both ways).
struct MG3ImageHeaderValues {
    uint32_t imageId = 0;       // key3 of the header packet
    uint32_t width = 0;         // full-resolution pixels
    uint32_t height = 0;
    uint8_t numLevels = 0;
    uint16_t numBands = 0;
    uint8_t planesPerBand = 32;
    uint16_t subblockSize = 0;  // S, the side of a square subblock
    uint32_t dataType = 0;      // SID data-type code (sid/SIDDataTypes.h)
    int32_t minValue = 0;       // bounds of the decoded samples
    int32_t maxValue = 0;
    uint8_t colorCode = 0;      // SID colour code
    uint8_t infoByte1 = 0;      // carried, interpreted by nothing
    uint8_t colorTransform = 1; // 1 none; 4, 7, 10, 13 the reversible three-band transforms
    uint32_t infoWord3 = 0;     // decoding refuses the image unless 0
    uint8_t infoByte2 = 0;      // decoding refuses the image unless 0
    uint8_t infoByte3 = 1;      // 1 to 5

    bool operator==(const MG3ImageHeaderValues& o) const;
    bool operator!=(const MG3ImageHeaderValues& o) const { return !(*this == o); }
};

// One subband's size in coefficients and its grid of subblocks.
struct MG3SubbandInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t rows = 0;    // ceil(height / S)
    uint16_t columns = 0; // ceil(width / S)
};

class MG3ImageInfo {
public:
    // Limits beyond which the geometry cannot be represented or decoded: the subband count must
    // fit its byte and the shifts by level stay inside 32 bits; the decoder indexes 32 plane
    // records per band; subblock rows and columns are 16-bit counts.
    static constexpr uint8_t kMaxLevels = 31;
    static constexpr uint8_t kPlanesPerBand = 32;
    static constexpr uint32_t kMaxSubblocksAcross = 65535;
    static constexpr uint32_t kMaxDimension = 0x7FFFFFFF;
    // The planeset's layout byte that a new image information carries until the plane source
    // copies the real one in.
    static constexpr uint8_t kDefaultPlaneLayout = 5;

    // 0 when the values describe an image this system can lay out, else 2001: width and height
    // 1 to 2^31 - 1, at most 31 levels, at least one band, 32 planes per band, an even subblock
    // size of at least 2, at most 65535 subblock rows and columns in every subband, and at least
    // three bands for the colour transforms 4, 7, 10 and 13 (they read three band planes).
    [[nodiscard]] static SCStatus checkHeaderValues(const MG3ImageHeaderValues& values) noexcept;

    // Derives the precision, the subband count and table and the subblock total; the crop
    // window is the whole image and the level offset 0. Throws SCUtilException with 2001 for
    // values that checkHeaderValues refuses and with 8 when the table cannot be allocated.
    explicit MG3ImageInfo(const MG3ImageHeaderValues& values);
    // Copies every stored field and rebuilds the table (SCUtilException 8 when it cannot).
    MG3ImageInfo(const MG3ImageInfo& other);
    MG3ImageInfo& operator=(const MG3ImageInfo& other);
    ~MG3ImageInfo();

    // Every stored field alike (header values, crop window, level offset, flags, planeset bytes).
    bool equals(const MG3ImageInfo& other) const;

    const MG3ImageHeaderValues& getHeaderValues() const { return m_values; }
    uint32_t getImageId() const { return m_values.imageId; }
    uint8_t getNumLevels() const { return m_values.numLevels; }
    uint32_t getWidth() const { return m_values.width; }
    uint32_t getHeight() const { return m_values.height; }
    uint16_t getSubblockSize() const { return m_values.subblockSize; }
    uint16_t getNumBands() const { return m_values.numBands; }
    uint8_t getPlanesPerBand() const { return m_values.planesPerBand; }
    // Significant bits of the data type (sidPrecision).
    uint8_t getPrecision() const { return m_precision; }
    uint32_t getDataType() const { return m_values.dataType; }
    int32_t getMinValue() const { return m_values.minValue; }
    int32_t getMaxValue() const { return m_values.maxValue; }
    uint8_t getColorCode() const { return m_values.colorCode; }
    uint8_t getInfoByte1() const { return m_values.infoByte1; }
    uint8_t getColorTransform() const { return m_values.colorTransform; }
    uint32_t getInfoWord3() const { return m_values.infoWord3; }
    uint8_t getInfoByte2() const { return m_values.infoByte2; }
    uint8_t getInfoByte3() const { return m_values.infoByte3; }
    // Two words that are 0 in every image read from a file; the first is carried into each
    // subblock's geometry.
    int32_t getExtraWord1() const { return m_extraWord1; }
    int32_t getExtraWord2() const { return m_extraWord2; }

    // 4L + 1.
    uint8_t getNumSubbands() const { return m_numSubbands; }
    // Subblocks over all subbands.
    uint64_t getTotalSubblocks() const { return m_totalSubblocks; }
    // Subband s (0 <= s < getNumSubbands()).
    const MG3SubbandInfo& getSubband(uint8_t s) const { return m_subbands[s]; }

    // column + row x columns of the subband.
    uint32_t getSubblockIndex(uint8_t subband, uint32_t row, uint32_t column) const;
    // (number / columns, number mod columns). False, with row and column 0, for a subband that
    // does not exist or has no subblocks.
    bool getSubblockRowCol(uint8_t subband, uint32_t number, uint32_t& row, uint32_t& column) const;
    // The subblock's size: S, less in the last column (subband width - column x S) and the last
    // row. False, with 0 x 0, for a subblock that does not exist.
    bool getSubblockSize(uint8_t subband, uint32_t number, uint32_t& width, uint32_t& height) const;
    // The subblock's coefficients in subband coordinates: (column x S, row x S) to
    // min(x0 + S, subband width) - 1 and likewise in y. False, with the empty rectangle, for a
    // subblock that does not exist.
    bool getSubblockRect(uint8_t subband, uint32_t number, SCIRect& rect) const;

    // The crop window (cropped) or the whole image, at a level: scaled by level + the level
    // offset when addOffset is set, else by level; the origin by floorShiftRight, the sizes by
    // ceilShiftRight, x1 = x0 + size - 1. When the test level is negative (an enlargement) x1 and
    // y1 are clipped to the image's size at the scaling level less 1; the test level is
    // level + offset without cropped and with addOffset, level - offset with cropped and without
    // addOffset, and level otherwise. 2020 when the image's size at a negative scaling level
    // leaves 32 bits (rect then empty), else 0.
    [[nodiscard]] SCStatus getLevelRect(int32_t level, bool addOffset, bool cropped, SCIRect& rect) const;

    // The crop window, inclusive, and the level offset (the header's crop level byte). The
    // window is (0, 0, width - 1, height - 1) and the offset 0 unless a header sets them.
    const SCIRect& getCropRect() const { return m_crop; }
    int8_t getLevelOffset() const { return m_levelOffset; }
    // True when the level offset is non-zero or the window is not the whole image.
    bool isCropped() const { return m_cropped; }
    // Set the window or the level offset and recompute isCropped. 2005 (nothing changes) when
    // the window does not lie inside the image (x0 <= x1 < width, y0 <= y1 < height) or the
    // offset exceeds the number of levels.
    [[nodiscard]] SCStatus setCropRect(const SCIRect& rect);
    [[nodiscard]] SCStatus setCropLevel(uint8_t level);

    // Every present plane carries a 16-bit value before its coded bytes (header flag bit 2).
    bool hasShortValues() const { return m_shortValues; }
    void setShortValues(bool on) { m_shortValues = on; }
    // The planeset's ordering byte (0 until the plane source copies it in) and layout byte (5).
    uint8_t getPlanesetOrdering() const { return m_planesetOrdering; }
    void setPlanesetOrdering(uint8_t ordering) { m_planesetOrdering = ordering; }
    uint8_t getPlaneLayout() const { return m_planeLayout; }
    void setPlaneLayout(uint8_t layout) { m_planeLayout = layout; }

private:
    void buildSubbandTable();
    void updateCropped();

    MG3ImageHeaderValues m_values;
    uint8_t m_precision = 0;
    int32_t m_extraWord1 = 0;
    int32_t m_extraWord2 = 0;
    uint8_t m_numSubbands = 0;
    uint64_t m_totalSubblocks = 0;
    std::unique_ptr<MG3SubbandInfo[]> m_subbands;
    SCIRect m_crop;
    int8_t m_levelOffset = 0;
    bool m_cropped = false;
    bool m_shortValues = false;
    uint8_t m_planesetOrdering = 0;
    uint8_t m_planeLayout = kDefaultPlaneLayout;
};
