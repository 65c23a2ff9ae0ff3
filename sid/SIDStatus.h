#pragma once
// Status codes that the SID readers of both generations share (texts in the status table).

#include "core/SCUtilException.h"

constexpr SCStatus SID_STATUS_UNSUPPORTED_COLORSPACE = 50601;  // "unsupported colorspace"
constexpr SCStatus SID_STATUS_UNSUPPORTED_DATATYPE = 50602;    // "unsupported datatype"
constexpr SCStatus SID_STATUS_INVALID_MEMORY_MODEL = 50603;    // "invalid memory model"
constexpr SCStatus SID_STATUS_METADATA_READ = 50605;           // "error reading metadata"
constexpr SCStatus SID_STATUS_INVALID_FILE_FORMAT = 50607;     // "invalid sid file format"
constexpr SCStatus SID_STATUS_UNKNOWN_TILE_FORMAT = 50612;     // "unknown tile image format"
constexpr SCStatus SID_STATUS_CANNOT_OPEN_FILE = 50613;        // "can't open file: %F"
