#pragma once
// The plane source of one MG3 image: it finds the image's planeset packet, builds the plane store
// with its table of plane positions once, and hands out plane-store clients, each with its own
// plane reader over its own duplicate of the file stream.
//
// Calling order: construct, initialize once, then create clients on demand. Clients refer to the
// store and must be destroyed before the plane source.

#include <cstdint>
#include <memory>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3ImageInfo.h"

class MG3FilePlaneStore;
class MG3FilePlaneStoreClient;
class MG3FileSimpleImageSource;
class MG3ImageSource;
class MG3PlaneStore;
class MG3PlaneStoreClient;
class MG3PlanesetPacket;

class MG3PlaneSource {
public:
    virtual ~MG3PlaneSource();
    MG3PlaneSource(const MG3PlaneSource&) = delete;
    MG3PlaneSource& operator=(const MG3PlaneSource&) = delete;

    // Finds the planeset packet (4, any, any, the image id) and copies the image source's image
    // information with the planeset's ordering and layout bytes. The query's error; 2010 when the
    // image has no single planeset packet; 2012 when memory is short (SCUtilException 8 from the
    // copy travels on). The container's stream must be open.
    [[nodiscard]] virtual SCStatus initialize();
    // A new client owned by the caller, or null.
    virtual MG3PlaneStoreClient* createPlaneStoreClient() = 0;

    // Valid after initialize: the plane source's copy of the image information, the planeset
    // packet (owned by the container's database) and the store (null before set-up).
    const MG3ImageInfo* getImageInfo() const { return m_info.get(); }
    const MG3PlanesetPacket* getPlanesetPacket() const { return m_planeset; }
    MG3PlaneStore* getPlaneStore() const { return m_store; }

protected:
    // The image source (not owned) must be initialized and outlive the plane source.
    explicit MG3PlaneSource(MG3ImageSource& source) : m_source(&source) {}

    MG3ImageSource* m_source;
    MG3PlaneStore* m_store = nullptr; // owned by the subclass
    std::unique_ptr<MG3ImageInfo> m_info;
    const MG3PlanesetPacket* m_planeset = nullptr;
};

// The plane source of an image in a file container.
class MG3FileSimplePlaneSource final : public MG3PlaneSource {
public:
    // memoryModel: 2 full tables, 3 partial, 4 chosen by the size estimate (see
    // chooseMemoryModel, which also applies the SC_MG3_MEMORY_MODEL setting).
    MG3FileSimplePlaneSource(MG3FileSimpleImageSource& source, int memoryModel);
    ~MG3FileSimplePlaneSource() override;

    // Opens the container's stream around MG3PlaneSource::initialize, then sets up the store over
    // a duplicate of the stream (2004 when none can be had): 2005 for a plane layout without a
    // reader, 2012 when memory is short, else the status of the scan of the plane data. 2010 once
    // the store is set up (clients refer to it).
    [[nodiscard]] SCStatus initialize() override;
    // A client over a new duplicate of the container's stream; null before a successful
    // initialize, without a duplicate, or when memory is short.
    MG3PlaneStoreClient* createPlaneStoreClient() override;

    // The file size the container reports.
    int64_t getPhysicalFileSize();
    // The memory model the store was set up with (the constructor's before initialize).
    int getMemoryModel() const { return m_model; }

private:
    MG3FileSimpleImageSource* m_fileSource;
    std::unique_ptr<MG3FilePlaneStore> m_fileStore;
    int m_model;
};
