#pragma once
// Joins the images of a multi-image source (the tiles) into one georeferenced image.

#include <cstdint>

#include "core/SCIImageReader.h"
#include "core/SCIScene.h"
#include "filters/SCIRTree.h"

class BandBufferSet;
class SCIImageStageManager;
class SCIPixel;
class SCIGeoCoord;

// Statuses of the mosaic's set-up.
constexpr SCStatus SCI_STATUS_MOSAIC_INVALID_ARGUMENT = 50203;   // "invalid argument"
constexpr SCStatus SCI_STATUS_MOSAIC_X_RESOLUTION = 50206;       // "incompatible X resolutions"
constexpr SCStatus SCI_STATUS_MOSAIC_Y_RESOLUTION = 50207;       // "incompatible Y resolutions"
constexpr SCStatus SCI_STATUS_MOSAIC_X_NOT_SCALABLE = 50212;     // "incompatible X resolutions - not scalable"
constexpr SCStatus SCI_STATUS_MOSAIC_Y_NOT_SCALABLE = 50213;     // "incompatible Y resolutions - not scalable"

// The tiles are the image stages of an SCIImageStageManager. The mosaic works out its own
// geometry from all of them (extent, finest or first resolution, magnification range, dynamic
// range), indexes their ground rectangles in an SCIRTree, and fills each strip with its
// background pixel before drawing the tiles that overlap the strip in ascending tile order, so
// a later tile covers an earlier one except where its pixels merge away as no-data (merge
// mode, see SCIMergeMode). A tile that only touches a strip along an edge or at a corner is
// not drawn for it.
//
// Each tile is placed by an SCIEmbeddedImage over the tile's stage, or over an
// SCIMultiResFilter (nearest neighbour) when the tile's resolution or magnification range
// differs from the mosaic's. All tiles share one set of band buffers. Tiles are opened at the
// first strip of a read that meets them; a tile's read begins there and ends with its last
// strip; with release of unused stages on (the default) the tile's stages are released one
// strip after that. decodeEnd ends every tile read still under way, so an interrupted or
// failed read leaves no tile half read.
//
// The mosaic keeps every property itself (the full mixin chain of a reader). It holds one
// reference to the manager and one to each open tile stage and embedded image.
class SCIMosaicFilter : public SCIImageReaderBase {
public:
    // A new filter holding one reference, release of unused stages on; null when memory is
    // short.
    static SCIMosaicFilter* create() noexcept;

    // Sets the mosaic up over manager's images (retained; 50203 when null, without images or
    // giving a null stage). Each tile stage is made, read for its properties and released again.
    //   background: the mosaic's background pixel; null takes tile 0's, else the default
    //     background (every sample at its minimum, maximum for CMY and CMYK, alpha at its
    //     maximum). Metadata, pixel props and the no-data pixel are tile 0's.
    //   mixedResolutions: the finest resolution of all tiles becomes the mosaic's, else tile
    //     0's stays.
    //   Resolution checks, with ratio = tile resolution / mosaic resolution per axis: with both
    //     flags none; mixed alone: both ratios near a power of two (else 50212, 50213) and equal
    //     (else 50206); lenient alone: the x/y ratio distortion moves no tile edge by a pixel
    //     (else 50206, 50207); neither: both ratios 1 within 1e-9 (else 50206, 50207).
    // The origin is the tiles' bounding-box corner where column 0 and row 0 lie for the tiles'
    // resolution signs; the magnification range covers every tile's range scaled by its ratio.
    // Statuses besides those: 50016-50018 for a tile whose pixel props differ from tile 0's,
    // 50206 and 50207 for resolutions of another sign than tile 0's, zero or not finite, 50203
    // for a tile or mosaic size outside 1 to 2^32 - 1 pixels, 8 for memory, and any status of the
    // manager and the tree. A failed initialize leaves the filter fit only for release.
    [[nodiscard]] SCStatus initialize(SCIImageStageManager* manager, const SCIPixel* background,
                                      bool lenientResolutions, bool mixedResolutions);

    // The merge mode given to every tile's embedded image (0 until set).
    void setMergeMode(int32_t mode) noexcept { m_mergeMode = mode; }
    int32_t getMergeMode() const noexcept { return m_mergeMode; }
    // Whether tiles no longer needed are released again (true after create).
    void setReleaseUnusedStages(bool release) noexcept { m_releaseUnusedStages = release; }
    bool getReleaseUnusedStages() const noexcept { return m_releaseUnusedStages; }

    // Number of tiles (0 before initialize) and whether tile i is open now.
    uint32_t getNumTiles() const noexcept { return m_numTiles; }
    bool isTileOpen(uint32_t i) const noexcept;

    // ceil(mag width) x ceil(mag height) at any magnification; 0.
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    // Sum of the tiles' physical file sizes at initialize.
    int64_t getPhysicalFileSize() const override;
    // The smaller of the mosaic's own estimate (bytes per pixel x columns x rows / 1024) and
    // the sum of the costs of the tiles under the scene: 0 over no tile. A tile that cannot be
    // opened adds nothing. It opens the tiles it asks and, with release on, releases those
    // that were not open before.
    int64_t getSceneCost(const SCIScene& scene) const override;
    // The mosaic merges tiles through no shape mask: null.
    SCIMaskSource* getMaskSource() const override;
    // The mosaic does its own clipping per tile: always false.
    bool clipScene(const SCIScene& in, SCIScene& out) const override;

    // Nothing to prepare: 0.
    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    // Ends every tile read still under way; the first failure is returned.
    [[nodiscard]] SCStatus decodeEnd() override;

protected:
    SCIMosaicFilter() noexcept;
    ~SCIMosaicFilter() override;

private:
    struct TileInfo;

    [[nodiscard]] SCStatus openTile(uint32_t i);
    [[nodiscard]] SCStatus ageTile(uint32_t i);
    void closeTile(uint32_t i) noexcept;
    // The ground rectangle of a scene's whole pixels under geo, at the scene's magnification.
    static SCIRTree::BBox sceneToGeoRect(const SCIScene& scene, const SCIGeoCoord& geo);
    // Fills m_searchResults with the tiles whose ground rectangles overlap box with a non-zero
    // area; returns their number.
    [[nodiscard]] SCStatus findTiles(const SCIRTree::BBox& box, uint32_t& found) const;

    SCIImageStageManager* m_manager = nullptr;
    uint32_t m_numTiles = 0;
    int64_t m_physicalFileSize = 0;
    SCIRTree* m_tree = nullptr;
    SCIImageStage** m_tileStages = nullptr;
    SCIImageStage** m_tileImages = nullptr;
    int32_t* m_tileAges = nullptr;
    int32_t m_mergeMode = 0;
    bool m_releaseUnusedStages = true;
    SCIPixel* m_defaultBackground = nullptr;
    BandBufferSet* m_bandBuffers = nullptr;
    int32_t* m_searchResults = nullptr;
    // The scene given to the current read's begin, planned into each tile when it is met.
    SCIScene m_readScene;
};
