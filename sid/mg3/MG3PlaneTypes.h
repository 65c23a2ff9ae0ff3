#pragma once
// The units in which the MG3 plane store names, locates and hands out coded bit planes.

#include <cstdint>

// The key of one plane slot: a plane of one band of one subblock of one subband. The all-ones
// value of a field means "any" in a request and "none" in an iterator that has run off its end.
struct MG3PlaneDesc {
    static constexpr uint32_t kAnySubblock = 0xFFFFFFFFu;
    static constexpr uint16_t kAnyBand = 0xFFFF;
    static constexpr uint8_t kAnySubband = 0xFF;
    static constexpr uint8_t kAnyPlane = 0xFF;

    uint32_t subblock = kAnySubblock; // number within its subband, row by row
    uint16_t band = kAnyBand;
    uint8_t subband = kAnySubband;
    uint8_t plane = kAnyPlane;

    MG3PlaneDesc() = default;
    MG3PlaneDesc(uint32_t subblock_, uint16_t band_, uint8_t subband_, uint8_t plane_)
        : subblock(subblock_), band(band_), subband(subband_), plane(plane_) {}

    bool operator==(const MG3PlaneDesc& o) const
    {
        return subblock == o.subblock && band == o.band && subband == o.subband && plane == o.plane;
    }
    bool operator!=(const MG3PlaneDesc& o) const { return !(*this == o); }
};

// Where a subblock's first present plane lies in the file: the position of its plane header and
// the position where its record body begins. In the interleaved layout the body follows the
// header; in the data-first layouts the two lie in different sections of the planeset.
struct MG3PlanePosition {
    uint64_t dataPosition = 0;
    uint64_t headerPosition = 0;
};

// One coded bit plane handed from the plane store to the decoder. The caller owns the records of
// a subblock (numBands x planesPerBand of them, band-major: index = band x planesPerBand + plane)
// and a record owns its data bytes when it carries kOwnsData; such bytes are allocated with
// new[] and freed when the record is cleared, refilled or destroyed. Records are not copyable.
struct MG3PlaneRecord {
    static constexpr uint8_t kHasShortValue = 0x80; // shortValue was read from the file
    static constexpr uint8_t kPresent = 0x40;       // the plane exists; the record is valid
    static constexpr uint8_t kOwnsData = 0x04;      // data was allocated for this record
    static constexpr uint8_t kRaw = 0x02;           // bits stored raw, not arithmetic-coded

    uint8_t* data = nullptr;
    uint32_t length = 0; // coded bytes at data
    uint16_t shortValue = 0;
    uint8_t flags = 0;

    MG3PlaneRecord() = default;
    ~MG3PlaneRecord() { freeData(); }
    MG3PlaneRecord(const MG3PlaneRecord&) = delete;
    MG3PlaneRecord& operator=(const MG3PlaneRecord&) = delete;

    bool isPresent() const { return (flags & kPresent) != 0; }
    bool isRaw() const { return (flags & kRaw) != 0; }
    bool hasShortValue() const { return (flags & kHasShortValue) != 0; }
    bool ownsData() const { return (flags & kOwnsData) != 0; }

    // Frees the bytes of a present record that owns them and drops the pointer, then clears the
    // present and short-value flags. The owns-data and raw flags keep their values until the
    // record is refilled.
    void clear()
    {
        if ((flags & (kPresent | kOwnsData)) == (kPresent | kOwnsData)) {
            delete[] data;
            data = nullptr;
        }
        flags = static_cast<uint8_t>(flags & ~(kHasShortValue | kPresent));
    }

private:
    void freeData()
    {
        if ((flags & kOwnsData) != 0)
            delete[] data;
        data = nullptr;
    }
};

// Clears count records (see MG3PlaneRecord::clear).
inline void clearPlaneRecords(MG3PlaneRecord* records, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        records[i].clear();
}
