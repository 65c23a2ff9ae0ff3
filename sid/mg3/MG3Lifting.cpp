#include "sid/mg3/MG3Lifting.h"

#include <algorithm>

#include "sid/SIDVectorClones.h"

SID_VECTOR_CLONES
void liftEvenRow(int32_t* even, const int32_t* low, const int32_t* highPrev, const int32_t* high,
                 int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        even[i] = wrapSub(low[i], round4(wrapAdd(highPrev[i], high[i])));
}

SID_VECTOR_CLONES
void liftOddRow(int32_t* odd, const int32_t* high, const int32_t* even, const int32_t* evenNext,
                int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        odd[i] = wrapAdd(high[i], round2(wrapAdd(even[i], evenNext[i])));
}

SID_VECTOR_CLONES
void addRows(int32_t* sum, const int32_t* a, const int32_t* b, int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        sum[i] = wrapAdd(a[i], b[i]);
}

SID_VECTOR_CLONES
void liftOddRowOverZero(int32_t* odd, const int32_t* even, const int32_t* evenNext, int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        odd[i] = round2(wrapAdd(even[i], evenNext[i]));
}

SID_VECTOR_CLONES
void synthesizeRow(int32_t* out, int32_t a, int32_t b, int32_t width, const int32_t* low,
                   int32_t lowFirst, const int32_t* high, int32_t highFirst, int32_t* even) noexcept
{
    const int32_t lowCount = (width + 1) >> 1;
    const int32_t highCount = width >> 1;
    if (highCount == 0) {
        // One sample: the low-pass sample itself.
        out[0] = low[0 - lowFirst];
        return;
    }
    // Even outputs k0..k1 (positions 2k), each from l[k], h[k - 1] and h[k]; h[-1] mirrors h[0]
    // and, for an odd width, h[highCount] mirrors h[highCount - 1].
    const int32_t k0 = a >> 1;
    int32_t k1 = (b + 1) >> 1;
    if (k1 > lowCount - 1)
        k1 = lowCount - 1;
    const int32_t* l = low - lowFirst;
    const int32_t* h = high - highFirst;
    int32_t* e = even - k0;
    // Each loop runs its edge samples (mirrors, window ends) through the checked form and the
    // samples between them through a plain one that the compiler can vectorise.
    auto evenAt = [&](int32_t k) {
        const int32_t hp = h[k > 0 ? k - 1 : 0];
        const int32_t hc = h[k < highCount ? k : highCount - 1];
        e[k] = wrapSub(l[k], round4(wrapAdd(hp, hc)));
    };
    const int32_t eLo = std::max(k0, int32_t(1));
    const int32_t eHi = std::min(k1, highCount - 1);
    if (eLo > eHi) {
        for (int32_t k = k0; k <= k1; ++k)
            evenAt(k);
    } else {
        for (int32_t k = k0; k < eLo; ++k)
            evenAt(k);
        for (int32_t k = eLo; k <= eHi; ++k)
            e[k] = wrapSub(l[k], round4(wrapAdd(h[k - 1], h[k])));
        for (int32_t k = eHi + 1; k <= k1; ++k)
            evenAt(k);
    }
    // Odd outputs 2k + 1 in a..b from h[k], x[2k] and x[2k + 2]; for an even width x[width]
    // mirrors x[width - 2].
    int32_t* o = out - a;
    auto pairAt = [&](int32_t k) {
        const int32_t xe = 2 * k;
        if (xe >= a && xe <= b)
            o[xe] = e[k];
        const int32_t xo = xe + 1;
        if (xo >= a && xo <= b && k < highCount) {
            const int32_t next = k + 1 <= k1 ? e[k + 1] : e[k];
            o[xo] = wrapAdd(h[k], round2(wrapAdd(e[k], next)));
        }
    };
    // Both outputs of k lie in a..b for (a + 1) / 2 <= k <= (b - 1) / 2; its odd one exists and
    // has its right neighbour for k < highCount and k < k1.
    const int32_t pLo = std::max(k0, (a + 1) >> 1);
    const int32_t pHi = std::min({(b - 1) >> 1, highCount - 1, k1 - 1});
    if (pLo > pHi) {
        for (int32_t k = k0; k <= k1; ++k)
            pairAt(k);
    } else {
        for (int32_t k = k0; k < pLo; ++k)
            pairAt(k);
        for (int32_t k = pLo; k <= pHi; ++k) {
            o[2 * k] = e[k];
            o[2 * k + 1] = wrapAdd(h[k], round2(wrapAdd(e[k], e[k + 1])));
        }
        for (int32_t k = pHi + 1; k <= k1; ++k)
            pairAt(k);
    }
}
