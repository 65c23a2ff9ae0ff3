/*
 * Runs the decoder tool's steps on a file whose streams are open only while needed. setPlaneSource
 * must come first: it makes the client and records the container, the two objects whose streams
 * withStreams opens before a step and closes after it. decodeBegin and decodeStrip pass the base
 * class's work to withStreams as a callable.
 */
#include "sid/mg3/MG3FileSimpleDecoderTool.h"

#include <new>

#include "core/SCStatusBoundary.h"
#include "sid/mg3/MG3FilePlaneStoreClient.h"
#include "sid/mg3/MG3FileSimpleContainer.h"
#include "sid/mg3/MG3PlaneSource.h"
#include "sid/mg3/MG3Status.h"

MG3FileSimpleDecoderTool* MG3FileSimpleDecoderTool::create() noexcept {
    return new (std::nothrow) MG3FileSimpleDecoderTool();
}

MG3FileSimpleDecoderTool::MG3FileSimpleDecoderTool() noexcept = default;

MG3FileSimpleDecoderTool::~MG3FileSimpleDecoderTool() = default;

SCStatus MG3FileSimpleDecoderTool::setPlaneSource(MG3FileSimplePlaneSource& source,
                                                  MG3FileSimpleContainer& container,
                                                  const MG3DecoderToolSource& values) {
    if (m_planeSource != nullptr) {
        return MG3_STATUS_BAD_CONTEXT;
    }
    return statusBoundary([&]() -> SCStatus {
        MG3PlaneStoreClient* client = source.createPlaneStoreClient();
        auto* fileClient = dynamic_cast<MG3FilePlaneStoreClient*>(client);
        // Covers both a null client and one of another class. No member is set yet, so the tool
        // stays unbound and a later call may try again.
        if (fileClient == nullptr) {
            delete client;
            return MG3_STATUS_OUT_OF_MEMORY;
        }
        // Set before initialize runs, so a failed initialize still uses up the tool's single
        // binding.
        m_planeSource = &source;
        m_container = &container;
        m_client = fileClient;
        // The decoder tool owns the client from here on, also when it fails.
        return initialize(source.getImageInfo(), client, values);
    });
}

// A closed file that cannot be opened gives 0, not -1, so both values can mean that the size is
// unknown.
int64_t MG3FileSimpleDecoderTool::getPhysicalFileSize() const {
    return m_container != nullptr ? m_container->getFileSize() : -1;
}

template <class Step>
SCStatus MG3FileSimpleDecoderTool::withStreams(Step step) {
    if (m_container == nullptr || m_client == nullptr) {
        return MG3_STATUS_BAD_CONTEXT;
    }
    MG3FileSimpleContainer& container = *m_container;
    SCStatus status = container.openStream();
    if (status != SC_STATUS_SUCCESS) {
        return status;
    }
    status = m_client->openStream();
    if (status != SC_STATUS_SUCCESS) {
        // The container's file is not left open behind an access that did not happen.
        (void)container.closeStream();
        return status;
    }
    // The step's status is held back so that closing also follows a failed step.
    const SCStatus stepStatus = statusBoundary(step);
    SCStatus closeStatus = container.closeStream();
    if (closeStatus == SC_STATUS_SUCCESS) {
        closeStatus = m_client->closeStream();
    }
    return stepStatus != SC_STATUS_SUCCESS ? stepStatus : closeStatus;
}

SCStatus MG3FileSimpleDecoderTool::decodeBegin(const SCIScene& scene) {
    // The qualified call reaches the base version; an unqualified one would come back to this
    // override and recurse.
    return withStreams([&] { return MG3DecoderTool::decodeBegin(scene); });
}

SCStatus MG3FileSimpleDecoderTool::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene) {
    return withStreams([&] { return MG3DecoderTool::decodeStrip(buffer, stripScene); });
}
