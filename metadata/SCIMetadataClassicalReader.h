#pragma once
// Reader of classical metadata: the big-endian record stream that SID MG2 files, MG3 metadata
// packets and one kind of JPEG 2000 uuid box carry.
//
// Layout (all integers big-endian, no padding): a signed 16-bit version (at most 1) and a
// second 16-bit word; then records until one named "IMAGE::EOM" or an empty name. A record
// is a 4-byte lead word (skipped), a zero-terminated name of at most 99 characters, a 4-byte
// type code (1 uint8, 2 uint16, 3 uint32, 5 text, 6 float32, 7 float64, 8 sint8, 9 sint16,
// 10 sint32), a 4-byte element count, a 4-byte number of dimensions (0 to 10), the
// dimensions (4 bytes each) and the elements (texts zero-terminated).

#include "core/SCUtilException.h"
#include "metadata/SCIMetadataReader.h"

class SCIOStreamInf;

// Neither source nor target is owned. The caller opens and positions the stream before the
// read and closes it after; the reader neither opens, positions nor closes it.
class SCIMetadataClassicalReader : public SCIMetadataReader {
public:
    SCIMetadataClassicalReader(SCIMetadataDatabase& target, SCIOStreamInf& source) noexcept
        : SCIMetadataReader(target), m_source(&source) {}
    ~SCIMetadataClassicalReader() override;

    // Reads from the source's current position. Each record becomes one entry of the target,
    // replacing a record of the same name (also one that was there before the read);
    // "IMAGE::SOM" records are dropped; "IMAGE::EOM" ends the read after its fields, and
    // nothing after it is read. 50505 for every malformed or truncated stream: a version above
    // 1, a name over 99 characters, a bad number of dimensions, an unsupported type, an
    // element count that differs from the product of the dimensions or claims more bytes than
    // the stream has left, a short read, memory exhausted while reading the data. A failing
    // add ends the read with the database's status (8). Records added before a failure stay.
    [[nodiscard]] SCStatus read() override;

private:
    SCIOStreamInf* m_source;
};
