// World files beside images: reading the six numbers and deriving the file's extension.
// Kept apart from SCIGeoCoord.cpp so that users of the value type alone need no stream code.

#include "core/SCIGeoCoord.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <memory>
#include <new>

#include "io/SCFileSpec.h"
#include "io/SCFileSystem.h"
#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"

namespace {

// A world file must be smaller than 2^31 bytes.
constexpr int64_t MAX_WORLD_FILE_BYTES = int64_t(1) << 31;

// The "C" locale, made once. Parsing switches only the calling thread to it (uselocale), so
// the process locale, which the host program owns, is neither consulted nor changed.
locale_t cLocale() noexcept {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Scans the six numbers of a world file in the "C" locale; returns how many were read.
int scanSixNumbers(const char* text, double v[6]) noexcept {
    const locale_t c = cLocale();
    if (c == static_cast<locale_t>(0)) return -1;
    const locale_t previous = uselocale(c);
    const int n = std::sscanf(text, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                              &v[5]);
    uselocale(previous);
    return n;
}

bool isUpperAscii(char c) noexcept { return c >= 'A' && c <= 'Z'; }

}  // namespace

SCStatus SCIGeoCoord::readWorldFile(SCIOStreamInf& stream) {
    const int64_t size = getStreamSize(stream);
    if (size < 0 || size >= MAX_WORLD_FILE_BYTES) return SCI_STATUS_WORLD_FILE_READ;

    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!text) return SC_STATUS_NO_MEMORY;

    const uint32_t want = static_cast<uint32_t>(size);
    uint32_t got = 0;
    while (got < want) {
        const uint32_t n = stream.read(reinterpret_cast<uint8_t*>(text.get()) + got, want - got);
        if (n == 0) break;
        got += n;
    }
    if (got < want) {
        // A stream that came up short without recording an error (a file that shrank since its
        // size was taken, say) must not pass for success.
        const SCStatus error = stream.getLastError();
        return error != SC_STATUS_SUCCESS ? error : SCI_STATUS_WORLD_FILE_READ;
    }
    text[want] = '\0';

    double v[6];
    if (scanSixNumbers(text.get(), v) != 6) return SCI_STATUS_WORLD_FILE_READ;

    // Order in the file: xRes, xRot, yRot, yRes, x, y.
    m_xRes = v[0];
    m_xRot = v[1];
    m_yRot = v[2];
    m_yRes = v[3];
    m_x = v[4];
    m_y = v[5];
    return SC_STATUS_SUCCESS;
}

SCStatus SCIGeoCoord::getWorldFileExtension(const SCFileSpec& image, char out[4]) {
    if (out == nullptr) return SCI_STATUS_WORLD_FILE_NAME;
    const char* ext = image.getExtension();
    if (ext == nullptr) return SCI_STATUS_WORLD_FILE_NAME;

    const size_t length = std::strlen(ext);
    if (length < 2) {
        std::memcpy(out, "xxx", 4);
        return SC_STATUS_SUCCESS;
    }
    const char first = ext[0];
    const char last = ext[length - 1];
    out[0] = first;
    out[1] = last;
    out[2] = isUpperAscii(first) && isUpperAscii(last) ? 'W' : 'w';
    out[3] = '\0';
    return SC_STATUS_SUCCESS;
}

SCIOStreamInf* SCIGeoCoord::openWorldFile(const SCFileSpec& image) noexcept {
    try {
        char ext[4] = {};
        if (getWorldFileExtension(image, ext) != SC_STATUS_SUCCESS) return nullptr;
        SCFileSpec world(image);
        world.replaceExtension(ext);
        if (!fileExists(world)) return nullptr;
        // The file stream opens regular files only, without blocking on a FIFO.
        return openFileStreamForRead(world);
    } catch (...) {
        return nullptr;
    }
}
