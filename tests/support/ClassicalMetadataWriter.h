#pragma once
// Writes classical metadata record streams for test fixtures: a version word and a second
// word, records (lead word, name, type code, element count, dimensions, elements, all
// big-endian), and a closing "IMAGE::EOM" record.

#include <cstdint>
#include <string>
#include <vector>

#include "support/ByteWriter.h"

class ClassicalMetadataWriter {
public:
    ClassicalMetadataWriter();

    ClassicalMetadataWriter& u32(const std::string& name, uint32_t value);
    ClassicalMetadataWriter& f64(const std::string& name, double value);
    ClassicalMetadataWriter& f64Vector(const std::string& name, const std::vector<double>& values);
    ClassicalMetadataWriter& text(const std::string& name, const std::string& value);

    // The records so far and the closing record.
    std::vector<uint8_t> bytes() const;

private:
    void begin(const std::string& name, uint32_t typeCode, uint32_t count);

    ByteWriter m_writer{ByteWriter::Endian::Big};
};
