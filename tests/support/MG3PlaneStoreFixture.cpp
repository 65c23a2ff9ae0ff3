/*
 * Opens a plane store over written plane data and checks what its clients return. The harness
 * copies the planeset's ordering and layout into its image information, setUp creates the store
 * from that, and client then opens readers on it. Store and clients each get their own duplicate
 * of the harness stream. mg3CompareAllSubblocks walks a client through the subblocks and stops at
 * the first mismatch with the logical map.
 */
#include "support/MG3PlaneStoreFixture.h"

#include <cstdlib>
#include <sstream>

#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamHelpers.h"
#include "support/ByteWriter.h"
#include "support/MG3TestImage.h"

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name)
{
    // The old value is copied before the change, as setenv or unsetenv may invalidate the pointer
    // from getenv. m_had keeps a variable that was set but empty apart from one that was unset.
    if (const char* old = std::getenv(name)) {
        m_had = true;
        m_old = old;
    }
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

MG3PlaneStoreHarness::MG3PlaneStoreHarness(const MG3TestGeometry& g, const MG3PlaneFile& f, bool shortValues)
    : info(mg3TestImageInfo(g.width, g.height, g.levels, g.S, g.bands)), file(f), stream(makeMemStream(f.bytes))
{
    info.setShortValues(shortValues);
    info.setPlanesetOrdering(f.planeset.ordering);
    info.setPlaneLayout(f.planeset.layout);
}

MG3PlaneStoreHarness::~MG3PlaneStoreHarness() = default;

// The store is given the address of info, so the harness must not be moved or destroyed while the
// store may still use it.
SCStatus MG3PlaneStoreHarness::setUp(int model, bool keepOpen)
{
    return MG3FilePlaneStore::create(&info, file.planeset, model, duplicateStream(*stream), keepOpen, store);
}

std::unique_ptr<MG3FilePlaneStoreClient> MG3PlaneStoreHarness::client(bool keepOpen)
{
    // Without a successful setUp there is no store to read from, and the result is null.
    if (!store)
        return nullptr;
    return std::unique_ptr<MG3FilePlaneStoreClient>(
        MG3FilePlaneStoreClient::create(*store, duplicateStream(*stream), keepOpen));
}

std::string mg3CompareAllSubblocks(MG3PlaneStoreClient& client, const MG3ImageInfo& info,
                                   const MG3TestPlaneMap& planes, bool shortValues, bool backward)
{
    const uint32_t slots = uint32_t(info.getNumBands()) * info.getPlanesPerBand();
    std::vector<MG3PlaneRecord> records(slots);
    for (uint8_t s = 0; s < info.getNumSubbands(); ++s) {
        const uint32_t count = uint32_t(info.getSubband(s).rows) * info.getSubband(s).columns;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t n = backward ? count - 1 - k : k;
            std::ostringstream where;
            where << "subband " << int(s) << " subblock " << n;
            const SCStatus status = client.getPlanes(s, n, records.data());
            if (status != SC_STATUS_SUCCESS)
                return where.str() + ": status " + std::to_string(status);
            auto at = planes.find({s, n});
            bool any = false;
            // Slots run band by band, so with 32 planes per band slot 33 is plane 1 of band 1. A
            // subblock missing from the map must come back with no slot present.
            for (uint32_t i = 0; i < slots; ++i) {
                const MG3PlaneRecord& r = records[i];
                const MG3TestPlane* want = at != planes.end() ? &at->second[i] : nullptr;
                const bool present = want != nullptr && want->present;
                any = any || present;
                const std::string slot = where.str() + " slot " + std::to_string(i);
                if (r.isPresent() != present)
                    return slot + ": presence differs";
                if (!present)
                    continue;
                if (r.isRaw() != want->raw || r.length != want->bytes.size())
                    return slot + ": raw flag or length differs";
                if (r.hasShortValue() != shortValues || (shortValues && r.shortValue != want->shortValue))
                    return slot + ": short value differs";
                // A present plane may have no bytes; its record must then not claim to own data,
                // and the byte comparison below is skipped.
                if (r.ownsData() != !want->bytes.empty())
                    return slot + ": ownership flag differs";
                if (r.length > 0 && !std::equal(want->bytes.begin(), want->bytes.end(), r.data))
                    return slot + ": bytes differ";
            }
            // The range n to n covers this one subblock, and the answer must be true exactly when
            // the map has a present slot in it.
            if (client.hasPlanes(s, n, n) != any)
                return where.str() + ": hasPlanes differs";
        }
    }
    return {};
}
