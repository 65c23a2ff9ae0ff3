#pragma once
// Process-wide counters of the JPEG 2000 codec layer: a test and diagnostics hook.
//
// Every codec created (J2KCodec), every decode call made on OpenJPEG (a region decode or a
// tile decode) and every compressed byte delivered to OpenJPEG through a J2KByteWindowSource
// is counted. Tests take a snapshot before a read and compare it with one taken after, to check
// that a read creates one codec for a single-tile codestream, one per band for a tiled one,
// and that it reads the compressed data about once. The counters are atomic; they never reset.

#include <cstdint>

struct J2KCodecCounts {
    uint64_t codecsCreated = 0;
    uint64_t decodeCalls = 0;
    uint64_t bytesRead = 0;

    // Component-wise difference this - before.
    J2KCodecCounts since(const J2KCodecCounts& before) const {
        return {codecsCreated - before.codecsCreated, decodeCalls - before.decodeCalls,
                bytesRead - before.bytesRead};
    }
};

J2KCodecCounts getJ2KCodecCounts();

// Called by the codec layer itself.
void countJ2KCodecCreated();
void countJ2KDecodeCall();
void countJ2KBytesRead(uint64_t bytes);
