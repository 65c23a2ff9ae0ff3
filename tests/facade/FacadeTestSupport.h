#pragma once
// Small helpers shared by the facade tests.

#include <functional>
#include <string>

#include "facade/Extractor.h"
#include "facade/ExtractorErrorsException.h"

// The message of the ExtractorErrorsException that f throws, or "(no exception)".
inline std::string extractorMessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const SarvoCompressedImage::ExtractorErrorsException& e) {
        return e.what();
    }
    return "(no exception)";
}

// Ground rectangle of the pixels [x0, x0 + w) x [y0, y0 + h) of the image at magnification
// mag, as the facade's arithmetic maps it back (pixel positions are upper-left pixel centres).
inline void extractPixels(SarvoCompressedImage::Extractor& ex, int x0, int y0, int w, int h, double mag) {
    const double s = 1.0 / mag;
    ex.Extract(ex.XUL() + x0 * s * ex.XRes(), ex.YUL() + y0 * s * ex.YRes(),
               ex.XUL() + (x0 + w - 1) * s * ex.XRes(), ex.YUL() + (y0 + h - 1) * s * ex.YRes(),
               mag);
}
