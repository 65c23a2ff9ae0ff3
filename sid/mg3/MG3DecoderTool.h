#pragma once
// The image stage that decodes one MG3 image. It reports the image's properties from its image
// information (size, bands, data type, colour space, sample range) and from the image-record
// values the image source read (background and no-data pixels, position), and decodes scenes:
// decode begin turns the scene into a rectangle at a decode level (the scene's level plus the
// image's level offset) inside the image's crop window and builds the wavelet decoder for it;
// every decode strip hands out the next strip of rows; decode end releases the decoder. Coded
// planes are read only through the plane-store client.
//
// Decode levels below 0 (magnifications above 1) enlarge by synthesis with zero details.
// Reference-counted like every stage: create() gives one reference, release() drops it.

#include <cstdint>
#include <memory>

#include "core/SCIImageReader.h"
#include "core/SCIPixel.h"
#include "core/SCIRect.h"

class DecodeBase;
class MG3ImageInfo;
class MG3PlaneStoreClient;
class PipelinedWaveletDecoder;

// What the image source knows beyond the image information: the level count of the presented
// image (the image's levels less a crop level) and the image record's values.
struct MG3DecoderToolSource {
    uint8_t numLevels = 0;
    const SCIPixel* backgroundPixel = nullptr; // copied; null for none
    const SCIPixel* noDataPixel = nullptr;     // copied; null for none
    // The header asked for output samples wide enough for the sample range (a header flag that
    // files do not carry: the header reader refuses it).
    bool widenDataType = false;
    bool hasGeo = false;
    double x = 0, y = 0, xRes = 1, yRes = -1;  // upper-left corner and resolutions
};

// The output data type (SID code) for samples of type dataType within minimum..maximum: an
// unsigned type holding a maximum of 65535 or more gives 9, of 255 or more 7; a signed one 32767 or
// more gives 10, 127 or more 8; otherwise the type stays.
uint32_t widenDataTypeForRange(uint32_t dataType, int32_t maximum) noexcept;

class MG3DecoderTool : public SCIImageReader {
public:
    static MG3DecoderTool* create();

    // info is not owned and must outlive the tool; the client is owned from here on (also on
    // failure). 50019 for a colour code without a colour space, 50001 for a data type without a
    // pipeline type or a sample range, 8 when memory is short.
    [[nodiscard]] SCStatus initialize(const MG3ImageInfo* info, MG3PlaneStoreClient* client,
                                      const MG3DecoderToolSource& source);

    // The presented image's size at the level of mag (no range check).
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    // The file behind the client is not known here: -1.
    int64_t getPhysicalFileSize() const override { return -1; }

    // 2009 for a level beyond the image's levels, a scene outside the image at its level, a
    // header whose required-zero values are not 0 or a rectangle the wavelet decoder cannot
    // serve; 2020 when the enlarged size leaves 32 bits; 1 for a crop window outside the image
    // information's; the wavelet decoder's and subblock decoding's statuses.
    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    // The next strip of the scene (strips come in order; the strip scene is not consulted).
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    [[nodiscard]] SCStatus decodeEnd() override;

    // The decode level and decode rectangle of the current decode.
    int32_t getDecodeLevel() const { return m_decodeLevel; }
    const SCIRect& getDecodeRect() const { return m_decodeRect; }

protected:
    MG3DecoderTool();
    ~MG3DecoderTool() override;

private:
    [[nodiscard]] SCStatus initImageProperties(const MG3DecoderToolSource& source);
    [[nodiscard]] SCStatus computeLevelScene(const SCIScene& scene);
    [[nodiscard]] SCStatus beginImpl(const SCIScene& scene);
    [[nodiscard]] SCStatus stripImpl(SCISceneBuffer& buffer);

    const MG3ImageInfo* m_info = nullptr;
    std::unique_ptr<MG3PlaneStoreClient> m_client;
    uint8_t m_numLevels = 0;
    bool m_widenDataType = false;
    SCIRect m_crop;
    std::unique_ptr<PipelinedWaveletDecoder> m_decoder;
    std::unique_ptr<DecodeBase> m_base;
    SCIRect m_decodeRect;    // at the decode level, in the uncropped image
    SCIRect m_sceneRect;     // the scene's columns and rows
    SCIRect m_levelScene;    // the scene rectangle in level coordinates of the uncropped image
    SCIRect m_stripScene;    // the decode rectangle relative to the scene
    int32_t m_magLevel = 0;
    int32_t m_decodeLevel = 0;
    int32_t m_levelWidth = 0, m_levelHeight = 0;
    int32_t m_stripHeight = 16;
    int32_t m_stripCount = 0;
    int32_t m_stripCounter = 0;
};
