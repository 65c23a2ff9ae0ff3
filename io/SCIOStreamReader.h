#pragma once
// Whole big-endian integers and byte runs through a stream.

#include "io/SCIOStreamInf.h"

#include <cstdint>

// SCIOStreamReader reads and writes big-endian integers of 8 to 64 bits and byte runs through a
// stream it does not own. Each operation returns true only when the whole item was transferred;
// after a short read the value is unspecified.
class SCIOStreamReader {
public:
    explicit SCIOStreamReader(SCIOStreamInf& stream) : m_stream(&stream) {}

    [[nodiscard]] bool readBytes(void* buffer, uint32_t count);
    [[nodiscard]] bool readUInt8(uint8_t& value);
    [[nodiscard]] bool readUInt16(uint16_t& value);
    [[nodiscard]] bool readUInt32(uint32_t& value);
    [[nodiscard]] bool readUInt64(uint64_t& value);

    [[nodiscard]] bool writeBytes(const void* buffer, uint32_t count);
    [[nodiscard]] bool writeUInt8(uint8_t value);
    [[nodiscard]] bool writeUInt16(uint16_t value);
    [[nodiscard]] bool writeUInt32(uint32_t value);
    [[nodiscard]] bool writeUInt64(uint64_t value);

    // The stream's position; false when the stream cannot tell it.
    [[nodiscard]] bool getPosition(uint64_t& position);

    SCIOStreamInf& getStream() const { return *m_stream; }

private:
    SCIOStreamInf* m_stream;
};
