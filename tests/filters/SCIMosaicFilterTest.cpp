#include "filters/SCIMosaicFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/SCIGeoCoord.h"
#include "core/SCIPixel.h"
#include "core/SCISceneBuffer.h"
#include "filters/SCIBandSelectFilter.h"
#include "metadata/SCIMetadataAccessors.h"
#include "support/PatternStage.h"
#include "support/PatternStageManager.h"

namespace {

constexpr double kX0 = 1000.0;  // ground position of the mosaic's upper-left corner
constexpr double kY0 = 5000.0;

// A tile as the tests lay it out: its upper-left corner at mosaic pixel (col, row) at
// magnification 1, its own size and resolution, and the pattern it shows. Values stay whole
// numbers in 0..255, so the uint8 samples hold them exactly.
struct TilePlan {
    TilePlan(double col_, double row_, uint32_t width_, uint32_t height_, double scale_, PatternFunction pattern_,
             double minMag_ = 1.0, double maxMag_ = 1.0)
        : col(col_), row(row_), width(width_), height(height_), scale(scale_), pattern(std::move(pattern_)),
          minMag(minMag_), maxMag(maxMag_) {}
    double col = 0;
    double row = 0;
    uint32_t width = 8;
    uint32_t height = 8;
    double scale = 1;  // tile resolution / mosaic resolution
    PatternFunction pattern;
    std::optional<std::vector<double>> noData;
    double minMag = 1.0;
    double maxMag = 1.0;
};

// Resolution signs of a layout: +1, -1 is the usual north-up grid.
struct Signs {
    double x = 1;
    double y = -1;
};

PatternTile toTile(const TilePlan& s, Signs signs = {}, double mosaicRes = 1.0)
{
    PatternTile t;
    t.config.width = s.width;
    t.config.height = s.height;
    t.config.pattern = s.pattern;
    t.config.noData = s.noData;
    t.config.minMagnification = s.minMag;
    t.config.maxMagnification = s.maxMag;
    const double xRes = signs.x * mosaicRes, yRes = signs.y * mosaicRes;
    t.geo = SCIGeoCoord(kX0 + s.col * xRes, kY0 + s.row * yRes, xRes * s.scale, yRes * s.scale, 0, 0, nullptr);
    return t;
}

RefPtr<PatternStageManager> makeManager(const std::vector<TilePlan>& plans, Signs signs = {})
{
    std::vector<PatternTile> tiles;
    for (const TilePlan& s : plans)
        tiles.push_back(toTile(s, signs));
    return RefPtr<PatternStageManager>(PatternStageManager::create(tiles));
}

// Builds a mosaic as the multi-image file reader does: merge mode 1, no given background
// unless one is passed, lenient and mixed resolutions.
RefPtr<SCIMosaicFilter> makeMosaic(PatternStageManager* manager, const SCIPixel* background = nullptr,
                                   uint32_t stripHeight = 4, bool release = true)
{
    RefPtr<SCIMosaicFilter> m(SCIMosaicFilter::create());
    EXPECT_EQ(m->initialize(manager, background, true, true), SC_STATUS_SUCCESS);
    m->setMergeMode(1);
    m->setReleaseUnusedStages(release);
    EXPECT_EQ(m->setStripHeight(stripHeight), SC_STATUS_SUCCESS);
    return m;
}

SCIPixel rgb(double r, double g, double b)
{
    SCIPixel p(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
    const uint8_t v[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
    p.setUint8Values(v);
    return p;
}

// The mosaic's expected sample at whole pixel (c, r) of magnification mag: the background,
// then every tile in order that covers the pixel and whose pixel is not its no-data pixel (its
// own, else black, the default background). Tile pixels far from the no-data pixel make the
// fuzzy merge the same as this exact one.
double expectedSample(const std::vector<TilePlan>& plans, const std::vector<double>& background, int64_t c,
                      int64_t r, uint16_t band, double mag)
{
    double v = background[band];
    for (const TilePlan& s : plans) {
        const int64_t c0 = int64_t(std::floor(s.col * mag + 0.5));
        const int64_t r0 = int64_t(std::floor(s.row * mag + 0.5));
        const int64_t w = int64_t(std::ceil(s.width * s.scale * mag));
        const int64_t h = int64_t(std::ceil(s.height * s.scale * mag));
        if (c < c0 || r < r0 || c >= c0 + w || r >= r0 + h)
            continue;
        const int64_t tc = int64_t(std::floor((c - c0) / s.scale));
        const int64_t tr = int64_t(std::floor((r - r0) / s.scale));
        const std::vector<double> noData = s.noData ? *s.noData : std::vector<double>{0, 0, 0};
        bool isNoData = true;
        for (uint16_t b = 0; b < 3; ++b)
            isNoData = isNoData && s.pattern(tc, tr, b, mag) == noData[b];
        if (!isNoData)
            v = s.pattern(tc, tr, band, mag);
    }
    return v;
}

// Samples of the buffer that differ from the model over the scene's whole pixels; bandMap[i]
// is the mosaic band that buffer band i shows. Reports the first few differences.
size_t countMismatches(const SCISceneBuffer& buffer, const std::vector<TilePlan>& plans,
                       const std::vector<double>& background, const SCIScene& scene,
                       std::vector<uint16_t> bandMap = {0, 1, 2})
{
    size_t wrong = 0;
    const int64_t col0 = scene.getUpperLeftColInt(), row0 = scene.getUpperLeftRowInt();
    for (uint16_t b = 0; b < 3; ++b)
        for (int32_t r = 0; r < scene.getNumRowsInt(); ++r)
            for (int32_t c = 0; c < scene.getNumColsInt(); ++c) {
                const double want =
                    expectedSample(plans, background, col0 + c, row0 + r, bandMap[b], scene.getMagnification());
                const double got = readBufferSample(buffer, b, uint32_t(c), uint32_t(r));
                if (got != want && ++wrong <= 5)
                    ADD_FAILURE() << "band " << b << " at (" << col0 + c << ", " << row0 + r << "): " << got
                                  << ", expected " << want;
            }
    return wrong;
}

// A pattern of whole values base + (c + 2 r + 7 band) mod 40: never black, never 200.
PatternFunction ramp(double base)
{
    return [base](int64_t c, int64_t r, uint16_t band, double) {
        return base + double((c + 2 * r + 7 * band) % 40);
    };
}

// The layout most tests share (mosaic pixels, resolution 1, 16 x 23):
//   tile 0 at (0, 0), 12 x 10;
//   tile 1 at (6, 5), 10 x 8, over tile 0, with no-data pixel 200 in its top-left 3 x 4 block;
//   tile 2 at (3, 3), 4 x 4, over both, without a no-data pixel and black in its first column;
//   rows 13 to 19 lie on no tile;
//   tile 3 at (0, 20), 5 x 3: its top edge is the bottom of the 4-row strip 16..19.
std::vector<TilePlan> sharedLayout()
{
    TilePlan t0{0, 0, 12, 10, 1, ramp(20)};
    TilePlan t1{6, 5, 10, 8, 1, [](int64_t c, int64_t r, uint16_t band, double) {
                    return c < 3 && r < 4 ? 200.0 : 100.0 + double((3 * c + r + band) % 40);
                }};
    t1.noData = std::vector<double>{200, 200, 200};
    TilePlan t2{3, 3, 4, 4, 1, [](int64_t c, int64_t r, uint16_t band, double) {
                    return c == 0 ? 0.0 : 160.0 + double((c + r + band) % 30);
                }};
    TilePlan t3{0, 20, 5, 3, 1, ramp(60)};
    return {t0, t1, t2, t3};
}

// ---------------------------------------------------------------------------------------------
// Set-up: geometry, magnification range and the checks of the resolution flags.

struct GeometryCase {
    const char* name;
    std::vector<TilePlan> tiles;
    bool lenient;
    bool mixed;
    SCStatus status;
    // On success:
    uint32_t width = 0, height = 0;
    double minMag = 1, maxMag = 1;
    double xRes = 1, yRes = -1;
    Signs signs = {};
    // Per-tile changes made after the layout, for the refusals that need odd geo coordinates.
    std::function<void(std::vector<PatternTile>&)> edit = {};
};

TEST(SCIMosaicFilter, GeometryAndResolutionChecks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto sized = [](double col, double row, uint32_t w, uint32_t h, double scale = 1, double minMag = 1,
                    double maxMag = 1) {
        return TilePlan{col, row, w, h, scale, ramp(20), minMag, maxMag};
    };
    auto setRes = [](size_t i, double xRes, double yRes) {
        return [=](std::vector<PatternTile>& t) {
            t[i].geo.setXRes(xRes);
            t[i].geo.setYRes(yRes);
        };
    };
    const std::vector<GeometryCase> cases = {
        {"equal resolutions side by side", {sized(0, 0, 10, 10), sized(10, 0, 10, 5)}, false, false, 0, 20, 10},
        {"overlapping tiles", {sized(0, 0, 10, 10), sized(4, 6, 10, 10)}, false, false, 0, 14, 16},
        {"coarse tile doubles the maximum", {sized(0, 0, 10, 10, 1, 0.25), sized(10, 0, 5, 5, 2, 0.5)}, true, true,
         0, 20, 10, 0.25, 2},
        {"coarse tile, mixed alone", {sized(0, 0, 10, 10, 1, 0.5), sized(10, 0, 5, 5, 2, 0.5)}, false, true, 0, 20,
         10, 0.25, 2},
        {"finest resolution wins", {sized(0, 0, 5, 5, 2), sized(10, 0, 10, 10)}, false, true, 0, 20, 10, 0.5, 2},
        {"strict: coarse tile refused", {sized(0, 0, 10, 10), sized(10, 0, 5, 5, 2)}, false, false,
         SCI_STATUS_MOSAIC_X_RESOLUTION},
        {"lenient alone: uniform scale kept at tile 0's resolution", {sized(0, 0, 10, 10), sized(10, 0, 5, 5, 2)},
         true, false, 0, 20, 10, 0.5, 2},
        {"lenient: x ratio within a pixel", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, true, false, 0, 21, 10,
         1 / std::sqrt(1.05), std::sqrt(1.05), 1, -1, {}, setRes(1, 1.05, -1)},
        {"lenient: x ratio a pixel off", {sized(0, 0, 10, 10), sized(10, 0, 30, 10)}, true, false,
         SCI_STATUS_MOSAIC_X_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, 1.05, -1)},
        {"lenient: y ratio a pixel off", {sized(0, 0, 10, 10), sized(10, 0, 10, 30)}, true, false,
         SCI_STATUS_MOSAIC_Y_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, 1, -1.05)},
        {"strict: x differs by 1e-6", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, false, false,
         SCI_STATUS_MOSAIC_X_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, 1 + 1e-6, -1)},
        {"strict: y differs by 1e-6", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, false, false,
         SCI_STATUS_MOSAIC_Y_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, 1, -1 - 1e-6)},
        {"strict: within 1e-9", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, false, false, 0, 20, 10, 1, 1, 1, -1,
         {}, setRes(1, 1 + 1e-10, -1)},
        {"mixed: x ratio 3", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, false, true,
         SCI_STATUS_MOSAIC_X_NOT_SCALABLE, 0, 0, 1, 1, 1, -1, {}, setRes(1, 3, -3)},
        {"mixed: y ratio 3", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, false, true,
         SCI_STATUS_MOSAIC_Y_NOT_SCALABLE, 0, 0, 1, 1, 1, -1, {}, setRes(1, 2, -3)},
        {"mixed: ratios 2 and 4", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, false, true,
         SCI_STATUS_MOSAIC_X_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, 2, -4)},
        {"mixed and lenient: ratio 3 accepted", {sized(0, 0, 9, 9), sized(9, 0, 3, 3, 3)}, true, true, 0, 18, 9,
         1.0 / 3, 3},
        {"y resolution of the other sign", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, true, true,
         SCI_STATUS_MOSAIC_Y_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, 1, 1)},
        {"x resolution of the other sign", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, true, true,
         SCI_STATUS_MOSAIC_X_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, -1, -1)},
        {"zero x resolution", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, true, true,
         SCI_STATUS_MOSAIC_X_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, 0, -1)},
        {"NaN y resolution", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, true, true,
         SCI_STATUS_MOSAIC_Y_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(1, 1, nan)},
        {"infinite x resolution of tile 0", {sized(0, 0, 10, 10), sized(10, 0, 10, 10)}, true, true,
         SCI_STATUS_MOSAIC_X_RESOLUTION, 0, 0, 1, 1, 1, -1, {}, setRes(0, inf, -1)},
        {"mosaic wider than 2^32 - 1 pixels", {sized(0, 0, 10, 10), sized(5e9, 0, 10, 10)}, true, true,
         SCI_STATUS_MOSAIC_INVALID_ARGUMENT},
        {"tile without rows", {sized(0, 0, 10, 10), sized(10, 0, 10, 0)}, true, true,
         SCI_STATUS_MOSAIC_INVALID_ARGUMENT},
        {"north-up origin", {sized(0, 2, 10, 10), sized(10, 0, 10, 10)}, true, true, 0, 20, 12, 1, 1, 1, -1,
         {1, -1}},
        {"y growing with rows", {sized(0, 2, 10, 10), sized(10, 0, 10, 10)}, true, true, 0, 20, 12, 1, 1, 1, 1,
         {1, 1}},
        {"x growing westwards", {sized(0, 2, 10, 10), sized(10, 0, 10, 10)}, true, true, 0, 20, 12, 1, 1, -1, -1,
         {-1, -1}},
    };
    for (const GeometryCase& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<PatternTile> tiles;
        for (const TilePlan& s : k.tiles)
            tiles.push_back(toTile(s, k.signs));
        if (k.edit)
            k.edit(tiles);
        RefPtr<PatternStageManager> manager(PatternStageManager::create(tiles));
        RefPtr<SCIMosaicFilter> m(SCIMosaicFilter::create());
        ASSERT_EQ(m->initialize(manager.get(), nullptr, k.lenient, k.mixed), k.status);
        if (k.status != SC_STATUS_SUCCESS)
            continue;
        EXPECT_EQ(m->getWidth(), k.width);
        EXPECT_EQ(m->getHeight(), k.height);
        EXPECT_NEAR(m->getMinMagnification(), k.minMag, 1e-9);
        EXPECT_NEAR(m->getMaxMagnification(), k.maxMag, 1e-9);
        const SCIGeoCoord& g = m->getGeoCoord();
        EXPECT_DOUBLE_EQ(g.getXRes(), k.xRes);
        EXPECT_DOUBLE_EQ(g.getYRes(), k.yRes);
        // Every layout puts its leftmost and topmost tile edges at mosaic column and row 0.
        EXPECT_DOUBLE_EQ(g.getX(), kX0);
        EXPECT_DOUBLE_EQ(g.getY(), kY0);
        // The tile stages are released again after set-up.
        for (uint32_t i = 0; i < tiles.size(); ++i)
            EXPECT_EQ(manager->alive(i), 0);
    }
}

TEST(SCIMosaicFilter, SetUpRefusesBadManagersAndMismatchedTiles)
{
    {
        RefPtr<SCIMosaicFilter> m(SCIMosaicFilter::create());
        EXPECT_EQ(m->initialize(nullptr, nullptr, true, true), SCI_STATUS_MOSAIC_INVALID_ARGUMENT);
    }
    {
        RefPtr<PatternStageManager> empty(PatternStageManager::create({}));
        RefPtr<SCIMosaicFilter> m(SCIMosaicFilter::create());
        EXPECT_EQ(m->initialize(empty.get(), nullptr, true, true), SCI_STATUS_MOSAIC_INVALID_ARGUMENT);
    }
    struct Case {
        const char* name;
        std::function<void(PatternTile&)> edit;
        SCStatus status;
    };
    const Case cases[] = {
        {"manager fails", [](PatternTile& t) { t.createStatus = 4711; }, 4711},
        {"manager gives no stage", [](PatternTile& t) { t.createNull = true; }, SCI_STATUS_MOSAIC_INVALID_ARGUMENT},
        {"other data type", [](PatternTile& t) { t.config.dataType = SCI_DATATYPE_UINT16; },
         SCI_STATUS_MISMATCH_DATATYPE},
        {"other colour space", [](PatternTile& t) { t.config.colorSpace = SCI_COLORSPACE_CMY; },
         SCI_STATUS_MISMATCH_COLORSPACE},
        {"other band count", [](PatternTile& t) {
             t.config.colorSpace = SCI_COLORSPACE_RGB;
             t.config.numBands = 4;
         },
         SCI_STATUS_MISMATCH_NUMBANDS},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<PatternTile> tiles = {toTile({0, 0, 4, 4, 1, ramp(20)}), toTile({4, 0, 4, 4, 1, ramp(20)})};
        k.edit(tiles[1]);
        RefPtr<PatternStageManager> manager(PatternStageManager::create(tiles));
        RefPtr<SCIMosaicFilter> m(SCIMosaicFilter::create());
        EXPECT_EQ(m->initialize(manager.get(), nullptr, true, true), k.status);
        m.reset();
        EXPECT_EQ(manager->alive(0) + manager->alive(1), 0);
    }
}

// Properties gathered from all tiles: names, sizes, selectivity, dynamic range; and those taken
// from tile 0: pixel props, background, no-data pixel, WKT.
TEST(SCIMosaicFilter, PropertiesGatheredFromTheTiles)
{
    std::vector<PatternTile> tiles = {toTile({0, 0, 4, 4, 1, ramp(20)}), toTile({4, 0, 4, 4, 1, ramp(20)}),
                                      toTile({8, 0, 4, 4, 1, ramp(20)})};
    tiles[0].inputName = "north.sid";
    tiles[0].inputFileSize = 1000.5;
    tiles[2].inputName = "south.sid";
    tiles[2].inputFileSize = 24;
    tiles[0].config.physicalFileSize = 300;
    tiles[1].config.physicalFileSize = 200;
    tiles[1].config.isSelective = false;
    tiles[0].config.noData = std::vector<double>{1, 2, 3};
    tiles[0].config.background = std::vector<double>{4, 5, 6};
    tiles[0].geo.setWKT("LOCAL_CS[\"grid\"]");
    tiles[0].dynamicRange = {{30, 90}};
    tiles[1].dynamicRange = {{10, 80}};
    tiles[2].dynamicRange = {{40, 120}};
    RefPtr<PatternStageManager> manager(PatternStageManager::create(tiles));

    RefPtr<SCIMosaicFilter> m(SCIMosaicFilter::create());
    ASSERT_EQ(m->initialize(manager.get(), nullptr, false, false), SC_STATUS_SUCCESS);
    SCIMetadataReadAccessor meta(m->getMetadata());
    const char* names = nullptr;
    ASSERT_EQ(meta.getInputName(names), SC_STATUS_SUCCESS);
    EXPECT_STREQ(names, "north.sid, south.sid");
    double size = 0;
    ASSERT_EQ(meta.getInputFileSize(size), SC_STATUS_SUCCESS);
    EXPECT_EQ(size, 1024.5);
    EXPECT_EQ(m->getPhysicalFileSize(), 500);
    EXPECT_FALSE(m->isSelective());
    EXPECT_EQ(m->getPixelProps().checkCompatible(rgb(0, 0, 0)), SC_STATUS_SUCCESS);
    ASSERT_NE(m->getNoDataPixel(), nullptr);
    EXPECT_EQ(m->getNoDataPixel()->getSample(2).getUint8(), 3);
    ASSERT_NE(m->getBackgroundPixel(), nullptr);
    EXPECT_EQ(m->getBackgroundPixel()->getSample(0).getUint8(), 4);
    ASSERT_NE(m->getGeoCoord().getWKT(), nullptr);
    EXPECT_STREQ(m->getGeoCoord().getWKT(), "LOCAL_CS[\"grid\"]");
    for (uint16_t b = 0; b < 3; ++b) {
        EXPECT_EQ(m->getMinDynamicRange().getSample(b).getUint8(), 10);
        EXPECT_EQ(m->getMaxDynamicRange().getSample(b).getUint8(), 120);
    }

    // A given background wins over tile 0's; without either the default (black) is used.
    const SCIPixel given = rgb(7, 8, 9);
    RefPtr<SCIMosaicFilter> withGiven(SCIMosaicFilter::create());
    ASSERT_EQ(withGiven->initialize(manager.get(), &given, false, false), SC_STATUS_SUCCESS);
    EXPECT_EQ(withGiven->getBackgroundPixel()->getSample(1).getUint8(), 8);
    manager->tile(0).config.background.reset();
    RefPtr<SCIMosaicFilter> plain(SCIMosaicFilter::create());
    ASSERT_EQ(plain->initialize(manager.get(), nullptr, false, false), SC_STATUS_SUCCESS);
    ASSERT_NE(plain->getBackgroundPixel(), nullptr);
    EXPECT_EQ(plain->getBackgroundPixel()->getSample(0).getUint8(), 0);
}

// ---------------------------------------------------------------------------------------------
// Rendering against the model.

struct RenderCase {
    const char* name;
    std::vector<TilePlan> tiles;
    Signs signs;
    SCIScene scene;
    uint32_t stripHeight;
    std::optional<std::vector<double>> background;  // given to initialize
};

TEST(SCIMosaicFilter, RendersTilesInOrderOverTheBackground)
{
    std::vector<TilePlan> reduced = sharedLayout();
    for (TilePlan& t : reduced) {
        t.minMag = 0.25;
        // Whole-pixel positions at half size.
        t.col = 2 * std::floor(t.col / 2);
        t.row = 2 * std::floor(t.row / 2);
    }
    TilePlan coarse{8, 2, 4, 3, 2, ramp(120)};
    const std::vector<RenderCase> cases = {
        {"shared layout, whole mosaic", sharedLayout(), {}, SCIScene(0, 0, 16, 23, 1), 4, std::vector<double>{5, 6, 7}},
        {"shared layout, odd strips and a part", sharedLayout(), {}, SCIScene(2, 1, 13, 19, 1), 3, {}},
        {"one strip for everything", sharedLayout(), {}, SCIScene(0, 0, 16, 23, 1), 64, {}},
        {"half size", reduced, {}, SCIScene(0, 0, 8, 12, 0.5), 2, std::vector<double>{5, 6, 7}},
        {"coarse tile replicated 2 x 2", {TilePlan{0, 0, 8, 8, 1, ramp(20)}, coarse}, {}, SCIScene(0, 0, 16, 8, 1), 4,
         {}},
        {"y growing with rows", sharedLayout(), {1, 1}, SCIScene(0, 0, 16, 23, 1), 4, {}},
        {"x growing westwards", sharedLayout(), {-1, -1}, SCIScene(0, 0, 16, 23, 1), 5, {}},
    };
    for (const RenderCase& k : cases) {
        SCOPED_TRACE(k.name);
        RefPtr<PatternStageManager> manager = makeManager(k.tiles, k.signs);
        std::optional<SCIPixel> bg;
        if (k.background)
            bg = rgb((*k.background)[0], (*k.background)[1], (*k.background)[2]);
        RefPtr<SCIMosaicFilter> m = makeMosaic(manager.get(), bg ? &*bg : nullptr, k.stripHeight);
        const std::vector<double> expectedBackground = k.background ? *k.background : std::vector<double>{0, 0, 0};

        SentinelBuffer out(rgb(0, 0, 0), uint32_t(k.scene.getNumColsInt()), uint32_t(k.scene.getNumRowsInt()));
        ASSERT_EQ(m->read(k.scene, out.buffer()), SC_STATUS_SUCCESS);
        EXPECT_EQ(countMismatches(out.buffer(), k.tiles, expectedBackground, k.scene), 0u);
        for (uint32_t i = 0; i < k.tiles.size(); ++i) {
            EXPECT_EQ(manager->countCalls(i, PatternStageCall::DecodeBegin),
                      manager->countCalls(i, PatternStageCall::DecodeEnd))
                << "tile " << i;
        }
    }
}

// The stage of each tile is made at the first strip that meets it and released one strip after
// its last; a tile that only touches a strip along its edge is not opened for it. With release
// off every tile stays open once met.
TEST(SCIMosaicFilter, TileStagesFollowTheStrips)
{
    const std::vector<TilePlan> plans = sharedLayout();
    for (bool release : {true, false}) {
        SCOPED_TRACE(release ? "release on" : "release off");
        RefPtr<PatternStageManager> manager = makeManager(plans);
        RefPtr<SCIMosaicFilter> m = makeMosaic(manager.get(), nullptr, 4, release);
        const SCIScene scene(0, 0, 16, 23, 1);
        SCISceneBuffer out(rgb(0, 0, 0), 16, 23, nullptr);

        // Set-up made and released one stage per tile; the read makes the next.
        ASSERT_EQ(m->readBegin(scene), SC_STATUS_SUCCESS);
        for (uint32_t i = 0; i < plans.size(); ++i) {
            EXPECT_EQ(manager->created(i), 1);
            EXPECT_EQ(manager->alive(i), 0);
        }
        ASSERT_EQ(m->getNumStrips(), 6u);
        for (uint32_t k = 0; k < 6; ++k) {
            const SCIScene strip = m->getStripScene(k);
            SCISceneBuffer window(out, 0, 4 * k, 16, uint32_t(strip.getNumRowsInt()));
            ASSERT_EQ(m->readStrip(window, strip), SC_STATUS_SUCCESS);
            for (uint32_t i = 0; i < plans.size(); ++i) {
                const uint32_t first = uint32_t(plans[i].row) / 4;
                const uint32_t last = uint32_t(plans[i].row + plans[i].height - 1) / 4;
                const bool open = k >= first && (!release || k <= last);
                EXPECT_EQ(manager->alive(i), open ? 1 : 0) << "tile " << i << " after strip " << k;
                EXPECT_EQ(manager->created(i), k >= first ? 2 : 1) << "tile " << i << " after strip " << k;
                EXPECT_EQ(m->isTileOpen(i), open);
            }
        }
        ASSERT_EQ(m->readEnd(), SC_STATUS_SUCCESS);
        // A tile whose first row lies inside a strip is read twice (see SCIEmbeddedImage); every
        // read begun is ended.
        for (uint32_t i = 0; i < plans.size(); ++i) {
            EXPECT_GE(manager->countCalls(i, PatternStageCall::DecodeBegin), 1u) << "tile " << i;
            EXPECT_EQ(manager->countCalls(i, PatternStageCall::DecodeBegin),
                      manager->countCalls(i, PatternStageCall::DecodeEnd))
                << "tile " << i;
        }
        EXPECT_EQ(countMismatches(out, plans, {0, 0, 0}, scene), 0u);
        m.reset();
        for (uint32_t i = 0; i < plans.size(); ++i)
            EXPECT_EQ(manager->alive(i), 0);
    }
}

// A 3 x 3 tile resampled by 1.5 and placed half a pixel down covers mosaic rows 0.5 to 5.0 on
// the ground, but its resampled image has 5 rows placed from row 1, so its last row lies in the
// second 5-row strip, which its ground rectangle only touches. The strips of a read must still
// add up to the read of one tall strip.
TEST(SCIMosaicFilter, StripHeightDoesNotChangeTheMosaic)
{
    std::vector<PatternTile> tiles = {toTile({0, 0, 8, 12, 1, ramp(20)}), toTile({8, 0.5, 3, 3, 1, ramp(120)})};
    tiles[1].geo.setXRes(1.5);
    tiles[1].geo.setYRes(-1.5);
    RefPtr<PatternStageManager> manager(PatternStageManager::create(tiles));
    const SCIScene scene(0, 0, 13, 12, 1);
    std::vector<std::vector<uint8_t>> results;
    for (uint32_t stripHeight : {5u, 64u}) {
        SCOPED_TRACE(stripHeight);
        RefPtr<SCIMosaicFilter> m = makeMosaic(manager.get(), nullptr, stripHeight);
        ASSERT_EQ(m->getWidth(), 13u);
        ASSERT_EQ(m->getHeight(), 12u);
        std::vector<uint8_t> planes(13 * 12 * 3);
        void* ptrs[3] = {planes.data(), planes.data() + 156, planes.data() + 312};
        SCISceneBuffer out(rgb(0, 0, 0), 13, 12, ptrs);
        ASSERT_EQ(m->read(scene, out), SC_STATUS_SUCCESS);
        // Resampled row 4 samples tile row floor(4 / 1.5) = 2.
        EXPECT_EQ(readBufferSample(out, 0, 8, 5), 120 + 2 * 2) << "the resampled tile's last row";
        results.push_back(planes);
        EXPECT_EQ(manager->countCalls(1, PatternStageCall::DecodeBegin),
                  manager->countCalls(1, PatternStageCall::DecodeEnd));
    }
    EXPECT_EQ(results[0], results[1]);
}

// Two tiles read side by side: tile 1 fails in its second strip while tile 0 fails to end.
// Both reads are still ended, and a second read of the same scene draws every pixel.
TEST(SCIMosaicFilter, FailedReadEndsEveryTileAndTheNextReadSucceeds)
{
    const std::vector<TilePlan> plans = {{0, 0, 8, 12, 1, ramp(20)}, {8, 0, 8, 12, 1, ramp(90)}};
    RefPtr<PatternStageManager> manager = makeManager(plans);
    RefPtr<SCIMosaicFilter> m = makeMosaic(manager.get());
    PatternStageFailure stripFailure;
    stripFailure.where = PatternStageFailure::DecodeStrip;
    stripFailure.stripCall = 1;
    stripFailure.status = 66;
    PatternStageFailure endFailure;
    endFailure.where = PatternStageFailure::DecodeEnd;
    endFailure.status = 77;
    manager->setFailure(0, endFailure);
    manager->setFailure(1, stripFailure);

    const SCIScene scene(0, 0, 16, 12, 1);
    SCISceneBuffer out(rgb(0, 0, 0), 16, 12, nullptr);
    EXPECT_EQ(m->read(scene, out), 66u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(manager->countCalls(i, PatternStageCall::DecodeBegin), 1u) << "tile " << i;
        EXPECT_EQ(manager->countCalls(i, PatternStageCall::DecodeEnd), 1u) << "tile " << i;
    }

    manager->setFailure(0, {});
    manager->setFailure(1, {});
    SCISceneBuffer again(rgb(0, 0, 0), 16, 12, nullptr);
    ASSERT_EQ(m->read(scene, again), SC_STATUS_SUCCESS);
    EXPECT_EQ(countMismatches(again, plans, {0, 0, 0}, scene), 0u);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(manager->countCalls(i, PatternStageCall::DecodeBegin),
                  manager->countCalls(i, PatternStageCall::DecodeEnd));
}

// The band buffers and strips are made for the pixel type seen at set-up: a tile stage that
// comes back with four bands is refused when it is opened, not read into three-band buffers.
TEST(SCIMosaicFilter, TileReopenedWithOtherPixelPropsIsRefused)
{
    RefPtr<PatternStageManager> manager = makeManager({{0, 0, 4, 4, 1, ramp(20)}, {4, 0, 4, 4, 1, ramp(20)}});
    RefPtr<SCIMosaicFilter> m = makeMosaic(manager.get());
    manager->tile(1).config.numBands = 4;
    manager->tile(1).config.colorSpace = SCI_COLORSPACE_RGB;
    manager->tile(1).config.noData = std::vector<double>{1, 2, 3, 4};
    SCISceneBuffer out(rgb(0, 0, 0), 8, 4, nullptr);
    EXPECT_EQ(m->read(SCIScene(0, 0, 8, 4, 1), out), SCI_STATUS_MISMATCH_NUMBANDS);
    EXPECT_EQ(manager->countCalls(0, PatternStageCall::DecodeBegin),
              manager->countCalls(0, PatternStageCall::DecodeEnd));
}

TEST(SCIMosaicFilter, SceneCostIsTheSmallerOfOwnAndTileCosts)
{
    // Two 40 x 40 tiles with a 40-column gap: a scene over both costs their sum
    // (2 x 3 x 1600 / 1024 = 2 x 4), less than its own estimate (3 x 4800 / 1024 = 14).
    const std::vector<TilePlan> plans = {{0, 0, 40, 40, 1, ramp(20)}, {80, 0, 40, 40, 1, ramp(20)}};
    for (bool release : {true, false}) {
        SCOPED_TRACE(release ? "release on" : "release off");
        RefPtr<PatternStageManager> manager = makeManager(plans);
        RefPtr<SCIMosaicFilter> m = makeMosaic(manager.get(), nullptr, 4, release);
        EXPECT_EQ(m->getSceneCost(SCIScene(40, 0, 40, 40, 1)), 0);
        EXPECT_EQ(m->getSceneCost(SCIScene(0, 0, 120, 40, 1)), 8);
        EXPECT_EQ(manager->alive(0) + manager->alive(1), release ? 0 : 2);
    }
}

// The facade reads a mosaic through a band selection into three 8-bit planes, with the strip
// height of the multi-image reader.
TEST(SCIMosaicFilter, BandSelectionOverTheMosaicReadsLikeTheFacade)
{
    const std::vector<TilePlan> plans = sharedLayout();
    RefPtr<PatternStageManager> manager = makeManager(plans);
    RefPtr<SCIMosaicFilter> m = makeMosaic(manager.get(), nullptr, 64);
    RefPtr<SCIBandSelectFilter> select(SCIBandSelectFilter::create());
    SCIImageStage* inputs[3] = {m.get(), m.get(), m.get()};
    const int bands[3] = {2, 0, 1};
    ASSERT_EQ(select->initialize(inputs, bands, 3, SCI_COLORSPACE_RGB), SC_STATUS_SUCCESS);

    for (const SCIScene& scene : {SCIScene(0, 0, 16, 23, 1), SCIScene(5, 4, 9, 17, 1)}) {
        std::vector<uint8_t> planes(size_t(scene.getNumColsInt()) * scene.getNumRowsInt() * 3);
        const size_t n = planes.size() / 3;
        void* ptrs[3] = {planes.data(), planes.data() + n, planes.data() + 2 * n};
        SCISceneBuffer out(rgb(0, 0, 0), uint32_t(scene.getNumColsInt()), uint32_t(scene.getNumRowsInt()), ptrs);
        ASSERT_EQ(select->read(scene, out), SC_STATUS_SUCCESS);
        EXPECT_EQ(countMismatches(out, plans, {0, 0, 0}, scene, {2, 0, 1}), 0u);
    }
}

}  // namespace
