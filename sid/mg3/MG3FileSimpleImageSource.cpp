/*
 * Runs the base image source's initialisation while the container's stream is open.
 */
#include "sid/mg3/MG3FileSimpleImageSource.h"

#include "sid/mg3/MG3FileSimpleContainer.h"

MG3FileSimpleImageSource::MG3FileSimpleImageSource(MG3FileSimpleContainer& container, uint32_t imageId)
    : MG3ImageSource(container, imageId), m_fileContainer(&container)
{
}

SCStatus MG3FileSimpleImageSource::initialize()
{
    SCStatus status = m_fileContainer->openStream();
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = MG3ImageSource::initialize();
    // Closing also follows a failed initialisation, whose status then hides any close error.
    SCStatus closed = m_fileContainer->closeStream();
    return status != SC_STATUS_SUCCESS ? status : closed;
}
