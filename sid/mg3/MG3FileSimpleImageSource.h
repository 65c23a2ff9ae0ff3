#pragma once
// The image source of an image in a file container: it opens the container's stream around
// its initialisation.

#include "sid/mg3/MG3ImageSource.h"

class MG3FileSimpleContainer;

class MG3FileSimpleImageSource : public MG3ImageSource {
public:
    // The container is not owned and must outlive the source.
    MG3FileSimpleImageSource(MG3FileSimpleContainer& container, uint32_t imageId);

    // MG3ImageSource::initialize between the container's openStream and closeStream; a failed
    // open is returned at once, else the first failure.
    [[nodiscard]] SCStatus initialize() override;

    MG3FileSimpleContainer& getFileContainer() const { return *m_fileContainer; }

private:
    MG3FileSimpleContainer* m_fileContainer;
};
