#pragma once
// Pipe order: one of the orders in which MG3 plane data list the subblocks of an image.

#include <cstdint>
#include <vector>

// Maps a subblock (subband, row, column) to its position in an order of all subblocks of an
// image and back. Positions run from 0 to the number of subblocks - 1.
class Ordering {
public:
    virtual ~Ordering() = default;
    // The position of a subblock; all-ones for a subblock the image does not have.
    virtual uint64_t positionOf(uint8_t subband, uint32_t row, uint32_t column) = 0;
    // The subblock at a position; false when the position is at or beyond the subblock count.
    virtual bool subblockAt(uint64_t position, uint8_t& subband, uint32_t& row, uint32_t& column) = 0;

protected:
    Ordering(uint16_t subblockSize, uint8_t levels, uint32_t height, uint32_t width)
        : m_subblockSize(subblockSize), m_levels(levels), m_height(height), m_width(width) {}

    uint16_t m_subblockSize; // S
    uint8_t m_levels;        // L
    uint32_t m_height;
    uint32_t m_width;
};

// Pipe order: the order in which the subblock rows of all levels are completed when an image is
// transformed from top to bottom. A subblock row of one level's bands (subband 0 with the bands of
// level 1) follows the rows of the next finer level that it is computed from, so one row of the
// coarsest level goes with two rows of the next level, four of the one after, and so on; the
// vertically high-pass bands of a level may lag one row behind, so a coarser row can fall between
// the low-pass and high-pass halves of a finer row. Partial last subblock rows (a subband height
// that is not a multiple of S) come after all full rows, subband by subband, each left to right.
// Without levels the order is plain raster order of subband 0.
class OrderingPipe final : public Ordering {
public:
    // Null for a subblock size of 0, more than 63 levels (subband numbers must fit a byte below
    // the end marker 255), an image of more than 2^62 subblocks, or when memory is short.
    static OrderingPipe* create(uint16_t subblockSize, uint8_t levels, uint32_t height, uint32_t width);

    uint64_t positionOf(uint8_t subband, uint32_t row, uint32_t column) override;
    // Consecutive positions and positions in the run found last are answered without a search;
    // any other position costs a bisection over the subblock rows of every level.
    bool subblockAt(uint64_t position, uint8_t& subband, uint32_t& row, uint32_t& column) override;

    uint64_t getSubblockCount() const { return m_total; }

private:
    // The subbands of one level that lie side by side in a level row and share one row key: the
    // low-pass half (subband 0 too in level 1) or the vertically high-pass half.
    struct Part {
        uint8_t firstSubband;
        uint8_t lastSubband;
        uint32_t fullRows; // rows that are not in the tail
        uint64_t width;    // subblock columns of all its subbands
    };
    // A run of consecutive positions: one full row of one part.
    struct Run {
        uint64_t start = 0;
        uint64_t end = 0; // exclusive; start == end: none
        uint32_t part = 0;
        uint32_t row = 0;
    };

    OrderingPipe(uint16_t subblockSize, uint8_t levels, uint32_t height, uint32_t width);
    bool buildTables();
    uint64_t runStart(const Part& part, uint32_t row) { return positionOf(part.firstSubband, row, 0); }
    bool findRun(uint64_t position, Run& run);
    void placeInRun(const Run& run, uint64_t position, uint8_t& subband, uint32_t& row, uint32_t& column) const;

    uint32_t m_subbands = 0;
    std::vector<uint64_t> m_H; // subband heights
    std::vector<uint64_t> m_R; // subblock columns per subband
    std::vector<uint64_t> m_Q; // full subblock rows per subband
    std::vector<uint64_t> m_M; // per level: subblocks in one level row
    std::vector<uint64_t> m_F; // per subband: offset in the tail
    uint64_t m_T = 0;          // subblocks in full rows
    uint64_t m_total = 0;
    uint64_t m_rasterColumns = 0; // without levels

    std::vector<Part> m_parts;
    std::vector<uint32_t> m_cursor; // per part: first row that starts after the cached run
    Run m_cached;
};
