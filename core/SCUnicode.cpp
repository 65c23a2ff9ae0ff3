/*
 * Converts text between UTF-16 and UTF-8 one character at a time and checks single UTF-8
 * sequences. Each converter works on local copies of the caller's two cursors and stores them back
 * at its single exit, so a caller can resume after a stop. A character is converted whole or not
 * at all: when a check fails, the source position is set back or has not yet advanced. The UTF-8
 * reader relies on isLegalUTF8 before it decodes anything.
 */
#include "core/SCUnicode.h"

namespace {

constexpr uint32_t kHighSurrogateFirst = 0xD800;
constexpr uint32_t kHighSurrogateLast = 0xDBFF;
constexpr uint32_t kLowSurrogateFirst = 0xDC00;
constexpr uint32_t kLowSurrogateLast = 0xDFFF;
constexpr uint32_t kReplacementCharacter = 0xFFFD;
constexpr uint32_t kMaxBMP = 0xFFFF;
constexpr uint32_t kMaxUnicode = 0x10FFFF;

// Number of continuation bytes a lead byte announces (the 5- and 6-byte forms of the old
// ISO/IEC 10646 definition are recognised only to be refused).
int trailingBytes(uint8_t lead) noexcept {
    // Continuation bytes 0x80 to 0xBF also give 0, so a stray one is taken as a one-byte sequence,
    // which isLegalUTF8 then refuses.
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// First byte of a UTF-8 sequence of n bytes (n = 1..4), before the value bits are or-ed in.
constexpr uint8_t kLeadPrefix[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

}  // namespace

bool isLegalUTF8(const uint8_t* sequence, int length) noexcept {
    if (sequence == nullptr || length < 1 || length > 4) return false;
    const uint8_t lead = sequence[0];
    // This also refuses leads from 0xF8 up, whose announced lengths of 5 or 6 cannot equal a
    // length of at most 4.
    if (trailingBytes(lead) + 1 != length) return false;
    if (lead >= 0x80 && lead < 0xC2) return false;  // continuation byte or overlong 2-byte form
    if (lead > 0xF4) return false;                  // beyond U+10FFFF
    // Starts at the third byte, because the second has its own, sometimes narrower, check below.
    for (int i = 2; i < length; ++i) {
        if (sequence[i] < 0x80 || sequence[i] > 0xBF) return false;
    }
    if (length >= 2) {
        // The second byte is a continuation byte (0x80..0xBF) whatever the lead; four leads narrow
        // the range further.
        const uint8_t second = sequence[1];
        if (second < 0x80 || second > 0xBF) return false;
        switch (lead) {
        case 0xE0: if (second < 0xA0) return false; break;  // overlong 3-byte form
        case 0xED: if (second > 0x9F) return false; break;  // encoded surrogate
        case 0xF0: if (second < 0x90) return false; break;  // overlong 4-byte form
        case 0xF4: if (second > 0x8F) return false; break;  // above U+10FFFF
        default: break;
        }
    }
    return true;
}

SCUTFResult convertUTF16ToUTF8(const uint16_t** source, const uint16_t* sourceEnd, uint8_t** target,
                               uint8_t* targetEnd, int flags) noexcept {
    SCUTFResult result = SC_UTF_OK;
    const uint16_t* s = *source;
    uint8_t* t = *target;
    while (s < sourceEnd) {
        const uint16_t* start = s;
        uint32_t ch = *s++;
        if (ch >= kHighSurrogateFirst && ch <= kHighSurrogateLast) {
            // The other half of the pair may come with the next block, so the high surrogate stays
            // unread.
            if (s >= sourceEnd) {
                s = start;
                result = SC_UTF_SOURCE_EXHAUSTED;
                break;
            }
            uint32_t low = *s;
            if (low >= kLowSurrogateFirst && low <= kLowSurrogateLast) {
                // D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
                ch = ((ch - kHighSurrogateFirst) << 10) + (low - kLowSurrogateFirst) + 0x10000;
                // Only a real low surrogate is consumed; after a lone high one in lenient mode the
                // next unit is read as a character of its own.
                ++s;
            } else if (flags == SC_UTF_STRICT) {
                s = start;
                result = SC_UTF_SOURCE_ILLEGAL;
                break;
            }
        } else if (flags == SC_UTF_STRICT && ch >= kLowSurrogateFirst && ch <= kLowSurrogateLast) {
            s = start;
            result = SC_UTF_SOURCE_ILLEGAL;
            break;
        }
        const int bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
        if (targetEnd - t < bytes) {
            s = start;
            result = SC_UTF_TARGET_EXHAUSTED;
            break;
        }
        // Fills from the last byte back, six bits at a time: 0x20AC gives AC, then 82, and leaves
        // 2 for the lead byte E2.
        for (int i = bytes - 1; i > 0; --i) {
            t[i] = static_cast<uint8_t>(0x80 | (ch & 0x3F));
            ch >>= 6;
        }
        t[0] = static_cast<uint8_t>(kLeadPrefix[bytes] | ch);
        t += bytes;
    }
    *source = s;
    *target = t;
    return result;
}

SCUTFResult convertUTF8ToUTF16(const uint8_t** source, const uint8_t* sourceEnd, uint16_t** target,
                               uint16_t* targetEnd, int flags) noexcept {
    SCUTFResult result = SC_UTF_OK;
    const uint8_t* s = *source;
    uint16_t* t = *target;
    while (s < sourceEnd) {
        const int extra = trailingBytes(*s);
        // Must come before isLegalUTF8, which reads up to extra + 1 bytes. With lead E2 extra is
        // 2, so two remaining bytes are too few and three are enough.
        if (extra >= sourceEnd - s) {
            result = SC_UTF_SOURCE_EXHAUSTED;
            break;
        }
        if (!isLegalUTF8(s, extra + 1)) {
            result = SC_UTF_SOURCE_ILLEGAL;
            break;
        }
        // The mask removes the set bits of the length marker: E2 & 0x1F is 2, and the bytes 82 and
        // AC then make it 0x82 and 0x20AC.
        uint32_t ch = static_cast<uint32_t>(*s & (0x7F >> extra));
        for (int i = 1; i <= extra; ++i) ch = (ch << 6) | (s[i] & 0x3F);
        if (ch <= kMaxBMP) {
            if (t >= targetEnd) {
                result = SC_UTF_TARGET_EXHAUSTED;
                break;
            }
            // Legal UTF-8 holds no surrogates; kept for a lenient caller's sake all the same.
            if (ch >= kHighSurrogateFirst && ch <= kLowSurrogateLast) {
                if (flags == SC_UTF_STRICT) {
                    result = SC_UTF_SOURCE_ILLEGAL;
                    break;
                }
                ch = kReplacementCharacter;
            }
            *t++ = static_cast<uint16_t>(ch);
        } else if (ch > kMaxUnicode) {
            if (flags == SC_UTF_STRICT) {
                result = SC_UTF_SOURCE_ILLEGAL;
                break;
            }
            if (t >= targetEnd) {
                result = SC_UTF_TARGET_EXHAUSTED;
                break;
            }
            *t++ = static_cast<uint16_t>(kReplacementCharacter);
        } else {
            if (targetEnd - t < 2) {
                result = SC_UTF_TARGET_EXHAUSTED;
                break;
            }
            // 0x1F600 becomes 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give D83D
            // DE00.
            ch -= 0x10000;
            *t++ = static_cast<uint16_t>(kHighSurrogateFirst + (ch >> 10));
            *t++ = static_cast<uint16_t>(kLowSurrogateFirst + (ch & 0x3FF));
        }
        s += extra + 1;
    }
    *source = s;
    *target = t;
    return result;
}
