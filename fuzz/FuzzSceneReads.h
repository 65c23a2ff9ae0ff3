#pragma once
// Pixel reads that the whole-file reader targets share: small scenes at the top left and in
// the middle of a stage, at its coarsest magnification and up to three finer ones ending at
// full resolution, through SCIImageStage::read. Failures are expected and ignored.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/SCIImageStage.h"
#include "core/SCIPixel.h"
#include "core/SCIScene.h"
#include "core/SCISceneBuffer.h"

namespace fuzzreads {

// Inputs of more bytes are skipped by the targets that read pixels: their scenes are small, and
// so must be the file work behind each run.
constexpr size_t kMaxInputBytes = 0x40000;

// Samples of one scene (columns x rows x bands), small so that a run stays quick whatever the
// image declares.
constexpr uint64_t kMaxSceneSamples = 16384;

inline void readScene(SCIImageStage& stage, double mag, uint32_t width, uint32_t height, bool middle)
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

inline void readAtMagnifications(SCIImageStage& stage)
{
    const double minMag = stage.getMinMagnification();
    if (!(minMag > 0.0) || minMag > 1.0)
        return;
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

} // namespace fuzzreads
