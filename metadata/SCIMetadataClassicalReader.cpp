#include "metadata/SCIMetadataClassicalReader.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/SCIMetadataStatus.h"

namespace {

constexpr uint32_t kMaxNameLength = 99;
constexpr int32_t kMaxDims = 10;
// Numbers are read in pieces of this size, so that memory only grows with bytes that exist.
constexpr uint32_t kChunk = 65536;

const char kStartName[] = "IMAGE::SOM";
const char kEndName[] = "IMAGE::EOM";

// Thrown inside the reader for every malformed or truncated stream.
struct Malformed {};

// The classical element type of a type code: its record type and its size in the stream
// (0 for texts, which are zero-terminated).
bool mapClassicalType(uint32_t code, int32_t& type, uint32_t& size) {
    switch (code) {
        case 1: type = SCI_METADATA_DATATYPE_UINT8; size = 1; return true;
        case 2: type = SCI_METADATA_DATATYPE_UINT16; size = 2; return true;
        case 3: type = SCI_METADATA_DATATYPE_UINT32; size = 4; return true;
        case 5: type = SCI_METADATA_DATATYPE_ASCII; size = 0; return true;
        case 6: type = SCI_METADATA_DATATYPE_FLOAT32; size = 4; return true;
        case 7: type = SCI_METADATA_DATATYPE_FLOAT64; size = 8; return true;
        case 8: type = SCI_METADATA_DATATYPE_SINT8; size = 1; return true;
        case 9: type = SCI_METADATA_DATATYPE_SINT16; size = 2; return true;
        case 10: type = SCI_METADATA_DATATYPE_SINT32; size = 4; return true;
        default: return false;
    }
}

class Input {
public:
    explicit Input(SCIOStreamInf& stream) : m_stream(stream) {
        // The size bounds what any count may claim; a stream that cannot tell it is still read,
        // and then only bytes that actually arrive are ever held.
        m_size = getStreamSize(stream);
    }

    void bytes(void* out, uint32_t n) {
        if (n && m_stream.read(static_cast<uint8_t*>(out), n) != n) throw Malformed();
    }

    uint32_t u32() {
        uint8_t b[4];
        bytes(b, 4);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    }

    uint16_t u16() {
        uint8_t b[2];
        bytes(b, 2);
        return static_cast<uint16_t>((b[0] << 8) | b[1]);
    }

    // Bytes left after the position, or -1 when the stream cannot say.
    int64_t remaining() {
        if (m_size < 0) return -1;
        const int64_t position = m_stream.tell();
        if (position < 0) return -1;
        return position >= m_size ? 0 : m_size - position;
    }

    // A zero-terminated text of at most maxLength characters (any length when 0).
    std::string text(uint32_t maxLength) {
        std::string out;
        for (;;) {
            char c = 0;
            bytes(&c, 1);
            if (c == 0) return out;
            if (maxLength && out.size() >= maxLength) throw Malformed();
            out.push_back(c);
        }
    }

private:
    SCIOStreamInf& m_stream;
    int64_t m_size;
};

// count big-endian values of size bytes each, turned into host order.
std::vector<unsigned char> readNumbers(Input& in, uint32_t count, uint32_t size) {
    const uint64_t total = uint64_t(count) * size;
    std::vector<unsigned char> data;
    uint64_t done = 0;
    while (done < total) {
        const uint32_t piece = static_cast<uint32_t>(total - done < kChunk ? total - done : kChunk);
        data.resize(static_cast<size_t>(done + piece));
        in.bytes(data.data() + done, piece);
        done += piece;
    }
    if (size > 1) {
        for (size_t at = 0; at < data.size(); at += size) {
            for (uint32_t i = 0; i < size / 2; ++i) std::swap(data[at + i], data[at + size - 1 - i]);
        }
    }
    return data;
}

}  // namespace

SCIMetadataClassicalReader::~SCIMetadataClassicalReader() = default;

SCStatus SCIMetadataClassicalReader::read() {
    SCIMetadataDatabase& target = getTarget();
    try {
        Input in(*m_source);
        const int16_t version = static_cast<int16_t>(in.u16());
        (void)in.u16();  // second header word, not interpreted
        if (version > 1) return SC_STATUS_METADATA_CLASSICAL_ERROR;

        for (;;) {
            (void)in.u32();  // lead word, not interpreted
            const std::string name = in.text(kMaxNameLength);
            if (name.empty()) return SC_STATUS_SUCCESS;

            const uint32_t code = in.u32();
            const uint32_t count = in.u32();
            const int32_t numDims = static_cast<int32_t>(in.u32());
            if (numDims < 0 || numDims > kMaxDims) return SC_STATUS_METADATA_CLASSICAL_ERROR;
            uint32_t dims[kMaxDims] = {};
            for (int32_t i = 0; i < numDims; ++i) dims[i] = in.u32();

            int32_t type = 0;
            uint32_t size = 0;
            if (!mapClassicalType(code, type, size)) return SC_STATUS_METADATA_CLASSICAL_ERROR;

            // The count is checked against the bytes left before anything is allocated: every
            // number takes its size, every text at least its terminator.
            const uint64_t claimed = uint64_t(count) * (size ? size : 1);
            const int64_t left = in.remaining();
            if (left >= 0 && claimed > uint64_t(left)) return SC_STATUS_METADATA_CLASSICAL_ERROR;

            std::vector<unsigned char> numbers;
            std::vector<std::string> texts;
            if (type == SCI_METADATA_DATATYPE_ASCII) {
                for (uint32_t i = 0; i < count; ++i) texts.push_back(in.text(0));
            } else {
                numbers = readNumbers(in, count, size);
            }

            const bool isStart = name == kStartName;
            const bool isEnd = name == kEndName;
            if (!isStart && !isEnd) {
                // The record's size comes from its dimensions; a count that disagrees would
                // make it describe bytes that were never read.
                uint64_t elements = 1;
                for (int32_t i = 0; i < numDims; ++i) {
                    if (dims[i] == 0) elements = 0;
                }
                for (int32_t i = 0; i < numDims && elements != 0; ++i) {
                    elements *= dims[i];  // below 2^64: elements <= count < 2^32 before
                    if (elements > count) break;
                }
                if (elements != count) return SC_STATUS_METADATA_CLASSICAL_ERROR;

                std::vector<const char*> pointers;
                const void* data = numbers.data();
                if (type == SCI_METADATA_DATATYPE_ASCII) {
                    pointers.reserve(texts.size());
                    for (const std::string& t : texts) pointers.push_back(t.c_str());
                    data = pointers.data();
                }
                try {
                    const SCIMetadataEntry entry(name.c_str(), type, data,
                                                 static_cast<uint32_t>(numDims), dims);
                    (void)target.remove(entry.getName());
                    const SCStatus status = target.add(entry);
                    if (status != SC_STATUS_SUCCESS) return status;
                } catch (const SCUtilException& e) {
                    return e.getStatus();
                } catch (const std::bad_alloc&) {
                    return SC_STATUS_NO_MEMORY;
                }
            }
            if (isEnd) return SC_STATUS_SUCCESS;
        }
    } catch (const Malformed&) {
        return SC_STATUS_METADATA_CLASSICAL_ERROR;
    } catch (const std::bad_alloc&) {
        return SC_STATUS_METADATA_CLASSICAL_ERROR;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    }
}
