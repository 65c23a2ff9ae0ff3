#pragma once
// A packet of type 1: the flag word and image information of one image (key3 is its id).
//
// Data on disk (big-endian):
//   flag word   8 bytes; bit 2: every present plane carries a 16-bit value; bit 15: a crop
//               window follows the image information; bit 17: incomplete header (refused);
//               bits 0, 6, 8-14 and 18-63 must be 0; the others are ignored
//   image information, 32 bytes: width u32, height u32, levels u8, bands u16, planes per band
//               u8, subblock size u16, sample precision u8, minimum i32, maximum i32, colour
//               code u8, infoByte1 u8, colour transform u8, infoWord3 u32, infoByte2 u8,
//               infoByte3 u8 (1 to 5)
//   crop window (bit 15 only): x0, y0, x1, y1 u32 (inclusive, full-image pixels), level u8
// Both version bytes of the key must be 0.

#include <cstdint>
#include <memory>

#include "sid/mg3/MG3ImageInfo.h"
#include "sid/mg3/MG3Packet.h"

class MG3HeaderPacket : public MG3Packet {
public:
    static constexpr uint64_t kFlagShortValues = 1ull << 2;
    static constexpr uint64_t kFlagCropWindow = 1ull << 15;
    static constexpr uint64_t kFlagIncomplete = 1ull << 17;
    // Bits a reader refuses (2006) before it reads the image information.
    static constexpr uint64_t kRefusedFlags = 1ull | 1ull << 6 | 0x7Full << 8 | ~((1ull << 18) - 1);
    static constexpr uint64_t kNewFlags = 6;

    explicit MG3HeaderPacket(const MG3PacketType& type) : MG3Packet(type) {}
    ~MG3HeaderPacket() override;

    // A copy owning a copy of the image information; null when memory is short.
    DBObject* clone() const override;
    // 2001 on a short read and for image information this system cannot lay out (version bytes
    // non-zero, infoByte3 outside 1 to 5, sizes and counts that MG3ImageInfo::checkHeaderValues
    // refuses); 2006 for refused flag bits and, after the whole packet was read, for bit 17;
    // 2005 for a crop window outside the image or a crop level above the levels; 8 when memory
    // is short.
    [[nodiscard]] SCStatus read(SCIOStreamReader& reader, int64_t length) override;
    // Flag word (bit 2 from the image information), image information and, with bit 15, the
    // crop window. 2002 on a short write, 2014 when bit 17 is set, 2010 without image
    // information.
    [[nodiscard]] SCStatus write(SCIOStreamReader& writer) override;
    // Type 1 with the same incomplete state, flag word and equal image information.
    bool equals(const MG3Packet& other) const override;

    // Null until the packet was read or given one; owned by the packet when it owns it.
    const MG3ImageInfo* getImageInfo() const { return m_info; }
    // Sets bit 15 when the information is cropped.
    void setImageInfo(MG3ImageInfo* info, bool owns);
    void setIncomplete(bool incomplete);
    bool isIncomplete() const { return m_incomplete; }
    uint64_t getHeaderFlags() const { return m_headerFlags; }
    void setHeaderFlags(uint64_t flags) { m_headerFlags = flags; }

    // Reads the 32-byte image information; false for non-zero version bytes, a short field,
    // infoByte3 outside 1 to 5 or values MG3ImageInfo refuses. Throws SCUtilException with 8
    // when memory is short. out is owned by the caller.
    static bool readImageInfo(SCIOStreamReader& reader, uint8_t majorVersion, uint8_t minorVersion,
                              uint32_t imageId, MG3ImageInfo*& out);
    // The fifteen fields, the precision from the data-type code; false on a short write.
    static bool writeImageInfo(const MG3ImageInfo& info, SCIOStreamReader& writer);

private:
    void releaseInfo();

    MG3ImageInfo* m_info = nullptr;
    bool m_ownsInfo = false;
    bool m_incomplete = false;
    uint64_t m_headerFlags = kNewFlags;
};
