#pragma once
// Reference-counted base of the stage managers: an object that offers a number of images and
// makes an image stage for each on request.

#include <cstdint>

#include "core/SCIReferenceCountedObject.h"
#include "core/SCUtilException.h"

class SCIImageStage;

// Managers are made with one reference (see SCIReferenceCountedObject). The mosaic and the
// file readers ask them for their images by index.
class SCIImageStageManager : public SCIReferenceCountedObject {
public:
    uint32_t getNumImages() const noexcept { return m_numImages; }

    // Makes the stage of image index. On success stage holds one reference, which passes to
    // the caller; on failure stage is null. 3 for an index not below getNumImages().
    [[nodiscard]] virtual SCStatus createImageStage(uint32_t index, SCIImageStage*& stage) = 0;

protected:
    SCIImageStageManager() noexcept = default;
    ~SCIImageStageManager() override;

    void setNumImages(uint32_t numImages) noexcept { m_numImages = numImages; }

private:
    uint32_t m_numImages = 0;
};
