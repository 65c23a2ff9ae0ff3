#pragma once
// The reader of a JPEG 2000 file (a raw codestream, JP2 or JPX): an image filter whose input is
// the JPCReader of the file's first codestream, so every property and every read is that
// codestream's. The other codestreams of a JPX file are reached through getManager().
//
// Usage: create(), then initialize(); a failed initialize leaves the reader to be released. The
// facade opens with initialize(file, true, -1.0f, true, -1): a persistent codestream, no rate
// limit, the world file beside the image when there is one, all components.
//
// Statuses: those of the source (50950 file not found, 50951, 50952 not JPEG 2000), of the
// codestream reader (50902-50954, 50006 for a world file that does not read), 50905 with the
// codec's text for a codestream that does not decode, 50907 (at open or at a read) for a
// codestream whose declared size needs more memory than the budget of J2KMemoryBudget.h, 8 for
// memory, 50904 for any other exception.

#include <cstdint>
#include <functional>

#include "core/SCIBandUseHint.h"
#include "core/SCIImageFilter.h"

class Jpeg2000ReaderManager;
class Jpeg2000ReaderStreamSource;
class SCFileSpec;
class SCIOStreamInf;

class J2KImageReader : public SCIImageFilter, public SCIBandUseHint {
public:
    // A new reader (reference count 1), or null when memory is short.
    static J2KImageReader* create();

    // Opens the file; with useWorldFile a world file beside it (extension ".j2w" for ".jp2",
    // ".jkw" for ".j2k", upper case for an upper-case extension) replaces the position from the
    // file's boxes. rate and component as JPCReader takes them.
    [[nodiscard]] SCStatus initialize(const SCFileSpec& file, bool isPersistent, float rate,
                                      bool useWorldFile, int32_t component);
    // The same over streams that the caller keeps alive for the reader's lifetime (not owned):
    // the image and an optional world file (closed; opened when read).
    [[nodiscard]] SCStatus initialize(SCIOStreamInf* stream, SCIOStreamInf* worldStream,
                                      bool isPersistent, float rate, int32_t component);

    // Passed on to the codestream reader: components of unused bands are not decoded.
    void setBandsUsed(const bool* used, uint16_t count) noexcept override;

    // The manager of the file's codestreams (null before initialize).
    Jpeg2000ReaderManager* getManager() const noexcept { return m_manager; }

protected:
    J2KImageReader();
    // Releases the input reader, then the manager (which deletes the source).
    ~J2KImageReader() override;

private:
    Jpeg2000ReaderStreamSource* newSource();
    // Opens a new source with openSource, then sets the reader up over it; the status boundary
    // of both initialize forms.
    SCStatus initializeWith(const std::function<SCStatus(Jpeg2000ReaderStreamSource&)>& openSource,
                            bool isPersistent, float rate, int32_t component);
    SCStatus finishInitialize(Jpeg2000ReaderStreamSource* source, SCStatus opened,
                              bool isPersistent, float rate, int32_t component);

    Jpeg2000ReaderManager* m_manager = nullptr;
};
