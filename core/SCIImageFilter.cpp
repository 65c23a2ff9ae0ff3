/*
 * Passes property queries, setters and reads on to the one stage held in m_previousStage, keeping
 * no values of its own. In a chain of such filters a call travels back stage by stage until one
 * overrides it or answers it itself. Reads change name on the way: this stage's decode calls
 * become the input's read calls. Only the set and release methods and the destructor cope with a
 * null pointer, so a stage must be attached before anything else is called.
 */
#include "core/SCIImageFilter.h"

SCIImageFilter::SCIImageFilter() noexcept = default;

// Does nothing further when the caller has already released the stage, since the pointer is then
// null.
SCIImageFilter::~SCIImageFilter()
{
    (void)releasePreviousStage();
}

SCStatus SCIImageFilter::setPreviousStage(SCIImageStage* stage)
{
    // The reference taken here is the one that releasePreviousStage gives back; null is accepted
    // and leaves the filter without an input.
    if (stage != nullptr)
        stage->retain();
    m_previousStage = stage;
    return SC_STATUS_SUCCESS;
}

int32_t SCIImageFilter::releasePreviousStage()
{
    // The member is cleared before the release, so the filter no longer points at a stage that
    // this release may destroy, and a second call finds null and returns 0.
    SCIImageStage* stage = m_previousStage;
    m_previousStage = nullptr;
    return stage != nullptr ? stage->release() : 0;
}

uint32_t SCIImageFilter::getWidth() const { return m_previousStage->getWidth(); }
uint32_t SCIImageFilter::getHeight() const { return m_previousStage->getHeight(); }
SCStatus SCIImageFilter::getDimsAtMag(double mag, uint32_t& width, uint32_t& height) const
{
    return m_previousStage->getDimsAtMag(mag, width, height);
}
// The reference belongs to the previous stage, not to the filter, so it must not be used after
// that stage is gone.
const SCIPixel& SCIImageFilter::getPixelProps() const { return m_previousStage->getPixelProps(); }
const SCIPixel* SCIImageFilter::getBackgroundPixel() const { return m_previousStage->getBackgroundPixel(); }
const SCIPixel* SCIImageFilter::getNoDataPixel() const { return m_previousStage->getNoDataPixel(); }
const SCIPixelLookupTable* SCIImageFilter::getPixelLookupTable() const
{
    return m_previousStage->getPixelLookupTable();
}
const SCIPixel& SCIImageFilter::getMinDynamicRange() const { return m_previousStage->getMinDynamicRange(); }
const SCIPixel& SCIImageFilter::getMaxDynamicRange() const { return m_previousStage->getMaxDynamicRange(); }
const SCIGeoCoord& SCIImageFilter::getGeoCoord() const { return m_previousStage->getGeoCoord(); }
bool SCIImageFilter::isGeoCoordImplicit() const { return m_previousStage->isGeoCoordImplicit(); }
const SCIMetadataDatabase& SCIImageFilter::getMetadata() const { return m_previousStage->getMetadata(); }
double SCIImageFilter::getMinMagnification() const { return m_previousStage->getMinMagnification(); }
double SCIImageFilter::getMaxMagnification() const { return m_previousStage->getMaxMagnification(); }
int64_t SCIImageFilter::getPhysicalFileSize() const { return m_previousStage->getPhysicalFileSize(); }

bool SCIImageFilter::isSelective() const { return m_previousStage->isSelective(); }
SCIMaskSource* SCIImageFilter::getMaskSource() const { return m_previousStage->getMaskSource(); }
// The delegate lands on the input and no copy stays here, so the getter answers whatever the input
// holds.
void SCIImageFilter::setProgressDelegate(SCIProgressDelegate* delegate)
{
    m_previousStage->setProgressDelegate(delegate);
}
SCIProgressDelegate* SCIImageFilter::getProgressDelegate() const { return m_previousStage->getProgressDelegate(); }
void SCIImageFilter::setInterruptDelegate(SCIInterruptDelegate* delegate)
{
    m_previousStage->setInterruptDelegate(delegate);
}
SCIInterruptDelegate* SCIImageFilter::getInterruptDelegate() const
{
    return m_previousStage->getInterruptDelegate();
}
uint32_t SCIImageFilter::getStripHeight() const { return m_previousStage->getStripHeight(); }
SCStatus SCIImageFilter::setStripHeight(uint32_t height) { return m_previousStage->setStripHeight(height); }
int64_t SCIImageFilter::getSceneCost(const SCIScene& scene) const { return m_previousStage->getSceneCost(scene); }
// The scene goes on in unchanged coordinates. A filter whose output size or grid differs from its
// input's has to override this together with the size getters and the decode calls.
bool SCIImageFilter::clipScene(const SCIScene& in, SCIScene& out) const
{
    return m_previousStage->clipScene(in, out);
}
// This and the setters below change the input stage itself, so anyone else holding that stage sees
// the new value. A filter that overrides a getter should override its setter too, or the set goes
// to the input while the getter keeps answering the filter's own value.
SCStatus SCIImageFilter::setBackgroundPixel(const SCIPixel* pixel)
{
    return m_previousStage->setBackgroundPixel(pixel);
}
SCStatus SCIImageFilter::setNoDataPixel(const SCIPixel* pixel) { return m_previousStage->setNoDataPixel(pixel); }
SCStatus SCIImageFilter::setGeoCoord(const SCIGeoCoord& geo) { return m_previousStage->setGeoCoord(geo); }
SCStatus SCIImageFilter::setDynamicRange(const SCIPixel& min, const SCIPixel& max)
{
    return m_previousStage->setDynamicRange(min, max);
}
SCStatus SCIImageFilter::setPrecision(uint32_t bits) { return m_previousStage->setPrecision(bits); }
SCStatus SCIImageFilter::setPixelLookupTable(const SCIPixelLookupTable* table)
{
    return m_previousStage->setPixelLookupTable(table);
}
SCStatus SCIImageFilter::setMetadata(const SCIMetadataDatabase* metadata)
{
    return m_previousStage->setMetadata(metadata);
}

// Begin, strip and end must all reach the same input, so the previous stage must not be swapped
// between them.
SCStatus SCIImageFilter::decodeBegin(const SCIScene& scene) { return m_previousStage->readBegin(scene); }
SCStatus SCIImageFilter::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    return m_previousStage->readStrip(buffer, stripScene);
}
SCStatus SCIImageFilter::decodeEnd() { return m_previousStage->readEnd(); }
