#pragma once
// A SID reader opened over test file bytes held in memory, for tests of the whole-file reader.

#include <cstdint>
#include <memory>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "sid/SIDImageReader.h"
#include "support/ByteWriter.h"
#include "support/PatternStage.h"

// The reader (released through RefPtr) with its own memory stream (declared first, so it outlives the reader).
struct OpenedSID {
    std::unique_ptr<SCIODynamicMemStream> stream;
    RefPtr<SIDImageReader> reader;
    SCStatus status = SC_STATUS_FAILURE;
};

// status is what initialising the reader over bytes gave.
inline OpenedSID openSID(const std::vector<uint8_t>& bytes, SIDMemoryUsage memory = SIDMemoryUsageDefault,
                         SIDStreamUsage streams = SIDStreamUsageOpenClose)
{
    OpenedSID opened;
    opened.stream = makeMemStream(bytes);
    opened.reader.reset(SIDImageReader::create());
    opened.status = opened.reader->initialize(*opened.stream, memory, streams);
    return opened;
}
