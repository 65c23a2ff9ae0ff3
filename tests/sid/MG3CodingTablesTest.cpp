// The zero-coding, sign and refinement context tables over all 256 neighbourhood indices,
// against a derivation written from the neighbour rules of ISO/IEC 15444-1 Tables D.1 to D.4.

#include <gtest/gtest.h>

#include <cstdint>

#include "sid/mg3/MG3CodingTables.h"
#include "support/MG3SubblockEncoder.h"

namespace {

int bits(uint32_t v) { return __builtin_popcount(v); }

// Zero coding from w & 0xFF: 0x10 right, 0x20 left, 0x40 above, 0x80 below, 0x01..0x08 diagonals,
// by the rule the test coder encodes with.
int zeroCoding(uint32_t w, int subband)
{
    return mg3TestZeroCodingContext(bits(w & 0x30), bits(w & 0xC0), bits(w & 0x0F), subband);
}

// Sign coding from (w >> 4) & 0xFF: significance 0x01 right, 0x02 left, 0x04 above, 0x08 below;
// positive 0x10 right, 0x20 left, 0x40 above, 0x80 below.
void signContext(uint32_t i, int& context, int& xorBit)
{
    auto contribution = [&](uint32_t sig, uint32_t pos) {
        if ((i & sig) == 0)
            return 0;
        return (i & pos) ? 1 : -1;
    };
    auto clamp = [](int v) { return v > 1 ? 1 : v < -1 ? -1 : v; };
    const int h = clamp(contribution(0x01, 0x10) + contribution(0x02, 0x20));
    const int v = clamp(contribution(0x04, 0x40) + contribution(0x08, 0x80));
    struct Row {
        int h, v, context, xorBit;
    };
    static const Row rows[] = {{1, 1, 13, 0},  {1, 0, 12, 0},  {1, -1, 11, 0},
                               {0, 1, 10, 0},  {0, 0, 9, 0},   {0, -1, 10, 1},
                               {-1, 1, 11, 1}, {-1, 0, 12, 1}, {-1, -1, 13, 1}};
    for (const Row& r : rows)
        if (r.h == h && r.v == v) {
            context = r.context;
            xorBit = r.xorBit;
            return;
        }
}

TEST(MG3CodingTables, ZeroCodingTablesMatchTheNeighbourRules)
{
    struct Case {
        const uint8_t* table;
        char orientation;
        int subband;
    };
    const Case cases[] = {{kMG3ZeroCodingLL, 'L', 0}, {kMG3ZeroCodingHL, 'H', 2}, {kMG3ZeroCodingHH, 'D', 4}};
    for (const Case& c : cases)
        for (uint32_t w = 0; w < 256; ++w)
            EXPECT_EQ(c.table[w], zeroCoding(w, c.subband)) << c.orientation << " " << w;
}

TEST(MG3CodingTables, SubbandsChooseTheirOrientation)
{
    // 0 and the low-pass residuals and vertically high-pass bands take LL, 4n - 2 HL, 4n HH.
    const struct {
        uint8_t subband;
        const uint8_t* table;
    } cases[] = {{0, kMG3ZeroCodingLL}, {1, kMG3ZeroCodingLL}, {2, kMG3ZeroCodingHL},
                 {3, kMG3ZeroCodingLL}, {4, kMG3ZeroCodingHH}, {5, kMG3ZeroCodingLL},
                 {10, kMG3ZeroCodingHL}, {12, kMG3ZeroCodingHH}, {124, kMG3ZeroCodingHH}};
    for (const auto& c : cases)
        EXPECT_EQ(zeroCodingTableForSubband(c.subband), c.table) << int(c.subband);
}

TEST(MG3CodingTables, SignTablesMatchTheNeighbourRules)
{
    for (uint32_t i = 0; i < 256; ++i) {
        int context = -1, xorBit = -1;
        signContext(i, context, xorBit);
        EXPECT_EQ(kMG3SignContext[i], context) << i;
        EXPECT_EQ(kMG3SignXor[i], xorBit) << i;
    }
}

TEST(MG3CodingTables, RefinementContexts)
{
    EXPECT_EQ(refinementContext(0x2000), 14);
    EXPECT_EQ(refinementContext(0x2000 | 0x80), 15);
    EXPECT_EQ(refinementContext(0x2000 | 0x01), 15);
    EXPECT_EQ(refinementContext(0x2000 | 0x1000), 16);
    EXPECT_EQ(refinementContext(0x2000 | 0x1000 | 0xFF), 16);
    // Positive bits alone (no significance bit of the low byte) count as no neighbour.
    EXPECT_EQ(refinementContext(0x2000 | 0x0F00), 14);
}

}  // namespace
