// Parses arbitrary bytes as an "MSIG" block; every outcome must be a result code, never a read
// outside the bytes.
#include "metadata/MSIGBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    // An exact copy, so that ASan sees a read one byte past the end.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size > 0 ? size : 1]);
    if (size > 0)
        std::memcpy(exact.get(), data, size);
    MSIGBlock block;
    int result = block.parse(exact.get(), int(size));
    if (result == 0 || result == 1) {
        double d0, d3, d1, d2, d4, d5;
        if (block.getGeoTransform(d0, d3, d1, d2, d4, d5) != block.hasGeoChunk())
            __builtin_trap();
        for (size_t i = 0; i < block.getNumChunks(); ++i) {
            const MDChunk* chunk = block.getChunk(i);
            std::unique_ptr<uint8_t[]> out(new uint8_t[chunk->getSize()]);
            uint32_t written = 0;
            if (!chunk->write(out.get(), written) || written != chunk->getSize())
                __builtin_trap();
        }
    }
    return 0;
}
