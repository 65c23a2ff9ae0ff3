#pragma once
// Status codes of the JPEG 2000 reader (the range 50900 to 50999). Their texts are in the
// status message table; 50905 carries the codec's own message text as its "%s" value.

#include "core/SCUtilException.h"

constexpr SCStatus SC_STATUS_JP2_UNSUPPORTED_COLORSPACE = 50902;  // "JP2: unsupported colorspace"
constexpr SCStatus SC_STATUS_JP2_UNSUPPORTED_DATATYPE = 50903;    // "JP2: unsupported datatype"
constexpr SCStatus SC_STATUS_JP2_INTERNAL = 50904;                // "JP2: internal error"
constexpr SCStatus SC_STATUS_JP2_CODEC = 50905;                   // "JP2: internal error (%s)"
constexpr SCStatus SC_STATUS_JP2_INVALID_REGION = 50906;          // "JP2: invalid region"
// "JP2: invalid/unsupported dimensions": a codestream whose declared size needs more memory
// than the budget of J2KMemoryBudget.h.
constexpr SCStatus SC_STATUS_JP2_INVALID_DIMENSIONS = 50907;
constexpr SCStatus SC_STATUS_JP2_METADATA_READ = 50910;           // "JP2: error reading metadata"
constexpr SCStatus SC_STATUS_JP2_UUID_NOT_FOUND = 50911;          // "JP2: uuid not found"
constexpr SCStatus SC_STATUS_JP2_BAD_PROGRESSION = 50920;         // "JP2: bad progression order"
constexpr SCStatus SC_STATUS_JP2_INVALID_BAND = 50925;            // "JP2: invalid band number"
constexpr SCStatus SC_STATUS_JP2_IRREGULAR_BANDS = 50926;  // "JP2: band sizes/shapes are irregular"
constexpr SCStatus SC_STATUS_JP2_FILE_NOT_FOUND = 50950;          // "JP2: file not found"
constexpr SCStatus SC_STATUS_JP2_FILE_READ = 50951;               // "JP2: error reading file"
constexpr SCStatus SC_STATUS_JP2_NOT_JPEG2000 = 50952;            // "JP2: not valid JPEG 2000 file"
// "JP2: attempted second decode with isPersistent==false"
constexpr SCStatus SC_STATUS_JP2_SECOND_DECODE = 50953;
constexpr SCStatus SC_STATUS_JP2_INVALID_CODESTREAM = 50954;  // "JP2: invalid codestream (image number)"
constexpr SCStatus SC_STATUS_JP2_MSIG = 50983;                // "JP2: internal error 4"
