#pragma once
// The container of one MG3 file: it owns the file's packet database and offers what the readers
// need of it: the list of images, packet queries made under one lock (the objects of one file
// share its stream), and the metadata packets.
//
// Calling order: construct, initialize once (a second call gives 2010), then queries and
// metadata reads any number of times. A container whose initialize failed must only be
// destroyed.

#include <cstdint>
#include <memory>
#include <mutex>

#include "sid/mg3/MG3List.h"
#include "sid/mg3/MG3Packet.h"
#include "sid/mg3/MG3PacketDB.h"

class MG3ContainerMetadata;

// One image of the file: its id (key3 of the packet that announced it) and how it is decoded.
struct MG3ImageDesc {
    static constexpr int32_t kKindMG3 = 2; // announced by a header packet (type 1)
    static constexpr int32_t kKindMG2 = 3; // an embedded MG2 file (type 7)
    uint32_t id = 0;
    int32_t kind = 0;
};

// The container's lock: held for the whole of one packet query, loading included.
class MG3CriticalSection {
public:
    // 3010 when already initialised.
    [[nodiscard]] SCStatus initialize();
    // 3010 (and no locking) when never initialised.
    [[nodiscard]] SCStatus enter();
    [[nodiscard]] SCStatus leave();
    bool isInitialized() const { return m_initialized; }

private:
    bool m_initialized = false;
    std::mutex m_mutex;
};

class MG3Container {
public:
    MG3Container();
    virtual ~MG3Container();
    MG3Container(const MG3Container&) = delete;
    MG3Container& operator=(const MG3Container&) = delete;

    // Sets up the lock and the database, reads the packets (readPackets), builds the image list
    // from the packet keys (no packet is loaded for it) and loads every metadata packet. 2010 on
    // a second call, 2012 when memory is short, the database's failures unchanged.
    [[nodiscard]] virtual SCStatus initialize();
    // Fills the database from the file.
    [[nodiscard]] virtual SCStatus readPackets() = 0;

    // The database queries (matchPacketKeys), each made while holding the lock. The database
    // keeps ownership of the packets. The file stream must be open around them.
    [[nodiscard]] SCStatus findPacket(const MG3PacketType& key, MG3Packet*& out);
    [[nodiscard]] SCStatus findPackets(const MG3PacketType& key, MG3List<MG3Packet*>& out);

    // The images in order of first appearance; for an id announced by several packets the first
    // decides the kind. Empty before initialize.
    const MG3List<MG3ImageDesc>& getImageList() const { return m_images; }
    // 2009 when no image has the id.
    [[nodiscard]] SCStatus getImageDesc(uint32_t id, MG3ImageDesc& out) const;
    // The four version bytes of the file head (3, 0, 26, 116 before initialize).
    void getVersion(uint8_t& b0, uint8_t& b1, uint8_t& b2, uint8_t& b3) const;
    // Null before initialize.
    MG3ContainerMetadata* getMetadataSupport() const { return m_metadata.get(); }

protected:
    // Null before initialize.
    MG3PacketDB* getPacketDB() const { return m_db.get(); }

private:
    [[nodiscard]] SCStatus buildImageList();

    std::unique_ptr<MG3PacketDB> m_db;
    bool m_initializeCalled = false;
    MG3List<MG3ImageDesc> m_images;
    std::unique_ptr<MG3CriticalSection> m_lock;
    std::unique_ptr<MG3ContainerMetadata> m_metadata;
};
