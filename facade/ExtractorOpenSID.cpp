// Opening SID files through the facade.

#include "facade/Extractor.h"

#include "io/SCFileSpec.h"
#include "sid/SIDImageReader.h"

namespace SarvoCompressedImage {

void Extractor::OpenSID(const char* path) {
    SCFileSpec file;
    BeginOpen(path, file);
    SIDImageReader* reader = SIDImageReader::create();
    if (reader == nullptr) {
        throw ExtractorErrorsException("Can't create an SIDImageReader instance");
    }
    // No world file, default memory use, the file opened and closed around each access.
    FinishOpen(reader, reader->initialize(file, false, SIDMemoryUsageDefault, SIDStreamUsageOpenClose),
               path);
}

}  // namespace SarvoCompressedImage
