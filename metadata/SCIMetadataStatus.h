#pragma once
// Status codes reported by the metadata database, its accessors and its readers.

#include "core/SCUtilException.h"

// Codes of the core block that the metadata accessors report.
constexpr SCStatus SC_STATUS_METADATA_UNSUPPORTED_DATATYPE = 50001;  // "unsupported datatype"
constexpr SCStatus SC_STATUS_METADATA_DATATYPE_MISMATCH = 50021;     // "datatype mismatch"
constexpr SCStatus SC_STATUS_METADATA_FORMAT_ERROR = 50028;          // "metadata format error"

// Codes of the metadata block.
constexpr SCStatus SC_STATUS_METADATA_INTERNAL_ERROR = 50501;        // "internal error"
constexpr SCStatus SC_STATUS_METADATA_TAG_NOT_FOUND = 50503;         // "tag not found"
constexpr SCStatus SC_STATUS_METADATA_DUPLICATE_TAG = 50504;         // "duplicate tag"
constexpr SCStatus SC_STATUS_METADATA_CLASSICAL_ERROR = 50505;       // "internal error - from old Metadata"
constexpr SCStatus SC_STATUS_METADATA_BAD_FORMAT = 50507;            // "bad format for given tag"
