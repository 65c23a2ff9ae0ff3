#pragma once
// A test-side writer of MG3 plane data: one logical map of coded planes written in any plane
// layout (interleaved, data-first, raster-block), header form (32-bit, 64-bit), with or without
// 16-bit values, in pipe or subband order, inside a minimal file that holds the planeset packet.
// It shares no code with the library's plane readers: slot orders come from
// support/MG3SubblockOrders, headers are encoded here.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sid/mg3/MG3PlanesetLayout.h"

struct MG3TestGeometry {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t levels = 0;
    uint16_t S = 2;
    uint16_t bands = 1;
    static constexpr uint8_t kPlanes = 32;
};

struct MG3TestPlane {
    bool present = false;
    bool raw = false;
    uint16_t shortValue = 0;
    std::vector<uint8_t> bytes;
};

// The planes of the image: for (subband, subblock number) the bands x 32 slots, band-major. A
// subblock that is not in the map has no planes.
using MG3TestPlaneMap = std::map<std::pair<uint8_t, uint32_t>, std::vector<MG3TestPlane>>;

struct MG3PlaneWriterOptions {
    uint8_t layout = MG3PlanesetLayout::kInterleaved;
    bool wide = false;        // 64-bit header form (minorVersion 1)
    bool shortValues = false; // every body starts with its 16-bit value
    uint8_t ordering = 5;     // 1 pipe order, 5 subband order
    uint64_t maxSkip = 0;     // split runs of absent slots into skips of at most this many (0: no split)
    uint32_t blocks = 2;      // raster-block sections; subblocks are dealt out to them in order
    int64_t sizeFigure = 0;
};

struct MG3PlaneFile {
    std::vector<uint8_t> bytes;
    MG3PlanesetLayout planeset; // as the planeset packet would give it
};

// Encodes one plane header. A value too large for the form is a test bug (std::logic_error).
std::vector<uint8_t> mg3EncodePlaneHeader(bool present, bool raw, uint64_t value, bool wide);

// The plane data of a planeset packet: the bytes after its ten fixed body bytes, for a packet
// whose header, written canonically with an 8-byte length, takes keyHeaderSize bytes (data-first
// offsets of the 32-bit form count from that header's first byte).
std::vector<uint8_t> encodeMG3PlaneData(const MG3TestGeometry& geometry, const MG3TestPlaneMap& planes,
                                        const MG3PlaneWriterOptions& options, uint32_t keyHeaderSize);

MG3PlaneFile writeMG3Planes(const MG3TestGeometry& geometry, const MG3TestPlaneMap& planes,
                            const MG3PlaneWriterOptions& options);

// The slots of the image in stored order: (subband, subblock number) per subblock.
std::vector<std::pair<uint8_t, uint32_t>> mg3TestSubblockSequence(const MG3TestGeometry& geometry, uint8_t ordering);
