// libFuzzer target: a whole JPEG 2000 open from memory through J2KImageReader (detection, file
// structure, boxes, the uuid metadata of classical records, "MSIG" and GeoJP2, every
// codestream's set-up), then a read through the stage of every codestream at its coarsest
// magnification when that image is small enough to decode quickly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KImageReader.h"
#include "j2k/JPCReader.h"
#include "j2k/Jpeg2000ReaderManager.h"

namespace {

void readCoarsest(SCIImageStage& stage)
{
    const double mag = stage.getMinMagnification();
    uint32_t w = 0, h = 0;
    if (stage.getDimsAtMag(mag, w, h) != 0 || w == 0 || h == 0)
        return;
    const auto& jpc = static_cast<const JPCReader&>(stage);
    const J2KCodestreamInfo& info = jpc.getCodestreamInfo();
    if (uint64_t(w) * h > 16384 || stage.getNumBands() > 4 || info.getNumTiles() > 64)
        return;
    try {
        SCISceneBuffer buffer(stage.getPixelProps(), w, h, nullptr);
        (void)stage.read(SCIScene(0, 0, w, h, mag), buffer);
    } catch (...) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x40000)
        return 0;
    SCIODynamicMemStream stream;
    if (stream.initialize(static_cast<uint32_t>(size ? size : 1), 1.6f) != 0 || stream.open() != 0)
        return 0;
    if (size && stream.write(data, static_cast<uint32_t>(size)) != size)
        return 0;
    if (stream.seek(0, SCIOSeekDir::Begin) != 0)
        return 0;

    J2KImageReader* reader = J2KImageReader::create();
    if (reader == nullptr)
        return 0;
    if (reader->initialize(&stream, nullptr, true, -1.0f, -1) == 0) {
        Jpeg2000ReaderManager* manager = reader->getManager();
        const uint32_t n = manager->getNumImages() < 4 ? manager->getNumImages() : 4;
        for (uint32_t i = 0; i < n; ++i) {
            SCIImageStage* stage = nullptr;
            if (manager->createImageStage(i, stage) == 0) {
                readCoarsest(*stage);
                stage->release();
            }
        }
    }
    reader->release();
    return 0;
}
