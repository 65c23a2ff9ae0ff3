#pragma once
// What every fuzz target starts from: an open memory stream holding the input bytes, positioned
// at the start.

#include <cstddef>
#include <cstdint>

#include "io/SCIODynamicMemStream.h"

// Fills stream (not yet initialised) with the size bytes at data; false when that fails, and
// the input is then skipped.
inline bool openFuzzInput(SCIODynamicMemStream& stream, const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return false;
    if (stream.initialize(static_cast<uint32_t>(size ? size : 1), 1.6f) != 0 || stream.open() != 0)
        return false;
    if (size && stream.write(data, static_cast<uint32_t>(size)) != size)
        return false;
    return stream.seek(0, SCIOSeekDir::Begin) == 0;
}
