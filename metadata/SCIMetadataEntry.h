#pragma once
// One named metadata record: a tag name, an element type, a shape and the values.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "metadata/SCIMetadataDataType.h"

// A record is a value: constructing or copying it copies the name, the dimensions and the
// data deeply (each text of an ASCII record separately). Every constructor throws
// SCUtilException carrying 8 when a copy cannot be allocated.
//
// Shape: the number of elements is the product of the dimensions; a record of no dimensions
// holds one element, a record with a dimension of 0 holds none. A scalar is exactly one
// dimension of 1, a vector is exactly one dimension (a scalar is also a vector), anything else
// is an array.
//
// Data: the elements in host byte order, element after element. For ASCII the data argument
// and the stored data are arrays of text pointers, one per element; a null data argument (or
// a null text pointer) gives zero values (empty texts).
class SCIMetadataEntry {
public:
    // Scalar: one dimension of 1.
    SCIMetadataEntry(const char* name, int32_t type, const void* data);
    // Vector: one dimension of count.
    SCIMetadataEntry(const char* name, int32_t type, const void* data, uint32_t count);
    // Array: numDims dimensions taken from dims (dims may be null when numDims is 0).
    SCIMetadataEntry(const char* name, int32_t type, const void* data, uint32_t numDims,
                     const uint32_t* dims);
    // Scalar and vector named by the tag table (getMetadataTagName). A number without a name
    // throws SCUtilException carrying 50503, so that no nameless record is ever built.
    SCIMetadataEntry(int32_t tagNumber, int32_t type, const void* data);
    SCIMetadataEntry(int32_t tagNumber, int32_t type, const void* data, uint32_t count);

    SCIMetadataEntry(const SCIMetadataEntry& other);
    SCIMetadataEntry& operator=(const SCIMetadataEntry& other);
    SCIMetadataEntry(SCIMetadataEntry&& other) noexcept;
    SCIMetadataEntry& operator=(SCIMetadataEntry&& other) noexcept;
    ~SCIMetadataEntry();

    // The tag name, zero-terminated; never null.
    const char* getName() const noexcept { return m_name.c_str(); }
    SCIMetadataDataType getDataType() const noexcept { return m_type; }

    uint32_t getNumDims() const noexcept { return static_cast<uint32_t>(m_dims.size()); }
    // The dimensions (null when there are none).
    const uint32_t* getDims() const noexcept { return m_dims.empty() ? nullptr : m_dims.data(); }
    // Product of the dimensions; 1 without dimensions.
    uint64_t getNumElements() const noexcept { return m_numElements; }

    bool isScalar() const noexcept { return m_dims.size() == 1 && m_dims[0] == 1; }
    bool isVector() const noexcept { return m_dims.size() == 1; }

    // The data whatever the shape (null when the record holds no bytes).
    const void* getData() const noexcept;
    // The data when the record is a scalar, else null.
    const void* getScalarData() const noexcept;
    // The data and element count when the record is a vector, else null (count untouched).
    const void* getVectorData(uint32_t& count) const noexcept;
    // Data, number of dimensions and dimensions.
    const void* getArrayData(uint32_t& numDims, const uint32_t*& dims) const noexcept;
    // Element size x elements; 0 for a type outside 1 to 11. For ASCII the size of the
    // pointer array.
    size_t getDataSize() const noexcept;

    // The texts of an ASCII record (null for other types); getNumElements() entries.
    const char* const* getTexts() const noexcept;

private:
    void build(const char* name, int32_t type, const void* data, uint32_t numDims,
               const uint32_t* dims);
    void copyFrom(const SCIMetadataEntry& other);

    std::string m_name;
    SCIMetadataDataType m_type = SCI_METADATA_DATATYPE_INVALID;
    std::vector<uint32_t> m_dims;
    uint64_t m_numElements = 1;
    // Numeric values (types 1 to 10).
    std::vector<unsigned char> m_bytes;
    // ASCII: the owned texts and the pointer array handed out as the data.
    std::vector<std::unique_ptr<char[]>> m_texts;
    std::vector<const char*> m_textPtrs;
};
