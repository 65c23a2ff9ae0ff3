#pragma once
// The plane readers of the three layouts of plane data in a planeset, and their factory.
//
// Layout 0, interleaved: from the data start the headers of all slots in slot order, each present
// plane's body right after its header.
// Layout 2, data-first: at the data start an offset (u32 in the 32-bit header form, u64 in the
// 64-bit form), then the bodies of all present planes back to back in slot order; the headers of
// all slots follow in a section of their own at data start - 10 + offset (64-bit form: the offset
// counts from the planeset body's first byte) or data start - 10 + offset - the planeset key's
// header size (32-bit form: it counts from the packet's first header byte).
// Layout 3, raster-block: a u64 block count, then that many data-first sections one after another,
// each beginning right after the previous one's last header and listing every slot.
// Every scan must account for exactly planes x bands x subblocks slots.

#include <cstdint>
#include <memory>

#include "sid/mg3/MG3FilePlaneReader.h"

class MG3InterleavedPlaneReader final : public MG3FilePlaneReader {
public:
    [[nodiscard]] SCStatus readSubblockPlanes(const MG3PlanePosition& position, const MG3PlaneDesc& start,
                                              MG3PlaneRecord* records) override;
    [[nodiscard]] SCStatus scanForPlanes(MG3FilePlaneStore& store, uint64_t dataStart) override;
    // 2015: interleaved planes have no partial tables.
    [[nodiscard]] SCStatus findSubblockStart(const MG3PlaneDesc& start, uint64_t headerPosition,
                                             uint64_t dataPosition, uint32_t target, MG3PlaneDesc& result,
                                             uint64_t& resultHeaderPosition, uint64_t& resultDataPosition) override;

private:
    friend MG3FilePlaneReader* createPlaneReader(const MG3ImageInfo*, const MG3PlanesetLayout&, SCIOStreamInf*,
                                                 bool, bool, bool, bool);
    using MG3FilePlaneReader::MG3FilePlaneReader;
};

class MG3DataFirstPlaneReader : public MG3FilePlaneReader {
public:
    [[nodiscard]] SCStatus readSubblockPlanes(const MG3PlanePosition& position, const MG3PlaneDesc& start,
                                              MG3PlaneRecord* records) override;
    [[nodiscard]] SCStatus scanForPlanes(MG3FilePlaneStore& store, uint64_t dataStart) override;
    // Walks the header section from a subblock start and stops at the first slot of target, so a
    // target reached right after a present last plane of the previous subblock starts there.
    [[nodiscard]] SCStatus findSubblockStart(const MG3PlaneDesc& start, uint64_t headerPosition,
                                             uint64_t dataPosition, uint32_t target, MG3PlaneDesc& result,
                                             uint64_t& resultHeaderPosition, uint64_t& resultDataPosition) override;

protected:
    friend MG3FilePlaneReader* createPlaneReader(const MG3ImageInfo*, const MG3PlanesetLayout&, SCIOStreamInf*,
                                                 bool, bool, bool, bool);
    using MG3FilePlaneReader::MG3FilePlaneReader;
    [[nodiscard]] bool makeArrays();
    // One data-first section from `begin` (the data start, or a block's first byte). sectionEnd
    // is the position just after its last header.
    [[nodiscard]] SCStatus scanSection(MG3FilePlaneStore& store, uint64_t begin, uint64_t& sectionEnd);

private:
    std::unique_ptr<uint32_t[]> m_lengths;
    std::unique_ptr<uint8_t[]> m_present;
    std::unique_ptr<uint8_t[]> m_raw;
};

class MG3RasterBlockPlaneReader final : public MG3DataFirstPlaneReader {
public:
    [[nodiscard]] SCStatus scanForPlanes(MG3FilePlaneStore& store, uint64_t dataStart) override;
    // 2015: raster-block planes have no partial tables.
    [[nodiscard]] SCStatus findSubblockStart(const MG3PlaneDesc& start, uint64_t headerPosition,
                                             uint64_t dataPosition, uint32_t target, MG3PlaneDesc& result,
                                             uint64_t& resultHeaderPosition, uint64_t& resultDataPosition) override;

private:
    friend MG3FilePlaneReader* createPlaneReader(const MG3ImageInfo*, const MG3PlanesetLayout&, SCIOStreamInf*,
                                                 bool, bool, bool, bool);
    using MG3DataFirstPlaneReader::MG3DataFirstPlaneReader;
};

// The reader for the planeset's layout byte: 0 interleaved (one read-ahead window per subband when
// useWindows is set, none otherwise), 2 data-first (window 0 for headers always, one per subband for
// bodies with useWindows), 3 raster-block (always windows). Null for any other layout or when
// memory is short; the stream is then not taken. info (not owned) must outlive the reader.
MG3FilePlaneReader* createPlaneReader(const MG3ImageInfo* info, const MG3PlanesetLayout& planeset,
                                      SCIOStreamInf* stream, bool ownsStream, bool shortValueFlag, bool keepOpen,
                                      bool useWindows);
