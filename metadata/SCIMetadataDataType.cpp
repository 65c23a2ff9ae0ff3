/*
 * Translates a record's element type code by plain switches, into bytes per element and into the
 * matching sample type. Both functions take a raw int32_t, so a code outside the enum lands in the
 * default branch and yields 0 or the invalid type instead of an error.
 */
#include "metadata/SCIMetadataDataType.h"

size_t getMetadataDataTypeSize(int32_t type) {
    switch (type) {
        case SCI_METADATA_DATATYPE_UINT8:
        case SCI_METADATA_DATATYPE_SINT8:
            return 1;
        case SCI_METADATA_DATATYPE_UINT16:
        case SCI_METADATA_DATATYPE_SINT16:
            return 2;
        case SCI_METADATA_DATATYPE_UINT32:
        case SCI_METADATA_DATATYPE_SINT32:
        case SCI_METADATA_DATATYPE_FLOAT32:
            return 4;
        case SCI_METADATA_DATATYPE_UINT64:
        case SCI_METADATA_DATATYPE_SINT64:
        case SCI_METADATA_DATATYPE_FLOAT64:
            return 8;
        case SCI_METADATA_DATATYPE_ASCII:
            // The pointer counts, not the text: three texts take 24 bytes with 8-byte pointers,
            // however long they are.
            return sizeof(const char*);
        default:
            return 0;
    }
}

// A cast would not do, as the numberings part after 6: float32 is 9 here but 7 as a sample type.
SCIDataType mapMetadataDataType(int32_t type) {
    switch (type) {
        case SCI_METADATA_DATATYPE_UINT8: return SCI_DATATYPE_UINT8;
        case SCI_METADATA_DATATYPE_SINT8: return SCI_DATATYPE_SINT8;
        case SCI_METADATA_DATATYPE_UINT16: return SCI_DATATYPE_UINT16;
        case SCI_METADATA_DATATYPE_SINT16: return SCI_DATATYPE_SINT16;
        case SCI_METADATA_DATATYPE_UINT32: return SCI_DATATYPE_UINT32;
        case SCI_METADATA_DATATYPE_SINT32: return SCI_DATATYPE_SINT32;
        case SCI_METADATA_DATATYPE_UINT64: return SCI_DATATYPE_UINT64;
        case SCI_METADATA_DATATYPE_SINT64: return SCI_DATATYPE_SINT64;
        case SCI_METADATA_DATATYPE_FLOAT32: return SCI_DATATYPE_FLOAT32;
        case SCI_METADATA_DATATYPE_FLOAT64: return SCI_DATATYPE_FLOAT64;
        default: return SCI_DATATYPE_INVALID;
    }
}
