/*
 * Holds a scene rectangle and tests or clips it against the image's size at the scene's own
 * magnification. setScene is the central entry: it stores the scene and then applies the chosen
 * mode, and translate goes through it. Clipping to the image is done as an intersection with a
 * scene that covers the whole image.
 */
#include "core/SCISceneClipper.h"

#include <algorithm>
#include <cmath>

#include "core/SCIImageStage.h"
#include "core/SCNumeric.h"

namespace {
// Intersections whose width or height is this close to 0 count as empty.
constexpr double kEmptyTolerance = 1e-8;
}  // namespace

SCISceneClipper::SCISceneClipper(const SCIImage& image, const SCIScene& scene)
    : m_image(image), m_scene(scene)
{
}

SCStatus SCISceneClipper::setScene(const SCIScene& scene, int32_t mode)
{
    // Stored before the mode is applied, so the new scene stays in place even when an error is
    // returned.
    m_scene = scene;
    switch (mode) {
    case SCI_SCENE_CLIP_NONE:
        return SC_STATUS_SUCCESS;
    case SCI_SCENE_CLIP_REQUIRE_INSIDE:
        return isInsideImage() ? SC_STATUS_SUCCESS : SCI_STATUS_INVALID_SCENE;
    case SCI_SCENE_CLIP_TO_IMAGE:
        return clipToImage() ? SC_STATUS_SUCCESS : SCI_STATUS_INVALID_SCENE;
    default:
        return 2;
    }
}

SCStatus SCISceneClipper::translate(double dx, double dy, int32_t mode)
{
    const SCIScene moved(m_scene.getUpperLeftCol() + dx, m_scene.getUpperLeftRow() + dy,
                         m_scene.getNumCols(), m_scene.getNumRows(), m_scene.getMagnification());
    return setScene(moved, mode);
}

bool SCISceneClipper::clipToImage()
{
    const double mag = m_scene.getMagnification();
    uint32_t width = 0;
    uint32_t height = 0;
    if (m_image.getDimsAtMag(mag, width, height) != SC_STATUS_SUCCESS)
        return false;
    return clipToScene(SCIScene(0.0, 0.0, width, height, mag));
}

// Coordinates are compared as they are, without scaling, so both scenes should be given at the
// same magnification. Columns 80 to 120 against an image 100 wide leave 80 to 100, a width of 20.
bool SCISceneClipper::clipToScene(const SCIScene& other)
{
    const double xmin = std::max(m_scene.getUpperLeftCol(), other.getUpperLeftCol());
    const double ymin = std::max(m_scene.getUpperLeftRow(), other.getUpperLeftRow());
    const double xmax = std::min(m_scene.getEndCol(), other.getEndCol());
    const double ymax = std::min(m_scene.getEndRow(), other.getEndRow());
    // Written so that a NaN anywhere counts as empty.
    if (!(xmin <= xmax) || !(ymin <= ymax))
        return false;
    // Rectangles that merely touch pass the test above with a width or height of 0 and are dropped
    // here.
    if (std::fabs(xmax - xmin) <= kEmptyTolerance || std::fabs(ymax - ymin) <= kEmptyTolerance)
        return false;
    m_scene = SCIScene(xmin, ymin, xmax - xmin, ymax - ymin, m_scene.getMagnification());
    return true;
}

bool SCISceneClipper::isInsideImage() const
{
    const double mag = m_scene.getMagnification();
    if (m_scene.getUpperLeftCol() < 0.0 || m_scene.getUpperLeftRow() < 0.0 || mag < 0.0)
        return false;
    uint32_t width = 0;
    uint32_t height = 0;
    if (m_image.getDimsAtMag(mag, width, height) != SC_STATUS_SUCCESS)
        return false;
    // An end equal to the image size still counts as inside.
    if (m_scene.getEndCol() > width || m_scene.getEndRow() > height)
        return false;
    return mag >= m_image.getMinMagnification() && mag <= m_image.getMaxMagnification();
}

void SCISceneClipper::roundToPixels()
{
    // Width and height are rounded on their own, not derived from the rounded end: x 10.4 with
    // width 5.4 becomes 10 and 5, ending at 15 although the old end was 15.8. A width below 0.5
    // becomes 0.
    m_scene = SCIScene(roundHalfUpToInt32(m_scene.getUpperLeftCol()),
                       roundHalfUpToInt32(m_scene.getUpperLeftRow()),
                       roundHalfUpToInt32(m_scene.getNumCols()),
                       roundHalfUpToInt32(m_scene.getNumRows()), m_scene.getMagnification());
}
