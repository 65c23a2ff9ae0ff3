/*
 * Collects big-endian metadata records in m_writer, whose first four bytes come from the
 * constructor. Each public writer calls begin for the record's head and then appends the elements;
 * bytes() adds the closing record.
 */
#include "support/ClassicalMetadataWriter.h"

namespace {

// Type codes of the record stream.
constexpr uint32_t TYPE_UINT32 = 3;
constexpr uint32_t TYPE_TEXT = 5;
constexpr uint32_t TYPE_FLOAT64 = 7;

}  // namespace

ClassicalMetadataWriter::ClassicalMetadataWriter() { m_writer.u16(1).u16(0); }

// The caller must append exactly count elements of this type next, or the following record starts
// at the wrong place.
void ClassicalMetadataWriter::begin(const std::string& name, uint32_t typeCode, uint32_t count)
{
    // Lead word, name, type, count, one dimension of count elements.
    m_writer.u32(0).cstr(name).u32(typeCode).u32(count).u32(1).u32(count);
}

ClassicalMetadataWriter& ClassicalMetadataWriter::u32(const std::string& name, uint32_t value)
{
    begin(name, TYPE_UINT32, 1);
    m_writer.u32(value);
    return *this;
}

ClassicalMetadataWriter& ClassicalMetadataWriter::f64(const std::string& name, double value)
{
    return f64Vector(name, {value});
}

ClassicalMetadataWriter& ClassicalMetadataWriter::f64Vector(const std::string& name,
                                                            const std::vector<double>& values)
{
    begin(name, TYPE_FLOAT64, uint32_t(values.size()));
    for (double v : values)
        m_writer.f64(v);
    return *this;
}

ClassicalMetadataWriter& ClassicalMetadataWriter::text(const std::string& name, const std::string& value)
{
    // The count is 1 for the whole string, whatever its length; the terminating zero marks its
    // end.
    begin(name, TYPE_TEXT, 1);
    m_writer.cstr(value);
    return *this;
}

std::vector<uint8_t> ClassicalMetadataWriter::bytes() const
{
    ByteWriter out(ByteWriter::Endian::Big);
    // The closing record goes into a copy, so more records can be added after a call.
    out.bytes(m_writer.vector());
    out.u32(0).cstr("IMAGE::EOM").u32(TYPE_UINT32).u32(1).u32(1).u32(1).u32(0);
    return out.take();
}
