/*
 * Opens a JPEG 2000 file or stream and installs the reader of its codestream 0 as the input stage
 * of an image filter. The two initialize forms differ just in the callback that opens the source;
 * both go through initializeWith, which creates the manager and the source, and then
 * finishInitialize, which joins them. Ownership moves along that path: finishInitialize must free
 * the source until the manager has taken it, and afterwards the manager does.
 */
#include "j2k/J2KImageReader.h"

#include <functional>
#include <new>

#include "core/SCStatusBoundary.h"
#include "io/SCFileSpec.h"
#include "j2k/J2KStatus.h"
#include "j2k/JPCReader.h"
#include "j2k/Jpeg2000ReaderManager.h"
#include "j2k/Jpeg2000ReaderSource.h"

J2KImageReader* J2KImageReader::create()
{
    return new (std::nothrow) J2KImageReader();
}

J2KImageReader::J2KImageReader() = default;

J2KImageReader::~J2KImageReader()
{
    // The input reader retains the manager, and the manager owns the source: releasing in this
    // order frees the source last.
    (void)releasePreviousStage();
    if (m_manager != nullptr)
        m_manager->release();
}

Jpeg2000ReaderStreamSource* J2KImageReader::newSource()
{
    if (m_manager != nullptr || getPreviousStage() != nullptr)
        return nullptr;  // initialised once only
    m_manager = Jpeg2000ReaderManager::create();
    if (m_manager == nullptr)
        return nullptr;
    return new (std::nothrow) Jpeg2000ReaderStreamSource();
}

SCStatus J2KImageReader::initialize(const SCFileSpec& file, bool isPersistent, float rate,
                                    bool useWorldFile, int32_t component)
{
    return initializeWith(
        [&](Jpeg2000ReaderStreamSource& source) { return source.initialize(file, useWorldFile); },
        isPersistent, rate, component);
}

SCStatus J2KImageReader::initialize(SCIOStreamInf* stream, SCIOStreamInf* worldStream,
                                    bool isPersistent, float rate, int32_t component)
{
    return initializeWith(
        [&](Jpeg2000ReaderStreamSource& source) { return source.initialize(stream, worldStream); },
        isPersistent, rate, component);
}

SCStatus J2KImageReader::initializeWith(
    const std::function<SCStatus(Jpeg2000ReaderStreamSource&)>& openSource, bool isPersistent,
    float rate, int32_t component)
{
    return statusBoundary(
        [&] {
            // The manager stays set when a later step fails, so an attempt that got this far
            // cannot be repeated on the same object, whatever its result.
            if (m_manager != nullptr)
                return SC_STATUS_FAILURE;
            Jpeg2000ReaderStreamSource* source = newSource();
            if (source == nullptr)
                return SC_STATUS_NO_MEMORY;
            const SCStatus opened = openSource(*source);
            return finishInitialize(source, opened, isPersistent, rate, component);
        },
        SC_STATUS_JP2_INTERNAL);
}

void J2KImageReader::setBandsUsed(const bool* used, uint16_t count) noexcept
{
    // Without an input stage the cast gives null and the hint is dropped, not stored, so it has to
    // be given after a successful initialize.
    if (auto* input = dynamic_cast<SCIBandUseHint*>(getPreviousStage()))
        input->setBandsUsed(used, count);
}

SCStatus J2KImageReader::finishInitialize(Jpeg2000ReaderStreamSource* source, SCStatus opened,
                                          bool isPersistent, float rate, int32_t component)
{
    if (opened != SC_STATUS_SUCCESS) {
        // The manager has not been given the source yet, so nothing else would free it.
        delete source;
        return opened;
    }
    // The manager takes the source over, so every path below frees it with the manager. The
    // summary of codestream 0 is made with the options its reader gets.
    const Jpeg2000ReaderManager::CodestreamOptions options{isPersistent, rate, component};
    SCStatus status = m_manager->initialize(source, true, &options);
    if (status != SC_STATUS_SUCCESS)
        return status;
    status = m_manager->setCodestreamOptions(0, isPersistent, rate, component);
    if (status != SC_STATUS_SUCCESS)
        return status;
    JPCReader* reader = nullptr;
    status = m_manager->createJPCReader(0, reader);
    if (status == SC_STATUS_SUCCESS)
        status = setPreviousStage(reader);
    // This also runs when setPreviousStage failed; the reference obtained from createJPCReader has
    // to be given back on both paths.
    if (reader != nullptr)
        reader->release();  // the filter holds its own reference
    return status;
}
