#include "support/MG3PlaneWriter.h"

#include <stdexcept>

#include "support/ByteWriter.h"
#include "support/MG3SubblockOrders.h"

namespace {

constexpr uint32_t kPlanes = MG3TestGeometry::kPlanes;

struct Run {
    bool present;
    const MG3TestPlane* plane; // present runs: one slot
    uint64_t count;            // absent runs: slots
};

// The image's slots in stored order, absent slots merged into runs (split at maxSkip).
std::vector<Run> runsOf(const MG3TestGeometry& g, const MG3TestPlaneMap& planes, uint8_t ordering, uint64_t maxSkip,
                        const std::vector<bool>* keep)
{
    std::vector<Run> runs;
    auto skip = [&](uint64_t n) {
        if (n == 0)
            return;
        if (!runs.empty() && !runs.back().present && (maxSkip == 0 || runs.back().count < maxSkip)) {
            const uint64_t room = maxSkip == 0 ? n : maxSkip - runs.back().count;
            const uint64_t take = n < room ? n : room;
            runs.back().count += take;
            n -= take;
        }
        while (n > 0) {
            const uint64_t take = maxSkip == 0 || n < maxSkip ? n : maxSkip;
            runs.push_back({false, nullptr, take});
            n -= take;
        }
    };
    const auto sequence = mg3TestSubblockSequence(g, ordering);
    const uint64_t slots = uint64_t(g.bands) * kPlanes;
    for (size_t k = 0; k < sequence.size(); ++k) {
        auto at = planes.find(sequence[k]);
        if (at == planes.end() || (keep != nullptr && !(*keep)[k])) {
            skip(slots);
            continue;
        }
        if (at->second.size() != slots)
            throw std::logic_error("plane map: wrong slot count");
        for (const MG3TestPlane& plane : at->second) {
            if (plane.present)
                runs.push_back({true, &plane, 1});
            else
                skip(1);
        }
    }
    return runs;
}

void body(ByteWriter& out, const MG3TestPlane& plane, bool shortValues)
{
    if (shortValues)
        out.u16(plane.shortValue);
    out.bytes(plane.bytes);
}

void headers(ByteWriter& out, const std::vector<Run>& runs, bool wide)
{
    for (const Run& run : runs)
        out.bytes(mg3EncodePlaneHeader(run.present, run.present && run.plane->raw,
                                       run.present ? run.plane->bytes.size() : run.count, wide));
}

// One data-first section at the writer's end; `base` is what its offset counts from.
void dataFirstSection(ByteWriter& out, const std::vector<Run>& runs, const MG3PlaneWriterOptions& o, uint64_t base)
{
    const size_t offsetAt = out.size();
    if (o.wide)
        out.u64(0);
    else
        out.u32(0);
    for (const Run& run : runs)
        if (run.present)
            body(out, *run.plane, o.shortValues);
    const uint64_t headerStart = out.size();
    if (o.wide)
        out.patchU64(offsetAt, headerStart - base);
    else
        out.patchU32(offsetAt, uint32_t(headerStart - base));
    headers(out, runs, o.wide);
}

} // namespace

std::vector<uint8_t> mg3EncodePlaneHeader(bool present, bool raw, uint64_t value, bool wide)
{
    std::vector<uint8_t> out;
    const uint8_t flags = uint8_t((present ? 0x80 : 0) | (raw ? 0x40 : 0));
    uint64_t rest = value >> 5;
    out.push_back(uint8_t(flags | (value & 0x1F) | (rest != 0 ? 0x20 : 0)));
    while (rest != 0) {
        if (!wide && out.size() == 3) {
            if (rest > 0xFF)
                throw std::logic_error("plane header: value too large for the 32-bit form");
            out.push_back(uint8_t(rest));
            return out;
        }
        if (wide && out.size() == 8)
            throw std::logic_error("plane header: value too large for the 64-bit form");
        const uint64_t next = rest >> 7;
        out.push_back(uint8_t((rest & 0x7F) | (next != 0 ? 0x80 : 0)));
        rest = next;
    }
    return out;
}

std::vector<std::pair<uint8_t, uint32_t>> mg3TestSubblockSequence(const MG3TestGeometry& g, uint8_t ordering)
{
    const auto order = ordering == 1 ? mg3PipeOrder(g.S, g.levels, g.height, g.width)
                                     : mg3SubbandOrder(g.S, g.levels, g.height, g.width);
    const auto sizes = mg3TestSubbandSizes(g.levels, g.height, g.width);
    std::vector<std::pair<uint8_t, uint32_t>> out;
    for (const MG3TestSubblock& b : order) {
        const uint64_t columns = (sizes[b.subband].width + g.S - 1) / g.S;
        out.push_back({b.subband, uint32_t(b.row * columns + b.column)});
    }
    return out;
}

namespace {

// The plane data at the writer's end, for a planeset packet whose header begins at packetStart
// and whose body begins at bodyStart; dataStart is where the plane data begin (the writer's size).
void appendPlaneData(ByteWriter& out, const MG3TestGeometry& g, const MG3TestPlaneMap& planes,
                     const MG3PlaneWriterOptions& o, uint64_t packetStart, uint64_t bodyStart)
{
    const uint64_t dataStart = out.size();
    const uint64_t formBase = o.wide ? bodyStart : packetStart; // what a data-first offset counts from
    switch (o.layout) {
    case MG3PlanesetLayout::kInterleaved:
        for (const Run& run : runsOf(g, planes, o.ordering, o.maxSkip, nullptr)) {
            out.bytes(mg3EncodePlaneHeader(run.present, run.present && run.plane->raw,
                                           run.present ? run.plane->bytes.size() : run.count, o.wide));
            if (run.present)
                body(out, *run.plane, o.shortValues);
        }
        break;
    case MG3PlanesetLayout::kDataFirst:
        dataFirstSection(out, runsOf(g, planes, o.ordering, o.maxSkip, nullptr), o, formBase);
        break;
    case MG3PlanesetLayout::kRasterBlock: {
        out.u64(o.blocks);
        const size_t count = mg3TestSubblockSequence(g, o.ordering).size();
        for (uint32_t b = 0; b < o.blocks; ++b) {
            std::vector<bool> keep(count);
            for (size_t k = 0; k < count; ++k)
                keep[k] = k * o.blocks / count == b;
            // A block's offset counts as if the block began where the planeset data begin.
            const uint64_t begin = out.size();
            const uint64_t base = begin - (dataStart - formBase);
            dataFirstSection(out, runsOf(g, planes, o.ordering, o.maxSkip, &keep), o, base);
        }
        break;
    }
    default:
        throw std::logic_error("plane writer: unknown layout");
    }
}

} // namespace

std::vector<uint8_t> encodeMG3PlaneData(const MG3TestGeometry& g, const MG3TestPlaneMap& planes,
                                        const MG3PlaneWriterOptions& o, uint32_t keyHeaderSize)
{
    // Offsets count from the packet's header or body, so the data are laid out behind a stand-in
    // for both, which is then cut off.
    const size_t prefix = size_t(keyHeaderSize) + 10;
    ByteWriter out(ByteWriter::Endian::Big);
    out.zeros(prefix);
    appendPlaneData(out, g, planes, o, 0, keyHeaderSize);
    std::vector<uint8_t> bytes = out.take();
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(prefix));
    return bytes;
}

MG3PlaneFile writeMG3Planes(const MG3TestGeometry& g, const MG3TestPlaneMap& planes, const MG3PlaneWriterOptions& o)
{
    MG3PlaneFile file;
    MG3PlanesetLayout& p = file.planeset;
    p.ordering = o.ordering;
    p.layout = o.layout;
    p.sizeFigure = o.sizeFigure;
    p.majorVersion = 0;
    p.minorVersion = o.wide ? 1 : 0;

    ByteWriter out(ByteWriter::Endian::Big);
    out.str("msid").bytes({3, 0, 26, 0});
    // The planeset packet's header as written canonically: type (with the flag of the version
    // bytes when they follow), width byte (key3 present, 8-byte length), key3, the version bytes
    // when not both 0, the length.
    const size_t packetStart = out.size();
    out.u8(p.minorVersion != 0 ? 0x44 : 0x04).u8(0x07).u32(1);
    if (p.minorVersion != 0)
        out.u8(p.majorVersion).u8(p.minorVersion);
    const size_t lengthAt = out.size();
    out.u64(0);
    p.keyHeaderSize = uint32_t(out.size() - packetStart);
    const size_t bodyStart = out.size();
    out.u8(o.ordering).u8(o.layout).i64(o.sizeFigure);
    p.dataStart = out.size();

    appendPlaneData(out, g, planes, o, packetStart, bodyStart);
    out.patchU64(lengthAt, out.size() - bodyStart);
    p.dataEnd = out.size();
    // Another packet after the planeset: bounds must come from the planeset, not the file.
    out.u8(9).u8(0x00).u8(4).bytes({0xEE, 0xEE, 0xEE, 0xEE});
    file.bytes = out.take();
    return file;
}
