#pragma once
// The image stage of one JPEG 2000 codestream.
//
// A JPCReader describes codestream i of a Jpeg2000ReaderSource to the pipeline (size, pixel
// type, colour space, magnification range, geo coordinate, metadata) and decodes scenes strip
// by strip (16 rows by default) through a J2KBandDecoder. Jpeg2000ReaderManager makes one per
// codestream; J2KImageReader uses the one of codestream 0.
//
// Properties:
// - component -1 uses every component, which must agree in depth, signedness, position and
//   size (else 50926); a component c >= 0 uses that component alone, with its own size,
//   depth and signedness (a subsampled chroma component has its own, smaller size), and the
//   colour space 65281 (multispectral). c outside the codestream: 50925.
// - data type: unsigned/signed 8-bit up to 8 bits, 16-bit from 9 to 16 bits (50903 beyond);
//   every sample's precision is the component's bit depth.
// - colour space of all components: from the colour description of compositing layer 0 of a
//   JP2/JPX file (with the alpha flags its channel definitions give), else 257 for one
//   component, 769 for three and 65281 for any other count.
// - magnification range [2^-L, 1] with L the smallest number of wavelet levels.
// - geo coordinate from the metadata records given to initialize (uuid boxes), replaced by the
//   world file of the source when it has one (a world file that does not read fails with
//   50006).
// - rate > 0 limits the compressed bytes used to trunc(area x rate / 8), area being the largest
//   component height times the largest component width; the codestream is then decoded as far
//   as those bytes go.
//
// Sizes at a magnification follow the codestream's resolution levels: at level l the image is
// ceil((x0 + W) / 2^l) - ceil(x0 / 2^l) wide (x0 the image's origin on the component's grid),
// and likewise high.
//
// Every operation is a status boundary: SCUtilException gives its code, std::bad_alloc 8 and
// any other exception 50904. Codec errors give 50905 with the codec's text recorded.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIBandUseHint.h"
#include "core/SCIGeoImageReader.h"
#include "j2k/J2KCodestreamInfo.h"

class J2KBandDecoder;
class Jpeg2000ReaderManager;
class Jpeg2000ReaderSource;
class SCIMetadataDatabase;

// The coding description read at set-up; it describes the codestream and takes no part in
// decoding (the layer count excepted, and all layers are decoded).
struct JPCCodingDescription {
    uint32_t tileWidth = 0;     // Stiles
    uint32_t tileHeight = 0;
    uint32_t numLayers = 0;     // Clayers
    bool reversible = true;     // Ckernels: 5/3 reversible, else 9/7 irreversible
    uint32_t numLevels = 0;     // Clevels (component 0)
    bool usePrecincts = false;  // Cuse_precincts
    // With usePrecincts, numLevels + 1 sizes, index 0 the lowest resolution.
    std::vector<uint32_t> precinctWidth;
    std::vector<uint32_t> precinctHeight;
    uint32_t codeBlockWidth = 0;  // Cblk
    uint32_t codeBlockHeight = 0;
    // Progression order 1 LRCP, 2 RLCP, 3 RPCL, 4 PCRL, 5 CPRL (the COD code plus one).
    uint32_t progression = 0;
    bool ycc = false;  // Cycc: a component transform over components 0 to 2
};

class JPCReader : public SCIGeoImageReader, public SCIBandUseHint {
public:
    // A new reader (reference count 1), or null when memory is short.
    static JPCReader* create();

    // Sets the reader up for codestream index of source. manager (may be null) is retained
    // while the reader lives; source must outlive the reader (the manager owns it). metadata
    // holds the records read from the file's uuid boxes; they are copied. A reader that is not
    // persistent decodes once (a second decodeBegin gives 50953).
    [[nodiscard]] SCStatus initialize(Jpeg2000ReaderManager* manager, Jpeg2000ReaderSource* source,
                                      int index, bool isPersistent, float rate, int32_t component,
                                      const SCIMetadataDatabase& metadata);

    // See above; at a magnification above 1 (a negative level -k) the size is W * 2^k by
    // H * 2^k. 3 for a magnification that is not finite and positive, for a level beyond 63
    // and for a size that does not fit 32 bits. The magnification range is not checked.
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    // Bytes of the image file.
    int64_t getPhysicalFileSize() const override;

    // 50953 for a second decode of a reader that is not persistent; 3 for a bad
    // magnification; 50906 for a scene that lies outside the image at its level.
    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    // Fills the strip's window with the decoded samples; rows and columns of the window that
    // lie outside the image are left as they are, and so are the planes of bands that the
    // decode leaves out (setBandsUsed).
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    [[nodiscard]] SCStatus decodeEnd() override;

    // Decodes begun while the hint holds decode only the components of the used bands (the
    // codec adds what a component transform needs); with no band used, every band is decoded.
    void setBandsUsed(const bool* used, uint16_t count) noexcept override;
    // Bands (indices into the pixel) that the current or last decode delivers.
    const std::vector<uint16_t>& getDecodedBands() const noexcept { return m_decodedBands; }

    int getCodestreamIndex() const noexcept { return m_index; }
    // -1 for all components, else the one used.
    int32_t getComponent() const noexcept { return m_component; }
    uint32_t getNumUsedComponents() const noexcept { return uint32_t(m_usedComponents.size()); }
    uint32_t getBitDepth() const noexcept { return m_depth; }
    bool isSigned() const noexcept { return m_signed; }
    bool isPersistent() const noexcept { return m_persistent; }
    uint32_t getNumDecodesBegun() const noexcept { return m_numDecodes; }
    // The byte limit of the rate (0: none).
    uint64_t getMaxBytes() const noexcept { return m_maxBytes; }
    // Image origin on the grid of the first used component (Sorigin for component 0).
    uint32_t getOriginX() const noexcept { return m_originX; }
    uint32_t getOriginY() const noexcept { return m_originY; }
    const JPCCodingDescription& getCodingDescription() const noexcept { return m_coding; }
    const J2KCodestreamInfo& getCodestreamInfo() const noexcept { return m_info; }

protected:
    JPCReader();
    // Ends a decode in progress, closes the codestream and releases the manager.
    ~JPCReader() override;

private:
    SCStatus setUp(Jpeg2000ReaderSource* source, int index, bool isPersistent, float rate,
                   int32_t component);
    SCStatus setUpPixelsAndGeo(const SCIMetadataDatabase& metadata);
    SCStatus computeColorSpace(uint32_t& colorSpace) const;
    SCStatus decodeRegion(const SCIScene& scene);
    SCStatus pullStrip(SCISceneBuffer& buffer, const SCIScene& strip);
    SCStatus dimsAtLevel(int32_t level, uint32_t& width, uint32_t& height) const;

    Jpeg2000ReaderManager* m_manager = nullptr;
    Jpeg2000ReaderSource* m_source = nullptr;
    int m_index = -1;
    bool m_codestreamOpen = false;
    J2KCodestreamInfo m_info;  // a copy: the decoder refers to it for the reader's lifetime
    bool m_persistent = true;
    uint32_t m_numDecodes = 0;
    int32_t m_component = -1;
    std::vector<uint32_t> m_usedComponents;
    uint32_t m_depth = 0;
    bool m_signed = false;
    uint32_t m_originX = 0;
    uint32_t m_originY = 0;
    uint32_t m_fullWidth = 0;
    uint32_t m_fullHeight = 0;
    uint64_t m_maxBytes = 0;
    JPCCodingDescription m_coding;

    // Band-use hint: empty for every band, else one flag per used component.
    std::vector<bool> m_bandsUsed;
    // The decode in progress: the bands it delivers and their planes during one strip.
    std::vector<uint16_t> m_decodedBands;
    std::vector<void*> m_planes;
    std::unique_ptr<J2KBandDecoder> m_decoder;
    int64_t m_regionCol = 0;  // first column and row of the decoded area at the level, and
    int64_t m_regionRow = 0;  // its size (the scene's whole pixels inside the image)
    uint32_t m_regionCols = 0;
    uint32_t m_regionRows = 0;
};
