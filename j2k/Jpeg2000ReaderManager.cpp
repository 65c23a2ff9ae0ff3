/*
 * Hands out readers for the codestreams of one source, using one options entry per codestream and
 * one metadata database for all of them. initialize() must come first: it sizes the tables that
 * the index checks compare against, so until then no index is accepted. createJPCReader() is the
 * one place where readers are made; the set-up probes each codestream through it, and
 * createImageStage() wraps it and cleans up after a failure.
 */
#include "j2k/Jpeg2000ReaderManager.h"

#include <new>
#include <utility>

#include "core/SCStatusBoundary.h"
#include "j2k/J2KStatus.h"
#include "j2k/J2KUUIDMetadata.h"
#include "j2k/JPCReader.h"
#include "j2k/Jpeg2000ReaderSource.h"
#include "metadata/SCIMetadataDatabase.h"

Jpeg2000ReaderManager* Jpeg2000ReaderManager::create()
{
    return new (std::nothrow) Jpeg2000ReaderManager();
}

Jpeg2000ReaderManager::Jpeg2000ReaderManager() = default;

Jpeg2000ReaderManager::~Jpeg2000ReaderManager()
{
    if (m_ownsSource)
        delete m_source;
}

SCStatus Jpeg2000ReaderManager::initialize(Jpeg2000ReaderSource* source, bool ownsSource,
                                          const CodestreamOptions* firstOptions)
{
    // Passing the source already held must not delete it, or m_source would dangle.
    if (m_ownsSource && m_source != source)
        delete m_source;
    m_source = source;
    m_ownsSource = ownsSource && source != nullptr;
    if (source == nullptr)
        return SC_STATUS_JP2_INTERNAL;
    setNumImages(source->getNumCodestreams());
    return statusBoundary([&] { return buildCodestreamTable(firstOptions); },
                          SC_STATUS_JP2_INTERNAL);
}

SCStatus Jpeg2000ReaderManager::buildCodestreamTable(const CodestreamOptions* firstOptions)
{
    const uint32_t n = getNumImages();
    // The options must be in place before the loop, because createJPCReader() checks the index
    // against m_options and takes the reader's options from it. With 3 codestreams and
    // firstOptions given, entry 0 gets those and entries 1 and 2 keep the defaults.
    m_options.assign(n, CodestreamOptions());
    m_summaries.assign(n, CodestreamSummary());
    if (firstOptions != nullptr && n > 0)
        m_options[0] = *firstOptions;
    for (uint32_t j = 0; j < n; ++j) {
        JPCReader* reader = nullptr;
        SCStatus status = createJPCReader(int(j), reader);
        if (status == SC_STATUS_SUCCESS) {
            CodestreamSummary& s = m_summaries[j];
            s.width = reader->getWidth();
            s.height = reader->getHeight();
            s.numBands = reader->getNumBands();
            s.dataType = reader->getDataType();
            s.colorSpace = reader->getColorSpace();
            s.geoCoord = reader->getGeoCoord();
        }
        // Released before the status is tested, since a failed createJPCReader() can still hand
        // back a reader.
        if (reader != nullptr)
            reader->release();
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus Jpeg2000ReaderManager::setCodestreamOptions(int i, bool isPersistent, float rate,
                                                     int32_t component)
{
    if (i < 0 || size_t(i) >= m_options.size())
        return SC_STATUS_JP2_INVALID_CODESTREAM;
    // The summary recorded by initialize() is not updated to the new options.
    m_options[size_t(i)] = CodestreamOptions{isPersistent, rate, component};
    return SC_STATUS_SUCCESS;
}

SCStatus Jpeg2000ReaderManager::createJPCReader(int i, JPCReader*& out)
{
    out = nullptr;
    if (m_source == nullptr || i < 0 || size_t(i) >= m_options.size())
        return SC_STATUS_JP2_INVALID_CODESTREAM;
    return statusBoundary(
        [&]() -> SCStatus {
            const SCIMetadataDatabase* metadata = nullptr;
            SCStatus status = getUUIDMetadata(metadata);
            if (status != SC_STATUS_SUCCESS)
                return status;
            // From here on a failure can leave a reader in out; it is null when the index, the
            // metadata or the allocation failed.
            out = JPCReader::create();
            if (out == nullptr)
                return SC_STATUS_NO_MEMORY;
            const CodestreamOptions& o = m_options[size_t(i)];
            return out->initialize(this, m_source, i, o.isPersistent, o.rate, o.component,
                                   *metadata);
        },
        SC_STATUS_JP2_INTERNAL);
}

SCStatus Jpeg2000ReaderManager::getUUIDMetadata(const SCIMetadataDatabase*& metadata)
{
    if (!m_uuidMetadata) {
        // Filled as a local and stored only at the end, so an exception on the way leaves
        // m_uuidMetadata empty and the next call starts over. Once stored it is never replaced, so
        // the pointer given out holds as long as the manager.
        std::unique_ptr<SCIMetadataDatabase> db(new SCIMetadataDatabase());
        if (m_source->getNumBoxes() > 0) {
            // A box that does not read leaves its records out; it fails nothing.
            (void)readClassicalMetadataBox(*db);
            (void)readMSIGBox(*db);
            (void)readGeoJP2Box(*db);
        }
        m_uuidMetadata = std::move(db);
    }
    metadata = m_uuidMetadata.get();
    return SC_STATUS_SUCCESS;
}

SCStatus Jpeg2000ReaderManager::createImageStage(uint32_t index, SCIImageStage*& stage)
{
    stage = nullptr;
    if (index >= m_options.size())
        return SC_STATUS_JP2_INVALID_CODESTREAM;
    JPCReader* reader = nullptr;
    const SCStatus status = createJPCReader(int(index), reader);
    if (status != SC_STATUS_SUCCESS) {
        // The caller sees only stage, which stays null here, so the failed reader has to be
        // released now.
        if (reader != nullptr)
            reader->release();
        return status;
    }
    stage = reader;
    return SC_STATUS_SUCCESS;
}

const Jpeg2000ReaderManager::CodestreamSummary* Jpeg2000ReaderManager::getSummary(uint32_t i) const
{
    // Points into the vector, so it holds only until initialize() fills the tables again.
    return i < m_summaries.size() ? &m_summaries[i] : nullptr;
}

const Jpeg2000ReaderManager::CodestreamOptions* Jpeg2000ReaderManager::getOptions(uint32_t i) const
{
    return i < m_options.size() ? &m_options[i] : nullptr;
}

SCStatus Jpeg2000ReaderManager::readClassicalMetadataBox(SCIMetadataDatabase& db)
{
    // The :: is needed: inside the class the plain name finds this member, not the free function.
    return m_source ? ::readClassicalMetadataBox(*m_source, db) : SC_STATUS_SUCCESS;
}

SCStatus Jpeg2000ReaderManager::readMSIGBox(SCIMetadataDatabase& db)
{
    return m_source ? ::readMSIGBox(*m_source, db) : SC_STATUS_SUCCESS;
}

SCStatus Jpeg2000ReaderManager::readGeoJP2Box(SCIMetadataDatabase& db)
{
    return m_source ? ::readGeoJP2Box(*m_source, db) : SC_STATUS_SUCCESS;
}
