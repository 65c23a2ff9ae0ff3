#pragma once
// The base of every reader: all ten property mixins stacked over SCIImageStage, filled from
// another image or from a metadata database.

#include <cstdint>

#include "core/SCIOverrides.h"

class SCIMetadataDatabase;

// The stack, innermost first: metadata, lookup tables, delegates, strip height, selectivity,
// magnification, geo coordinate, background pixel, pixel props, dimensions.
using SCIImageReaderBase =
    SCIOverrideDimensions<SCIOverridePixelProps<SCIOverrideBackgroundPixel<SCIOverrideGeoCoord<
        SCIOverrideMagnification<SCIOverrideIsSelective<SCIOverrideStripHeight<SCIOverrideDelegates<
            SCIOverridePixelLookupTables<SCIOverrideMetadata<SCIImageStage>>>>>>>>>>;

// A concrete reader supplies getPhysicalFileSize and the three decode steps. After
// construction (defaults: 0 x 0, strip height 16, selective, magnification [1, 1], no
// background, no-data pixel or lookup table) it calls initFromImage(null) to get an empty
// database, or SCIGeoImageReader::init, then sets its properties, commonly through
// initFromMetadata. Until then the slots that return references (pixel props, dynamic range,
// geo coordinate, metadata) must not be called.
class SCIImageReader : public SCIImageReaderBase {
public:
    SCIImageReader();

    // ceil(width x mag) x ceil(height x mag); 3 when mag lies outside the magnification range.
    [[nodiscard]] SCStatus getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const override;
    // Readers supply no mask: null.
    SCIMaskSource* getMaskSource() const override;
    // Bytes per pixel x whole rows x whole columns of the scene, in signed 64-bit arithmetic,
    // divided by 1024 (truncated).
    int64_t getSceneCost(const SCIScene& scene) const override;
    // The scene clipped to the image at its magnification (SCISceneClipper::clipToImage); out
    // receives the clipper's scene whatever the result.
    bool clipScene(const SCIScene& in, SCIScene& out) const override;

    // null: the reader gets an empty metadata database. Otherwise takes over, in this order and
    // stopping at the first failure, the image's dimensions, pixel props, background and
    // no-data pixels, lookup table, dynamic range, geo coordinate (the implicit default when
    // the image's is implicit), magnification range and metadata; then removes the
    // image-describing tags from its own database. Properties set before a failure stay set.
    [[nodiscard]] SCStatus initFromImage(const SCIImage* image);

    // Sets the properties that db's IMAGE:: tags describe. With pixelPropsFromMetadata,
    // pixelProps (in and out) is refined from the tags and becomes the reader's props;
    // otherwise it is only the pixel type that the range, background and no-data pixels and
    // lookup table are read for. The dynamic range falls back to the type's extremes when its
    // tags are absent; background and no-data pixels are cleared when theirs are. With
    // geoFromMetadata the geo coordinate comes from the tags, or is the implicit default when
    // they are absent. Finally removes the image-describing tags from the reader's own
    // database. The first failure ends it with its status.
    [[nodiscard]] SCStatus initFromMetadata(const SCIMetadataDatabase& db, SCIPixel& pixelProps,
                                            bool pixelPropsFromMetadata, bool geoFromMetadata);

protected:
    ~SCIImageReader() override;
};
