#pragma once
// The source of a JPEG 2000 reader: the image file (a raw codestream or a file of the JP2
// family), its codestreams and its metadata boxes.
//
// Jpeg2000ReaderStreamSource opens the image (by file specification or over given streams),
// tells a raw codestream from a JP2/JPX file, reads the file structure and the top-level
// metadata boxes ("asoc", "lbl ", "nlst", "uuid", "xml ") and, on request, opens a codec for
// codestream i (openCodestream), which reads that codestream's main header. The file is
// closed between accesses (Jpeg2000CompressedSourceControl, keep-open false).
//
// The world file beside an image is not read here: getWorldFileStream() gives a stream that
// is set up but closed; the one who reads it opens it and closes it again. A world file that
// exists but does not open is taken as none.
//
// Statuses: 50950 file not found, 50951 the file does not read, 50952 not JPEG 2000, 50954 a
// codestream index out of range, 50905 with OpenJPEG's text for a codestream header that does
// not decode, 50910/50911 for metadata boxes, 50952 also for a JP2 file without codestreams
// (its text then says that it is no valid JPEG 2000 file), 8 memory.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/SCUtilException.h"
#include "j2k/J2KBox.h"
#include "j2k/J2KByteWindowSource.h"
#include "j2k/J2KCodec.h"
#include "j2k/J2KFileStructure.h"
#include "j2k/JPXBox.h"
#include "j2k/Jpeg2000CompressedSource.h"

class SCFileSpec;
class SCIOStreamInf;

enum class Jpeg2000Kind { Unknown, RawCodestream, JP2Family };

// The 12 bytes of the JP2 signature box and the 4 bytes a raw codestream begins with.
extern const uint8_t kJ2KSignatureBox[12];
extern const uint8_t kJ2KCodestreamStart[4];

// Reads up to 12 bytes from the stream's current position, compares what was read with the
// signature box and the codestream start, and seeks back absolutely to that position. A file
// shorter than 12 bytes is not an error: it is raw when its first 4 bytes match, else unknown.
// 50951 when the position cannot be told or restored, or a read stops short without the end of
// the stream.
[[nodiscard]] SCStatus detectJpeg2000Kind(SCIOStreamInf& stream, Jpeg2000Kind& kind);

// Compares two uuid-box ids byte by byte over at most 16 bytes, stopping at the first place
// where both hold a zero byte.
bool matchJ2KUUID(const uint8_t* a, const uint8_t* b);

// The open box is a "uuid" box whose id matches: 0; another type or another id: 50911; an id
// that does not read: 50910 (the box is closed).
[[nodiscard]] SCStatus matchUUIDBox(J2KInputBox& box, const uint8_t id[16]);
// The payload after the id of the first top-level uuid box of the file with the id: 0 and the
// data; 50911 when there is none; 50910 when a box does not read. The stream must be open.
[[nodiscard]] SCStatus findUUIDBox(SCIOStreamInf* stream, int64_t fileLength,
                                   const uint8_t id[16], std::vector<uint8_t>& data);

class Jpeg2000ReaderSource {
public:
    virtual ~Jpeg2000ReaderSource();
    Jpeg2000ReaderSource(const Jpeg2000ReaderSource&) = delete;
    Jpeg2000ReaderSource& operator=(const Jpeg2000ReaderSource&) = delete;

    // Identifying text of the image (the stream's id), or null.
    virtual const char* getID() const = 0;
    // Length of the image in bytes; the base answers 0.
    virtual int64_t getSize() const { return 0; }
    // The world-file stream (closed; not owned by the caller), or null.
    virtual SCIOStreamInf* getWorldFileStream() const { return m_worldStream; }
    // Makes the codec of codestream i and reads its main header: 0 (also when it is open
    // already), 50954 for i out of range, 50905, 50951, 8.
    [[nodiscard]] virtual SCStatus openCodestream(int i);
    // Frees the codec of codestream i. 0.
    virtual SCStatus closeCodestream(int i);
    // Called before every decode of codestream i; does nothing here.
    virtual SCStatus prepareDecode(int i);

    uint32_t getNumCodestreams() const { return m_numCodestreams; }
    bool isJP2Family() const { return m_isJP2Family; }
    // The codec of an open codestream, else null.
    J2KCodec* getCodestream(int i) const;
    // Where codestream i lies in the image stream (i below getNumCodestreams()).
    const J2KByteWindow& getCodestreamWindow(int i) const { return m_windows[i]; }
    // The file structure of a JP2-family file; null for a raw codestream.
    const J2KFileStructure* getFileStructure() const {
        return m_isJP2Family ? &m_structure : nullptr;
    }

    Jpeg2000CompressedSource* getCompressedSource() const { return m_compressed.get(); }
    Jpeg2000CompressedSourceControl* getControl() const { return m_control.get(); }

    // Boxes. The list holds the top-level metadata boxes of a JP2-family file.
    uint32_t getNumBoxes() const { return m_boxes ? m_boxes->getCount() : 0; }
    const JPXBoxList* getBoxList() const { return m_boxes.get(); }
    // Walks the top-level boxes after the signature into the box list (done by the set-up).
    [[nodiscard]] SCStatus readBoxes();
    // The box object of an open box: out null (status 0) for a type the reader does not keep;
    // "asoc" children read recursively (50910 beyond J2K_MAX_BOX_DEPTH).
    [[nodiscard]] SCStatus readBox(J2KInputBox& box, std::unique_ptr<JPXBox>& out);
    // Payload (after the id) of the first top-level uuid box with the id: reopens and closes
    // the file around the search. 50911 when absent.
    [[nodiscard]] SCStatus readUUIDBoxData(const uint8_t id[16], std::vector<uint8_t>& data);
    // The same payload written to out at its position; a short write gives out's last error.
    [[nodiscard]] SCStatus readUUIDBox(const uint8_t id[16], SCIOStreamInf& out);

protected:
    Jpeg2000ReaderSource();
    // The common part of the set-up over an open, detected image stream.
    [[nodiscard]] SCStatus setUp(SCIOStreamInf* stream, Jpeg2000Kind kind, int64_t length);
    // Frees every codec (before the stream they read goes away).
    void releaseCodestreams();

    SCIOStreamInf* m_worldStream = nullptr;  // not owned here

private:
    std::unique_ptr<Jpeg2000CompressedSource> m_compressed;
    std::unique_ptr<Jpeg2000CompressedSourceControl> m_control;
    bool m_isJP2Family = false;
    uint32_t m_numCodestreams = 0;
    int64_t m_length = 0;
    J2KFileStructure m_structure;
    std::vector<J2KByteWindow> m_windows;
    std::vector<std::unique_ptr<J2KCodec>> m_codecs;
    std::unique_ptr<JPXBoxList> m_boxes;
};

class Jpeg2000ReaderStreamSource : public Jpeg2000ReaderSource {
public:
    Jpeg2000ReaderStreamSource();
    ~Jpeg2000ReaderStreamSource() override;

    // Opens the file for reading; with useWorldFile, a world file beside it (extension of the
    // world-file convention) becomes the world-file stream, set up but left closed (one that
    // does not open is none). 1 when the source is set up already.
    [[nodiscard]] SCStatus initialize(const SCFileSpec& file, bool useWorldFile);
    // Over given streams, not owned: stream (open or not; opened here when closed) and an
    // optional world-file stream. The stream's position when called is taken as the start of
    // the image only for detection; codestream and box offsets are from the stream's start.
    [[nodiscard]] SCStatus initialize(SCIOStreamInf* stream, SCIOStreamInf* worldStream);

    const char* getID() const override;
    int64_t getSize() const override { return m_length; }

private:
    SCIOStreamInf* m_stream = nullptr;
    bool m_ownsStream = false;
    SCIOStreamInf* m_ownedWorldStream = nullptr;
    int64_t m_length = 0;
};
