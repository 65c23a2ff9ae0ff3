#pragma once
// Opening MG2 readers and indexes over test files held in memory.

#include <memory>
#include <vector>

#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCIODynamicMemStream.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2ImageReader.h"
#include "support/ByteWriter.h"
#include "support/MG2Writer.h"

struct MG2ReaderReleaser {
    void operator()(MG2ImageReader* reader) const { reader->release(); }
};

// A reader over its own memory stream (declared first, so it outlives the reader).
struct OpenedMG2 {
    std::unique_ptr<SCIODynamicMemStream> stream;
    std::unique_ptr<MG2ImageReader, MG2ReaderReleaser> reader;
    SCStatus status = 0;
};

inline OpenedMG2 openMG2(const std::vector<uint8_t>& bytes,
                         SIDMemoryUsage memoryUsage = SIDMemoryUsageDefault,
                         SIDStreamUsage streamUsage = SIDStreamUsageOpenClose)
{
    OpenedMG2 opened;
    opened.stream = makeMemStream(bytes);
    opened.reader.reset(MG2ImageReader::create());
    opened.status = opened.reader->initialize(opened.stream.get(), nullptr, memoryUsage, streamUsage);
    return opened;
}

// An index read straight from the bytes, with its stream.
struct OpenedIndex {
    std::unique_ptr<SCIODynamicMemStream> stream;
    std::unique_ptr<MG2FileDBInfo> index;
    SCStatus status = 0;
};

inline OpenedIndex readMG2Index(const std::vector<uint8_t>& bytes, bool cacheBlockSets = false,
                                bool keepOpen = false)
{
    OpenedIndex opened;
    opened.stream = makeMemStream(bytes);
    opened.index = std::make_unique<MG2FileDBInfo>(*opened.stream, true, keepOpen, cacheBlockSets);
    opened.status = opened.index->readIndex();
    return opened;
}

// Reads a scene through the reader (the read driver, in strips of the reader's height) into
// band-sequential 8-bit planes of the scene's whole pixels; the read's status.
inline SCStatus readMG2Scene(MG2ImageReader& reader, const SCIScene& scene, std::vector<std::vector<uint8_t>>& planes)
{
    SCISceneBuffer buffer(reader.getPixelProps(), uint32_t(scene.getNumColsInt()), uint32_t(scene.getNumRowsInt()),
                          nullptr);
    const SCStatus status = reader.read(scene, buffer);
    planes.assign(reader.getNumBands(), {});
    const size_t count = size_t(scene.getNumColsInt()) * size_t(scene.getNumRowsInt());
    for (uint16_t b = 0; b < reader.getNumBands(); ++b) {
        const auto* p = static_cast<const uint8_t*>(buffer.getBandData(b));
        planes[b].assign(p, p + count);
    }
    return status;
}
