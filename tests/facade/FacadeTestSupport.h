#pragma once
// Small helpers shared by the facade tests.

#include <functional>
#include <string>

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
