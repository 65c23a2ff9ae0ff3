/*
 * Lists the subblocks of an image in subband order and in pipe order, as a reference for ordering
 * tests. Both orders start from the same subband sizes. The pipe order builds one queue of half
 * rows per level, repeatedly takes the queue head that precedes all other heads, and appends the
 * partial last rows at the end. It throws std::logic_error if the comparison does not leave
 * exactly one such head.
 */
#include "support/MG3SubblockOrders.h"

#include <stdexcept>

namespace {

// Rounds up, so 65 rows in blocks of 64 give 2 and an empty subband gives 0.
uint64_t ceilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// The row counts subblocks, while the key counts subband rows; the subbands are listed in the
// order they are emitted.
struct Half {
    unsigned level;
    uint32_t row;
    bool high;
    uint64_t key;
    std::vector<unsigned> subbands;
};

// Carries a key of level `from` to level `to` (finer).
uint64_t carry(uint64_t key, unsigned from, unsigned to, const std::vector<MG3TestSubbandSize>& sizes)
{
    for (unsigned k = from + 1; k <= to; ++k) {
        // The limit is applied at every level, not just at the end. A key of 63 becomes 129, then
        // 261, while the limits are larger; with a first limit of 100 it becomes 100, then 203.
        const uint64_t limit = sizes[4 * k - 3].height;
        key = 2 * key + 3 < limit ? 2 * key + 3 : limit;
    }
    return key;
}

bool comesBefore(const Half& a, const Half& b, const std::vector<MG3TestSubbandSize>& sizes)
{
    if (a.level == b.level)
        return a.row != b.row ? a.row < b.row : (!a.high && b.high);
    // A tie goes to the coarser half. The case below negates the same test, so swapping the
    // arguments always swaps the answer for halves of different levels.
    if (a.level < b.level)
        return carry(a.key, a.level, b.level, sizes) <= b.key;
    return !(carry(b.key, b.level, a.level, sizes) <= a.key);
}

} // namespace

std::vector<MG3TestSubbandSize> mg3TestSubbandSizes(uint8_t levels, uint32_t height, uint32_t width)
{
    std::vector<MG3TestSubbandSize> sizes(4u * levels + 1);
    uint64_t w = width, h = height;
    // Runs from the finest level down, each level halving the low-pass size left by the one
    // before. A width of 5 with 2 levels splits into 3 + 2, then 2 + 1, and subband 0 gets width
    // 2, the same as subband 1.
    for (unsigned n = levels; n >= 1; --n) {
        const uint64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
        sizes[4 * n - 3] = {cw, ch};
        sizes[4 * n - 2] = {w / 2, ch};
        sizes[4 * n - 1] = {cw, h / 2};
        sizes[4 * n] = {w / 2, h / 2};
        w = cw;
        h = ch;
    }
    sizes[0] = {w, h};
    return sizes;
}

std::vector<MG3TestSubblock> mg3SubbandOrder(uint16_t subblockSize, uint8_t levels, uint32_t height,
                                             uint32_t width)
{
    std::vector<MG3TestSubblock> order;
    const auto sizes = mg3TestSubbandSizes(levels, height, width);
    for (unsigned s = 0; s < sizes.size(); ++s)
        for (uint32_t r = 0; r < ceilDiv(sizes[s].height, subblockSize); ++r)
            for (uint32_t c = 0; c < ceilDiv(sizes[s].width, subblockSize); ++c)
                order.push_back({uint8_t(s), r, c});
    return order;
}

std::vector<MG3TestSubblock> mg3PipeOrder(uint16_t subblockSize, uint8_t levels, uint32_t height,
                                          uint32_t width)
{
    // Subband 0 is otherwise queued with level 1, which does not exist here.
    if (levels == 0)
        return mg3SubbandOrder(subblockSize, 0, height, width);
    const uint64_t S = subblockSize;
    const auto sizes = mg3TestSubbandSizes(levels, height, width);

    // The halves of full rows, level by level, in each level's own order.
    std::vector<std::vector<Half>> perLevel(levels + 1);
    for (unsigned i = 1; i <= levels; ++i) {
        std::vector<unsigned> low = {4 * i - 3, 4 * i - 2};
        if (i == 1)
            low.insert(low.begin(), 0);
        const std::vector<unsigned> high = {4 * i - 1, 4 * i};
        const uint64_t lowHeight = sizes[4 * i - 3].height, highHeight = sizes[4 * i - 1].height;
        for (uint32_t r = 0; S * (r + 1) <= lowHeight; ++r) {
            const uint64_t last = S * (r + 1) - 1;
            perLevel[i].push_back({i, r, false, last, low});
            // With an odd input height the high-pass half can fall short of a full row: height 127
            // and S = 64 give 64 low rows and 63 high rows. That half is then left to the partial
            // rows at the end.
            if (S * (r + 1) <= highHeight)
                perLevel[i].push_back({i, r, true, last + 1 < lowHeight ? last + 1 : last, high});
        }
    }

    std::vector<MG3TestSubblock> order;
    std::vector<size_t> next(levels + 1, 0);
    for (;;) {
        // The head that comes before every other head.
        int chosen = -1;
        for (unsigned a = 1; a <= levels; ++a) {
            if (next[a] >= perLevel[a].size())
                continue;
            bool first = true;
            for (unsigned b = 1; b <= levels && first; ++b)
                if (b != a && next[b] < perLevel[b].size())
                    first = comesBefore(perLevel[a][next[a]], perLevel[b][next[b]], sizes);
            if (first) {
                if (chosen >= 0)
                    throw std::logic_error("pipe order model: two first rows");
                chosen = int(a);
            }
        }
        if (chosen < 0) {
            for (unsigned a = 1; a <= levels; ++a)
                if (next[a] < perLevel[a].size())
                    throw std::logic_error("pipe order model: no first row");
            break;
        }
        const Half& half = perLevel[chosen][next[chosen]++];
        for (unsigned s : half.subbands)
            for (uint32_t c = 0; c < ceilDiv(sizes[s].width, S); ++c)
                order.push_back({uint8_t(s), half.row, c});
    }
    // A height of 150 with S = 64 has full rows 0 and 1 from the merge, and row 2 is added here.
    for (unsigned s = 0; s < sizes.size(); ++s)
        if (sizes[s].height % S != 0)
            for (uint32_t c = 0; c < ceilDiv(sizes[s].width, S); ++c)
                order.push_back({uint8_t(s), uint32_t(sizes[s].height / S), c});
    return order;
}
