#pragma once
// Internal glue between the two georeferencing translation units. libgeotiff's private header
// redefines GDAL's memory functions (VSIFree and friends), so the libgeotiff side and the GDAL
// side live in separate sources and meet only through these declarations.

#include <cstddef>

#include "core/SCUtilException.h"

// Frees a text that GDAL allocated (the WKT of GTIFGetOGISDefn) with GDAL's VSIFree.
void freeGDALText(char* text) noexcept;

// A new[] copy of text (text must not be null), or null when memory is short.
char* copyToNewText(const char* text) noexcept;

// Silences GDAL's error output on this thread while it lives: failed lookups are ordinary
// results here, reported through status codes, not through messages on stderr.
class SCGDALQuietErrors {
public:
    SCGDALQuietErrors() noexcept;
    ~SCGDALQuietErrors();
    SCGDALQuietErrors(const SCGDALQuietErrors&) = delete;
    SCGDALQuietErrors& operator=(const SCGDALQuietErrors&) = delete;
};
