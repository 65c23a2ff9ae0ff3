#pragma once
// A packet of type 4: the few fixed fields that say how an image's coded bit planes are laid
// out, followed by the plane data themselves (which this packet never reads).
//
// Data on disk: ordering u8, plane layout u8, a 64-bit value, then the plane data. The version
// bytes of the key give the plane data's format: majorVersion 0, minorVersion 0 or 1 (the plane
// readers read minorVersion). key3 is the image id.

#include <cstdint>

#include "sid/mg3/MG3Packet.h"
#include "sid/mg3/MG3PlanesetLayout.h"

class MG3PlanesetPacket : public MG3Packet {
public:
    // The order in which the plane data list the subblocks.
    static constexpr uint8_t kOrderingPipe = 1;
    static constexpr uint8_t kOrderingSubband = 5;
    // Plane layouts.
    static constexpr uint8_t kLayoutInterleaved = 0;
    static constexpr uint8_t kLayoutDataFirst = 2;
    static constexpr uint8_t kLayoutRasterBlock = 3;

    explicit MG3PlanesetPacket(const MG3PacketType& type) : MG3Packet(type) {}

    // Same ordering, layout and value; data position 0.
    DBObject* clone() const override;
    // 2006 for unsupported version bytes (before anything is read); 2001 when a field is short
    // or the position cannot be had.
    [[nodiscard]] SCStatus read(SCIOStreamReader& reader, int64_t length) override;
    // 2014: a planeset is copied byte for byte, never written from its object.
    [[nodiscard]] SCStatus write(SCIOStreamReader& writer) override;
    // Type 4 with the same ordering, layout and value.
    bool equals(const MG3Packet& other) const override;
    // 2014.
    [[nodiscard]] virtual SCStatus notReached();

    // The first data byte: 1 pipe order, 5 subband order (0 in a new packet).
    uint8_t getOrdering() const { return m_ordering; }
    // The second data byte: 0 interleaved, 2 data-first, 3 raster-block (5 in a new packet).
    uint8_t getPlaneLayout() const { return m_planeLayout; }
    int64_t getPlanesetValue() const { return m_planesetValue; }
    // The stream position of the first plane-data byte (right after the ten fixed bytes).
    int64_t getDataPosition() const { return m_dataPosition; }
    // The length of the packet's data from its header, the ten fixed bytes included
    // (DB_LENGTH_TO_END: to the end of the stream), so a plane reader knows where the plane data
    // end.
    int64_t getDataLength() const { return m_dataLength; }

    // What the plane store needs of the packet: ordering, layout, value, where the plane data
    // begin and end (dataEnd 0: at the end of the file), the version bytes and the size of the
    // header written for this key. Valid once the packet was read.
    MG3PlanesetLayout getLayout() const;

private:
    uint8_t m_ordering = 0;
    uint8_t m_planeLayout = 5;
    int64_t m_planesetValue = 0;
    int64_t m_dataPosition = 0;
    int64_t m_dataLength = 0;
};
