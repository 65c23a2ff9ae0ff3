/*
 * Reads, writes and checks the fixed head that identifies the file format and its version.
 */
#include "sid/mg3/MG3FileVersion.h"

#include <cstring>

#include "sid/mg3/MG3Status.h"

SCStatus MG3FileVersion::read(SCIOStreamInf& stream)
{
    uint8_t head[8];
    if (stream.read(head, 8) != 8)
        return MG3_STATUS_READ_ERROR;
    // Copied before the checks, so a caller can still show the version of a refused file.
    std::memcpy(m_bytes, head + 4, 4);
    if (std::memcmp(head, "msid", 4) != 0 || !isSupported())
        return MG3_STATUS_BAD_VERSION;
    return SC_STATUS_SUCCESS;
}

SCStatus MG3FileVersion::write(SCIOStreamInf& stream) const
{
    uint8_t head[8] = {'m', 's', 'i', 'd', m_bytes[0], m_bytes[1], m_bytes[2], m_bytes[3]};
    return stream.write(head, 8) == 8 ? SC_STATUS_SUCCESS : MG3_STATUS_WRITE_ERROR;
}

bool MG3FileVersion::isSupported() const
{
    // As a signed byte 116 passes and 117 fails, while 0x80 is -128 and passes.
    return m_bytes[0] == 3 && m_bytes[1] == 0 && m_bytes[2] == 26 && int8_t(m_bytes[3]) <= 116;
}
