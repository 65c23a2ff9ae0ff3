// Opening JPEG 2000 files through the facade.

#include "facade/Extractor.h"

#include "core/SCIImageStage.h"
#include "core/SCUtilException.h"
#include "io/SCFileSpec.h"
#include "j2k/J2KImageReader.h"

namespace SarvoCompressedImage {

void Extractor::OpenJP2(const char* path) {
    if (path == nullptr || *path == '\0') {
        throw ExtractorErrorsException("Empty or null parameter");
    }
    m_bands = BandsMap();
    if (!IsEmpty()) {
        Close();
    }
    // Paths are UTF-8 bytes on this platform; the file specification takes them as they are.
    SCFileSpec file;
    try {
        file = SCFileSpec(path);
    } catch (const SCUtilException& e) {
        ThrowStatus(e.getStatus());
    }

    J2KImageReader* reader = J2KImageReader::create();
    if (reader == nullptr) {
        throw ExtractorErrorsException("Can't create a J2KImageReader instance");
    }
    // Persistent codestream, no rate limit, world file allowed, all components.
    const SCStatus status = reader->initialize(file, true, -1.0f, true, -1);
    if (status != SC_STATUS_SUCCESS) {
        reader->release();
        ThrowStatus(status);
    }
    AttachReader(reader, path);
}

}  // namespace SarvoCompressedImage
