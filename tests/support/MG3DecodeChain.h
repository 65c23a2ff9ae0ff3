#pragma once
// One image of an MG3 file held in memory, opened down to its decoder tool the way the reader
// does it: the packet database, the image's header and planeset packets, a file-backed plane
// store with its client, and MG3DecoderTool. For tests that decode files from the test writer.

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/SCIScene.h"
#include "core/SCUtilException.h"
#include "io/SCIODynamicMemStream.h"
#include "sid/mg3/MG3DecoderTool.h"
#include "sid/mg3/MG3FilePlaneStore.h"
#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3PacketDB.h"
#include "sid/mg3/MG3PlanesetLayout.h"
#include "support/MG3PacketWriter.h"

struct MG3DecodeChain {
    std::unique_ptr<SCIODynamicMemStream> stream;
    MG3PacketDB db;
    std::unique_ptr<MG3ImageInfo> info;
    MG3PlanesetLayout layout;
    std::unique_ptr<MG3FilePlaneStore> store;
    MG3DecoderTool* tool = nullptr; // released with the chain

    MG3DecodeChain() = default;
    MG3DecodeChain(const MG3DecodeChain&) = delete;
    MG3DecodeChain& operator=(const MG3DecodeChain&) = delete;
    ~MG3DecodeChain();

    // Opens image `imageId` of the file; the status of the first step that fails.
    [[nodiscard]] SCStatus open(const std::vector<uint8_t>& bytes, int model = MG3_MEMORY_MODEL_FULL,
                                uint32_t stripHeight = 64, uint32_t imageId = 1);

    // The scene's samples, band-interleaved, widened to int64 by the tool's data type (8- or
    // 16-bit, signed or not); cols and rows give the scene's size.
    [[nodiscard]] SCStatus read(const SCIScene& scene, std::vector<int64_t>& out, uint32_t& cols, uint32_t& rows);
};

// Compares samples as MG3DecodeChain::read gives them (cols x rows pixels, `bands` samples each)
// with the window at (ox, oy) of per-band reference planes refWidth x refHeight. With
// clipToReference the pixels of the window past the reference's right or bottom edge are not
// compared; without it such a window fails. The first mismatch names its band and its position
// in the scene.
::testing::AssertionResult sceneMatchesWindow(const std::vector<int64_t>& got, uint32_t cols, uint32_t rows,
                                              int bands, const std::vector<std::vector<int64_t>>& reference,
                                              uint32_t refWidth, uint32_t refHeight, int32_t ox, int32_t oy,
                                              bool clipToReference = false);

// The part of the level's image a crop window covers at magnification level m (negative:
// enlarged), relative to its own level: the origin shifted by m, the size rounded up.
struct MG3CropWindowAtLevel {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
MG3CropWindowAtLevel mg3CropWindowAtLevel(const MG3TestCrop& crop, int m);
