// libFuzzer target: detection, the JP2/JPX file structure, the metadata box list and the uuid
// look-up of a file held in a memory stream; then the header of its first codestream.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KMemoryBudget.h"
#include "j2k/Jpeg2000ReaderSource.h"
#include "FuzzInput.h"

constexpr uint64_t kFuzzMemoryBudget = 64u << 20;

namespace {
const uint8_t kIDs[3][16] = {
    {0xA3, 0x59, 0x96, 0x99, 0x18, 0x15, 0xEC, 0x4F, 0x82, 0x7E, 0x94, 0x56, 0x00, 0xE7, 0x19, 0xB7},
    {0x96, 0xA9, 0xF1, 0xF1, 0xDC, 0x98, 0x40, 0x2D, 0xA7, 0xAE, 0xD6, 0x8E, 0x34, 0x45, 0x18, 0x09},
    {0xB1, 0x4B, 0xF8, 0xBD, 0x08, 0x3D, 0x4B, 0x43, 0xA5, 0xAE, 0x8C, 0xD7, 0xD5, 0xA6, 0xCE, 0x03},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // OpenJPEG's set-up memory is bounded well below the run's memory limit, and so its time.
    setJ2KMemoryBudget(kFuzzMemoryBudget);
    if (size > 0x100000) return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;

    Jpeg2000ReaderStreamSource source;
    if (source.initialize(&stream, nullptr) != 0) return 0;
    for (const uint8_t* id : kIDs) {
        std::vector<uint8_t> payload;
        (void)source.readUUIDBoxData(id, payload);
    }
    if (source.getNumCodestreams() > 0 && source.openCodestream(0) == 0) {
        const J2KCodec* codec = source.getCodestream(0);
        volatile uint64_t area = codec->getInfo().getLargestComponentArea();
        (void)area;
    }
    return 0;
}
