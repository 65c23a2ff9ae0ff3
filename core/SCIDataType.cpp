/*
 * Answers two questions about the pixel enumerations from the value alone, with no state: sample
 * size by a switch, base colour space by a bit mask.
 */
#include "core/SCIDataType.h"

uint8_t getDataTypeSize(SCIDataType type) noexcept {
    switch (type) {
    case SCI_DATATYPE_UINT8:
    case SCI_DATATYPE_SINT8:
        return 1;
    case SCI_DATATYPE_UINT16:
    case SCI_DATATYPE_SINT16:
        return 2;
    case SCI_DATATYPE_UINT32:
    case SCI_DATATYPE_SINT32:
    case SCI_DATATYPE_FLOAT32:
        return 4;
    case SCI_DATATYPE_FLOAT64:
    case SCI_DATATYPE_UINT64:
    case SCI_DATATYPE_SINT64:
    case SCI_DATATYPE_RAW64:
        return 8;
    case SCI_DATATYPE_RAW128:
        return 16;
    default:
        return 0;
    }
}

// Both flags lie above the low 16 bits, so 0x30301 gives 0x0301.
SCIColorSpace getBaseColorSpace(SCIColorSpace space) noexcept {
    return static_cast<SCIColorSpace>(static_cast<int32_t>(space) &
                                      ~(SCI_COLORSPACE_ALPHA_FLAG | SCI_COLORSPACE_PREMULTIPLIED_FLAG));
}
