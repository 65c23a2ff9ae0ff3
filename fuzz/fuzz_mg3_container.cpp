// Opens arbitrary bytes as an MG3 container (file head, packet walk, image list, metadata
// packets), then describes every image the way the readers do: the image source of each MG3
// image with its sizes at a few levels, the window of each embedded MG2 image, and the database
// written back.
#include "FuzzInput.h"

#include "io/SCIOStreamReader.h"
#include "io/SCIOSubStream.h"
#include "sid/mg3/MG3FileSimpleContainer.h"
#include "sid/mg3/MG3FileSimpleImageSource.h"
#include "sid/mg3/MG3PacketDB.h"
#include "sid/mg3/MG3PlanesetPacket.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;
    MG3FileSimpleContainer container(&stream, true);
    if (container.initialize() != 0)
        return 0;
    for (const MG3ImageDesc& desc : container.getImageList()) {
        if (desc.kind == MG3ImageDesc::kKindMG3) {
            MG3FileSimpleImageSource source(container, desc.id);
            if (source.initialize() != 0)
                continue;
            for (int level : {-3, 0, 1, 31, 40}) {
                uint32_t w = 0, h = 0;
                (void)source.getDimsAtLevel(level, w, h);
            }
            if (source.getPresentedWidth() == 0 || source.getPresentedHeight() == 0)
                __builtin_trap();
            MG3Packet* planeset = nullptr;
            (void)container.findPacket(MG3PacketType(4, MG3_KEY_ANY, MG3_KEY_ANY, desc.id, 0, 0), planeset);
        } else {
            SCIOSubStream* window = nullptr;
            if (container.openMG2Substream(desc.id, window) != 0)
                continue;
            std::unique_ptr<SCIOSubStream> owned(window);
            uint8_t head[64];
            if (window->open() == 0 && window->read(head, sizeof head) > sizeof head)
                __builtin_trap();
        }
    }

    // The same bytes as a bare database: the header and metadata packets loaded, then the whole
    // database written back (stream-form packets are copied, loaded ones written from their
    // objects) and read again.
    SCIODynamicMemStream again;
    if (!openFuzzInput(again, data, size))
        return 0;
    SCIOStreamReader reader(again);
    MG3PacketDB db;
    if (db.read(reader) != 0)
        return 0;
    MG3List<MG3Packet*> loaded;
    (void)db.findPackets(MG3PacketType(1, MG3_KEY_ANY, MG3_KEY_ANY, MG3_KEY_ANY, 0, 0), nullptr, loaded);
    (void)db.findPackets(MG3PacketType(2, MG3_KEY_ANY, MG3_KEY_ANY, MG3_KEY_ANY, 0, 0), nullptr, loaded);
    SCIODynamicMemStream out;
    if (out.initialize(uint32_t(size) + 64, 1.6f) != 0 || out.open() != 0)
        return 0;
    SCIOStreamReader writer(out);
    if (db.write(writer) == 0) {
        if (out.seek(0, SCIOSeekDir::Begin) != 0)
            return 0;
        SCIOStreamReader rereader(out);
        MG3PacketDB copy;
        if (copy.read(rereader) != 0 || copy.getNumObjects() != db.getNumObjects())
            __builtin_trap();
    }
    return 0;
}
