/*
 * Two helpers for packet bodies: a comparison that stops at a shared zero byte, and a read that
 * checks the claimed size against the packet and the stream before it allocates.
 */
#include "sid/mg3/MG3Packet.h"

#include <cstring>
#include <new>

#include "sid/mg3/MG3Status.h"

bool mg3TextEqual(const uint8_t* a, const uint8_t* b, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
        // Bytes after the shared zero are ignored: 41 00 05 equals 41 00 09 at length 3.
        if (a[i] == 0)
            return true;
    }
    return true;
}

SCStatus mg3ReadPacketBytes(SCIOStreamReader& reader, uint64_t count, int64_t limit,
                            std::unique_ptr<uint8_t[]>& out)
{
    out.reset();
    // A negative limit means no packet bound; the 32-bit check keeps the cast for readBytes
    // lossless.
    if (count > UINT32_MAX || (limit >= 0 && count > uint64_t(limit)))
        return MG3_STATUS_READ_ERROR;
    int64_t available = 0;
    SCStatus status = dbBytesToEnd(reader.getStream(), available);
    if (status != SC_STATUS_SUCCESS)
        return status;
    if (count > uint64_t(available))
        return MG3_STATUS_READ_ERROR;
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[count ? count : 1]);
    if (!bytes)
        return MG3_STATUS_OUT_OF_MEMORY;
    if (count && !reader.readBytes(bytes.get(), uint32_t(count)))
        return MG3_STATUS_READ_ERROR;
    out = std::move(bytes);
    return SC_STATUS_SUCCESS;
}
