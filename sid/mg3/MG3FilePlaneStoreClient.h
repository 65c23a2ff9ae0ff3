#pragma once
// The plane-store client over a file-backed plane store: its own plane reader over its own
// duplicate of the file stream, so clients never share a file position; the store's table is
// shared and only read.

#include <memory>

#include "sid/mg3/MG3PlaneStoreClient.h"

class MG3FilePlaneReader;
class MG3FilePlaneStore;
class SCIOStreamInf;

class MG3FilePlaneStoreClient final : public MG3PlaneStoreClient {
public:
    // The store (not owned) must outlive the client; the reader is owned (with its stream).
    MG3FilePlaneStoreClient(MG3FilePlaneStore* store, MG3FilePlaneReader* reader);
    ~MG3FilePlaneStoreClient() override;

    // A client over a duplicate of the file stream (owned from here on, also when null is
    // returned). Read-ahead windows are on when the environment variable MG3_USE_STREAM_BUFFERS
    // is set (to any value, also empty). Null when the store's layout has no reader or memory is
    // short.
    static MG3FilePlaneStoreClient* create(MG3FilePlaneStore& store, SCIOStreamInf* duplicate, bool keepOpen);

    bool hasPlanes(uint8_t subband, uint32_t firstSubblock, uint32_t lastSubblock) override;
    [[nodiscard]] SCStatus getSubblockPlanes(uint8_t subband, uint32_t subblock, MG3PlaneRecord* records) override;

    // Open the client's stream when it is closed; close it unless the file is kept open. The
    // decoder brackets each decode step with them.
    [[nodiscard]] SCStatus openStream();
    [[nodiscard]] SCStatus closeStream();

    MG3FilePlaneReader& getReader() { return *m_reader; }

private:
    MG3FilePlaneStore* m_fileStore;
    std::unique_ptr<MG3FilePlaneReader> m_reader;
};
