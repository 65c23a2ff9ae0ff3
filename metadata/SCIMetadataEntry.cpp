/*
 * Builds, copies and hands out single metadata records. The value constructors all end in build(),
 * which checks the shape before it stores anything, while the copy constructor goes through
 * copyFrom(), which relies on the checks made for its source. Numbers end up in one byte buffer;
 * texts get a heap block each, plus a parallel pointer array that serves as the record's data. The
 * accessors return pointers into this storage, so these last only as long as the record keeps it.
 */
#include "metadata/SCIMetadataEntry.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/SCUtilException.h"
#include "metadata/SCIMetadataStatus.h"
#include "metadata/SCIMetadataTags.h"

namespace {

const uint32_t kScalarDims[1] = {1};

// The name of a tag number; throws 50503 for a number the table does not name.
const char* tagName(int32_t tagNumber) {
    const char* name = getMetadataTagName(tagNumber);
    if (!name) throw SCUtilException(SC_STATUS_METADATA_TAG_NOT_FOUND);
    return name;
}

}  // namespace

SCIMetadataEntry::SCIMetadataEntry(const char* name, int32_t type, const void* data) {
    build(name, type, data, 1, kScalarDims);
}

SCIMetadataEntry::SCIMetadataEntry(const char* name, int32_t type, const void* data,
                                   uint32_t count) {
    // The address of the parameter is enough, because build() copies the dimensions before it
    // returns.
    build(name, type, data, 1, &count);
}

SCIMetadataEntry::SCIMetadataEntry(const char* name, int32_t type, const void* data,
                                   uint32_t numDims, const uint32_t* dims) {
    build(name, type, data, numDims, dims);
}

SCIMetadataEntry::SCIMetadataEntry(int32_t tagNumber, int32_t type, const void* data) {
    build(tagName(tagNumber), type, data, 1, kScalarDims);
}

SCIMetadataEntry::SCIMetadataEntry(int32_t tagNumber, int32_t type, const void* data,
                                   uint32_t count) {
    build(tagName(tagNumber), type, data, 1, &count);
}

SCIMetadataEntry::SCIMetadataEntry(const SCIMetadataEntry& other) { copyFrom(other); }

SCIMetadataEntry& SCIMetadataEntry::operator=(const SCIMetadataEntry& other) {
    if (this != &other) {
        // The copy is made first, so if it throws, this record keeps its old contents.
        SCIMetadataEntry copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Moving keeps the text pointers valid: the texts live in their own heap blocks.
SCIMetadataEntry::SCIMetadataEntry(SCIMetadataEntry&& other) noexcept = default;
// The source's buffers move out but its type and element count stay, so a moved-from record is fit
// only for assignment or destruction.
SCIMetadataEntry& SCIMetadataEntry::operator=(SCIMetadataEntry&& other) noexcept = default;
SCIMetadataEntry::~SCIMetadataEntry() = default;

// Expects a freshly constructed record: texts are appended to the vectors, not put in place of old
// ones.
void SCIMetadataEntry::build(const char* name, int32_t type, const void* data, uint32_t numDims,
                             const uint32_t* dims) {
    // A record always has a name; a null one is a caller's error.
    if (!name) throw SCUtilException(SC_STATUS_METADATA_INTERNAL_ERROR);
    if (numDims > 0 && !dims) throw SCUtilException(SC_STATUS_METADATA_INTERNAL_ERROR);

    // The product of the dimensions, in 64 bits; a shape whose bytes could not be held in
    // memory is reported as memory exhaustion.
    const size_t elementSize = getMetadataDataTypeSize(type);
    const uint64_t maxBytes = static_cast<uint64_t>(std::numeric_limits<ptrdiff_t>::max());
    // Starting at 1 gives a record without dimensions its single element.
    uint64_t elements = 1;
    for (uint32_t i = 0; i < numDims; ++i) {
        if (dims[i] == 0) {
            elements = 0;
            break;
        }
        // Dividing before multiplying keeps the product from wrapping. With a 32-bit ptrdiff_t,
        // dimensions {65536, 65536} stop at the second one, as 65536 > 2147483647 / 65536 = 32767.
        if (elements > maxBytes / dims[i]) throw SCUtilException(SC_STATUS_NO_MEMORY);
        elements *= dims[i];
    }
    // An unknown type has element size 0, which must not reach the division.
    if (elementSize != 0 && elements > maxBytes / elementSize)
        throw SCUtilException(SC_STATUS_NO_MEMORY);

    try {
        m_name = name;
        m_type = static_cast<SCIMetadataDataType>(type);
        m_dims.assign(dims, dims + numDims);
        m_numElements = elements;
        if (type == SCI_METADATA_DATATYPE_ASCII) {
            const auto* texts = static_cast<const char* const*>(data);
            // With room reserved in both vectors, the push_backs below cannot throw and leave them
            // with different lengths.
            m_texts.reserve(static_cast<size_t>(elements));
            m_textPtrs.reserve(static_cast<size_t>(elements));
            for (uint64_t i = 0; i < elements; ++i) {
                const char* text = (texts && texts[i]) ? texts[i] : "";
                const size_t length = std::strlen(text);
                std::unique_ptr<char[]> copy(new char[length + 1]);
                std::memcpy(copy.get(), text, length + 1);
                // The pointer has to be taken before the move, which leaves copy null.
                m_textPtrs.push_back(copy.get());
                m_texts.push_back(std::move(copy));
            }
        } else if (elementSize != 0) {
            const size_t size = static_cast<size_t>(elements) * elementSize;
            // The zero fill is what a null data argument leaves as the values.
            m_bytes.assign(size, 0);
            if (data && size) std::memcpy(m_bytes.data(), data, size);
        }
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

// Fills an empty record. The pointer array is rebuilt from the new texts, since copied pointers
// would still refer to the other record's blocks and dangle once it is gone.
void SCIMetadataEntry::copyFrom(const SCIMetadataEntry& other) {
    try {
        m_name = other.m_name;
        m_type = other.m_type;
        m_dims = other.m_dims;
        m_numElements = other.m_numElements;
        m_bytes = other.m_bytes;
        m_texts.reserve(other.m_texts.size());
        m_textPtrs.reserve(other.m_texts.size());
        for (const auto& text : other.m_texts) {
            const size_t length = std::strlen(text.get());
            std::unique_ptr<char[]> copy(new char[length + 1]);
            std::memcpy(copy.get(), text.get(), length + 1);
            m_textPtrs.push_back(copy.get());
            m_texts.push_back(std::move(copy));
        }
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

const void* SCIMetadataEntry::getData() const noexcept {
    if (m_type == SCI_METADATA_DATATYPE_ASCII)
        return m_textPtrs.empty() ? nullptr : m_textPtrs.data();
    return m_bytes.empty() ? nullptr : m_bytes.data();
}

const void* SCIMetadataEntry::getScalarData() const noexcept {
    return isScalar() ? getData() : nullptr;
}

const void* SCIMetadataEntry::getVectorData(uint32_t& count) const noexcept {
    if (!isVector()) return nullptr;
    // Written only for a vector; a scalar passes too and gives 1.
    count = m_dims[0];
    return getData();
}

const void* SCIMetadataEntry::getArrayData(uint32_t& numDims, const uint32_t*& dims) const noexcept {
    numDims = getNumDims();
    dims = getDims();
    return getData();
}

size_t SCIMetadataEntry::getDataSize() const noexcept {
    // Computed from the shape, not from the buffers: uint16 with dimensions {3, 2} gives 6 x 2 =
    // 12. The limits in build() keep the product within size_t.
    return static_cast<size_t>(m_numElements) * getMetadataDataTypeSize(m_type);
}

const char* const* SCIMetadataEntry::getTexts() const noexcept {
    if (m_type != SCI_METADATA_DATATYPE_ASCII) return nullptr;
    return m_textPtrs.empty() ? nullptr : m_textPtrs.data();
}
