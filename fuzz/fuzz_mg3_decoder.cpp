// libFuzzer target: an MG3 file from memory through the packet database, the first image's
// header and planeset packets, the file-backed plane store and MG3DecoderTool, then pixel reads
// of small scenes from the coarsest magnification to full resolution and one enlargement. Every
// subblock a scene meets is fetched and its planes decoded (arithmetic-coded and raw), the colour
// transform undone and the wavelet synthesised; every outcome must be a status code.
//
// Images whose subblocks exceed 256 coefficients a side or that hold more than 4 bands are
// skipped: decoding them is bounded by the decoder's working-memory limit, which is too slow a
// path to fuzz.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzInput.h"
#include "FuzzSceneReads.h"
#include "io/SCIODynamicMemStream.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamReader.h"
#include "sid/mg3/MG3DecoderTool.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3FilePlaneStoreClient.h"
#include "sid/mg3/MG3HeaderPacket.h"
#include "sid/mg3/MG3PacketDB.h"
#include "sid/mg3/MG3PacketType.h"
#include "sid/mg3/MG3PlanesetPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzzreads::kMaxInputBytes)
        return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;
    MG3PacketDB db;
    SCIOStreamReader reader(stream);
    if (db.initialize() != 0 || db.read(reader) != 0)
        return 0;
    MG3List<MG3Packet*> headers;
    const uint32_t any = 0xFFFFFFFFu;
    if (db.findPackets(MG3PacketType(1, any, any, any, 255, 255), nullptr, headers) != 0 || headers.empty())
        return 0;
    auto* header = static_cast<MG3HeaderPacket*>(headers.front());
    const MG3ImageInfo* stored = header->getImageInfo();
    if (!stored || stored->getSubblockSize() > 256 || stored->getNumBands() > 4)
        return 0;
    MG3Packet* planesetPacket = nullptr;
    if (db.findPacket(MG3PacketType(4, any, any, header->getType().getKey3(), 255, 255), nullptr, planesetPacket) != 0 ||
        !planesetPacket)
        return 0;
    const MG3PlanesetLayout layout = static_cast<MG3PlanesetPacket*>(planesetPacket)->getLayout();

    try {
        MG3ImageInfo info(*stored);
        info.setPlanesetOrdering(layout.ordering);
        info.setPlaneLayout(layout.layout);
        std::unique_ptr<MG3FilePlaneStore> store;
        const int model = (size & 1) ? MG3_MEMORY_MODEL_PARTIAL : MG3_MEMORY_MODEL_FULL;
        if (MG3FilePlaneStore::create(&info, layout, model, duplicateStream(stream), true, store) != 0)
            return 0;
        MG3FilePlaneStoreClient* client = MG3FilePlaneStoreClient::create(*store, duplicateStream(stream), true);
        if (!client)
            return 0;
        MG3DecoderTool* tool = MG3DecoderTool::create();
        if (!tool) {
            delete client;
            return 0;
        }
        MG3DecoderToolSource source;
        source.numLevels = info.getNumLevels();
        if (tool->initialize(&info, client, source) == 0 && tool->setStripHeight(16 + (size & 48)) == 0) {
            fuzzreads::readAtMagnifications(*tool);
            uint32_t w = 0, h = 0;
            if (tool->getDimsAtMag(2.0, w, h) == 0)
                fuzzreads::readScene(*tool, 2.0, w, h, true);
        }
        tool->release();
    } catch (...) {
    }
    return 0;
}
