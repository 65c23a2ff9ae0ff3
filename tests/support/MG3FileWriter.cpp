#include "support/MG3FileWriter.h"

#include <algorithm>
#include <stdexcept>

#include "support/MG3PacketWriter.h"
#include "support/MG3SubblockEncoder.h"
#include "support/MG3TestColor.h"
#include "support/MG3Wavelet53.h"

MG3WrittenFile writeMG3File(const std::vector<std::vector<int64_t>>& bandPixels, uint32_t width, uint32_t height,
                            const MG3FileWriterOptions& o)
{
    const size_t bands = bandPixels.size();
    std::vector<std::vector<MG3TestSubband>> sb;
    for (const auto& pixels : bandPixels)
        sb.push_back(forwardMG353(pixels, int32_t(width), int32_t(height), o.levels));
    if (o.colorTransform != 1) {
        if (bands < 3)
            throw std::logic_error("MG3 file writer: a colour transform needs three bands");
        for (size_t s = 0; s < sb[0].size(); ++s)
            for (size_t i = 0; i < sb[0][s].data.size(); ++i)
                mg3TestColorTransform(o.colorTransform, sb[0][s].data[i], sb[1][s].data[i], sb[2][s].data[i]);
    }

    MG3WrittenFile out;
    MG3TestGeometry& g = out.geometry;
    g.width = width;
    g.height = height;
    g.levels = o.levels;
    g.S = o.subblockSize;
    g.bands = uint16_t(bands);

    // Every subblock of every subband through the bit-plane coder.
    MG3TestPlaneMap map;
    MG3SubblockCoding coding;
    coding.rawPlanes = o.rawPlanes;
    coding.lastPlane = o.lastPlane;
    const uint32_t S = o.subblockSize;
    for (size_t s = 0; s < sb[0].size(); ++s) {
        const uint32_t sw = uint32_t(sb[0][s].width), sh = uint32_t(sb[0][s].height);
        const uint32_t cols = (sw + S - 1) / S, rows = (sh + S - 1) / S;
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t c = 0; c < cols; ++c) {
                const uint32_t w = std::min(S, sw - c * S), h = std::min(S, sh - r * S);
                std::vector<std::vector<int32_t>> coef(bands, std::vector<int32_t>(size_t(w) * h));
                bool any = false;
                for (size_t b = 0; b < bands; ++b)
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x) {
                            const int64_t v = sb[b][s].at(int32_t(c * S + x), int32_t(r * S + y));
                            coef[b][size_t(y) * w + x] = int32_t(v);
                            any = any || v != 0;
                        }
                if (!any)
                    continue;
                MG3TestSubblockPlanes planes = encodeMG3Subblock(coef, int(w), int(h), int(s), coding);
                for (auto& p : planes)
                    p.shortValue = uint16_t(p.bytes.size());
                map[{uint8_t(s), r * cols + c}] = std::move(planes);
            }
    }

    MG3PlaneWriterOptions po = o.planes;
    const MG3PlaneFile planeFile = writeMG3Planes(g, map, po);

    MG3TestImageInfo info;
    info.width = width;
    info.height = height;
    info.levels = o.levels;
    info.bands = uint16_t(bands);
    info.subblockSize = o.subblockSize;
    info.precision = o.precision;
    info.minValue = o.minValue;
    info.maxValue = o.maxValue >= 0 ? o.maxValue : int32_t((int64_t(1) << o.precision) - 1);
    info.colorCode = bands == 1 ? 1 : bands == 3 ? 10 : 5;
    info.colorTransform = o.colorTransform;

    // The head and the header packet, then the planeset packet as the plane writer laid it out
    // (its offsets count from the packet itself, so it can move).
    MG3FileAssembler file;
    file.addPacket(MG3HeaderSpec::make(1, 0, 0, 1), encodeMG3HeaderBody(po.shortValues ? 4 : 0, info));
    const size_t planesetStart = 8;
    std::vector<uint8_t> planeset(planeFile.bytes.begin() + long(planesetStart),
                                  planeFile.bytes.begin() + long(planeFile.planeset.dataEnd));
    // The plane writer leaves the type byte's version flag clear even when it writes the version
    // bytes (the 64-bit form's minorVersion 1); a packet database needs it set to read them.
    if (planeFile.planeset.majorVersion != 0 || planeFile.planeset.minorVersion != 0)
        planeset[0] = uint8_t(planeset[0] | 0x40);
    file.addRaw(planeset);
    out.bytes = file.bytes();
    return out;
}
