/*
 * Turns the bytes of an "MSIG" block into chunk objects and writes single chunks back to bytes.
 * MSIGBlock::parse checks that each chunk fits, picks the class from its type byte and lets the
 * object read its own payload; the geo queries then search the chunks that were kept. Numbers are
 * put together and taken apart byte by byte, so the machine's byte order plays no part.
 */
#include "metadata/MSIGBlock.h"

#include <cstring>
#include <new>

namespace {

uint16_t getLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Each byte is widened before it is shifted, since a top byte of 0x80 or more shifted left by 24
// does not fit a signed int.
uint32_t getLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void putLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Goes from the last byte to the first so that p[7] ends up on top: six zero bytes followed by F0
// 3F give 0x3FF0000000000000, which is 1.0.
double getLEDouble(const uint8_t* p) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void putLEDouble(uint8_t* p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(bits >> (8 * i));
}

// Offsets of the chunk count for the two header forms; the count and one stored byte follow the
// header.
constexpr size_t kShortHeader = 14;
constexpr size_t kLongHeader = 30;
constexpr size_t kTrailerSize = 6;

} // namespace

bool MDChunk::write(uint8_t* out, uint32_t& written) const {
    out[0] = m_type;
    out[1] = m_secondByte;
    putLE32(out + 2, m_payloadLength);
    const uint8_t* data = payload();
    if (m_payloadLength > 0 && data != nullptr)
        std::memcpy(out + kHeaderSize, data, m_payloadLength);
    written = uint32_t(getSize());
    return true;
}

bool MDChunk::validate(const uint8_t*, uint32_t) const { return true; }

// Values and payload bytes both start as zeros, so a chunk written before setValues carries six
// doubles of 0.0.
GeoMDChunk::GeoMDChunk() : MDChunk(uint8_t(MDChunkType::Geo), kPayloadSize), m_values{} {
    std::memset(m_payload, 0, sizeof m_payload);
}

// The length is tested before any member changes, so a refused chunk keeps its former content.
bool GeoMDChunk::read(const uint8_t* chunk, uint32_t payloadLength) {
    if (payloadLength != kPayloadSize)
        return false;
    m_type = chunk[0];
    m_secondByte = chunk[1];
    std::memcpy(m_payload, chunk + kHeaderSize, kPayloadSize);
    for (int i = 0; i < 6; ++i)
        m_values[i] = getLEDouble(m_payload + 8 * i);
    return true;
}

// Updates the doubles and their bytes together, because getValue reads the former and write copies
// the latter.
void GeoMDChunk::setValues(const double values[6]) {
    for (int i = 0; i < 6; ++i) {
        m_values[i] = values[i];
        putLEDouble(m_payload + 8 * i, values[i]);
    }
}

bool RawMDChunk::read(const uint8_t* chunk, uint32_t payloadLength) {
    m_type = chunk[0];
    m_secondByte = chunk[1];
    return setPayload(chunk + kHeaderSize, payloadLength);
}

bool RawMDChunk::setPayload(const uint8_t* data, uint32_t length) {
    try {
        // The length is set only after the copy has succeeded, so m_payloadLength keeps matching
        // m_data when memory runs out.
        m_data.assign(data, data + length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_payloadLength = length;
    return true;
}

MSIGBlock::MSIGBlock() : m_version(0), m_stored{}, m_storedAfterCount(0) {}

MSIGBlock::~MSIGBlock() = default;

int MSIGBlock::parse(const uint8_t* data, int length) {
    // Old chunks go first, so even a block that is refused leaves none of them behind.
    m_chunks.clear();
    if (data == nullptr || length < 4 || std::memcmp(data, "MSIG", 4) != 0)
        return -1;
    const uint64_t size = uint64_t(length);
    if (size < kShortHeader)
        return 2;
    m_version = getLE16(data + 4);
    std::memcpy(m_stored, data + 6, sizeof m_stored);
    // The long header is marked by the version bytes '2', 0x10 in stored order.
    const size_t h = (data[4] == 0x32 && data[5] == 0x10) ? kLongHeader : kShortHeader;
    // Guards the reads of data[h] and data[h + 1] just below.
    if (size < h + 2)
        return 2;
    const unsigned count = data[h];
    m_storedAfterCount = data[h + 1];

    uint64_t offset = h + 2;
    bool unrecognised = false;
    for (unsigned i = 0; i < count; ++i) {
        if (offset + MDChunk::kHeaderSize > size)
            return 2;
        const uint8_t* chunk = data + offset;
        const uint32_t payloadLength = getLE32(chunk + 2);
        // offset is 64 bits wide, so even a payload length of 0xFFFFFFFF cannot wrap the sum and
        // slip past this test.
        if (offset + MDChunk::kHeaderSize + payloadLength > size)
            return 2;
        // After an unknown type the remaining chunks are still stepped over and measured, so a
        // truncated block gives 2 rather than 1.
        if (!unrecognised) {
            std::unique_ptr<MDChunk> made;
            switch (chunk[0]) {
            case uint8_t(MDChunkType::Geo): made.reset(new (std::nothrow) GeoMDChunk()); break;
            case uint8_t(MDChunkType::User): made.reset(new (std::nothrow) UserMDChunk()); break;
            case uint8_t(MDChunkType::CmdLine): made.reset(new (std::nothrow) CmdLineMDChunk()); break;
            default: unrecognised = true; break;
            }
            if (!unrecognised) {
                if (!made)
                    return -1;
                // made is empty once it has been moved into the vector, so the object is reached
                // through this plain pointer.
                MDChunk* kept = made.get();
                try {
                    m_chunks.push_back(std::move(made));
                } catch (const std::bad_alloc&) {
                    return -1;
                }
                if (!kept->read(chunk, payloadLength)) {
                    // A chunk that did not read holds nothing usable (a geo chunk of zeros).
                    m_chunks.pop_back();
                    return 2;
                }
            }
        }
        offset += MDChunk::kHeaderSize + payloadLength;
    }
    // The end must match exactly. A short header with one geo chunk takes 14 + 2 + 6 + 48 + 6 = 76
    // bytes, and one byte more or less gives 2.
    if (offset + kTrailerSize != size)
        return 2;
    return unrecognised ? 1 : 0;
}

bool MSIGBlock::hasGeoChunk() const {
    for (const auto& chunk : m_chunks)
        if (chunk->getType() == uint8_t(MDChunkType::Geo))
            return true;
    return false;
}

bool MSIGBlock::getGeoTransform(double& d0, double& d3, double& d1, double& d2, double& d4,
                                double& d5) const {
    for (const auto& chunk : m_chunks) {
        if (chunk->getType() != uint8_t(MDChunkType::Geo))
            continue;
        // The cast holds because parse chose the class by the same type byte that read stores in
        // m_type.
        const auto* geo = static_cast<const GeoMDChunk*>(chunk.get());
        d0 = geo->getValue(0);
        d1 = geo->getValue(1);
        d2 = geo->getValue(2);
        d3 = geo->getValue(3);
        d4 = geo->getValue(4);
        d5 = geo->getValue(5);
        return true;
    }
    // The six outputs are left untouched on this path.
    return false;
}
