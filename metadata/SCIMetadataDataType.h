#pragma once
// Data type codes of metadata records and their mapping onto sample data types.

#include <cstddef>
#include <cstdint>

#include "core/SCIDataType.h"

// The element type of an SCIMetadataEntry. Codes outside 1 to 11 may be stored in a record
// but give it a data size of 0.
enum SCIMetadataDataType : int32_t {
    SCI_METADATA_DATATYPE_INVALID = 0,
    SCI_METADATA_DATATYPE_UINT8 = 1,
    SCI_METADATA_DATATYPE_SINT8 = 2,
    SCI_METADATA_DATATYPE_UINT16 = 3,
    SCI_METADATA_DATATYPE_SINT16 = 4,
    SCI_METADATA_DATATYPE_UINT32 = 5,
    SCI_METADATA_DATATYPE_SINT32 = 6,
    SCI_METADATA_DATATYPE_UINT64 = 7,
    SCI_METADATA_DATATYPE_SINT64 = 8,
    SCI_METADATA_DATATYPE_FLOAT32 = 9,
    SCI_METADATA_DATATYPE_FLOAT64 = 10,
    // Each element is one owned, zero-terminated text; the data is an array of text pointers.
    SCI_METADATA_DATATYPE_ASCII = 11,
};

// Bytes per element: 1, 2, 4 or 8 for the numbers, the size of a text pointer for ASCII,
// 0 for any code outside 1 to 11.
size_t getMetadataDataTypeSize(int32_t type);

// The sample type that a record type describes: 1 to 6 unchanged, uint64 and sint64 to the
// sample codes 9 and 10, float32 to 7, float64 to 8; anything else (ASCII included) to 0.
SCIDataType mapMetadataDataType(int32_t type);
