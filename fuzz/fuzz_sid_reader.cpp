// libFuzzer target: a whole SID file from memory through SIDImageReader (the file head, the
// generation's set-up, every image of an MG3 container and embedded MG2 images, the mosaic of
// a several-image file), then pixel reads of small scenes at several magnifications from the
// coarsest to full resolution. Nothing is skipped for its declared size: a file that declares
// a huge image must be refused or decoded within bounds by the readers themselves.

#include <cstddef>
#include <cstdint>

#include "io/SCIODynamicMemStream.h"
#include "sid/SIDImageReader.h"
#include "FuzzInput.h"
#include "FuzzSceneReads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > fuzzreads::kMaxInputBytes)
        return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;
    SIDImageReader* reader = SIDImageReader::create();
    if (reader == nullptr)
        return 0;
    // Stream usage 3 opens and closes the stream around each access, as the facade does.
    if (reader->initialize(stream, SIDMemoryUsageDefault, SIDStreamUsageOpenClose) == 0)
        fuzzreads::readAtMagnifications(*reader);
    reader->release();
    return 0;
}
