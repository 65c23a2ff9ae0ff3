/*
 * Presents many georeferenced tiles as one canvas, drawing it strip by strip. Set-up opens the
 * tiles one after another, checks that they fit together, enters their ground rectangles in a
 * search tree and derives the canvas size, origin and resolution. Drawing a strip searches that
 * tree, fills the strip with background, then opens the tiles found and lets each merge itself on
 * top. A countdown per tile ties these steps together: it tells when a tile's read is under way,
 * when it must be ended and when the tile may be released. Set-up must succeed before any read,
 * and a read runs begin, strips from top to bottom, end.
 */
#include "filters/SCIMosaicFilter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCIImageStageManager.h"
#include "core/SCIPixel.h"
#include "core/SCISceneBuffer.h"
#include "filters/SCIEmbeddedImage.h"
#include "filters/SCIMultiResFilter.h"
#include "metadata/SCIMetadataAccessors.h"

namespace {

// Releases a reference-counted object at the end of a scope unless taken.
template <class T>
class StageRef {
public:
    // Takes over the caller's reference without adding one, so an object that someone else also
    // holds must be retained first.
    explicit StageRef(T* p = nullptr) noexcept : m_p(p) {}
    ~StageRef()
    {
        if (m_p)
            m_p->release();
    }
    // A copy would release the same reference twice.
    StageRef(const StageRef&) = delete;
    StageRef& operator=(const StageRef&) = delete;
    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    // Hands the reference to the caller; the destructor then finds null and releases nothing.
    T* take() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p;
};

// The search callback of the mosaic: collects the tiles whose overlap with the searched
// rectangle has an area, so that a tile touching a strip only along an edge or at a corner is
// not drawn for it.
class ListImageStagesInSceneCallback : public SCIRTree::SearchBBoxCallback {
public:
    ListImageStagesInSceneCallback(int32_t* results, uint32_t capacity) noexcept
        : m_results(results), m_capacity(capacity) {}

    SCStatus onItem(int32_t payload, const SCIRTree::BBox&, const SCIRTree::BBox& cut) override
    {
        // A hit beyond the capacity is dropped without an error. The mosaic passes one slot per
        // tile and inserts each tile once, so its searches have room for every hit.
        if (std::fabs(cut.xmax - cut.xmin) > 0 && std::fabs(cut.ymax - cut.ymin) > 0 && m_count < m_capacity)
            m_results[m_count++] = payload;
        return SC_STATUS_SUCCESS;
    }
    uint32_t count() const noexcept { return m_count; }

private:
    int32_t* m_results;
    uint32_t m_capacity;
    uint32_t m_count = 0;
};

// Negative resolutions pass, since rows usually run against the y axis; zero, infinity and NaN do
// not.
bool isUsableResolution(double r) noexcept
{
    return std::isfinite(r) && r != 0.0;
}

// A pixel count of the mosaic computed in double: it must be a whole number of 1 to 2^32 - 1.
bool toPixelCount(double v, uint32_t& out) noexcept
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    // The check must come before the conversion, which is undefined for values outside the target
    // type.
    if (!(v >= 1.0 && v <= 4294967295.0))
        return false;
    out = uint32_t(v);
    return true;
}

}  // namespace

// What set-up keeps of a tile once its stage has been released, for the checks that need the final
// mosaic resolution or all tiles together.
struct SCIMosaicFilter::TileInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    double minMagnification = 1.0;
    double maxMagnification = 1.0;
    // Band 0 only; the mosaic's dynamic range is built from these two samples.
    SCISample minSample;
    SCISample maxSample;
    SCIGeoCoord geo;
};

SCIMosaicFilter* SCIMosaicFilter::create() noexcept
{
    return new (std::nothrow) SCIMosaicFilter();
}

SCIMosaicFilter::SCIMosaicFilter() noexcept = default;

SCIMosaicFilter::~SCIMosaicFilter()
{
    // The tiles first: their embedded images use the shared band buffers.
    for (uint32_t i = 0; m_tileStages && m_tileImages && i < m_numTiles; ++i)
        closeTile(i);
    delete[] m_tileStages;
    delete[] m_tileImages;
    delete[] m_tileAges;
    delete m_tree;
    delete m_bandBuffers;
    delete[] m_searchResults;
    delete m_defaultBackground;
    if (m_manager)
        m_manager->release();
}

// A tile counts as open even when only its stage exists, which happens when openTile fails after
// creating the stage.
bool SCIMosaicFilter::isTileOpen(uint32_t i) const noexcept
{
    return i < m_numTiles && m_tileStages && m_tileImages && (m_tileStages[i] || m_tileImages[i]);
}

// Drops the image and the stage and clears both pointers, so a second call does nothing and a
// later openTile builds the tile anew. Both arrays must exist. The age is left alone; openTile
// resets it.
void SCIMosaicFilter::closeTile(uint32_t i) noexcept
{
    if (m_tileImages[i]) {
        m_tileImages[i]->release();
        m_tileImages[i] = nullptr;
    }
    if (m_tileStages[i]) {
        m_tileStages[i]->release();
        m_tileStages[i] = nullptr;
    }
}

namespace {

// Bounding box of the ground positions of the pixel corners (c0, r0), (c1, r0), (c0, r1) and
// (c1, r1), counted at magnification mag.
SCIRTree::BBox cornersToGeoRect(double c0, double r0, double c1, double r1, double mag, const SCIGeoCoord& g)
{
    // All four corners are converted because a negative resolution swaps minimum and maximum, and
    // a rotated coordinate system can put an extreme at any corner.
    const double cols[4] = {c0, c1, c0, c1};
    const double rows[4] = {r0, r0, r1, r1};
    SCIRTree::BBox box{};
    for (int k = 0; k < 4; ++k) {
        double x = 0, y = 0;
        (void)g.pixelToGeo(cols[k], rows[k], mag, x, y);
        // The first corner seeds the box; starting from zeros would stretch it to the ground
        // origin.
        if (k == 0) {
            box = {x, y, x, y};
        } else {
            box.xmin = std::min(box.xmin, x);
            box.xmax = std::max(box.xmax, x);
            box.ymin = std::min(box.ymin, y);
            box.ymax = std::max(box.ymax, y);
        }
    }
    return box;
}

}  // namespace

// The lower right pixel of a scene is inclusive, so one is added to reach its outer edge: rows 0
// to 255 give edges 0 and 256. Neighbouring strips therefore share an edge, which is why the
// search callback ignores overlaps without area.
SCIRTree::BBox SCIMosaicFilter::sceneToGeoRect(const SCIScene& s, const SCIGeoCoord& g)
{
    return cornersToGeoRect(s.getUpperLeftColInt(), s.getUpperLeftRowInt(), double(s.getLowerRightColInt()) + 1,
                            double(s.getLowerRightRowInt()) + 1, s.getMagnification(), g);
}

// Works in two passes: the first reads every tile through its stage, the second compares the kept
// facts with the mosaic resolution, which is known only after the first. Exceptions from
// allocations and buffers are turned into status codes here.
SCStatus SCIMosaicFilter::initialize(SCIImageStageManager* manager, const SCIPixel* background,
                                     bool lenientResolutions, bool mixedResolutions)
{
    try {
        if (!manager || m_manager)
            return SCI_STATUS_MOSAIC_INVALID_ARGUMENT;
        // Stored before anything can fail, so an object whose set-up failed from here on refuses a
        // second attempt; a new filter has to be created.
        manager->retain();
        m_manager = manager;
        const uint32_t n = manager->getNumImages();
        if (n == 0)
            return SCI_STATUS_MOSAIC_INVALID_ARGUMENT;

        m_tree = new SCIRTree();
        std::vector<TileInfo> tiles(n);
        std::string names;
        double fileSizeSum = 0.0;
        bool allSelective = true;
        m_physicalFileSize = 0;
        bool xNegative = false, yNegative = false;
        double xRes = 0.0, yRes = 0.0;

        for (uint32_t i = 0; i < n; ++i) {
            SCIImageStage* raw = nullptr;
            SCStatus status = manager->createImageStage(i, raw);
            // Wrapped before the status is tested, so a stage delivered along with an error is
            // still released. The wrapper also drops each stage at the end of its pass, so set-up
            // does not hold a reference to all tiles at once.
            StageRef<SCIImageStage> stage(raw);
            if (status != SC_STATUS_SUCCESS)
                return status;
            if (!stage.get())
                return SCI_STATUS_MOSAIC_INVALID_ARGUMENT;

            TileInfo& info = tiles[i];
            info.width = stage->getWidth();
            info.height = stage->getHeight();
            info.minMagnification = stage->getMinMagnification();
            info.maxMagnification = stage->getMaxMagnification();
            info.geo = stage->getGeoCoord();
            info.minSample = stage->getMinDynamicRange().getSample(0);
            info.maxSample = stage->getMaxDynamicRange().getSample(0);
            // Every later step divides by the resolutions and converts sizes to integers.
            if (info.width == 0 || info.height == 0)
                return SCI_STATUS_MOSAIC_INVALID_ARGUMENT;
            if (!isUsableResolution(info.geo.getXRes()))
                return SCI_STATUS_MOSAIC_X_RESOLUTION;
            if (!isUsableResolution(info.geo.getYRes()))
                return SCI_STATUS_MOSAIC_Y_RESOLUTION;

            // This total comes from the stages, whereas fileSizeSum adds up the sizes recorded in
            // the metadata; the two are kept apart.
            m_physicalFileSize += stage->getPhysicalFileSize();
            allSelective = allSelective && stage->isSelective();

            SCIMetadataReadAccessor reader(stage->getMetadata());
            const char* name = nullptr;
            // A tile without a recorded name or size is passed over, not treated as an error.
            // Names are joined in tile order, as in "a, b, c".
            if (reader.getInputName(name) == SC_STATUS_SUCCESS && name) {
                if (!names.empty())
                    names += ", ";
                names += name;
            }
            double fileSize = 0.0;
            if (reader.getInputFileSize(fileSize) == SC_STATUS_SUCCESS)
                fileSizeSum += fileSize;

            // The first tile sets the pixel props, metadata, background, no-data pixel and
            // resolution signs; later tiles are only checked against it or folded into the sums
            // and minima.
            if (i == 0) {
                if ((status = SCIOverrideMetadataData::setMetadata(&stage->getMetadata())) != SC_STATUS_SUCCESS)
                    return status;
                if ((status = setPixelProps(stage->getPixelProps())) != SC_STATUS_SUCCESS)
                    return status;
                // Made before the own background is set, so it is the pixel props' extreme.
                m_defaultBackground = createDefaultBackgroundPixel();
                if (!m_defaultBackground)
                    return SC_STATUS_NO_MEMORY;
                const SCIPixel* bg = background ? background : stage->getBackgroundPixel();
                if ((status = setBackgroundPixel(bg ? bg : m_defaultBackground)) != SC_STATUS_SUCCESS)
                    return status;
                if ((status = setNoDataPixel(stage->getNoDataPixel())) != SC_STATUS_SUCCESS)
                    return status;
                xNegative = info.geo.getXRes() < 0;
                yNegative = info.geo.getYRes() < 0;
                xRes = std::fabs(info.geo.getXRes());
                yRes = std::fabs(info.geo.getYRes());
            } else {
                if ((status = getPixelProps().checkCompatible(stage->getPixelProps())) != SC_STATUS_SUCCESS)
                    return status;
                // Signs must agree whatever the flags say. This also keeps the resolution ratios
                // computed below positive.
                if ((info.geo.getXRes() < 0) != xNegative)
                    return SCI_STATUS_MOSAIC_X_RESOLUTION;
                if ((info.geo.getYRes() < 0) != yNegative)
                    return SCI_STATUS_MOSAIC_Y_RESOLUTION;
                // With mixed resolutions the finest one wins on each axis: tiles at 2.0 and 0.5
                // give 0.5. Otherwise the first tile's resolution stands and the second pass
                // checks the others against it.
                if (mixedResolutions) {
                    xRes = std::min(xRes, std::fabs(info.geo.getXRes()));
                    yRes = std::min(yRes, std::fabs(info.geo.getYRes()));
                }
            }

            // The tile's whole extent: the corners of SCIScene(0, 0, width, height, 1), taken
            // straight from the sizes so that no 32-bit signed rounding of the scene limits them.
            status = m_tree->insert(cornersToGeoRect(0, 0, info.width, info.height, 1.0, info.geo), int32_t(i));
            if (status != SC_STATUS_SUCCESS)
                return status;
        }

        setIsSelective(allSelective);

        // Only now are the sums complete. When no tile supplied a name or a size, the entry taken
        // over from the first tile's metadata stays as it is.
        SCIMetadataWriteAccessor writer(*m_metadata);
        SCStatus status;
        if (!names.empty() && (status = writer.setInputName(names.c_str())) != SC_STATUS_SUCCESS)
            return status;
        if (fileSizeSum != 0.0 && (status = writer.setInputFileSize(fileSizeSum)) != SC_STATUS_SUCCESS)
            return status;

        // Geometry: the tiles' bounds, with the origin at the corner where column 0 and row 0
        // lie for the tiles' resolution signs (west-north for the usual x > 0, y < 0).
        if (xNegative)
            xRes = -xRes;
        if (yNegative)
            yRes = -yRes;
        const SCIRTree::BBox b = m_tree->getBounds();
        // With bounds x 1000 to 2000 and y 5000 to 6000, and resolutions 0.5 and -0.5, the origin
        // is (1000, 6000): columns then run east and rows run south.
        const SCIGeoCoord geo(xRes > 0 ? b.xmin : b.xmax, yRes < 0 ? b.ymax : b.ymin, xRes, yRes, 0, 0,
                              tiles[0].geo.getWKT());
        if ((status = setGeoCoord(geo)) != SC_STATUS_SUCCESS)
            return status;
        // Rounded to the nearest pixel: an extent of 1000.3 at resolution 0.5 is 2000.6 pixels,
        // giving 2001. An extent below half a pixel rounds to 0 and is refused.
        uint32_t width = 0, height = 0;
        if (!toPixelCount(std::floor((b.xmax - b.xmin) / std::fabs(xRes) + 0.5), width) ||
            !toPixelCount(std::floor((b.ymax - b.ymin) / std::fabs(yRes) + 0.5), height))
            return SCI_STATUS_MOSAIC_INVALID_ARGUMENT;
        if ((status = setDimensions(width, height)) != SC_STATUS_SUCCESS)
            return status;

        // Magnification range, and the resolution checks the flags ask for.
        double minMag = 1.0, maxMag = 1.0;
        for (const TileInfo& t : tiles) {
            // Size of a tile pixel in mosaic pixels: a tile at 2.0 in a mosaic at 0.5 has ratio 4.
            // The mosaic resolution carries the common sign, so both ratios are positive.
            const double xRatio = t.geo.getXRes() / xRes;
            const double yRatio = t.geo.getYRes() / yRes;
            // Mixed alone asks for ratios near a power of two and equal on both axes; lenient
            // alone asks for nearly square scaling; neither flag asks for the mosaic's own
            // resolution to within 1e-9. With both flags set no ratio is checked.
            if (mixedResolutions && !lenientResolutions) {
                if (!isNearPowerOfTwo(xRatio))
                    return SCI_STATUS_MOSAIC_X_NOT_SCALABLE;
                if (!isNearPowerOfTwo(yRatio))
                    return SCI_STATUS_MOSAIC_Y_NOT_SCALABLE;
                if (xRatio != yRatio)
                    return SCI_STATUS_MOSAIC_X_RESOLUTION;
            } else if (lenientResolutions && !mixedResolutions) {
                // Measures how far unequal scaling would stretch the whole tile, which must stay
                // under one pixel. For a width of 10000, a ratio quotient of 1.00005 shifts it by
                // 0.5 and passes; 1.0002 shifts it by 2 and fails.
                if (!(std::fabs(t.width * xRatio / yRatio - t.width) < 1))
                    return SCI_STATUS_MOSAIC_X_RESOLUTION;
                if (!(std::fabs(t.height * yRatio / xRatio - t.height) < 1))
                    return SCI_STATUS_MOSAIC_Y_RESOLUTION;
            } else if (!lenientResolutions && !mixedResolutions) {
                if (!(std::fabs(xRatio - 1) <= 1e-9))
                    return SCI_STATUS_MOSAIC_X_RESOLUTION;
                if (!(std::fabs(yRatio - 1) <= 1e-9))
                    return SCI_STATUS_MOSAIC_Y_RESOLUTION;
            }
            // The geometric mean gives a single scale even where the checks let the two axes
            // differ.
            const double s = std::sqrt(xRatio * yRatio);
            minMag = std::min(minMag, t.minMagnification / s);
            maxMag = std::max(maxMag, t.maxMagnification * s);
        }
        // Both ends start at 1 and only move outwards, so magnification 1 is always within the
        // range.
        if ((status = setMagnification(minMag, maxMag)) != SC_STATUS_SUCCESS)
            return status;

        // Dynamic range: band 0's extremes over all tiles, in every band.
        SCISample lowest = tiles[0].minSample, highest = tiles[0].maxSample;
        for (const TileInfo& t : tiles) {
            lowest.keepLesser(t.minSample);
            highest.keepGreater(t.maxSample);
        }
        SCIPixel minPixel(getPixelProps()), maxPixel(getPixelProps());
        for (uint16_t band = 0; band < minPixel.getNumBands(); ++band) {
            minPixel.getSample(band).setValue(lowest.getValuePtr());
            maxPixel.getSample(band).setValue(highest.getValuePtr());
        }
        if ((status = setDynamicRange(minPixel, maxPixel)) != SC_STATUS_SUCCESS)
            return status;

        // The trailing parentheses zero the arrays; openTile and closeTile read a null pointer as
        // "not open".
        m_tileStages = new SCIImageStage*[n]();
        m_tileImages = new SCIImageStage*[n]();
        m_tileAges = new int32_t[n];
        // A positive age is the number of strips left in the tile's read; zero or below means no
        // read is under way.
        std::fill(m_tileAges, m_tileAges + n, -1);
        m_searchResults = new int32_t[n];
        m_bandBuffers = new BandBufferSet(getPixelProps());
        // Set last, so after a failed set-up every loop over the tiles runs zero times and never
        // touches arrays that were not made.
        m_numTiles = n;
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

// Makes sure the tile has both a stage and an image placed on the canvas. An image that exists is
// returned untouched, age included, so a call during a read does no harm. On failure the stage may
// stay behind, and the next call reuses it.
SCStatus SCIMosaicFilter::openTile(uint32_t i)
{
    if (!m_tileStages[i]) {
        SCIImageStage* stage = nullptr;
        const SCStatus status = m_manager->createImageStage(i, stage);
        if (status != SC_STATUS_SUCCESS) {
            if (stage)
                stage->release();
            return status;
        }
        if (!stage)
            return SCI_STATUS_MOSAIC_INVALID_ARGUMENT;
        m_tileStages[i] = stage;
    }
    if (m_tileImages[i])
        return SC_STATUS_SUCCESS;

    SCIImageStage* tile = m_tileStages[i];
    // The shared band buffers and the strip buffers are made for the pixel props seen at set-up;
    // a stage that comes back with others is not drawn.
    SCStatus status = getPixelProps().checkCompatible(tile->getPixelProps());
    if (status != SC_STATUS_SUCCESS)
        return status;
    const SCIGeoCoord& tileGeo = tile->getGeoCoord();
    const SCIGeoCoord& geo = getGeoCoord();
    if (!isUsableResolution(tileGeo.getXRes()))
        return SCI_STATUS_MOSAIC_X_RESOLUTION;
    if (!isUsableResolution(tileGeo.getYRes()))
        return SCI_STATUS_MOSAIC_Y_RESOLUTION;
    // A tile at 2.0 in a mosaic at 1.0 gets scale 2, as one of its pixels covers two mosaic pixels
    // in that direction.
    const double xScale = tileGeo.getXRes() / geo.getXRes();
    const double yScale = tileGeo.getYRes() / geo.getYRes();

    SCIImageStage* inputRaw = tile;
    // The embedded image does not resample, so a tile that differs in resolution or magnification
    // range goes through a multi-resolution filter first.
    if (xScale != 1.0 || yScale != 1.0 || tile->getMinMagnification() != getMinMagnification() ||
        tile->getMaxMagnification() != getMaxMagnification()) {
        StageRef<SCIMultiResFilter> multi(SCIMultiResFilter::create());
        if (!multi.get())
            return SC_STATUS_NO_MEMORY;
        multi->setScaleFactors(xScale, yScale);
        if ((status = multi->initialize(tile, 1.0, getMinMagnification(), getMaxMagnification())) != SC_STATUS_SUCCESS)
            return status;
        inputRaw = multi.take();
    } else {
        // Balances the release by the wrapper below; the tile array keeps its own reference.
        tile->retain();
    }
    StageRef<SCIImageStage> input(inputRaw);

    // A tile without a no-data pixel gets the default background instead, so its strips too are
    // merged through the band buffers in the chosen mode, and not decoded straight over the tiles
    // beneath.
    const SCIPixel* noData = input->getNoDataPixel();
    if (!noData)
        noData = m_defaultBackground;
    // Ground distance divided by the signed resolution gives canvas pixels. With origin (1000,
    // 6000) and resolutions 0.5 and -0.5, a tile at (1100, 5900) lands at column 200, row 200; the
    // fraction is kept when it does not divide evenly.
    const double x = (tileGeo.getX() - geo.getX()) / geo.getXRes();
    const double y = (tileGeo.getY() - geo.getY()) / geo.getYRes();

    StageRef<SCIEmbeddedImage> image(SCIEmbeddedImage::create());
    if (!image.get())
        return SC_STATUS_NO_MEMORY;
    // Given before initialize, which would otherwise make a separate set of buffers for every
    // tile. Sharing works because the tiles are drawn one after another.
    if ((status = image->setBandBufferSet(m_bandBuffers)) != SC_STATUS_SUCCESS)
        return status;
    if ((status = image->initialize(input.get(), getWidth(), getHeight(), x, y, nullptr, noData)) != SC_STATUS_SUCCESS)
        return status;
    // Must follow initialize, which turns filling on when the input has a background pixel. Left
    // on, each tile would paint over those drawn before it in the strip.
    if ((status = image->setFillBackground(false)) != SC_STATUS_SUCCESS)
        return status;
    m_tileImages[i] = image.take();
    // Marks the tile idle, so the next strip that draws it begins a new read.
    m_tileAges[i] = -1;
    return SC_STATUS_SUCCESS;
}

// Called after the age has been lowered. Reaching 0 means the last strip of the tile's read has
// just been drawn, so the read is ended; the tile stays open until a later strip takes the age
// below 0, and is then closed if releasing is on.
SCStatus SCIMosaicFilter::ageTile(uint32_t i)
{
    if (!m_tileImages[i] && !m_tileStages[i])
        return SC_STATUS_SUCCESS;
    if (m_tileAges[i] == 0 && m_tileImages[i])
        return m_tileImages[i]->readEnd();
    if (m_tileAges[i] < 0 && m_releaseUnusedStages)
        closeTile(i);
    return SC_STATUS_SUCCESS;
}

// The indices go to the shared result array in tree order, and the next search overwrites them.
// The count is set even when the search fails.
SCStatus SCIMosaicFilter::findTiles(const SCIRTree::BBox& box, uint32_t& found) const
{
    ListImageStagesInSceneCallback callback(m_searchResults, m_numTiles);
    const SCStatus status = m_tree->search(box, callback);
    found = callback.count();
    return status;
}

SCStatus SCIMosaicFilter::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    return computeDimsAtMag(getWidth(), getHeight(), mag, width, height);
}

int64_t SCIMosaicFilter::getPhysicalFileSize() const
{
    return m_physicalFileSize;
}

bool SCIMosaicFilter::clipScene(const SCIScene&, SCIScene&) const
{
    return false;
}

// Estimates the cost as the sum over the tiles hit, capped by the scene's own size in units of
// 1024 bytes: 3 bytes by 512 by 512 pixels gives 768. A failed search returns that cap, a tile
// that cannot be opened adds nothing, and a scene over empty canvas costs 0.
int64_t SCIMosaicFilter::getSceneCost(const SCIScene& scene) const
{
    if (!m_numTiles)
        return 0;
    const int64_t cols = std::max<int32_t>(scene.getNumColsInt(), 0);
    const int64_t rows = std::max<int32_t>(scene.getNumRowsInt(), 0);
    const int64_t own = int64_t(getPixelProps().getNumBytes()) * cols * rows / 1024;
    // Opening a tile changes only the mosaic's cache of open tiles, never what it shows; the
    // filter is always made on the heap by create(), never const itself.
    SCIMosaicFilter& self = const_cast<SCIMosaicFilter&>(*this);
    uint32_t found = 0;
    if (self.findTiles(sceneToGeoRect(scene, getGeoCoord()), found) != SC_STATUS_SUCCESS)
        return own;
    int64_t sum = 0;
    for (uint32_t k = 0; k < found; ++k) {
        const uint32_t i = uint32_t(m_searchResults[k]);
        // Noted before openTile, since afterwards a tile in the middle of a read looks the same as
        // one opened just for this estimate.
        const bool wasOpen = m_tileImages[i] != nullptr;
        if (self.openTile(i) == SC_STATUS_SUCCESS)
            sum += m_tileImages[i]->getSceneCost(scene);
        // A tile opened here, or one that failed to open, is released again (with release on);
        // a tile that was open already keeps its state, whatever read it is part of.
        if (!wasOpen && m_releaseUnusedStages)
            self.closeTile(i);
    }
    return std::min(own, sum);
}

SCStatus SCIMosaicFilter::decodeBegin(const SCIScene& scene)
{
    // No tile is opened yet. The scene is kept because decodeStrip needs its extent to work out
    // how far each tile's read should go.
    m_readScene = scene;
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMosaicFilter::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    uint32_t found = 0;
    SCStatus status = findTiles(sceneToGeoRect(stripScene, getGeoCoord()), found);
    if (status != SC_STATUS_SUCCESS)
        return status;
    // Ascending order makes the drawing order of overlapping tiles follow their index and not the
    // tree's layout, and the binary search below depends on it.
    std::sort(m_searchResults, m_searchResults + found);
    // A tile whose read is under way is drawn into every strip of that read, even where
    // rounding of a resampled tile's edge keeps its ground rectangle off the strip.
    const uint32_t searched = found;
    // Found tiles are skipped so that none is drawn twice. The lookup covers only the sorted front
    // part, while additions go behind it.
    for (uint32_t i = 0; i < m_numTiles && found < m_numTiles; ++i)
        if (m_tileAges[i] > 0 && !std::binary_search(m_searchResults, m_searchResults + searched, int32_t(i)))
            m_searchResults[found++] = int32_t(i);
    // The additions were made in ascending order too, so merging the two runs restores the overall
    // order.
    if (found != searched)
        std::inplace_merge(m_searchResults, m_searchResults + searched, m_searchResults + found);

    // Has to precede the tiles, which leave the pixels they do not cover as they find them.
    if ((status = fillWithBackground(stripScene, buffer)) != SC_STATUS_SUCCESS)
        return status;

    const double mag = stripScene.getMagnification();
    for (uint32_t k = 0; k < found; ++k) {
        const uint32_t i = uint32_t(m_searchResults[k]);
        if ((status = openTile(i)) != SC_STATUS_SUCCESS)
            return status;
        SCIEmbeddedImage& image = static_cast<SCIEmbeddedImage&>(*m_tileImages[i]);
        if (m_tileAges[i] <= 0) {
            // The tile's read begins at the first strip that meets it and covers the rest of
            // the tile within the mosaic's read, one tile strip per mosaic strip.
            if ((status = image.setStripHeight(getStripHeight())) != SC_STATUS_SUCCESS)
                return status;
            // Passed on only when a tile's read begins, so a read already under way keeps its
            // mode.
            if ((status = image.setMergeMode(m_mergeMode)) != SC_STATUS_SUCCESS)
                return status;
            SCIScene q;
            // Skipped tiles keep their idle age, and the ageing loop below may release them again.
            if (!image.planInputScene(m_readScene, q) || q.getNumRowsInt() <= 0 || q.getNumColsInt() <= 0)
                continue;
            // The canvas row just past the tile's last row in this read. With row offset 300 and
            // last planned row 599 it is 900; a first strip starting at row 256 then asks for 644
            // rows, three strips of 256. The sum is made in 64 bits so that a large offset cannot
            // overflow.
            const int64_t end = int64_t(image.getRowOffsetAtMag(mag)) + q.getLowerRightRowInt() + 1;
            const int64_t r0 = stripScene.getUpperLeftRowInt();
            // Reached when a tile whose read is finished is found once more; beginning again would
            // ask for no rows.
            if (r0 >= end)
                continue;
            status = image.readBegin(SCIScene(stripScene.getUpperLeftColInt(), double(r0),
                                              stripScene.getNumColsInt(), double(end - r0), mag));
            if (status != SC_STATUS_SUCCESS)
                return status;
            // Counts the current strip as well, since the loop below lowers the age before this
            // call returns.
            m_tileAges[i] = int32_t(std::min<uint32_t>(image.getNumStrips(), INT32_MAX));
        }
        if ((status = image.readStrip(buffer, stripScene)) != SC_STATUS_SUCCESS)
            return status;
    }

    // Runs over all tiles, not just those drawn, so that tiles left behind by the read reach their
    // release. An error above returns before this point and leaves positive ages for decodeEnd to
    // clean up.
    for (uint32_t i = 0; i < m_numTiles; ++i) {
        // The guard keeps a long-idle tile from overflowing the counter.
        if (m_tileAges[i] > INT32_MIN)
            --m_tileAges[i];
        if ((status = ageTile(i)) != SC_STATUS_SUCCESS)
            return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIMosaicFilter::decodeEnd()
{
    // Every tile read still under way is ended, also after a failure of one of them, so the
    // next read finds every tile idle.
    SCStatus first = SC_STATUS_SUCCESS;
    for (uint32_t i = 0; i < m_numTiles; ++i) {
        // A positive age means a begun read that has not been ended; tiles that ran out of strips
        // were already ended by ageTile and are passed over.
        if (m_tileImages[i] && m_tileAges[i] > 0) {
            const SCStatus status = m_tileImages[i]->readEnd();
            if (first == SC_STATUS_SUCCESS)
                first = status;
            // The next strip lowers this to -1 before ageTile looks at it, so the read is not
            // ended a second time.
            m_tileAges[i] = 0;
        }
    }
    return first;
}

SCIMaskSource* SCIMosaicFilter::getMaskSource() const
{
    return nullptr;
}
