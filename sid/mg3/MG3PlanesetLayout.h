#pragma once
// What the plane store and the plane readers need to know of an image's planeset packet: how its
// coded planes are laid out and where they lie in the file. The planeset packet fills it.

#include <cstdint>

struct MG3PlanesetLayout {
    static constexpr uint8_t kInterleaved = 0;
    static constexpr uint8_t kDataFirst = 2;
    static constexpr uint8_t kRasterBlock = 3;

    uint8_t ordering = 0;      // subblock order: 1 pipe order, 5 subband order
    uint8_t layout = 0;        // kInterleaved, kDataFirst or kRasterBlock
    int64_t sizeFigure = 0;    // the packet's 64-bit value after the two bytes (size estimate only)
    uint64_t dataStart = 0;    // file position just after the packet's 10 fixed body bytes
    uint64_t dataEnd = 0;      // file position just past the packet's data; 0: the end of the file
    uint8_t majorVersion = 0;  // the packet key's version bytes; minorVersion 1 selects the
    uint8_t minorVersion = 0;  // 64-bit plane header form and 64-bit data-first offsets
    uint32_t keyHeaderSize = 0; // size of the packet's header as written for its key (8-byte length)

    bool wideHeaders() const { return minorVersion == 1; }
};

