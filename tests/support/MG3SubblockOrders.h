#pragma once
// Test-side enumerations of the subblocks of an MG3 image in the two orders that plane data use,
// written independently of the decoder's ordering code so that it can be checked against them.

#include <cstdint>
#include <vector>

struct MG3TestSubblock {
    uint8_t subband;
    uint32_t row;
    uint32_t column;
    bool operator==(const MG3TestSubblock& o) const
    {
        return subband == o.subband && row == o.row && column == o.column;
    }
};

// Subband sizes of an image of the given levels: index 4L + 1 entries, {width, height}. Level n
// (L finest) halves its input w x h into 4n - 3 (ceil, ceil), 4n - 2 (floor, ceil), 4n - 1
// (ceil, floor) and 4n (floor, floor); subband 0 is what remains after the coarsest level.
struct MG3TestSubbandSize {
    uint64_t width;
    uint64_t height;
};
std::vector<MG3TestSubbandSize> mg3TestSubbandSizes(uint8_t levels, uint32_t height, uint32_t width);

// Subbands 0 to 4L, each in raster order of its subblocks.
std::vector<MG3TestSubblock> mg3SubbandOrder(uint16_t subblockSize, uint8_t levels, uint32_t height,
                                             uint32_t width);

// Pipe order, by merging the rows of the levels. Each level lists its full subblock rows top to
// bottom, a row's low-pass half (subband 0 with 1 and 2 in level 1, else 4i - 3 and 4i - 2) before
// its vertically high-pass half (4i - 1, 4i). A half's key is the last subband row it holds (one
// more for the high-pass half while that row still lies inside the level's low-pass height). A
// half of a coarser level comes before a half of a finer one exactly when its key, carried to the
// finer level through x -> min(2x + 3, that level's low-pass height) per level, is at most the
// finer half's key: a coarser row needs the finer rows up to twice its own. Partial last rows
// follow all full rows, subband by subband. Without levels: raster order of subband 0.
std::vector<MG3TestSubblock> mg3PipeOrder(uint16_t subblockSize, uint8_t levels, uint32_t height,
                                          uint32_t width);
