/*
 * Turns 8-bit planes into quantised, entropy-coded wavelet subbands held in an MG2Writer.
 * encodeMG2Image first maps the pixels to the stored bands, then splits each band level by level
 * with analyze2D, which runs analyzeLine over rows and columns and hands back a low-pass part for
 * the next level. The subband samples are then quantised block by block and tile by tile; quantize
 * picks its integers through reconstruct, so the choice is judged by what a decoder would get
 * back. Coding a band of a block takes two passes, because the symbols of its tiles must be
 * counted before their shared Huffman code can be built and used.
 */
#include "support/MG2ImageEncoder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "sid/mg2/MG2Dequantizer.h"
#include "support/MG2TileEncoder.h"

namespace {

using Plane = std::vector<double>;

// Forward lifting of ISO/IEC 15444-1 F.4.8.2 (1D_SD_IRREV) without the scaling step, over a
// line extended symmetrically about its first and last samples. low gets (n + 1) / 2 samples,
// high n / 2.
void analyzeLine(const double* x, size_t n, size_t stride, std::vector<double>& low, std::vector<double>& high)
{
    low.assign((n + 1) / 2, 0.0);
    high.assign(n / 2, 0.0);
    // A single sample has nothing to mirror, and the period computed below would be 0, which the
    // remainder cannot divide by. It passes unchanged to low, and high stays empty.
    if (n == 1) {
        low[0] = x[0];
        return;
    }
    const long m = 6, len = long(n);
    std::vector<double> e(size_t(len + 2 * m));
    auto X = [&](long i) -> double& { return e[size_t(i + m)]; };
    // Mirroring without repeating the end samples has period 2 (n - 1). For n = 4 the period is 6:
    // i = -1 gives q = 5, folded to 1, and i = 4 folds to 2. The second remainder is needed
    // because % keeps the sign of a negative i.
    const long period = 2 * (len - 1);
    for (long i = -m; i < len + m; ++i) {
        long q = ((i % period) + period) % period;
        if (q > len - 1)
            q = period - q;
        X(i) = x[size_t(q) * stride];
    }
    const double alpha = -1.586134342059924, beta = -0.052980118572961, gamma = 0.882911075530934,
                 delta = 0.443506852043971;
    const double c[4] = {alpha, beta, gamma, delta};
    for (int step = 0; step < 4; ++step) {
        const long parity = (step % 2 == 0) ? 1 : 0;  // odd samples first, then even, ...
        // Each step reads both neighbours, so the range that is still correct shrinks by one
        // sample at either end per step. Step 0 updates within -5 to len + 4 and step 3 within -2
        // to len + 1, which still covers the whole line.
        for (long i = -m + 1 + step; i < len + m - 1 - step; ++i)
            if (((i % 2) + 2) % 2 == parity)
                X(i) += c[step] * (X(i - 1) + X(i + 1));
    }
    // The lifting works in place, leaving low-pass samples at even positions and high-pass samples
    // at odd ones: for n = 5, low takes 0, 2, 4 and high takes 1, 3.
    for (size_t k = 0; k < low.size(); ++k)
        low[k] = X(long(2 * k));
    for (size_t k = 0; k < high.size(); ++k)
        high[k] = X(long(2 * k + 1));
}

// Samples are row-major without padding, so data holds width * height values and the sample below
// another lies width further on. The column pass relies on this for its stride.
struct Band2D {
    uint32_t width = 0, height = 0;
    Plane data;
};

// One level of the 2D transform: rows, then columns. out[xHigh][yHigh].
void analyze2D(const Band2D& in, Band2D out[2][2])
{
    const uint32_t w = in.width, h = in.height;
    const uint32_t lw = (w + 1) / 2, hw = w / 2, lh = (h + 1) / 2, hh = h / 2;
    Band2D rowLow{lw, h, Plane(size_t(lw) * h)}, rowHigh{hw, h, Plane(size_t(hw) * h)};
    std::vector<double> lo, hi;
    for (uint32_t y = 0; y < h; ++y) {
        analyzeLine(&in.data[size_t(y) * w], w, 1, lo, hi);
        std::copy(lo.begin(), lo.end(), rowLow.data.begin() + long(size_t(y) * lw));
        std::copy(hi.begin(), hi.end(), rowHigh.data.begin() + long(size_t(y) * hw));
    }
    for (int xh = 0; xh < 2; ++xh) {
        const Band2D& src = xh ? rowHigh : rowLow;
        out[xh][0] = Band2D{src.width, lh, Plane(size_t(src.width) * lh)};
        out[xh][1] = Band2D{src.width, hh, Plane(size_t(src.width) * hh)};
        for (uint32_t x = 0; x < src.width; ++x) {
            // The column is read in place with a stride of one row. For a band one sample wide
            // rowHigh has width 0, so this loop does nothing and its two outputs stay empty.
            analyzeLine(&src.data[x], h, src.width, lo, hi);
            for (uint32_t y = 0; y < lh; ++y)
                out[xh][0].data[size_t(y) * src.width + x] = lo[y];
            for (uint32_t y = 0; y < hh; ++y)
                out[xh][1].data[size_t(y) * src.width + x] = hi[y];
        }
    }
}

// The decoder's reconstruction of q at step s (before dither).
double reconstruct(int64_t q, double s)
{
    // The constants combine to an offset of 0.06 s away from zero: q = 1 gives 0.5 s + 0.56 s =
    // 1.06 s, and q = -1 gives -1.06 s. Half the step and the bias are formed in single precision
    // before being widened.
    const double half = double(float(s) * 0.5f), bias = double(0.44f);
    if (q == 0)
        return 0.0;
    return q > 0 ? half + s * (double(q) - bias) : s * (double(q) + bias) - half;
}

// The integer whose reconstruction lies nearest to v.
int32_t quantize(double v, double s)
{
    // Undoes the 0.06 offset of reconstruct to get a first guess, whose neighbours and 0 are then
    // compared by actual error. With s = 1 and v = 0.55 the guess is 0, but 1 reconstructs to
    // 1.06, an error of 0.51 against 0.55, so 1 wins.
    const double base = v > 0 ? v / s - 0.06 : v < 0 ? v / s + 0.06 : 0.0;
    const int64_t q0 = int64_t(std::llround(base));
    int64_t best = 0;
    double bestErr = std::fabs(v);
    for (int64_t q = q0 - 1; q <= q0 + 1; ++q) {
        const double err = std::fabs(reconstruct(q, s) - v);
        if (err < bestErr) {
            bestErr = err;
            best = q;
        }
    }
    // Keeps the magnitude within the 16 extra bits that the largest value symbols carry.
    return int32_t(std::clamp<int64_t>(best, -65535, 65535));
}

}  // namespace

MG2Writer encodeMG2Image(const std::vector<std::vector<uint8_t>>& planes, uint32_t width, uint32_t height,
                         const MG2EncodeOptions& options)
{
    const uint32_t B = uint32_t(planes.size());
    if (B != 1 && B != 3 && B != 4)
        throw std::invalid_argument("1, 3 or 4 bands");
    const size_t n = size_t(width) * height;

    // Stored bands: Y (grey), Y I Q, or Y I Q and the black plane of C M Y K.
    std::vector<Band2D> stored(B, Band2D{width, height, Plane(n)});
    // R G B from Y I Q as the decoder computes them; its inverse takes R G B to Y I Q.
    const double m[3][3] = {{1, 0.94521606, 0.63271606}, {1, -0.28935185, -0.6018519}, {1, -1.099537, 1.712963}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Inverse by cofactors of the transpose, hence rows chosen from c and columns from r.
            // Taking the indices cyclically already gives each cofactor its sign, so no
            // alternating factor appears.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    for (size_t i = 0; i < n; ++i) {
        if (B == 1) {
            stored[0].data[i] = planes[0][i];
            continue;
        }
        double rgb[3];
        if (B == 3) {
            for (int k = 0; k < 3; ++k)
                rgb[k] = planes[size_t(k)][i];
        } else {
            // The decoder takes c = 2 (255 - R) (and m, y likewise), t = min(c, m, y) and black
            // t - (fourth plane): R = 255 - (C + K) / 2 and a fourth plane of min(C, M, Y) give
            // back C, M, Y and K.
            const double k = planes[3][i];
            for (int c = 0; c < 3; ++c)
                rgb[c] = 255.0 - (double(planes[size_t(c)][i]) + k) / 2.0;
            // With C 100, M 50, Y 30 and K 20, R is 195 and this plane holds 30. Then c = 2 (255 -
            // 195) = 120 and t = 30 + 20 = 50, so black comes back as 50 - 30 = 20 and C as 120 -
            // 20 = 100.
            stored[3].data[i] = std::min({planes[0][i], planes[1][i], planes[2][i]});
        }
        for (int r = 0; r < 3; ++r)
            stored[size_t(r)].data[i] = inv[r][0] * rgb[0] + inv[r][1] * rgb[1] + inv[r][2] * rgb[2];
    }

    // Transform: subbands[b][index] in subband order.
    const uint32_t L = options.levels;
    std::vector<std::vector<Band2D>> subbands(B, std::vector<Band2D>(3 * L + 1));
    for (uint32_t b = 0; b < B; ++b) {
        Band2D low = stored[b];
        for (uint32_t k = 1; k <= L; ++k) {
            Band2D out[2][2];
            analyze2D(low, out);
            // Level 1 is the finest split but comes last in subband order. With L = 3 the first
            // pass fills indices 7 to 9 and the third fills 1 to 3; the low-pass left at the end
            // becomes index 0. The order within a level must match MG2Writer::subbandSize, since
            // the block rectangles index into these planes.
            const uint32_t base = 3 * (L - k) + 1;
            subbands[b][base] = std::move(out[1][0]);
            subbands[b][base + 1] = std::move(out[0][1]);
            subbands[b][base + 2] = std::move(out[1][1]);
            low = std::move(out[0][0]);
        }
        subbands[b][0] = std::move(low);
    }

    // Weights: K^2 per level for the low-pass path, K or 1 / K per axis for the last split.
    const double K = 1.1496044;
    // The scaling that analyzeLine leaves out is put into the quantisation step instead. With L =
    // 3, index 4 is level 2, high in x only: K^2 * (1 / K) * K = K^2. With L = 0 the only subband
    // is the image itself and its weight is 1.
    auto weightOf = [&](uint32_t index) {
        if (index == 0)
            return std::pow(K, 2.0 * L);
        const uint32_t level = L - (index - 1) / 3;
        const uint32_t kind = (index - 1) % 3;
        const double fx = (kind == 0 || kind == 2) ? 1.0 / K : K;
        const double fy = (kind == 1 || kind == 2) ? 1.0 / K : K;
        return std::pow(K, 2.0 * (level - 1)) * fx * fy;
    };

    MG2Writer writer(width, height, L, B);
    // A size of 0 keeps the single block per subband cut by the constructor; setBlockSize itself
    // needs at least 1. The cut has to come before any band data is stored, as it replaces the
    // blocks.
    if (options.blockSize)
        writer.setBlockSize(options.blockSize);
    for (uint32_t index = 0; index < writer.subbands.size(); ++index) {
        MG2WriterSubband& sub = writer.subbands[index];
        // The offsets differ between subbands and wrap to a byte: index 7 gives 264, stored as 8.
        // The dither lookup below reads them back from sub, so it uses the same values that are
        // written to the file.
        sub.ditherColOffset = uint8_t(index * 37 + 5);
        sub.ditherRowOffset = uint8_t(index * 11 + 90);
        const double weight = weightOf(index);
        // The file stores the weighted step. Quantisation uses that step divided by the weight
        // again, because rounding to float can make the result differ slightly from options.step.
        const float bandStep = float(double(options.step) * weight);
        // The step the decoder will use at level 0, in its own single-precision terms.
        const double step = double(float(double(bandStep) / double(float(weight))));
        for (MG2WriterBlock& block : sub.blocks) {
            const SCIRect& r = block.rect;
            const uint32_t bw = uint32_t(r.x1 - r.x0 + 1), bh = uint32_t(r.y1 - r.y0 + 1);
            const uint32_t tw = options.tileWidth ? options.tileWidth : bw;
            const uint32_t th = options.tileHeight ? options.tileHeight : bh;
            for (uint32_t b = 0; b < B; ++b) {
                const Band2D& data = subbands[b][index];
                // Tiles row by row; each tile's samples in raster order.
                std::vector<std::vector<MG2TestSymbol>> tileSymbols;
                std::vector<bool> tileEmpty;
                uint64_t freq[256] = {};
                for (uint32_t ty = 0; ty < bh; ty += th)
                    for (uint32_t tx = 0; tx < bw; tx += tw) {
                        std::vector<int32_t> q;
                        for (uint32_t y = ty; y < std::min(bh, ty + th); ++y)
                            for (uint32_t x = tx; x < std::min(bw, tx + tw); ++x) {
                                // Block rectangles are relative to the subband, so these are
                                // subband coordinates. The dither lookup uses them too, which
                                // keeps the pattern continuous across block and tile borders.
                                const uint32_t sx = uint32_t(r.x0) + x, sy = uint32_t(r.y0) + y;
                                double v = data.data[size_t(sy) * data.width + sx];
                                if (options.dither && b == 0)
                                    v += step * double(mg2DitherTable[size_t((sy + sub.ditherRowOffset) % 128) * 128 +
                                                                      (sx + sub.ditherColOffset) % 128]);
                                q.push_back(quantize(v, step));
                            }
                        tileEmpty.push_back(std::all_of(q.begin(), q.end(), [](int32_t v) { return v == 0; }));
                        tileSymbols.push_back(symbolizeMG2Samples(q));
                        // An all-zero tile is written as a bare marker, so its zero runs must not
                        // influence the code. Flags and symbols are still stored for it, keeping
                        // both lists indexed by tile.
                        if (!tileEmpty.back())
                            countMG2Symbols(tileSymbols.back(), freq);
                    }
                MG2WriterBand band;
                band.step = bandStep;
                band.tileWidth = tw;
                band.tileHeight = th;
                // A fresh MG2WriterBand describes a one-symbol code by default, so it is cleared
                // here; a band whose tiles are all empty then carries no codes.
                band.codeCounts.fill(0);
                band.symbols.clear();
                MG2TestHuffmanCode code;
                // makeMG2HuffmanCode needs at least one non-zero frequency, since its search for
                // the longest length in use stops only at a non-zero count.
                if (std::any_of(std::begin(freq), std::end(freq), [](uint64_t f) { return f != 0; })) {
                    code = makeMG2HuffmanCode(freq);
                    std::copy(std::begin(code.counts), std::end(code.counts), band.codeCounts.begin());
                    band.symbols = code.symbols;
                }
                // Runs only after the tile loops, when the code covers the symbols of each
                // non-empty tile. Tiles are appended in the order they were cut, row by row.
                for (size_t t = 0; t < tileSymbols.size(); ++t)
                    band.tiles.push_back(tileEmpty[t] ? std::vector<uint8_t>{0xFF, 0xA3}
                                                      : encodeMG2Symbols(tileSymbols[t], code));
                block.bands[b] = std::move(band);
            }
        }
    }
    return writer;
}
