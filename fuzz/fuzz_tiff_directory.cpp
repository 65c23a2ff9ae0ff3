// Reads arbitrary bytes as a TIFF file's first directory, from a memory stream and through a
// window of a larger stream (as a GeoJP2 box is read inside its JP2 file).
#include "io/SCIODynamicMemStream.h"
#include "io/SCIOSubStream.h"
#include "metadata/TIFFDirectory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20)
        return 0;
    SCIODynamicMemStream memory;
    if (memory.initialize(uint32_t(size) + 16, 1.6f) != 0 || memory.open() != 0)
        return 0;
    const uint8_t padding[16] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 1, 3, 0, 1, 0};
    // The bytes lie at offset 8 of a stream that holds other bytes before and after them.
    if (memory.write(padding, 8) != 8 || memory.write(data, uint32_t(size)) != size ||
        memory.write(padding + 8, 8) != 8)
        return 0;

    SCIOSubStream window;
    if (window.initialize(&memory, 8, 8 + int64_t(size), false) != 0 || window.open() != 0)
        return 0;
    TIFFDirectory throughWindow;
    SCStatus status = throughWindow.read(window);
    for (size_t i = 1; i < throughWindow.getNumEntries(); ++i)
        if (throughWindow.getEntry(i - 1)->getTag() >= throughWindow.getEntry(i)->getTag())
            __builtin_trap();
    if (status == 0) {
        for (size_t i = 0; i < throughWindow.getNumEntries(); ++i) {
            const TIFFDirEntry* e = throughWindow.getEntry(i);
            if (e->getStorageSize() != uint64_t(e->getCount()) * TIFFDirEntry::getTypeSize(e->getType()))
                __builtin_trap();
        }
    }

    SCIODynamicMemStream exact;
    if (exact.initialize(uint32_t(size), 1.6f) != 0 || exact.open() != 0 ||
        exact.write(data, uint32_t(size)) != size || exact.seek(0, SCIOSeekDir::Begin) != 0)
        return 0;
    // The two reads may end differently (a window refuses seeks past its end, a memory stream
    // does not); each must only end with a status.
    TIFFDirectory direct;
    (void)direct.read(exact);
    return 0;
}
