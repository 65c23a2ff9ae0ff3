#pragma once
// The packet database of one MG3 file: the file head and every packet in file order.
//
// Calling order: construct, initialize, read once (only the headers are read: each packet's key
// and where its data lie); then any number of queries, which load the packets they match on
// first use and keep them. The database owns every packet it hands out; the pointers stay valid
// as long as the database. Loading moves the stream and puts it back, so the stream must be open
// during a query; the container (MG3Container) brackets queries with its lock.

#include "sid/mg3/DB.h"
#include "sid/mg3/MG3FileVersion.h"
#include "sid/mg3/MG3List.h"
#include "sid/mg3/MG3Packet.h"
#include "sid/mg3/MG3PacketType.h"

class MG3PacketDB : public DB {
public:
    // (query key, stored key); null means matchPacketKeys.
    using PacketMatcher = bool (*)(const MG3PacketType& key, const MG3PacketType& other);

    MG3PacketDB() = default;

    // Set-up hook; 0.
    [[nodiscard]] SCStatus initialize();

    // The file head, then the packet headers to the end of the stream. 2001 for a short head or
    // header, 2006 for a wrong magic, an unsupported version or reserved header bits; a file of
    // just the head is an empty database.
    [[nodiscard]] SCStatus read(SCIOStreamReader& reader) override;
    // The file head, then every packet (see DB::write).
    [[nodiscard]] SCStatus write(SCIOStreamReader& writer) override;
    DBObjectType* createType() const override;
    DBObject* createObject(const DBObjectType& key) const override;

    // The single packet whose key matches, loaded; out stays null (status 0) when none or
    // several match. A load failure is returned (2010 for a type this system has no class for).
    [[nodiscard]] SCStatus findPacket(const MG3PacketType& key, PacketMatcher matcher, MG3Packet*& out);
    // Appends every matching packet in file order, loading each; the first load failure is
    // returned (the packets appended before it stay).
    [[nodiscard]] SCStatus findPackets(const MG3PacketType& key, PacketMatcher matcher,
                                       MG3List<MG3Packet*>& out);

    const MG3FileVersion& getVersion() const { return m_version; }
    void setVersion(const MG3FileVersion& version) { m_version = version; }

private:
    MG3FileVersion m_version;
};
