#pragma once
// The MG3 container over one seekable file stream. It reads the packets through that stream,
// leaves the stream closed between accesses unless told to keep it open, and cuts out the bytes
// of an embedded MG2 image as a sub-stream.
//
// Every object that reads through the container's stream (image source, plane source, metadata
// reads) brackets its work with openStream and closeStream.

#include <cstdint>

#include "io/SCIOStreamInf.h"
#include "io/SCIOSubStream.h"
#include "sid/mg3/MG3Container.h"

class MG3FileSimpleContainer : public MG3Container {
public:
    // The stream is not owned (its owner closes and deletes it after the container).
    // keepOpen: the stream stays open between accesses (stream usage 2).
    MG3FileSimpleContainer(SCIOStreamInf* stream, bool keepOpen);

    // Opens the stream when needed, reads the whole container from the start of the stream and,
    // unless keepOpen, closes the stream again. A failure of the container is returned with the
    // stream left as it is (its owner closes it); 2010 without a stream.
    [[nodiscard]] SCStatus initialize() override;
    // The database from the start of the stream.
    [[nodiscard]] SCStatus readPackets() override;

    // Opens the stream unless it is open.
    [[nodiscard]] SCStatus openStream();
    // Closes the stream unless keepOpen is set or it is closed.
    [[nodiscard]] SCStatus closeStream();
    // A duplicate of the file stream, owned by the caller (open at the same position when the
    // stream is open); null on failure.
    SCIOStreamInf* duplicateStream();
    // The file's size; -1 when the open stream cannot tell; 0 when the closed stream cannot be
    // opened or closed again.
    int64_t getFileSize();
    // A window on a duplicate of the file stream (owned by the window) over the data of the
    // image's embedded MG2 packet (7, 0, 0, id): offset 0 is the MG2 file's first byte. The
    // caller owns out. 2009 when there is no such packet or several, 1 when the stream cannot be
    // duplicated, 2012 when memory is short.
    [[nodiscard]] SCStatus openMG2Substream(uint32_t id, SCIOSubStream*& out);

    SCIOStreamInf* getStream() const { return m_stream; }
    bool keepsStreamOpen() const { return m_keepOpen; }

private:
    SCIOStreamInf* m_stream;
    bool m_keepOpen;
};
