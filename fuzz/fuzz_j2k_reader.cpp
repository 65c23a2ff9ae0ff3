// libFuzzer target: a whole JPEG 2000 open from memory through J2KImageReader (detection, file
// structure, boxes, the uuid metadata of classical records, "MSIG" and GeoJP2, every
// codestream's set-up), then pixel reads through SCIImageStage::read: the reader itself (its
// first codestream) and the stages of the next codestreams, each at several magnifications from
// the coarsest to full resolution, with a small scene at the top left and one in the middle.
// Nothing is skipped for its declared size: a file that declares a huge image must be refused
// or decoded within bounds by the reader itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KMemoryBudget.h"
#include "j2k/J2KImageReader.h"
#include "j2k/Jpeg2000ReaderManager.h"
#include "FuzzInput.h"
#include "FuzzSceneReads.h"

constexpr uint64_t kFuzzMemoryBudget = 64u << 20;

using fuzzreads::readAtMagnifications;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // OpenJPEG's set-up memory is bounded well below the run's memory limit, and so its time.
    setJ2KMemoryBudget(kFuzzMemoryBudget);
    if (size > fuzzreads::kMaxInputBytes)
        return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;

    J2KImageReader* reader = J2KImageReader::create();
    if (reader == nullptr)
        return 0;
    if (reader->initialize(&stream, nullptr, true, -1.0f, -1) == 0) {
        readAtMagnifications(*reader);
        Jpeg2000ReaderManager* manager = reader->getManager();
        const uint32_t n = std::min<uint32_t>(manager->getNumImages(), 3);
        for (uint32_t i = 1; i < n; ++i) {
            SCIImageStage* stage = nullptr;
            if (manager->createImageStage(i, stage) == 0) {
                readAtMagnifications(*stage);
                stage->release();
            }
        }
    }
    reader->release();
    return 0;
}
