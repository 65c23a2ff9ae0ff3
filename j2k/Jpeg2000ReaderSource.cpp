/*
 * Turns an image stream into a list of codestream windows, one codec slot per window and, for the
 * JP2 family, a list of metadata boxes. The stream source's initialize() opens the stream,
 * measures it and detects its kind; setUp() in the base then fills the tables and closes the file.
 * Afterwards openCodestream() and readUUIDBoxData() each reopen the file, do their work and close
 * it again, also when the work failed. The free functions expect an open stream and leave closing
 * it to their caller.
 */
#include "j2k/Jpeg2000ReaderSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "j2k/J2KStatus.h"

const uint8_t kJ2KSignatureBox[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                      0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
const uint8_t kJ2KCodestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

SCStatus detectJpeg2000Kind(SCIOStreamInf& stream, Jpeg2000Kind& kind) {
    kind = Jpeg2000Kind::Unknown;
    const int64_t start = stream.tell();
    if (start < 0) return SC_STATUS_JP2_FILE_READ;
    uint8_t bytes[12];
    const uint32_t n = stream.read(bytes, sizeof bytes);
    // A short read at the end of a short file is no error; one that is not at the end is.
    const bool failed = n < sizeof bytes && !stream.isEOF();
    // The seek stands first in the condition, so the position is restored even after a failed
    // read. A 6-byte file gives n = 6 at the end of the stream, which is no failure, and only the
    // 4-byte test below can match it.
    if (stream.seek(start, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS || failed)
        return SC_STATUS_JP2_FILE_READ;
    if (n == sizeof bytes && std::memcmp(bytes, kJ2KSignatureBox, sizeof bytes) == 0)
        kind = Jpeg2000Kind::JP2Family;
    else if (n >= 4 && std::memcmp(bytes, kJ2KCodestreamStart, 4) == 0)
        kind = Jpeg2000Kind::RawCodestream;
    return SC_STATUS_SUCCESS;
}

bool matchJ2KUUID(const uint8_t* a, const uint8_t* b) {
    for (int i = 0; i < 16; ++i) {
        if (a[i] == 0 && b[i] == 0) return true;
        if (a[i] != b[i]) return false;
    }
    return true;
}

// On a match the box is left positioned just after the 16 id bytes, so findUUIDBox() gets the rest
// as data. A box of another type is refused before anything is read from it.
SCStatus matchUUIDBox(J2KInputBox& box, const uint8_t id[16]) {
    if (!box.exists() || box.getType() != J2K_BOX_UUID) return SC_STATUS_JP2_UUID_NOT_FOUND;
    uint8_t read[16];
    if (box.read(read, 16) != 16) {
        box.close();
        return SC_STATUS_JP2_METADATA_READ;
    }
    return matchJ2KUUID(read, id) ? SC_STATUS_SUCCESS : SC_STATUS_JP2_UUID_NOT_FOUND;
}

SCStatus findUUIDBox(SCIOStreamInf* stream, int64_t fileLength, const uint8_t id[16],
                     std::vector<uint8_t>& data) {
    J2KInputBox box;
    SCStatus status = box.openFirst(stream, fileLength);
    if (status != SC_STATUS_SUCCESS) return status;
    while (box.exists()) {
        status = matchUUIDBox(box, id);
        if (status == SC_STATUS_SUCCESS) {
            status = readWholeBox(box, data);
            box.close();
            return status;
        }
        // Only "not found" lets the walk go on to the next box; a read failure ends the search,
        // even if a later box would match.
        if (status != SC_STATUS_JP2_UUID_NOT_FOUND) return status;
        status = box.openNext();
        if (status != SC_STATUS_SUCCESS) return status;
    }
    return SC_STATUS_JP2_UUID_NOT_FOUND;
}

Jpeg2000ReaderSource::Jpeg2000ReaderSource() = default;

Jpeg2000ReaderSource::~Jpeg2000ReaderSource() = default;

void Jpeg2000ReaderSource::releaseCodestreams() {
    m_codecs.clear();
}

// The order matters: m_length and m_compressed are set before readBoxes(), which uses both, and
// m_windows is filled before the codec slots are counted from it.
SCStatus Jpeg2000ReaderSource::setUp(SCIOStreamInf* stream, Jpeg2000Kind kind, int64_t length) {
    try {
        m_compressed.reset(new Jpeg2000CompressedSource(stream));
        m_control.reset(new Jpeg2000CompressedSourceControl(stream, false));
        m_length = length;
        m_codecs.clear();
        m_windows.clear();
        m_boxes.reset();
        (void)m_control->reopen();
        if (kind == Jpeg2000Kind::RawCodestream) {
            m_isJP2Family = false;
            // The whole file is the one window, so a raw codestream has index 0 and a count of 1.
            m_windows.push_back({0, length});
        } else {
            m_isJP2Family = true;
            SCStatus status = readJ2KFileStructure(*stream, length, m_structure);
            if (status != SC_STATUS_SUCCESS) return status;
            m_windows = m_structure.codestreams;
        }
        m_numCodestreams = static_cast<uint32_t>(m_windows.size());
        m_codecs.resize(m_numCodestreams);
        if (m_isJP2Family) {
            // Only JP2-family files get a list, so getNumBoxes() is 0 for a raw codestream and the
            // manager looks for no uuid metadata there.
            m_boxes.reset(new JPXBoxList);
            SCStatus status = readBoxes();
            if (status != SC_STATUS_SUCCESS) return status;
        }
        return m_control->close();
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

SCStatus Jpeg2000ReaderSource::openCodestream(int i) {
    if (i < 0 || static_cast<uint32_t>(i) >= m_numCodestreams) return SC_STATUS_JP2_INVALID_CODESTREAM;
    if (m_codecs[i]) return SC_STATUS_SUCCESS;
    SCStatus status = m_control->reopen();
    if (status != SC_STATUS_SUCCESS) return status;
    std::unique_ptr<J2KCodec> codec;
    status = J2KCodec::create(m_compressed->getStream(), m_windows[i], J2KDecodeSettings(), codec);
    // Closed before the status is tested, so a codec that could not be made does not leave the
    // file open. The codec's error wins over the close's; when only the close failed, the codec is
    // still kept and the close's status returned.
    SCStatus closed = m_control->close();
    if (status != SC_STATUS_SUCCESS) return status;
    m_codecs[i] = std::move(codec);
    return closed;
}

// An index out of range or a codec already freed is accepted. The window stays, so
// openCodestream() can make the codec again.
SCStatus Jpeg2000ReaderSource::closeCodestream(int i) {
    if (i >= 0 && static_cast<uint32_t>(i) < m_codecs.size()) m_codecs[i].reset();
    return SC_STATUS_SUCCESS;
}

SCStatus Jpeg2000ReaderSource::prepareDecode(int) { return SC_STATUS_SUCCESS; }

J2KCodec* Jpeg2000ReaderSource::getCodestream(int i) const {
    if (i < 0 || static_cast<uint32_t>(i) >= m_codecs.size()) return nullptr;
    return m_codecs[i].get();
}

SCStatus Jpeg2000ReaderSource::readBoxes() {
    if (!m_boxes || !m_compressed) return SC_STATUS_SUCCESS;
    try {
        J2KInputBox box;
        SCStatus status = box.openFirst(m_compressed->getStream(), m_length);
        // The first box is the signature box, which holds nothing to keep.
        while (status == SC_STATUS_SUCCESS && box.exists()) {
            // Advancing before reading is what skips the signature box. With signature, file type
            // and uuid boxes, the first pass reads the file type box, which gives no object, the
            // second appends the uuid box, and the third finds no box and leaves with success.
            status = box.openNext();
            if (status != SC_STATUS_SUCCESS || !box.exists()) break;
            std::unique_ptr<JPXBox> object;
            status = readBox(box, object);
            if (status == SC_STATUS_SUCCESS && object) m_boxes->append(std::move(object));
        }
        return status;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

SCStatus Jpeg2000ReaderSource::readBox(J2KInputBox& box, std::unique_ptr<JPXBox>& out) {
    out.reset();
    try {
        std::unique_ptr<JPXBox> object;
        switch (box.getType()) {
        // Each sub-box goes through readBox() again, so nested associations build a tree. One
        // child that fails makes the whole association fail, and out stays null.
        case J2K_BOX_ASOC: {
            std::unique_ptr<JPXBoxAssoc> assoc(new JPXBoxAssoc);
            J2KInputBox sub;
            SCStatus status = sub.openFirstSubBox(box);
            if (status != SC_STATUS_SUCCESS) return status;
            if (sub.exists()) {
                std::unique_ptr<JPXBox> child;
                status = readBox(sub, child);
                if (status != SC_STATUS_SUCCESS) return status;
                // The first sub-box is passed on even when its type is not kept and child is null;
                // from the second on, null children are dropped.
                assoc->setFirstChild(std::move(child));
                for (;;) {
                    status = sub.openNext();
                    if (status != SC_STATUS_SUCCESS) return status;
                    if (!sub.exists()) break;
                    status = readBox(sub, child);
                    if (status != SC_STATUS_SUCCESS) return status;
                    if (child) assoc->appendChild(std::move(child));
                }
            }
            out = std::move(assoc);
            return SC_STATUS_SUCCESS;
        }
        case J2K_BOX_LABEL: object.reset(new JPXBoxLabel); break;
        case J2K_BOX_NLST: object.reset(new JPXBoxNList); break;
        case J2K_BOX_UUID: object.reset(new JPXBoxUUID); break;
        case J2K_BOX_XML: object.reset(new JPXBoxXML); break;
        // A type not listed is no error: out stays null and readBoxes() passes over it.
        default: return SC_STATUS_SUCCESS;
        }
        SCStatus status = object->read(box);
        if (status != SC_STATUS_SUCCESS) return status;
        out = std::move(object);
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

SCStatus Jpeg2000ReaderSource::readUUIDBoxData(const uint8_t id[16], std::vector<uint8_t>& data) {
    data.clear();
    // A raw codestream has no boxes, and before the set-up m_control is null; both count as not
    // found.
    if (!m_isJP2Family || !m_control) return SC_STATUS_JP2_UUID_NOT_FOUND;
    SCStatus status = m_control->reopen();
    if (status != SC_STATUS_SUCCESS) return status;
    status = findUUIDBox(m_compressed->getStream(), m_length, id, data);
    SCStatus closed = m_control->close();
    if (status != SC_STATUS_SUCCESS) {
        data.clear();
        // A failed close outranks the search result, even "not found".
        return closed != SC_STATUS_SUCCESS ? closed : status;
    }
    return closed;
}

SCStatus Jpeg2000ReaderSource::readUUIDBox(const uint8_t id[16], SCIOStreamInf& out) {
    std::vector<uint8_t> data;
    // The payload is held in memory first, so the image file is closed again before the writing
    // starts, and out is untouched when the box is absent.
    SCStatus status = readUUIDBoxData(id, data);
    if (status != SC_STATUS_SUCCESS) return status;
    size_t done = 0;
    while (done < data.size()) {
        // Keeps each count within 32 bits: 2,500,000,000 bytes go out as two chunks of
        // 1,073,741,824 and one of 352,516,352.
        uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(data.size() - done, 1u << 30));
        if (out.write(data.data() + done, chunk) != chunk) {
            SCStatus error = out.getLastError();
            return error != SC_STATUS_SUCCESS ? error : SC_STATUS_FAILURE;
        }
        done += chunk;
    }
    return SC_STATUS_SUCCESS;
}

Jpeg2000ReaderStreamSource::Jpeg2000ReaderStreamSource() = default;

// The codecs go first because they read from m_stream, and the base would free them only after
// this destructor had deleted it. A stream that is not owned is closed but not deleted.
Jpeg2000ReaderStreamSource::~Jpeg2000ReaderStreamSource() {
    releaseCodestreams();
    if (m_stream != nullptr) {
        if (m_stream->isOpen()) (void)m_stream->close();
        if (m_ownsStream) delete m_stream;
    }
    if (m_ownedWorldStream != nullptr) {
        if (m_ownedWorldStream->isOpen()) (void)m_ownedWorldStream->close();
        delete m_ownedWorldStream;
    }
}

const char* Jpeg2000ReaderStreamSource::getID() const {
    return m_stream != nullptr ? m_stream->getID() : nullptr;
}

SCStatus Jpeg2000ReaderStreamSource::initialize(SCIOStreamInf* stream, SCIOStreamInf* worldStream) {
    if (stream == nullptr) return SC_STATUS_JP2_FILE_READ;
    // A different stream belongs to the caller; giving the one already held keeps m_ownsStream as
    // it is.
    if (stream != m_stream) {
        m_stream = stream;
        m_ownsStream = false;
    }
    m_worldStream = worldStream;
    if (!stream->isOpen() && (stream->open() != SC_STATUS_SUCCESS || !stream->isOpen()))
        return SC_STATUS_JP2_FILE_READ;
    // Kept here for getSize(); the base has a private m_length of its own, which setUp() fills
    // from its argument.
    m_length = getStreamSize(*stream);
    if (m_length < 0) return SC_STATUS_JP2_FILE_READ;
    Jpeg2000Kind kind = Jpeg2000Kind::Unknown;
    SCStatus status = detectJpeg2000Kind(*stream, kind);
    if (status != SC_STATUS_SUCCESS) return status;
    if (kind == Jpeg2000Kind::Unknown) return SC_STATUS_JP2_NOT_JPEG2000;
    return setUp(stream, kind, m_length);
}
