// Fuzzes the UTF-8/UTF-16 conversions and the path operations of SCFileSpec on arbitrary bytes.
// Checks that cursors stay inside their buffers, that nothing is written past a target's end,
// and that a strict UTF-8 -> UTF-16 -> UTF-8 trip gives back exactly the bytes it consumed.

#include "core/SCUnicode.h"
#include "io/SCFileSpec.h"
#include "io/SCFileSystem.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Converts the bytes as UTF-8, turns the units produced back into bytes, then reads the same bytes
// again as raw UTF-16. A small room makes the conversions stop early.
void fuzzConversions(const uint8_t* data, size_t size, int flags, size_t room) {
    // The target is followed by guard units that must stay untouched.
    std::vector<uint16_t> units(room + 4, 0xEEEE);
    const uint8_t* s8 = data;
    uint16_t* t16 = units.data();
    SCUTFResult r = convertUTF8ToUTF16(&s8, data + size, &t16, units.data() + room, flags);
    check(r >= SC_UTF_OK && r <= SC_UTF_SOURCE_ILLEGAL);
    check(s8 >= data && s8 <= data + size && t16 >= units.data() && t16 <= units.data() + room);
    // Only success promises that the whole source was read; after any other result the cursor may
    // stand anywhere in it.
    check(r != SC_UTF_OK || s8 == data + size);
    for (size_t i = room; i < units.size(); ++i) check(units[i] == 0xEEEE);

    const size_t unitCount = static_cast<size_t>(t16 - units.data());
    const size_t consumed = static_cast<size_t>(s8 - data);
    // Three bytes per unit always suffice: a four-byte character takes two units, which get six
    // bytes.
    std::vector<uint8_t> back(3 * unitCount + 4, 0xEE);
    const uint16_t* s16 = units.data();
    uint8_t* t8 = back.data();
    SCUTFResult r2 = convertUTF16ToUTF8(&s16, units.data() + unitCount, &t8, back.data() + 3 * unitCount, flags);
    // Even when the first conversion stopped early, the units before t16 must come from whole,
    // valid characters, so their trip back has to succeed.
    if (flags == SC_UTF_STRICT) {
        check(r2 == SC_UTF_OK);
        check(static_cast<size_t>(t8 - back.data()) == consumed);
        check(std::memcmp(back.data(), data, consumed) == 0);
    }

    // The bytes as UTF-16 units, with a small target.
    const size_t n16 = size / 2;
    std::vector<uint16_t> source(n16);
    // An odd last byte is dropped: 5 bytes give 2 units. Copying avoids reading units from a
    // misaligned address.
    if (n16 > 0) std::memcpy(source.data(), data, n16 * 2);
    std::vector<uint8_t> out(room + 4, 0xEE);
    const uint16_t* s = source.data();
    uint8_t* t = out.data();
    SCUTFResult r3 = convertUTF16ToUTF8(&s, source.data() + n16, &t, out.data() + room, flags);
    check(r3 >= SC_UTF_OK && r3 <= SC_UTF_SOURCE_ILLEGAL);
    check(s >= source.data() && s <= source.data() + n16 && t >= out.data() && t <= out.data() + room);
    for (size_t i = room; i < out.size(); ++i) check(out[i] == 0xEE);

    for (int length = 1; length <= 4 && static_cast<size_t>(length) <= size; ++length) (void)isLegalUTF8(data, length);
}

void fuzzPaths(const uint8_t* data, size_t size) {
    // Three zero-separated parts.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty input still gives one empty part, so parts[0] exists. Bytes after a third zero are
    // ignored.
    while (parts.size() < 3) {
        size_t end = text.find('\0', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A missing part is null, while a part that is present but empty is "".
    const char* p2 = parts.size() > 1 ? parts[1].c_str() : nullptr;
    const char* p3 = parts.size() > 2 ? parts[2].c_str() : nullptr;
    SCFileSpec spec(parts[0].c_str(), p2, p3);
    const char* ansi = spec.getANSIPath();
    // The form is null when the path is not valid UTF-8.
    if (ansi != nullptr) check(std::strcmp(ansi, spec.getPath()) == 0);
    (void)spec.getUTF16Path();
    (void)spec.isAbsolute();
    const char* ext = spec.getExtension();
    check(ext != nullptr);
    SCFileSpec copy(spec);
    copy.replaceExtension(p2);
    // Frees the path and forms of spec, so ansi and ext dangle from here on.
    spec = copy;
    check(std::strcmp(spec.getPath(), copy.getPath()) == 0);
    delete[] convertUTF8ToANSI(parts[0].c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Byte 0 steers the run and is not converted: 0x83 gives room 3 and lenient mode.
    const size_t room = data[0] % 16;
    const int flags = (data[0] & 0x80) != 0 ? SC_UTF_LENIENT : SC_UTF_STRICT;
    fuzzConversions(data + 1, size - 1, flags, room);
    // Room for every unit or byte the input can yield, so the target never fills up.
    fuzzConversions(data + 1, size - 1, flags, 4 * size);
    fuzzPaths(data + 1, size - 1);
    return 0;
}
