// World-file reading over arbitrary bytes: any text gives a status, never a crash or a read
// outside the buffer.

#include <cstddef>
#include <cstdint>

#include "core/SCIGeoCoord.h"
#include "io/SCIODynamicMemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x10000) return 0;
    SCIODynamicMemStream stream;
    if (stream.initialize(4096, 1.5f) != 0 || stream.open() != 0) return 0;
    if (stream.write(data, static_cast<uint32_t>(size)) != size) return 0;
    if (stream.seek(0, SCIOSeekDir::Begin) != 0) return 0;
    SCIGeoCoord coord(1, 2, 3, 4, 5, 6, "WKT");
    (void)coord.readWorldFile(stream);
    return 0;
}
