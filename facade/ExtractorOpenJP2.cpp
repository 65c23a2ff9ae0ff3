// Opening JPEG 2000 files through the facade.

#include "facade/Extractor.h"

#include "io/SCFileSpec.h"
#include "j2k/J2KImageReader.h"

namespace SarvoCompressedImage {

void Extractor::OpenJP2(const char* path) {
    SCFileSpec file;
    BeginOpen(path, file);
    J2KImageReader* reader = J2KImageReader::create();
    if (reader == nullptr) {
        throw ExtractorErrorsException("Can't create a J2KImageReader instance");
    }
    // Persistent codestream, no rate limit, world file allowed, all components.
    FinishOpen(reader, reader->initialize(file, true, -1.0f, true, -1), path);
}

}  // namespace SarvoCompressedImage
