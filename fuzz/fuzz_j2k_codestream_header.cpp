// libFuzzer target: the main header of a raw codestream through the codec wrapper (the
// description, the precinct sizes read from COD/COC), then a small band decode at the coarsest
// level when the image is small enough to decode quickly.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "j2k/J2KMemoryBudget.h"
#include "j2k/J2KBandDecoder.h"
#include "FuzzInput.h"

constexpr uint64_t kFuzzMemoryBudget = 64u << 20;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // OpenJPEG's set-up memory is bounded well below the run's memory limit, and so its time.
    setJ2KMemoryBudget(kFuzzMemoryBudget);
    if (size > 0x40000) return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;

    const J2KByteWindow window{0, static_cast<int64_t>(size)};
    std::unique_ptr<J2KCodec> codec;
    if (J2KCodec::create(&stream, window, J2KDecodeSettings(), codec) != 0) return 0;
    const J2KCodestreamInfo& info = codec->getInfo();
    const uint32_t level = info.minLevels;
    J2KArea area = info.getComponentArea(0, level);
    if (uint64_t(area.width) * area.height > 65536 || info.getNumComponents() > 4 || info.getNumTiles() > 64)
        return 0;
    for (const J2KComponentInfo& c : info.components)
        if (c.depth > 16) return 0;

    J2KBandDecoder decoder(&stream, nullptr, window, info);
    J2KDecodeRequest request;
    request.level = level;
    request.components = {0};
    request.width = area.width;
    request.height = area.height;
    if (decoder.begin(request, uint64_t(area.width) * 4 * 8) != 0) return 0;
    std::vector<uint16_t> rows(size_t(area.width) * 4);
    void* planes[] = {rows.data()};
    for (uint32_t row = 0; row < area.height; row += 4) {
        uint32_t n = area.height - row < 4 ? area.height - row : 4;
        if (decoder.readStrip(row, n, J2KSampleFormat::UInt16, planes, area.width) != 0) break;
    }
    return 0;
}
