#pragma once
// Writes MG3 files byte by byte for tests: packet headers with every knob of the format
// (including non-canonical and malformed ones), the bodies of the header, metadata and planeset
// packets and of the image record, and whole files with the position of every packet.
//
// Independent of the library's decoders: everything here is built from the byte layout alone.
//
// Packet header (big-endian): type byte (type in bits 0-3, 0x40 version bytes present, 0x80,
// 0x20, 0x10 reserved), width byte (bits 7-6 key1 width, 5-4 key2 width: 0 absent, 1 one byte,
// 2 two, 3 four; bit 3 key4 present, bit 2 key3 present; bits 1-0 length width: 0 one byte,
// 1 two, 2 four, 3 eight), key1, key2, key4, key3, majorVersion, minorVersion, length.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MG3HeaderSpec {
    uint8_t type = 0;         // low nibble of the type byte
    uint8_t extraTypeBits = 0; // OR'ed into the type byte (the reserved bits 0x80, 0x20, 0x10)
    // Key widths in bytes (0, 1, 2 or 4); -1 picks the narrowest that holds the value (none for 0).
    int key1Width = -1;
    uint32_t key1 = 0;
    int key2Width = -1;
    uint32_t key2 = 0;
    // Presence of key3 and key4 (four bytes each); -1: present when non-zero.
    int key3Present = -1;
    uint32_t key3 = 0;
    int key4Present = -1;
    uint32_t key4 = 0;
    // Presence of the version bytes; -1: present when either is non-zero.
    int versionsPresent = -1;
    uint8_t majorVersion = 0;
    uint8_t minorVersion = 0;
    // Width of the length field in bytes: 1, 2, 4 or 8.
    int lengthWidth = 8;
    // The length written; unset: the size of the data that follow.
    std::optional<uint64_t> length;

    // A canonical key of a type with key1, key2 and key3.
    static MG3HeaderSpec make(uint8_t type, uint32_t key1, uint32_t key2, uint32_t key3);
};

// The header bytes for a packet whose data are dataSize bytes long.
std::vector<uint8_t> encodeMG3PacketHeader(const MG3HeaderSpec& spec, uint64_t dataSize);

// Where one packet landed in an assembled file (byte offsets).
struct MG3PacketPosition {
    uint64_t headerStart = 0;
    uint64_t dataStart = 0;
    uint64_t dataEnd = 0; // just past the packet's data
};

// Builds a file: the 8-byte head and then packets (or raw bytes) in order.
class MG3FileAssembler {
public:
    // The head "msid" and the four version bytes.
    explicit MG3FileAssembler(uint8_t v0 = 3, uint8_t v1 = 0, uint8_t v2 = 26, uint8_t v3 = 116);

    // Appends a packet; returns its index in positions().
    size_t addPacket(const MG3HeaderSpec& spec, const std::vector<uint8_t>& data);
    // Appends bytes that belong to no packet (a truncated header, garbage).
    void addRaw(const std::vector<uint8_t>& bytes);

    const std::vector<MG3PacketPosition>& positions() const { return m_positions; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<MG3PacketPosition> m_positions;
};

// The 32-byte image information of a header packet, with the stored precision.
struct MG3TestImageInfo {
    uint32_t width = 16;
    uint32_t height = 16;
    uint8_t levels = 2;
    uint16_t bands = 1;
    uint8_t planesPerBand = 32;
    uint16_t subblockSize = 8;
    uint8_t precision = 8;
    int32_t minValue = 0;
    int32_t maxValue = 255;
    uint8_t colorCode = 1;
    uint8_t infoByte1 = 0;
    uint8_t colorTransform = 1;
    uint32_t infoWord3 = 0;
    uint8_t infoByte2 = 0;
    uint8_t infoByte3 = 1;
};

struct MG3TestCrop {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    uint8_t level = 0;
};

// Header packet data: the flag word, the image information and, when given, the crop window
// (the caller sets flag bit 15 to announce it).
std::vector<uint8_t> encodeMG3HeaderBody(uint64_t flags, const MG3TestImageInfo& info,
                                         const std::optional<MG3TestCrop>& crop = std::nullopt);
// Metadata packet data: the length word (innerLength, or the size of the bytes) and the bytes.
std::vector<uint8_t> encodeMG3MetadataBody(const std::vector<uint8_t>& bytes,
                                           std::optional<uint32_t> innerLength = std::nullopt);
// Planeset packet data: ordering, layout, the 64-bit value and then the plane data.
std::vector<uint8_t> encodeMG3PlanesetBody(uint8_t ordering, uint8_t layout, uint64_t value,
                                           const std::vector<uint8_t>& planeData = {});

// A pixel record of the image record: band count, sample kind (5 u8, 6 i8, 7 u16, 8 i16) and
// one value per band in the kind's width (other kinds: the values are written as bytes).
std::vector<uint8_t> encodeMG3PixelRecord(uint16_t bands, uint8_t kind, const std::vector<uint32_t>& values);
// The image record (metadata kind 3): flags, then d0..d5 (bit 0), the value (bit 1), the
// no-data pixel record (bit 2) and the background pixel record (bit 3), each when its bit is set.
std::vector<uint8_t> encodeMG3ImageRecord(uint8_t flags, const double (&geo)[6], uint32_t value,
                                          const std::vector<uint8_t>& noDataPixel,
                                          const std::vector<uint8_t>& backgroundPixel);

// Writes bytes to a new temporary file and returns its path (empty on failure). The file is
// removed by the caller (or left in /tmp).
std::string writeTempFile(const std::vector<uint8_t>& bytes, const char* tag = "mg3");
