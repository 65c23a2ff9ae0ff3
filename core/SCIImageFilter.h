#pragma once
// The base of every filter: a stage that holds the stage before it and forwards every property
// and every read to it.

#include <cstdint>

#include "core/SCIImageStage.h"

// Every slot from getWidth to getInterruptDelegate and from getStripHeight to setMetadata calls
// the same slot of the previous stage with the same arguments. decodeBegin, decodeStrip and
// decodeEnd call the previous stage's readBegin, readStrip and readEnd, so the input checks its
// scene, keeps its own strip-read state and polls its own delegates. A filter overrides what it
// changes (often through the SCIOverride* mixins stacked over this class) and forwards the rest.
//
// The previous stage must be set before any forwarded slot is called. It is retained while held
// and released by releasePreviousStage or the destructor, so it outlives the filter's use of it.
class SCIImageFilter : public SCIImageStage {
public:
    // No previous stage.
    SCIImageFilter() noexcept;

    // Retains stage (when not null) and holds it. A stage held before is not released: release
    // it first with releasePreviousStage. Returns 0.
    [[nodiscard]] SCStatus setPreviousStage(SCIImageStage* stage);
    // Releases the held stage and clears it; the release result, 0 when none was held.
    int32_t releasePreviousStage();
    SCIImageStage* getPreviousStage() const noexcept { return m_previousStage; }

    // SCIImage
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    const SCIPixel& getPixelProps() const override;
    const SCIPixel* getBackgroundPixel() const override;
    const SCIPixel* getNoDataPixel() const override;
    const SCIPixelLookupTable* getPixelLookupTable() const override;
    const SCIPixel& getMinDynamicRange() const override;
    const SCIPixel& getMaxDynamicRange() const override;
    const SCIGeoCoord& getGeoCoord() const override;
    bool isGeoCoordImplicit() const override;
    const SCIMetadataDatabase& getMetadata() const override;
    double getMinMagnification() const override;
    double getMaxMagnification() const override;
    int64_t getPhysicalFileSize() const override;

    // SCIImageStage
    bool isSelective() const override;
    SCIMaskSource* getMaskSource() const override;
    void setProgressDelegate(SCIProgressDelegate* delegate) override;
    SCIProgressDelegate* getProgressDelegate() const override;
    void setInterruptDelegate(SCIInterruptDelegate* delegate) override;
    SCIInterruptDelegate* getInterruptDelegate() const override;
    uint32_t getStripHeight() const override;
    [[nodiscard]] SCStatus setStripHeight(uint32_t height) override;
    int64_t getSceneCost(const SCIScene& scene) const override;
    bool clipScene(const SCIScene& in, SCIScene& out) const override;
    [[nodiscard]] SCStatus setBackgroundPixel(const SCIPixel* pixel) override;
    [[nodiscard]] SCStatus setNoDataPixel(const SCIPixel* pixel) override;
    [[nodiscard]] SCStatus setGeoCoord(const SCIGeoCoord& geo) override;
    [[nodiscard]] SCStatus setDynamicRange(const SCIPixel& min, const SCIPixel& max) override;
    [[nodiscard]] SCStatus setPrecision(uint32_t bits) override;
    [[nodiscard]] SCStatus setPixelLookupTable(const SCIPixelLookupTable* table) override;
    [[nodiscard]] SCStatus setMetadata(const SCIMetadataDatabase* metadata) override;

    // The previous stage's readBegin, readStrip and readEnd.
    [[nodiscard]] SCStatus decodeBegin(const SCIScene& scene) override;
    [[nodiscard]] SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) override;
    [[nodiscard]] SCStatus decodeEnd() override;

protected:
    // Releases the held stage. Filters are destroyed by their last release.
    ~SCIImageFilter() override;

private:
    SCIImageStage* m_previousStage = nullptr;
};
