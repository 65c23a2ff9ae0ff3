#pragma once
// Set-up of file-backed MG3 plane stores over plane data from the test writer, and the
// comparison of what a client reads with the logical plane map.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/SCUtilException.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3FilePlaneStoreClient.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "support/MG3PlaneWriter.h"

class SCIODynamicMemStream;

// Sets an environment variable for the life of the object (unset: null), restoring it after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// An image over written plane data: its information, the file's stream, the store and clients.
struct MG3PlaneStoreHarness {
    MG3PlaneStoreHarness(const MG3TestGeometry& geometry, const MG3PlaneFile& file, bool shortValues);
    ~MG3PlaneStoreHarness();

    // Sets up the store (MG3FilePlaneStore::create over a duplicate of the file's stream).
    [[nodiscard]] SCStatus setUp(int model, bool keepOpen = true);
    // A client over another duplicate; null on failure.
    std::unique_ptr<MG3FilePlaneStoreClient> client(bool keepOpen = true);

    MG3ImageInfo info;
    MG3PlaneFile file;
    std::unique_ptr<SCIODynamicMemStream> stream;
    std::unique_ptr<MG3FilePlaneStore> store;
};

// Reads every subblock of the image through the client in the given order of subblock numbers
// per subband (forward or backward) and compares with the map. An empty text means equal, else
// the first difference.
std::string mg3CompareAllSubblocks(MG3PlaneStoreClient& client, const MG3ImageInfo& info,
                                   const MG3TestPlaneMap& planes, bool shortValues, bool backward);
