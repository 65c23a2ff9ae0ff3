// Reads the upper-left 4 x 4 pixels of a JPEG 2000 image through the native pipeline and
// prints the image's size and the first pixel's samples.

#include <cstdint>
#include <cstdio>

#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCFileSpec.h"
#include "j2k/J2KImageReader.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    J2KImageReader* reader = J2KImageReader::create();
    if (reader == nullptr) return 1;
    SCStatus status = reader->initialize(SCFileSpec(argv[1]), true, -1.0f, false, -1);
    if (status == SC_STATUS_SUCCESS) {
        SCISceneBuffer buffer(reader->getPixelProps(), 4, 4, nullptr);
        status = reader->read(SCIScene(0, 0, 4, 4, 1.0), buffer);
        std::printf("%u x %u, %u bands, first pixel", reader->getWidth(), reader->getHeight(),
                    unsigned(buffer.getNumBands()));
        for (uint16_t b = 0; b < buffer.getNumBands(); ++b)
            std::printf(" %u", unsigned(*static_cast<const uint8_t*>(buffer.getBandData(b))));
        std::printf("\n");
    }
    reader->release();
    if (status != SC_STATUS_SUCCESS) std::fprintf(stderr, "status %u\n", unsigned(status));
    return status == SC_STATUS_SUCCESS ? 0 : 1;
}
