#pragma once
// The "MSIG" block that JPEG 2000 files carry in a uuid box: a little-endian list of typed
// chunks, one of which gives the image's geo transform.

#include <cstdint>
#include <memory>
#include <vector>

// Block layout (little-endian; offsets from the block's first byte):
//   0  "MSIG"            4  uint16 version       6  8 stored bytes
//   [14..30) present only when the version bytes are '2', 0x10 (long header)
//   H  chunk count       H+1  one stored byte    H+2  the chunks, back to back
//   then 6 trailing bytes, not interpreted.
// H is 30 for the long header and 14 otherwise. Each chunk: uint8 type (0 geo, 1 user,
// 2 command line), one stored byte, uint32 payload length n, then n payload bytes.

enum class MDChunkType : uint8_t { Geo = 0, User = 1, CmdLine = 2 };

// One chunk of an "MSIG" block.
class MDChunk {
public:
    static constexpr uint32_t kHeaderSize = 6;

    virtual ~MDChunk() = default;
    MDChunk(const MDChunk&) = delete;
    MDChunk& operator=(const MDChunk&) = delete;

    // Reads the chunk whose header starts at `chunk`; the caller guarantees that
    // kHeaderSize + payloadLength bytes are readable there. False when the payload does not
    // suit the kind or its copy cannot be allocated.
    [[nodiscard]] virtual bool read(const uint8_t* chunk, uint32_t payloadLength) = 0;
    // Writes header and payload to `out`, which must hold getSize() bytes; written := getSize().
    [[nodiscard]] virtual bool write(uint8_t* out, uint32_t& written) const;
    // Every kind accepts its content.
    [[nodiscard]] virtual bool validate(const uint8_t* data, uint32_t length) const;

    uint8_t getType() const { return m_type; }
    uint8_t getSecondByte() const { return m_secondByte; }
    uint32_t getPayloadLength() const { return m_payloadLength; }
    // Header plus payload.
    uint64_t getSize() const { return uint64_t(kHeaderSize) + m_payloadLength; }
    void setSecondByte(uint8_t value) { m_secondByte = value; }

protected:
    MDChunk(uint8_t type, uint32_t payloadLength)
        : m_type(type), m_secondByte(0), m_payloadLength(payloadLength) {}
    virtual const uint8_t* payload() const = 0;

    uint8_t m_type;
    uint8_t m_secondByte;
    uint32_t m_payloadLength;
};

// The geo chunk: exactly 48 payload bytes, six little-endian IEEE 754 doubles d0..d5 read as
// x resolution, x rotation, y rotation, y resolution (positive for north-up images), upper-left x,
// upper-left y.
class GeoMDChunk : public MDChunk {
public:
    static constexpr uint32_t kPayloadSize = 48;

    GeoMDChunk();
    [[nodiscard]] bool read(const uint8_t* chunk, uint32_t payloadLength) override;

    double getValue(int index) const { return m_values[index]; }
    void setValues(const double values[6]);

protected:
    const uint8_t* payload() const override { return m_payload; }

private:
    double m_values[6];
    uint8_t m_payload[kPayloadSize]; // the little-endian bytes behind m_values
};

// A chunk whose payload is kept as raw bytes (user and command-line chunks).
class RawMDChunk : public MDChunk {
public:
    [[nodiscard]] bool read(const uint8_t* chunk, uint32_t payloadLength) override;
    const uint8_t* getPayload() const { return m_data.empty() ? nullptr : m_data.data(); }
    // Replaces the payload (copied); false when memory is short.
    [[nodiscard]] bool setPayload(const uint8_t* data, uint32_t length);

protected:
    explicit RawMDChunk(uint8_t type) : MDChunk(type, 0) {}
    const uint8_t* payload() const override { return getPayload(); }

private:
    std::vector<uint8_t> m_data;
};

class UserMDChunk : public RawMDChunk {
public:
    UserMDChunk() : RawMDChunk(uint8_t(MDChunkType::User)) {}
};

class CmdLineMDChunk : public RawMDChunk {
public:
    CmdLineMDChunk() : RawMDChunk(uint8_t(MDChunkType::CmdLine)) {}
};

// A parsed "MSIG" block. Never reads outside the bytes it is given, whatever their length.
class MSIGBlock {
public:
    MSIGBlock();
    ~MSIGBlock();
    MSIGBlock(const MSIGBlock&) = delete;
    MSIGBlock& operator=(const MSIGBlock&) = delete;

    // Replaces the block's content with the parsed bytes. Returns
    //   0  a valid block;
    //   1  a valid block holding a chunk of an unknown type: the chunks before it are kept, none
    //      after it;
    //   2  a chunk that does not read or does not fit, or a length that does not match;
    //  -1  not an "MSIG" block (or no memory for a chunk).
    [[nodiscard]] int parse(const uint8_t* data, int length);

    bool hasGeoChunk() const;
    // The doubles of the first geo chunk, in this argument order; false when there is none.
    [[nodiscard]] bool getGeoTransform(double& d0, double& d3, double& d1, double& d2, double& d4,
                                       double& d5) const;

    uint16_t getVersion() const { return m_version; }
    size_t getNumChunks() const { return m_chunks.size(); }
    const MDChunk* getChunk(size_t index) const { return m_chunks[index].get(); }

private:
    uint16_t m_version;
    uint8_t m_stored[8];
    uint8_t m_storedAfterCount;
    std::vector<std::unique_ptr<MDChunk>> m_chunks;
};
