#include "sid/mg3/MG3Lifting.h"

void liftEvenRow(int32_t* even, const int32_t* low, const int32_t* highPrev, const int32_t* high,
                 int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        even[i] = wrapSub(low[i], round4(wrapAdd(highPrev[i], high[i])));
}

void liftOddRow(int32_t* odd, const int32_t* high, const int32_t* even, const int32_t* evenNext,
                int32_t count) noexcept
{
    for (int32_t i = 0; i < count; ++i)
        odd[i] = wrapAdd(high[i], round2(wrapAdd(even[i], evenNext[i])));
}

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
    for (int32_t k = k0; k <= k1; ++k) {
        const int32_t hp = h[k > 0 ? k - 1 : 0];
        const int32_t hc = h[k < highCount ? k : highCount - 1];
        e[k] = wrapSub(l[k], round4(wrapAdd(hp, hc)));
    }
    // Odd outputs 2k + 1 in a..b from h[k], x[2k] and x[2k + 2]; for an even width x[width]
    // mirrors x[width - 2].
    int32_t* o = out - a;
    for (int32_t k = k0; k <= k1; ++k) {
        const int32_t xe = 2 * k;
        if (xe >= a && xe <= b)
            o[xe] = e[k];
        const int32_t xo = xe + 1;
        if (xo >= a && xo <= b && k < highCount) {
            const int32_t next = k + 1 <= k1 ? e[k + 1] : e[k];
            o[xo] = wrapAdd(h[k], round2(wrapAdd(e[k], next)));
        }
    }
}
