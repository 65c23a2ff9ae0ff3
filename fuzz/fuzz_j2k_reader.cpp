// libFuzzer target: a whole JPEG 2000 open from memory through J2KImageReader (detection, file
// structure, boxes, the uuid metadata of classical records, "MSIG" and GeoJP2, every
// codestream's set-up), then pixel reads through SCIImageStage::read: the reader itself (its
// first codestream) and the stages of the next codestreams, each at several magnifications from
// the coarsest to full resolution, with a small scene at the top left and one in the middle.
// Nothing is skipped for its declared size: a file that declares a huge image must be refused
// or decoded within bounds by the reader itself.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"
#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KMemoryBudget.h"
#include "j2k/J2KImageReader.h"
#include "j2k/Jpeg2000ReaderManager.h"
#include "FuzzInput.h"

constexpr uint64_t kFuzzMemoryBudget = 64u << 20;

namespace {

// Samples of one scene (columns x rows x bands), small so that a run stays quick whatever the
// image declares.
constexpr uint64_t kMaxSceneSamples = 16384;

void readScene(SCIImageStage& stage, double mag, uint32_t width, uint32_t height, bool middle)
{
    const uint64_t bands = std::max<uint32_t>(1, stage.getNumBands());
    uint64_t side = 64;
    while (side > 1 && side * side * bands > kMaxSceneSamples)
        side /= 2;
    if (side * side * bands > kMaxSceneSamples)
        return;
    const uint32_t w = uint32_t(std::min<uint64_t>(side, width));
    const uint32_t h = uint32_t(std::min<uint64_t>(side, height));
    const double x = middle ? double(width / 2) : 0.0;
    const double y = middle ? double(height / 2) : 0.0;
    try {
        SCISceneBuffer buffer(stage.getPixelProps(), w, h, nullptr);
        (void)stage.read(SCIScene(x, y, w, h, mag), buffer);
    } catch (...) {
    }
}

void readAtMagnifications(SCIImageStage& stage)
{
    const double minMag = stage.getMinMagnification();
    if (!(minMag > 0.0) || minMag > 1.0)
        return;
    // The coarsest level and up to three finer ones, ending at full resolution.
    std::vector<double> mags = {minMag};
    for (double mag = 1.0; mag > minMag && mags.size() < 4; mag /= 2)
        mags.push_back(mag);
    for (double mag : mags) {
        uint32_t w = 0, h = 0;
        if (stage.getDimsAtMag(mag, w, h) != 0 || w == 0 || h == 0)
            continue;
        readScene(stage, mag, w, h, false);
        readScene(stage, mag, w, h, true);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // OpenJPEG's set-up memory is bounded well below the run's memory limit, and so its time.
    setJ2KMemoryBudget(kFuzzMemoryBudget);
    if (size > 0x40000)
        return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;

    J2KImageReader* reader = J2KImageReader::create();
    if (reader == nullptr)
        return 0;
    if (reader->initialize(&stream, nullptr, true, -1.0f, -1) == 0) {
        readAtMagnifications(*reader);
        Jpeg2000ReaderManager* manager = reader->getManager();
        const uint32_t n = std::min<uint32_t>(manager->getNumImages(), 3);
        for (uint32_t i = 1; i < n; ++i) {
            SCIImageStage* stage = nullptr;
            if (manager->createImageStage(i, stage) == 0) {
                readAtMagnifications(*stage);
                stage->release();
            }
        }
    }
    reader->release();
    return 0;
}
