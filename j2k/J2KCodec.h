#pragma once
// One OpenJPEG codestream decoder (OPJ_CODEC_J2K) over a byte window, with its messages.
//
// create() sets the decoder up, keeps decoding on the caller's thread (even when
// OPJ_NUM_THREADS is set in the environment) and reads the main header into a
// J2KCodestreamInfo. The codec may then decode areas of the image: decodeArea() for a
// single-tile codestream (any number of times on one codec; OpenJPEG keeps the compressed data
// it has read), decodeTile() for a tiled one (any tile, any number of times). A second
// decodeArea() on a codec of a multi-tile codestream fails in OpenJPEG; use a new codec.
//
// Every failure of an OpenJPEG call becomes status 50905 with OpenJPEG's text recorded
// (J2KCodecMessages::raise); nothing is thrown through OpenJPEG. The underlying stream must be
// open during create() and every decode (Jpeg2000CompressedSourceControl::reopen); the codec
// never reads between calls.

#include <memory>
#include <vector>

#include <openjpeg.h>

#include "core/SCUtilException.h"
#include "j2k/J2KByteWindowSource.h"
#include "j2k/J2KCodecMessages.h"
#include "j2k/J2KCodestreamInfo.h"

class SCIOStreamInf;

struct J2KDecodeSettings {
    // Quality layers to decode; 0 decodes all of them.
    uint32_t layers = 0;
    // Upper bound on the compressed bytes used (a rate limit); 0 for none. A bounded codestream
    // is decoded as far as its bytes go (OpenJPEG's non-strict mode).
    uint64_t maxBytes = 0;
    // OpenJPEG's read-ahead buffer in bytes (J2KByteWindowSource); 0 for the default.
    uint32_t bufferSize = 0;
};

// Owns an opj_image_t.
struct J2KImageDeleter {
    void operator()(opj_image_t* image) const;
};
using J2KImagePtr = std::unique_ptr<opj_image_t, J2KImageDeleter>;

class J2KCodec {
public:
    // Makes a codec over the window of stream and reads the main header. Returns 0, 50905 with
    // OpenJPEG's text when the header does not read (no SOC/SIZ, a damaged marker, a
    // truncation), 50907 when its tiles and components need more memory than the budget of
    // J2KMemoryBudget.h, or 8. out is set only on success.
    [[nodiscard]] static SCStatus create(SCIOStreamInf* stream, const J2KByteWindow& window,
                                         const J2KDecodeSettings& settings,
                                         std::unique_ptr<J2KCodec>& out);

    ~J2KCodec();
    J2KCodec(const J2KCodec&) = delete;
    J2KCodec& operator=(const J2KCodec&) = delete;

    const J2KCodestreamInfo& getInfo() const { return m_info; }
    const J2KCodecMessages& getMessages() const { return m_messages; }
    const J2KByteWindowSource& getWindowSource() const { return m_window; }

    // Selects the components decoded from now on (indices below getNumComponents(), in
    // increasing order, no repeats; empty for all). OpenJPEG does not apply the multiple
    // component transform to any partial selection, not even one of components 0 to 2 of a
    // four-component codestream: a caller that needs one of those components of an RCT/ICT
    // codestream selects every component. 3 for a bad list, 50905 when OpenJPEG refuses.
    [[nodiscard]] SCStatus setComponents(const std::vector<uint32_t>& components);
    // Discards `level` resolution levels from now on; 3 when level > getInfo().minLevels.
    [[nodiscard]] SCStatus setLevel(uint32_t level);

    // Decodes the reference-grid area [x0, x1) x [y0, y1) (clipped to the image by the caller)
    // into image (made here); the image's components hold the area at the level, each with
    // its own x0, y0, w, h on its grid at that level (x0 and y0 at full resolution: the area
    // at the level starts at ceil(x0 / 2^level)). 50905 on a codec error; 3 for coordinates
    // beyond 2^31 - 1, which OpenJPEG cannot take; 50907 when a tile that the area meets needs
    // more memory to set up than the budget of J2KMemoryBudget.h.
    [[nodiscard]] SCStatus decodeArea(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                                      J2KImagePtr& image);
    // Decodes tile `tile` (row-major index) at the level into image (made here). 50905 on a
    // codec error, 3 for a tile index out of range, 50907 as for decodeArea.
    [[nodiscard]] SCStatus decodeTile(uint32_t tile, J2KImagePtr& image);

    // The raw codec and the image of the header, for callers that need OpenJPEG directly.
    opj_codec_t* getCodec() { return m_codec; }
    const opj_image_t* getHeaderImage() const { return m_header; }

private:
    J2KCodec(SCIOStreamInf* stream, const J2KByteWindow& window);
    SCStatus setUp(const J2KDecodeSettings& settings);
    SCStatus checkHeaderBudget();
    SCStatus fillInfo();
    // Returns the offset of the first SOT in the window, or -1.
    int64_t readPrecinctSizes(J2KCodestreamInfo& info);
    void readTileCoding(J2KCodestreamInfo& info, int64_t firstTilePart);
    SCStatus codecFailure() const;

    J2KCodecMessages m_messages;
    J2KByteWindowSource m_window;
    opj_stream_t* m_stream = nullptr;
    opj_codec_t* m_codec = nullptr;
    opj_image_t* m_header = nullptr;
    J2KCodestreamInfo m_info;
    std::vector<uint32_t> m_components;
    uint32_t m_level = 0;
};
