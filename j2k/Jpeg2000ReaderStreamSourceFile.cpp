// The file-specification set-up of Jpeg2000ReaderStreamSource, apart from the stream set-up so
// that users of memory streams alone do not pull in the file streams.

#include <new>

#include "core/SCIGeoCoord.h"
#include "io/SCFileSpec.h"
#include "io/SCFileSystem.h"
#include "io/SCIOFileStream.h"
#include "j2k/J2KStatus.h"
#include "j2k/Jpeg2000ReaderSource.h"

namespace {
// The world file beside the image, set up for reading but left closed (whoever reads it opens
// and closes it), or null when there is none.
SCIOStreamInf* findWorldFile(const SCFileSpec& file) {
    SCIOStreamInf* stream = SCIGeoCoord::openWorldFile(file);
    if (stream != nullptr) (void)stream->close();
    return stream;
}
}  // namespace

SCStatus Jpeg2000ReaderStreamSource::initialize(const SCFileSpec& file, bool useWorldFile) {
    // One image per source: a second set-up would orphan the streams of the first.
    if (m_stream != nullptr) return SC_STATUS_FAILURE;
    try {
        if (!fileExists(file)) return SC_STATUS_JP2_FILE_NOT_FOUND;
        std::unique_ptr<SCIOFileStream> stream(new SCIOFileStream);
        if (stream->initialize(file, "rb") != SC_STATUS_SUCCESS ||
            stream->open() != SC_STATUS_SUCCESS)
            return SC_STATUS_JP2_FILE_READ;
        m_stream = stream.release();
        m_ownsStream = true;
        if (useWorldFile) m_ownedWorldStream = findWorldFile(file);
        return initialize(m_stream, m_ownedWorldStream);
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}
