#pragma once
// Serves strips of one decode request from bands of many rows decoded by OpenJPEG.
//
// The read driver asks for short strips (16 rows for a JPEG 2000 codestream). Decoding each
// strip as a region of its own would decode the code-blocks and wavelet rows around it again
// and again; instead the decoder decodes a band of many rows once, under a memory budget, and
// copies strips out of it. For a single-tile codestream one codec decodes every band (OpenJPEG
// keeps the compressed data it has read). For a tiled codestream bands are whole tile rows and
// each band gets a codec of its own (OpenJPEG decodes one area per codec there).
//
// The request is an area of the image at a resolution level, in samples of the first requested
// component at that level counted from that component's origin (so column 0, row 0 is the
// first sample of the image at that level). Every requested component must have the same
// subsampling as the first one. Strips are asked for top to bottom, but any row order works
// (a band is redecoded when needed).
//
// A read of several bands keeps the memory of a band decode mapped from one band to the next
// (J2KHeapReserve) until end(), so that the bands do not fault in their pages again.
//
// The underlying stream is reopened (control->reopen) before a band is decoded and closed
// after it, so the file is open only while OpenJPEG reads. Errors are statuses: 50905 with
// OpenJPEG's text, 3 for a bad request, 8 for memory; the decoder never throws.

#include <cstddef>
#include <memory>
#include <vector>

#include "core/SCUtilException.h"
#include "j2k/J2KCodec.h"
#include "j2k/J2KHeapReserve.h"

class SCIOStreamInf;
class Jpeg2000CompressedSourceControlBase;

enum class J2KSampleFormat : uint8_t { UInt8, Int8, UInt16, Int16 };

struct J2KDecodeRequest {
    uint32_t level = 0;               // resolution levels discarded
    J2KDecodeSettings settings;       // layers and byte limit
    std::vector<uint32_t> components; // components delivered, in output order
    uint32_t x = 0;                   // the area at the level (see above)
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

class J2KBandDecoder {
public:
    // Default memory budget of one band: the decoded samples (4 bytes each) of every decoded
    // component. A tiled band is at least one tile row high whatever the budget.
    static constexpr uint64_t kDefaultBudgetBytes = 64u << 20;

    // The decoder reads the window of stream; control (may be null) is reopened and closed
    // around every band decode. info describes the codestream (from the source's codec); the
    // decoder keeps a copy.
    J2KBandDecoder(SCIOStreamInf* stream, Jpeg2000CompressedSourceControlBase* control,
                   const J2KByteWindow& window, const J2KCodestreamInfo& info);
    ~J2KBandDecoder();
    J2KBandDecoder(const J2KBandDecoder&) = delete;
    J2KBandDecoder& operator=(const J2KBandDecoder&) = delete;

    // Checks the request against the codestream and plans the bands: 3 for a level above
    // minLevels, a component out of range or of another subsampling, an empty area or one
    // outside the image at the level; 0 otherwise. Nothing is decoded yet.
    [[nodiscard]] SCStatus begin(const J2KDecodeRequest& request,
                                 uint64_t budgetBytes = kDefaultBudgetBytes);

    // Copies rows [row, row + rows) of the area (relative to request.y) into planes: one
    // plane per requested component, in request order, each `rows` rows of request.width
    // samples of the format, rowStride samples apart. Samples are the decoded values clamped
    // to the format's range (signed components come out signed). Decodes bands as needed.
    [[nodiscard]] SCStatus readStrip(uint32_t row, uint32_t rows, J2KSampleFormat format,
                                     void* const* planes, size_t rowStride);

    // Drops the band and the codec.
    void end();

    // Components that the codec decodes for the request planned by begin(), increasing: the
    // requested ones, or every component when one of them is an input of the codestream's
    // component transform.
    const std::vector<uint32_t>& getCodecComponents() const { return m_decoded; }

    // Rows of the bands planned by begin(): the first row of band k is getBandStart(k).
    uint32_t getNumBands() const { return static_cast<uint32_t>(m_bandStarts.size()); }
    uint32_t getBandStart(uint32_t k) const { return m_bandStarts[k]; }

private:
    struct Band;
    SCStatus decodeBand(uint32_t k);
    SCStatus newCodec(std::unique_ptr<J2KCodec>& out);

    SCIOStreamInf* m_stream;
    Jpeg2000CompressedSourceControlBase* m_control;
    J2KByteWindow m_window;
    J2KCodestreamInfo m_info;
    J2KDecodeRequest m_request;
    std::vector<uint32_t> m_decoded;      // components given to the codec
    std::vector<uint32_t> m_outputIndex;  // per requested component, its index in m_decoded
    std::vector<uint32_t> m_bandStarts;   // first row of each band (relative to request.y)
    bool m_tiled = false;
    bool m_begun = false;
    std::unique_ptr<J2KCodec> m_codec;    // single tile: the one codec
    std::unique_ptr<Band> m_band;         // the band decoded last
    J2KHeapReserve m_reserve;             // from the second band of a read on
};
