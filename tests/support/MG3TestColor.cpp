/*
 * Applies an integer lifting transform or its exact inverse to one triple; the inverse recomputes
 * the same rounded terms in reverse order, so nothing is lost to rounding.
 */
#include "support/MG3TestColor.h"

namespace {

int64_t R(int64_t v)
{
    const int64_t n = v + 8192;
    // Division truncates towards zero, so negatives need their own branch to get the floor: n = -1
    // gives -1.
    return n >= 0 ? n / 16384 : -((-n + 16383) / 16384);
}

}  // namespace

void mg3TestColorTransform(uint8_t code, int64_t& a, int64_t& b, int64_t& c)
{
    if (code == 4 || code == 7) {
        if (a == 0 && b == 0 && c == 0)
            return;
        const int64_t y = c + a - R(19637 * b);
        const int64_t t = b - R(19309 * (a - y));
        const int64_t u = a - y - R(-22640 * t);
        const int64_t y2 = y - R(24279 * t - 11469 * u);
        a = u + y2;
        b = y2;
        c = t + y2;
    } else if (code == 10 || code == 13) {
        const int64_t t0 = a - b, t2 = c - b;
        const int64_t y = b + R(24279 * t2 - 11469 * t0);
        const int64_t d = t0 + R(-22640 * t2);
        const int64_t t2b = t2 + R(19309 * d);
        a = d + y;
        b = t2b;
        c = y + R(19637 * t2b) - (d + y);
    }
}
