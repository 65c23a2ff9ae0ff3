#pragma once
// Tests and clips a scene against an image at the scene's magnification.

#include <cstdint>

#include "core/SCIScene.h"
#include "core/SCUtilException.h"

class SCIImage;

// How SCISceneClipper::setScene treats the scene it takes over.
enum SCISceneClipMode : int32_t {
    SCI_SCENE_CLIP_NONE = 1,            // take it as it is
    SCI_SCENE_CLIP_REQUIRE_INSIDE = 2,  // 50013 unless it lies wholly inside the image
    SCI_SCENE_CLIP_TO_IMAGE = 3,        // clip it to the image; 50013 when nothing is left
};

// A scene and the image it is tested against. The image is referenced, not retained, and
// must outlive the clipper. Intersections narrower or lower than 1e-8 pixels count as empty.
class SCISceneClipper {
public:
    SCISceneClipper(const SCIImage& image, const SCIScene& scene);

    // Takes over the scene, then applies the mode (SCISceneClipMode; 2 for any other value).
    [[nodiscard]] SCStatus setScene(const SCIScene& scene, int32_t mode);
    // setScene with the current scene moved by dx columns and dy rows.
    [[nodiscard]] SCStatus translate(double dx, double dy, int32_t mode);

    // Clips the scene to the image's extent at its magnification; false when the size at
    // that magnification cannot be had or nothing is left (the scene is then unchanged).
    bool clipToImage();
    // Clips the scene to another scene's rectangle (the magnification stays this scene's).
    bool clipToScene(const SCIScene& other);
    // True when the scene has non-negative x, y and magnification, lies inside the image at
    // its magnification and the magnification lies in the image's range.
    bool isInsideImage() const;
    // x, y, width and height each to floor(v + 0.5).
    void roundToPixels();

    const SCIScene& getScene() const noexcept { return m_scene; }

private:
    const SCIImage& m_image;
    SCIScene m_scene;
};
