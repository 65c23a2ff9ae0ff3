#pragma once
// An MG3 packet database read from file bytes held in memory, for tests that look at the packets
// of a file from the test writers.

#include <cstdint>
#include <memory>
#include <vector>

#include "io/SCIODynamicMemStream.h"
#include "sid/mg3/MG3PacketDB.h"

// Puts bytes in a new memory stream and reads db (not yet initialised) from it; the status of
// initialising or of reading, whichever fails first. The database keeps reading packets from the
// stream, so the stream must outlive it.
[[nodiscard]] SCStatus readMG3PacketDB(const std::vector<uint8_t>& bytes, std::unique_ptr<SCIODynamicMemStream>& stream,
                                       MG3PacketDB& db);

// A database with the stream it reads from (declared first, so it outlives the database).
struct MG3OpenedPacketDB {
    std::unique_ptr<SCIODynamicMemStream> stream;
    MG3PacketDB db;
    SCStatus status = 0;

    explicit MG3OpenedPacketDB(const std::vector<uint8_t>& bytes) : status(readMG3PacketDB(bytes, stream, db)) {}
};
