#pragma once
// The image stage of one MG3 image of an MG3 file.

#include <cstdint>
#include <memory>

#include "core/SCIGeoImageReader.h"
#include "sid/SIDImageReaderInterface.h"

class MG3FileSimpleContainer;
class MG3FileSimpleDecoderTool;
class MG3FileSimpleImageSource;
class MG3FileSimplePlaneSource;
class SCIOStreamInf;

// Describes the image to the pipeline from its header packet, its image-information record
// and its metadata (size, pixel type, dynamic range, background and no-data pixels, lookup
// table, magnification range, geo coordinate), and decodes scenes through a decoder tool made
// at the first decode begin, so that opening a file of many images builds no plane tables.
//
// The container belongs to the stage manager and must outlive the reader. Around every decode
// step the decoder tool opens the container's stream and the plane store's stream and closes
// them afterwards, unless the container keeps its stream open.
//
// Statuses: 50601 unsupported colour code, 50602 unsupported data type, 50603 a memory usage
// other than 1 to 4 (at the first decode begin), 50605 when the metadata cannot be read into
// memory; the codes of the container, packets, plane store and decoder (2001 to 2020), of the
// streams and metadata readers unchanged; 8 for memory. No exception leaves the reader.
class MG3SingleImageReader : public SCIGeoImageReader, public SIDImageReaderInterface {
public:
    // A new reader holding one reference, strip height 64; null when memory is short.
    static MG3SingleImageReader* create() noexcept;

    // Sets the reader up for image imageId of the container. worldFile, when given (freshly
    // opened), replaces the position.
    [[nodiscard]] SCStatus initialize(MG3FileSimpleContainer& container, uint32_t imageId,
                                      SCIOStreamInf* worldFile, SIDMemoryUsage memoryUsage,
                                      SIDStreamUsage streamUsage) noexcept;

    // Size at the level floor(0.5 - log2 mag), for any magnification (no range check).
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    // -1: the reader keeps no stream of its own (its decoder tool reports the file's size).
    int64_t getPhysicalFileSize() const override { return -1; }
    // Kept, and passed on to the decoder tool when it exists.
    void setProgressDelegate(SCIProgressDelegate* delegate) override;
    void setInterruptDelegate(SCIInterruptDelegate* delegate) override;

    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    [[nodiscard]] SCStatus decodeEnd() override;

    // The image's levels as presented (less the crop level of a windowed image).
    uint8_t getNumLevels() const override;
    // The four version bytes of the file head.
    void getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const override;

    // The decoder tool, null before the first decode begin.
    MG3FileSimpleDecoderTool* getDecoderTool() const noexcept { return m_decoder; }

protected:
    MG3SingleImageReader();
    ~MG3SingleImageReader() override;

    // A new image source over the container and the image id, initialised; kept only on
    // success.
    [[nodiscard]] virtual SCStatus createImageSource();
    // The plane source and decoder tool, once; 0 when they exist already.
    [[nodiscard]] virtual SCStatus createDecoder();

private:
    SCStatus initializeImpl(SCIOStreamInf* worldFile);
    SCStatus readMetadata();

    MG3FileSimpleContainer* m_container = nullptr;
    std::unique_ptr<MG3FileSimpleImageSource> m_imageSource;
    std::unique_ptr<MG3FileSimplePlaneSource> m_planeSource;
    MG3FileSimpleDecoderTool* m_decoder = nullptr;
    uint32_t m_imageId = 0;
};
