// libFuzzer target: an MG2 image opened from memory through MG2ImageReader (fixed header and
// markers, classical metadata, subband headers, block tables and grids), then every block of
// every subband loaded with its band headers and every tile read, with and without cached
// block sets, as the decoder would reach them; then small scenes decoded at the coarsest
// magnification and up to three finer ones (Huffman tables, tile decoding with resumed
// states, synthesis and output).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/SCIODynamicMemStream.h"
#include "sid/mg2/MG2BlockIterator.h"
#include "sid/mg2/MG2BlockSet.h"
#include "sid/mg2/MG2FileDBInfo.h"
#include "sid/mg2/MG2ImageReader.h"
#include "FuzzInput.h"
#include "FuzzSceneReads.h"

namespace {

// Walks each subband's blocks over its bounding rectangle and reads every tile of every band.
void readAllTiles(MG2FileDBInfo& index)
{
    if (index.openStream() != 0)
        return;
    for (uint32_t i = 0; i < index.getNumSubbands(); ++i) {
        MG2SubbandInfo* subband = index.getSubband(i);
        if (subband == nullptr)
            continue;
        MG2BlockIterator it(*subband);
        for (SCStatus status = it.reset(subband->getBoundingRect()); status == 0 && it.getBlockSet();
             status = it.next()) {
            MG2BlockSet& set = *it.getBlockSet();
            for (uint32_t b = 0; b < set.getNumBands(); ++b) {
                MG2Band* band = set.getBand(b);
                for (uint32_t t = 0; band != nullptr && t < band->getNumTiles(); ++t) {
                    const uint8_t* data = nullptr;
                    if (band->readTile(t, data) != 0)
                        break;
                }
            }
        }
    }
    (void)index.closeStream();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    for (SIDMemoryUsage memory : {SIDMemoryUsageDefault, SIDMemoryUsageHigh}) {
        SCIODynamicMemStream stream;
        if (!openFuzzInput(stream, data, size))
            return 0;
        MG2ImageReader* reader = MG2ImageReader::create();
        if (reader == nullptr)
            return 0;
        if (reader->initialize(&stream, nullptr, memory, SIDStreamUsageOpenClose) == 0) {
            uint32_t width = 0, height = 0;
            (void)reader->getDimsAtMag(1.0 / 4096, width, height);
            (void)reader->getDimsAtMag(1048576.0, width, height);
            readAllTiles(*reader->getIndex());
            fuzzreads::readAtMagnifications(*reader);
        }
        reader->release();
    }
    return 0;
}
