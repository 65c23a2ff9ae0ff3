/*
 * Wraps the bytes in a new stream, initialises the database, and reads the packets only if that
 * succeeded, returning the first failing status.
 */
#include "support/MG3OpenedPacketDB.h"

#include "io/SCIOStreamReader.h"
#include "support/ByteWriter.h"

SCStatus readMG3PacketDB(const std::vector<uint8_t>& bytes, std::unique_ptr<SCIODynamicMemStream>& stream,
                         MG3PacketDB& db)
{
    stream = makeMemStream(bytes);
    SCIOStreamReader reader(*stream);
    SCStatus status = db.initialize();
    if (status == 0)
        status = db.read(reader);
    return status;
}
