// Sets up an MG3 plane store over arbitrary plane data and reads every subblock back through a
// client; every outcome must be a status code, never a crash, a hang, a read outside a buffer or
// an allocation the bytes do not justify.
//
// Input: 8 bytes of parameters, then the planeset data (the data start is byte 8):
//   0: width - 1 (0..63)         1: height - 1 (0..63)    2: bits 0-1 levels, bits 2-3 log2(S) - 1,
//   3: bits 0-1 bands - 1 (1..3)  4: layout byte           5: ordering byte
//   6: bit 0 64-bit form, bit 1 16-bit values, bit 2 windows, bit 3 partial tables, bit 4 closing
//   7: the packet key's header size
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "io/SCIOStreamHelpers.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3FilePlaneStoreClient.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PlanesetLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1 << 20))
        return 0;
    MG3ImageHeaderValues v;
    v.imageId = 1;
    v.width = (data[0] & 63) + 1u;
    v.height = (data[1] & 63) + 1u;
    v.numLevels = data[2] & 3;
    v.subblockSize = uint16_t(2u << ((data[2] >> 2) & 3));
    v.numBands = uint16_t((data[3] & 3) % 3 + 1);
    v.planesPerBand = 32;
    v.dataType = 1;
    v.maxValue = 255;
    v.colorCode = 10;
    if (MG3ImageInfo::checkHeaderValues(v) != 0)
        return 0;
    MG3ImageInfo info(v);
    info.setShortValues((data[6] & 2) != 0);

    MG3PlanesetLayout planeset;
    planeset.layout = data[4];
    planeset.ordering = data[5];
    planeset.minorVersion = (data[6] & 1) ? 1 : 0;
    planeset.keyHeaderSize = data[7];
    planeset.dataStart = 8;
    info.setPlanesetOrdering(planeset.ordering);
    info.setPlaneLayout(planeset.layout);
    const bool keepOpen = (data[6] & 16) == 0;
    if (data[6] & 4)
        setenv("MG3_USE_STREAM_BUFFERS", "1", 1);
    else
        unsetenv("MG3_USE_STREAM_BUFFERS");
    unsetenv("SC_MG3_MEMORY_MODEL");

    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;
    std::unique_ptr<MG3FilePlaneStore> store;
    const int model = (data[6] & 8) ? MG3_MEMORY_MODEL_PARTIAL : MG3_MEMORY_MODEL_FULL;
    if (MG3FilePlaneStore::create(&info, planeset, model, duplicateStream(stream), keepOpen, store) != 0)
        return 0;
    std::unique_ptr<MG3FilePlaneStoreClient> client(
        MG3FilePlaneStoreClient::create(*store, duplicateStream(stream), keepOpen));
    if (!client)
        return 0;
    std::vector<MG3PlaneRecord> records(size_t(info.getNumBands()) * info.getPlanesPerBand());
    for (int pass = 0; pass < 2; ++pass)
        for (uint8_t s = 0; s < info.getNumSubbands(); ++s) {
            const uint32_t count = uint32_t(info.getSubband(s).rows) * info.getSubband(s).columns;
            for (uint32_t k = 0; k < count; ++k) {
                const uint32_t n = pass == 0 ? k : count - 1 - k;
                if (client->openStream() != 0)
                    return 0;
                (void)client->hasPlanes(s, n, n);
                if (client->getPlanes(s, n, records.data()) == 0)
                    for (const MG3PlaneRecord& r : records)
                        if (r.isPresent() && r.length > 0 && r.data == nullptr)
                            __builtin_trap();
                (void)client->closeStream();
            }
        }
    return 0;
}
