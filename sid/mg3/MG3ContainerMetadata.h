#pragma once
// The metadata packets of an MG3 container: which exist (one descriptor per packet, in file
// order, made when the container opens) and their bytes.

#include <cstdint>
#include <memory>

#include "io/SCIOStreamInf.h"
#include "sid/mg3/MG3List.h"

class MG3Container;
class MG3ImageRecord;

// One metadata packet: kind (key1: 1 classical metadata records, 3 the image record), key2 and
// image id (key3).
struct MG3MetadataDesc {
    static constexpr uint32_t kKindClassical = 1;
    static constexpr uint32_t kKindImageRecord = 3;
    uint32_t kind = 0;
    uint32_t key2 = 0;
    uint32_t imageId = 0;

    bool operator==(const MG3MetadataDesc& o) const
    {
        return kind == o.kind && key2 == o.key2 && imageId == o.imageId;
    }
};

// The list of descriptors.
class MG3MetadataSupport {
public:
    explicit MG3MetadataSupport(MG3Container& container) : m_container(&container) {}

    // Loads every metadata packet (type 2) through the container and lists its descriptor; a
    // load failure is returned (a corrupt metadata packet fails the open).
    [[nodiscard]] SCStatus initialize();
    bool hasMetadata(const MG3MetadataDesc& desc) const;
    const MG3List<MG3MetadataDesc>& getDescriptors() const { return m_descriptors; }

private:
    MG3Container* m_container;
    MG3List<MG3MetadataDesc> m_descriptors;
};

class MG3ContainerMetadata {
public:
    explicit MG3ContainerMetadata(MG3Container& container) : m_container(&container) {}
    ~MG3ContainerMetadata();

    // Makes and initialises the support (2012 when memory is short).
    [[nodiscard]] SCStatus initialize();
    bool hasMetadata(const MG3MetadataDesc& desc) const;
    // Writes the packet's metadata bytes (without their length word) into target at its
    // position. 2009 when there is no such packet, or several; 2002 on a short write; the query's
    // failure otherwise. The container's stream must be open.
    [[nodiscard]] SCStatus readMetadata(const MG3MetadataDesc& desc, SCIOStreamInf& target);
    // Reads the image record (kind 3, key2 0) of the image into record; found is false, with
    // status 0, when the image has none. colorCode is the image header's SID colour code.
    [[nodiscard]] SCStatus readImageInfoRecord(uint32_t id, bool& found, MG3ImageRecord& record,
                                               uint8_t colorCode);

    const MG3MetadataSupport* getSupport() const { return m_support.get(); }

private:
    MG3Container* m_container;
    std::unique_ptr<MG3MetadataSupport> m_support;
};
