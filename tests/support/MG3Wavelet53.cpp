/*
 * Splits a band into wavelet subbands and rebuilds it with integer lifting steps. The forward path
 * analyses rows and then columns, and passes the low-pass quarter on to the next coarser level.
 * The inverse starts from subband 0, undoes columns before rows at each level, and adds the
 * residual subband of the next level before going on. Because each step is rounded, the inverse
 * must repeat the same rounded terms in the opposite order to return the exact samples.
 */
#include "support/MG3Wavelet53.h"

#include <cmath>

namespace {

// Nearest integer to a / d (d = 2 or 4), halves to the even neighbour.
int64_t roundEven(int64_t a, int64_t d)
{
    // floor(a / d) by an arithmetic shift, which the division by a power of two is.
    const int64_t q = d == 4 ? a >> 2 : a >> 1;
    // The remainder is non-negative even for negative input, so one tie test covers both signs.
    // With d = 2, a = 3 gives q = 1, a tie on an odd value, hence 2; a = -3 gives q = -2, already
    // even, and stays.
    const int64_t r = a - q * d; // 0 <= r < d
    if (2 * r > d || (2 * r == d && (q & 1)))
        return q + 1;
    return q;
}

int mirror(int i, int n)
{
    // The reflection below would never end for a single sample.
    if (n == 1)
        return 0;
    // Reflects about the end samples without repeating them: for n = 5, -1 becomes 1 and 5 becomes
    // 3. Parity is kept, so an odd index always lands on another high-pass sample.
    while (i < 0 || i >= n) {
        if (i < 0) i = -i;
        if (i >= n) i = 2 * (n - 1) - i;
    }
    return i;
}

// x (n samples) into low (ceil(n / 2)) and high (floor(n / 2)).
void analyse(const std::vector<int64_t>& x, std::vector<int64_t>& l, std::vector<int64_t>& h)
{
    const int n = int(x.size());
    l.assign(size_t((n + 1) / 2), 0);
    h.assign(size_t(n / 2), 0);
    // A single sample passes unchanged into the low band and the high band stays empty.
    if (n == 1) {
        l[0] = x[0];
        return;
    }
    // The high band must be complete first, since the low step reads it. Samples 10, 13, 20 give h
    // = 13 - 15 = -2, then l = 10 - 1 = 9 and 20 - 1 = 19.
    for (int k = 0; 2 * k + 1 < n; ++k)
        h[size_t(k)] = x[size_t(2 * k + 1)] - roundEven(x[size_t(2 * k)] + x[size_t(mirror(2 * k + 2, n))], 2);
    // Maps k to the odd sample 2k + 1 before mirroring, so k = -1 reads h[0], and for n = 5, k = 2
    // reads h[1].
    auto hAt = [&](int k) { return h[size_t(mirror(2 * k + 1, n) / 2)]; };
    for (int k = 0; 2 * k < n; ++k)
        l[size_t(k)] = x[size_t(2 * k)] + roundEven(hAt(k - 1) + hAt(k), 4);
}

std::vector<int64_t> synthesise(const std::vector<int64_t>& l, const std::vector<int64_t>& h)
{
    const int n = int(l.size() + h.size());
    std::vector<int64_t> x(static_cast<size_t>(n));
    if (n == 1) {
        x[0] = l[0];
        return x;
    }
    auto hAt = [&](int k) { return h[size_t(mirror(2 * k + 1, n) / 2)]; };
    // Even samples come back first, because the odd ones are predicted from them. From l = 9, 19
    // and h = -2 this restores 10 and 20, and the next loop gives -2 + 15 = 13.
    for (int k = 0; 2 * k < n; ++k)
        x[size_t(2 * k)] = l[size_t(k)] - roundEven(hAt(k - 1) + hAt(k), 4);
    for (int k = 0; 2 * k + 1 < n; ++k)
        x[size_t(2 * k + 1)] = h[size_t(k)] + roundEven(x[size_t(2 * k)] + x[size_t(mirror(2 * k + 2, n))], 2);
    return x;
}

struct Plane {
    int32_t w, h;
    std::vector<int64_t> d;
    int64_t& at(int32_t x, int32_t y) { return d[size_t(y) * size_t(w) + size_t(x)]; }
};

MG3TestSubband blank(int32_t w, int32_t h)
{
    MG3TestSubband s;
    s.width = w;
    s.height = h;
    s.data.assign(size_t(w) * size_t(h), 0);
    return s;
}

// One level of synthesis: columns first (low rows from ll and hl, high rows from lh and hh),
// then rows.
Plane synthLevel(const MG3TestSubband& ll, const MG3TestSubband& hl, const MG3TestSubband& lh,
                 const MG3TestSubband& hh, int32_t w, int32_t h)
{
    const int32_t lw = (w + 1) / 2;
    Plane cols{w, h, std::vector<int64_t>(size_t(w) * size_t(h))};
    for (int32_t x = 0; x < w; ++x) {
        // Columns are interleaved here: even x takes its low and high rows from ll and lh, odd x
        // from hl and hh. Column 5 is column 2 of the latter pair.
        const bool odd = x & 1;
        const int32_t k = x / 2;
        std::vector<int64_t> l, hi;
        for (int32_t y = 0; y < (h + 1) / 2; ++y)
            l.push_back(odd ? hl.at(k, y) : ll.at(k, y));
        for (int32_t y = 0; y < h / 2; ++y)
            hi.push_back(odd ? hh.at(k, y) : lh.at(k, y));
        const std::vector<int64_t> col = synthesise(l, hi);
        for (int32_t y = 0; y < h; ++y)
            cols.at(x, y) = col[size_t(y)];
    }
    (void)lw;
    Plane out{w, h, std::vector<int64_t>(size_t(w) * size_t(h))};
    for (int32_t y = 0; y < h; ++y) {
        std::vector<int64_t> l, hi;
        // Even columns hold the horizontal low-pass samples and odd columns the high-pass ones.
        for (int32_t x = 0; x < w; x += 2) l.push_back(cols.at(x, y));
        for (int32_t x = 1; x < w; x += 2) hi.push_back(cols.at(x, y));
        const std::vector<int64_t> row = synthesise(l, hi);
        for (int32_t x = 0; x < w; ++x)
            out.at(x, y) = row[size_t(x)];
    }
    return out;
}

}  // namespace

std::vector<MG3TestSubband> makeMG3Subbands(int32_t width, int32_t height, int levels)
{
    std::vector<MG3TestSubband> sb(size_t(4 * levels + 1));
    int32_t w = width, h = height;
    for (int n = levels; n >= 1; --n) {
        // Odd sizes give the extra sample to the low side: a 5 x 3 input yields a 3 x 2 low-pass
        // band and a 2 x 1 band for subband 4n.
        const int32_t lw = (w + 1) / 2, hw = w / 2, lh = (h + 1) / 2, hh = h / 2;
        sb[size_t(4 * n)] = blank(hw, hh);
        sb[size_t(4 * n - 1)] = blank(lw, hh);
        sb[size_t(4 * n - 2)] = blank(hw, lh);
        sb[size_t(4 * n - 3)] = blank(lw, lh);
        w = lw;
        h = lh;
    }
    sb[0] = blank(w, h);
    return sb;
}

std::vector<MG3TestSubband> forwardMG353(const std::vector<int64_t>& pixels, int32_t width, int32_t height,
                                        int levels, bool residuals)
{
    std::vector<MG3TestSubband> sb = makeMG3Subbands(width, height, levels);
    Plane cur{width, height, pixels};
    for (int n = levels; n >= 1; --n) {
        const int32_t w = cur.w, h = cur.h;
        // Rows: low-pass columns into the left part, high-pass into the right.
        Plane rows{w, h, std::vector<int64_t>(size_t(w) * size_t(h))};
        const int32_t lw = (w + 1) / 2;
        for (int32_t y = 0; y < h; ++y) {
            std::vector<int64_t> x(static_cast<size_t>(w)), l, hi;
            for (int32_t i = 0; i < w; ++i) x[size_t(i)] = cur.at(i, y);
            analyse(x, l, hi);
            for (int32_t i = 0; i < lw; ++i) rows.at(i, y) = l[size_t(i)];
            for (int32_t i = 0; i < w / 2; ++i) rows.at(lw + i, y) = hi[size_t(i)];
        }
        const int32_t lh = (h + 1) / 2;
        Plane next{lw, lh, std::vector<int64_t>(size_t(lw) * size_t(lh))};
        for (int32_t x = 0; x < w; ++x) {
            std::vector<int64_t> col(static_cast<size_t>(h)), l, hi;
            for (int32_t i = 0; i < h; ++i) col[size_t(i)] = rows.at(x, i);
            analyse(col, l, hi);
            const bool highCol = x >= lw;
            const int32_t k = highCol ? x - lw : x;
            for (int32_t i = 0; i < lh; ++i) {
                // The low-pass quarter goes to the next level and not to subband 4n - 3, which
                // stays 0 unless residuals are requested.
                if (highCol) sb[size_t(4 * n - 2)].at(k, i) = l[size_t(i)];
                else next.at(k, i) = l[size_t(i)];
            }
            for (int32_t i = 0; i < h / 2; ++i)
                sb[size_t(highCol ? 4 * n : 4 * n - 1)].at(k, i) = hi[size_t(i)];
        }
        if (residuals) {
            MG3TestSubband& residual = sb[size_t(4 * n - 3)];
            for (size_t i = 0; i < next.d.size(); ++i) {
                // Values run from -2 to 2 and depend on position and level; i = 0 at level 1 gives
                // 11 % 5 - 2 = -1. They are taken out of the band before the coarser levels see
                // it, so the inverse has to add them back at the same point.
                residual.data[i] = int64_t((i * 7 + i / 3 + size_t(n) * 11) % 5) - 2;
                next.d[i] -= residual.data[i];
            }
        }
        cur = next;
    }
    // Without levels this is the unchanged pixel data.
    sb[0].data = cur.d;
    return sb;
}

std::vector<int64_t> inverseMG353(const std::vector<MG3TestSubband>& sb, int32_t width, int32_t height, int levels,
                                  int decodeLevel, int32_t& outWidth, int32_t& outHeight)
{
    // LL of level 1 = subband 0 + subband 1 (or subband 0 alone without levels).
    MG3TestSubband ll = sb[0];
    if (levels >= 1)
        for (size_t i = 0; i < ll.data.size(); ++i)
            ll.data[i] += sb[1].data[i];
    // A positive decode level leaves out that many of the finest levels; at decodeLevel = levels
    // no synthesis runs and the low band is returned directly. Zero and negative values run every
    // level.
    const int stop = decodeLevel > 0 ? levels - decodeLevel : levels;
    for (int n = 1; n <= stop; ++n) {
        const MG3TestSubband& hl = sb[size_t(4 * n - 2)];
        // The output size comes from the subbands themselves, which restores odd sizes: 3 + 2 = 5.
        const int32_t w = ll.width + hl.width, h = ll.height + sb[size_t(4 * n - 1)].height;
        Plane x = synthLevel(ll, hl, sb[size_t(4 * n - 1)], sb[size_t(4 * n)], w, h);
        ll = blank(w, h);
        ll.data = x.d;
        // The residual belongs to the low-pass band of level n + 1, which has the size just
        // rebuilt. It is added after the last step of a reduced decode too, so the result matches
        // the band the forward pass had before subtraction. The finest level has no such residual.
        if (n < levels)
            for (size_t i = 0; i < ll.data.size(); ++i)
                ll.data[i] += sb[size_t(4 * (n + 1) - 3)].data[i];
    }
    // Each extra level doubles both sizes, so a 5 x 3 image at decode level -2 becomes 20 x 12.
    // The doubled sizes are even, so all three zero bands have the size of ll.
    for (int e = 0; e < -decodeLevel; ++e) {
        const int32_t w = ll.width * 2, h = ll.height * 2;
        const MG3TestSubband zhl = blank(w / 2, h / 2), zlh = blank(w / 2, h / 2), zhh = blank(w / 2, h / 2);
        Plane x = synthLevel(ll, zhl, zlh, zhh, w, h);
        ll = blank(w, h);
        ll.data = x.d;
    }
    (void)width;
    (void)height;
    outWidth = ll.width;
    outHeight = ll.height;
    return ll.data;
}
