#include "j2k/J2KCodec.h"

#include <algorithm>
#include <climits>
#include <map>
#include <new>

#include "io/SCIOStreamInf.h"
#include "j2k/J2KCodecCounters.h"
#include "j2k/J2KMemoryBudget.h"
#include "j2k/J2KStatus.h"

void J2KImageDeleter::operator()(opj_image_t* image) const {
    if (image != nullptr) opj_image_destroy(image);
}

J2KCodec::J2KCodec(SCIOStreamInf* stream, const J2KByteWindow& window)
    : m_window(stream, window) {}

J2KCodec::~J2KCodec() {
    if (m_header != nullptr) opj_image_destroy(m_header);
    if (m_codec != nullptr) opj_destroy_codec(m_codec);
    if (m_stream != nullptr) opj_stream_destroy(m_stream);
}

SCStatus J2KCodec::create(SCIOStreamInf* stream, const J2KByteWindow& window,
                          const J2KDecodeSettings& settings, std::unique_ptr<J2KCodec>& out) {
    try {
        J2KByteWindow bounded = window;
        if (settings.maxBytes > 0 && settings.maxBytes < static_cast<uint64_t>(bounded.length))
            bounded.length = static_cast<int64_t>(settings.maxBytes);
        std::unique_ptr<J2KCodec> codec(new J2KCodec(stream, bounded));
        SCStatus status = codec->setUp(settings);
        if (status != SC_STATUS_SUCCESS) return status;
        out = std::move(codec);
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

SCStatus J2KCodec::codecFailure() const { return m_messages.raise(); }

SCStatus J2KCodec::setUp(const J2KDecodeSettings& settings) {
    m_codec = opj_create_decompress(OPJ_CODEC_J2K);
    if (m_codec == nullptr) return SC_STATUS_NO_MEMORY;
    countJ2KCodecCreated();
    m_messages.attach(m_codec);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.cp_layer = settings.layers;
    if (!opj_setup_decoder(m_codec, &parameters)) return codecFailure();
    // OPJ_NUM_THREADS in the environment gives the codec a thread pool; decoding stays on the
    // caller's thread. Without thread support in the library the call answers false: nothing
    // to undo then.
    (void)opj_codec_set_threads(m_codec, 0);
    // A byte limit cuts the codestream short on purpose: decode what is there.
    if (settings.maxBytes > 0) opj_decoder_set_strict_mode(m_codec, OPJ_FALSE);

    SCStatus status = checkHeaderBudget();
    if (status != SC_STATUS_SUCCESS) return status;
    m_stream = m_window.createStream(settings.bufferSize);
    if (m_stream == nullptr) return SC_STATUS_NO_MEMORY;
    if (!opj_read_header(m_stream, m_codec, &m_header) || m_header == nullptr)
        return codecFailure();
    return fillInfo();
}

SCStatus J2KCodec::checkHeaderBudget() {
    // SOC and SIZ, read ahead of OpenJPEG, which allocates per tile and component as soon as it
    // reads them. What does not parse here is left to OpenJPEG to report.
    SCIOStreamInf* stream = m_window.getStream();
    const J2KByteWindow& w = m_window.getWindow();
    if (stream == nullptr || !stream->isOpen()) return SC_STATUS_SUCCESS;
    uint8_t head[6];
    if (w.length < 6 || stream->seek(w.offset, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS ||
        stream->read(head, 6) != 6)
        return SC_STATUS_SUCCESS;
    // SOC, then the SIZ segment: its marker and the Lsiz bytes that Lsiz counts.
    const int64_t total = std::min<int64_t>(w.length, 4 + ((uint32_t(head[4]) << 8) | head[5]));
    if (total < 6) return SC_STATUS_SUCCESS;
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    std::copy(head, head + 6, bytes.begin());
    if (stream->read(bytes.data() + 6, uint32_t(total - 6)) != uint32_t(total - 6))
        return SC_STATUS_SUCCESS;
    J2KSizeHeader siz;
    if (parseJ2KSizeHeader(bytes.data(), bytes.size(), siz) &&
        estimateJ2KHeaderBytes(siz) > getJ2KMemoryBudget())
        return SC_STATUS_JP2_INVALID_DIMENSIONS;
    return SC_STATUS_SUCCESS;
}

SCStatus J2KCodec::fillInfo() {
    const opj_image_t& h = *m_header;
    if (h.numcomps == 0 || h.comps == nullptr || h.x1 <= h.x0 || h.y1 <= h.y0)
        return codecFailure();
    opj_codestream_info_v2_t* cstr = opj_get_cstr_info(m_codec);
    if (cstr == nullptr) return SC_STATUS_NO_MEMORY;
    struct Guard {
        opj_codestream_info_v2_t* p;
        ~Guard() { opj_destroy_cstr_info(&p); }
    } guard{cstr};

    J2KCodestreamInfo info;
    info.x0 = h.x0;
    info.y0 = h.y0;
    info.x1 = h.x1;
    info.y1 = h.y1;
    info.tileX0 = cstr->tx0;
    info.tileY0 = cstr->ty0;
    info.tileWidth = cstr->tdx;
    info.tileHeight = cstr->tdy;
    info.tilesAcross = cstr->tw;
    info.tilesDown = cstr->th;
    const opj_tile_info_v2_t& tile = cstr->m_default_tile_info;
    info.numLayers = tile.numlayers;
    info.progression = (tile.prg >= OPJ_LRCP && tile.prg <= OPJ_CPRL)
                           ? static_cast<J2KProgression>(tile.prg)
                           : J2KProgression::Unknown;
    info.multiComponentTransform = tile.mct != 0;

    info.components.resize(h.numcomps);
    uint32_t minLevels = UINT32_MAX;
    for (uint32_t c = 0; c < h.numcomps; ++c) {
        J2KComponentInfo& comp = info.components[c];
        const opj_image_comp_t& ic = h.comps[c];
        comp.depth = ic.prec;
        comp.isSigned = ic.sgnd != 0;
        comp.dx = ic.dx == 0 ? 1 : ic.dx;
        comp.dy = ic.dy == 0 ? 1 : ic.dy;
        if (tile.tccp_info != nullptr && c < cstr->nbcomps) {
            const opj_tccp_info_t& tc = tile.tccp_info[c];
            comp.numResolutions = std::max<uint32_t>(1, tc.numresolutions);
            comp.reversible = tc.qmfbid == 1;
            comp.codeBlockWidth = 1u << std::min<uint32_t>(tc.cblkw, 31);
            comp.codeBlockHeight = 1u << std::min<uint32_t>(tc.cblkh, 31);
            comp.usePrecincts = (tc.csty & 0x01) != 0;
            // Maximal precincts (2^15, ISO/IEC 15444-1 A.6.1) unless the COD/COC segments give
            // sizes; OpenJPEG's summary copies those only in part, so they are read from the
            // segments themselves below.
        }
        comp.precinctWidth.assign(comp.numResolutions, 1u << 15);
        comp.precinctHeight.assign(comp.numResolutions, 1u << 15);
        minLevels = std::min(minLevels, comp.numResolutions - 1);
    }
    info.minLevels = minLevels;
    readTileCoding(info, readPrecinctSizes(info));
    for (uint32_t c = 0; c < h.numcomps; ++c) info.components[c].area = info.getComponentArea(c, 0);
    m_info = std::move(info);
    return SC_STATUS_SUCCESS;
}

namespace {
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// Precinct sizes of one SPcod/SPcoc field set: levels (byte 0), ..., then with explicit
// precincts one byte per resolution from the lowest, PPx in the low and PPy in the high nibble.
void applyPrecincts(const std::vector<uint8_t>& seg, size_t at, bool explicitSizes,
                    J2KComponentInfo& comp) {
    if (!explicitSizes || at + 5 > seg.size()) return;
    size_t n = size_t(seg[at]) + 1;
    if (at + 5 + n > seg.size() || n != comp.numResolutions) return;
    for (size_t r = 0; r < n; ++r) {
        comp.precinctWidth[r] = 1u << (seg[at + 5 + r] & 0x0F);
        comp.precinctHeight[r] = 1u << (seg[at + 5 + r] >> 4);
    }
}
}  // namespace

int64_t J2KCodec::readPrecinctSizes(J2KCodestreamInfo& info) {
    // Walks the main header's marker segments (ISO/IEC 15444-1 A.2) from after SOC to the first
    // SOT. OpenJPEG has validated them already; anything unexpected just stops the walk.
    SCIOStreamInf* stream = m_window.getStream();
    const J2KByteWindow& w = m_window.getWindow();
    if (stream == nullptr || !stream->isOpen()) return -1;
    const uint32_t n = info.getNumComponents();
    std::vector<bool> fromCoc(n, false);
    int64_t pos = 2;
    for (int guard = 0; guard < 65536 && pos + 4 <= w.length; ++guard) {
        uint8_t head[4];
        if (stream->seek(w.offset + pos, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS ||
            stream->read(head, 4) != 4)
            return -1;
        uint32_t marker = be16(head), length = be16(head + 2);
        if (marker == 0xFF90) return pos;
        if (marker == 0xFFD9 || length < 2) return -1;
        if (marker == 0xFF52 || marker == 0xFF53) {
            std::vector<uint8_t> seg(length - 2);
            if (pos + 2 + length > w.length ||
                stream->read(seg.data(), uint32_t(seg.size())) != seg.size())
                return -1;
            if (marker == 0xFF52 && !seg.empty()) {
                for (uint32_t c = 0; c < n; ++c)
                    if (!fromCoc[c]) applyPrecincts(seg, 5, (seg[0] & 1) != 0, info.components[c]);
            } else if (marker == 0xFF53) {
                size_t idx = n < 257 ? 1 : 2;
                if (seg.size() < idx + 1) return -1;
                uint32_t c = idx == 1 ? seg[0] : be16(seg.data());
                if (c < n) {
                    fromCoc[c] = true;
                    info.components[c].precinctWidth.assign(info.components[c].numResolutions, 1u << 15);
                    info.components[c].precinctHeight.assign(info.components[c].numResolutions, 1u << 15);
                    applyPrecincts(seg, idx + 1, (seg[idx] & 1) != 0, info.components[c]);
                }
            }
        }
        pos += 2 + int64_t(length);
    }
    return -1;
}

namespace {
// Bytes of a codec's window read through a cache of one aligned chunk, for walking and
// scanning marker segments without a stream call per byte.
class WindowBytes {
public:
    WindowBytes(SCIOStreamInf& stream, const J2KByteWindow& window) : m_stream(stream), m_window(window) {}
    int64_t size() const { return m_window.length; }
    // The byte at pos, or -1 past the window or when the stream does not read.
    int get(int64_t pos) {
        if (pos < 0 || pos >= m_window.length) return -1;
        if (pos < m_start || pos >= m_start + int64_t(m_chunk.size())) {
            m_start = pos - pos % kChunk;
            const int64_t n = std::min<int64_t>(kChunk, m_window.length - m_start);
            m_chunk.resize(size_t(n));
            if (m_stream.seek(m_window.offset + m_start, SCIOSeekDir::Begin) != SC_STATUS_SUCCESS ||
                m_stream.read(m_chunk.data(), uint32_t(n)) != uint32_t(n)) {
                m_chunk.clear();
                m_start = 0;
                return -1;
            }
        }
        return m_chunk[size_t(pos - m_start)];
    }
    int64_t be16At(int64_t pos) {
        const int a = get(pos), b = get(pos + 1);
        return (a < 0 || b < 0) ? -1 : (int64_t(a) << 8) | b;
    }
    // The first position in [from, to) of the marker code 0xFF, code, or -1.
    int64_t find(int64_t from, int64_t to, int code) {
        to = std::min(to, m_window.length);
        for (int64_t at = std::max<int64_t>(from, 0); at + 1 < to; ++at) {
            const int b = get(at);
            if (b < 0) return -1;
            if (b == 0xFF && get(at + 1) == code) return at;
        }
        return -1;
    }

private:
    static constexpr int64_t kChunk = 65536;
    SCIOStreamInf& m_stream;
    J2KByteWindow m_window;
    std::vector<uint8_t> m_chunk;
    int64_t m_start = 0;
};

// Folds the COD or COC segment at `at` (marker, length, contents inside [at, end)) into bound;
// the position after it, or -1 when it is not one.
int64_t foldCodingSegment(WindowBytes& bytes, int64_t at, int64_t end, size_t compBytes,
                          J2KTileCodingBound& bound, bool& found) {
    const int64_t marker = bytes.be16At(at), length = bytes.be16At(at + 2);
    if (marker < 0xFF00 || length < 2 || at + 2 + length > end) return -1;
    if (marker == 0xFF52 || marker == 0xFF53) {
        std::vector<uint8_t> seg(size_t(length - 2));
        for (size_t i = 0; i < seg.size(); ++i) {
            const int b = bytes.get(at + 4 + int64_t(i));
            if (b < 0) return -1;
            seg[i] = uint8_t(b);
        }
        // COD: Scod, SGcod (4 bytes), SPcod; COC: Ccoc, Scoc, SPcoc. SPcod and SPcoc: levels,
        // xcb, ycb, style, transform, then with Scod/Scoc bit 0 the precincts.
        const size_t styleAt = marker == 0xFF52 ? 0 : compBytes;
        const size_t spAt = marker == 0xFF52 ? 5 : compBytes + 1;
        if (seg.size() >= spAt + 5) {
            found = true;
            if (marker == 0xFF52)
                bound.numLayers = std::max(bound.numLayers, (uint32_t(seg[2]) << 8) | seg[3]);
            const uint32_t levels = seg[spAt];
            bound.numResolutions = std::max(bound.numResolutions, levels + 1);
            bound.codeBlockWidthExp = std::min<uint32_t>(bound.codeBlockWidthExp, (seg[spAt + 1] & 0x0F) + 2);
            bound.codeBlockHeightExp = std::min<uint32_t>(bound.codeBlockHeightExp, (seg[spAt + 2] & 0x0F) + 2);
            if ((seg[styleAt] & 1) != 0) {
                for (size_t r = spAt + 5; r < seg.size() && r <= spAt + 5 + levels; ++r) {
                    bound.precinctWidthExp = std::min<uint32_t>(bound.precinctWidthExp, seg[r] & 0x0F);
                    bound.precinctHeightExp = std::min<uint32_t>(bound.precinctHeightExp, seg[r] >> 4);
                }
            }
        }
    }
    return at + 2 + length;
}
}  // namespace

void J2KCodec::readTileCoding(J2KCodestreamInfo& info, int64_t firstTilePart) {
    // Walks the tile-parts (ISO/IEC 15444-1 A.4.2) by their Psot lengths and notes the finest
    // coding style that each tile's COD and COC segments give: OpenJPEG sets a tile up with
    // those, which the main header does not show. OpenJPEG also skips unknown bytes to the next
    // marker it knows, so where the walk meets something else it scans on for the next SOT (or,
    // inside a tile-part, for COD and COC). The scans never find anything in a valid
    // codestream's packet data, which holds no marker codes above 0xFF8F (ISO/IEC 15444-1 A.1).
    SCIOStreamInf* stream = m_window.getStream();
    if (stream == nullptr || !stream->isOpen()) return;
    WindowBytes bytes(*stream, m_window.getWindow());
    const uint32_t numTiles = info.getNumTiles();
    const size_t compBytes = info.getNumComponents() < 257 ? 1 : 2;
    std::map<uint32_t, J2KTileCodingBound> bounds;
    int64_t pos = firstTilePart >= 0 ? firstTilePart : bytes.find(2, bytes.size(), 0x90);
    while (pos >= 0 && pos + 14 <= bytes.size()) {
        const int64_t lsot = bytes.be16At(pos + 2), tile = bytes.be16At(pos + 4);
        const int64_t high = bytes.be16At(pos + 6), low = bytes.be16At(pos + 8);
        if (bytes.be16At(pos) != 0xFF90 || lsot != 10 || tile < 0 || high < 0 || low < 0 ||
            uint32_t(tile) >= numTiles || ((high << 16 | low) != 0 && (high << 16 | low) < 14)) {
            pos = bytes.find(pos + 1, bytes.size(), 0x90);
            continue;
        }
        const int64_t psot = high << 16 | low;
        const int64_t end = psot == 0 ? bytes.size() : std::min(bytes.size(), pos + psot);
        J2KTileCodingBound bound;
        bound.tile = uint32_t(tile);
        bool found = false;
        int64_t at = pos + 12;
        while (at >= 0 && at + 4 <= end && bytes.be16At(at) != 0xFF93)
            at = foldCodingSegment(bytes, at, end, compBytes, bound, found);
        if (at < 0) {
            // The header does not walk: every COD and COC in the tile-part counts.
            at = pos + 12;
            for (int code : {0x52, 0x53})
                for (int64_t m = bytes.find(at, end, code); m >= 0; m = bytes.find(m + 2, end, code))
                    (void)foldCodingSegment(bytes, m, end, compBytes, bound, found);
        }
        if (found) {
            auto it = bounds.find(bound.tile);
            if (it == bounds.end()) {
                bounds.emplace(bound.tile, bound);
            } else {
                J2KTileCodingBound& b = it->second;
                b.numLayers = std::max(b.numLayers, bound.numLayers);
                b.numResolutions = std::max(b.numResolutions, bound.numResolutions);
                b.codeBlockWidthExp = std::min(b.codeBlockWidthExp, bound.codeBlockWidthExp);
                b.codeBlockHeightExp = std::min(b.codeBlockHeightExp, bound.codeBlockHeightExp);
                b.precinctWidthExp = std::min(b.precinctWidthExp, bound.precinctWidthExp);
                b.precinctHeightExp = std::min(b.precinctHeightExp, bound.precinctHeightExp);
            }
        }
        if (psot == 0) break;
        pos += psot;
    }
    info.tileCoding.clear();
    for (const auto& entry : bounds) info.tileCoding.push_back(entry.second);
}

SCStatus J2KCodec::setComponents(const std::vector<uint32_t>& components) {
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i] >= m_info.getNumComponents()) return SC_STATUS_OUT_OF_RANGE;
        if (i > 0 && components[i] <= components[i - 1]) return SC_STATUS_OUT_OF_RANGE;
    }
    try {
        if (components.size() == m_info.getNumComponents()) {
            m_components.clear();
        } else {
            m_components = components;
        }
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    if (!m_components.empty() &&
        !opj_set_decoded_components(m_codec, static_cast<OPJ_UINT32>(m_components.size()),
                                    m_components.data(), OPJ_FALSE))
        return codecFailure();
    return SC_STATUS_SUCCESS;
}

SCStatus J2KCodec::setLevel(uint32_t level) {
    if (level > m_info.minLevels) return SC_STATUS_OUT_OF_RANGE;
    if (!opj_set_decoded_resolution_factor(m_codec, level)) return codecFailure();
    m_level = level;
    return SC_STATUS_SUCCESS;
}

namespace {
// An image with the header's geometry and no sample buffers, for OpenJPEG to decode into.
opj_image_t* blankImage(const opj_image_t& header) {
    std::vector<opj_image_cmptparm_t> parms(header.numcomps);
    for (uint32_t c = 0; c < header.numcomps; ++c) {
        const opj_image_comp_t& ic = header.comps[c];
        opj_image_cmptparm_t& p = parms[c];
        p.dx = ic.dx;
        p.dy = ic.dy;
        p.w = ic.w;
        p.h = ic.h;
        p.x0 = ic.x0;
        p.y0 = ic.y0;
        p.prec = ic.prec;
        p.sgnd = ic.sgnd;
    }
    opj_image_t* image = opj_image_tile_create(header.numcomps, parms.data(), header.color_space);
    if (image == nullptr) return nullptr;
    image->x0 = header.x0;
    image->y0 = header.y0;
    image->x1 = header.x1;
    image->y1 = header.y1;
    return image;
}
// The image a decode fills, shaped from the header; false when memory is short.
bool makeBlankImage(const opj_image_t& header, J2KImagePtr& out) {
    try {
        out.reset(blankImage(header));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return out != nullptr;
}
}  // namespace

SCStatus J2KCodec::decodeArea(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
                              J2KImagePtr& image) {
    constexpr uint32_t kMax = static_cast<uint32_t>(INT32_MAX);
    if (x0 > kMax || y0 > kMax || x1 > kMax || y1 > kMax) return SC_STATUS_OUT_OF_RANGE;
    if (estimateJ2KAreaDecodeBytes(m_info, x0, y0, x1, y1) > getJ2KMemoryBudget())
        return SC_STATUS_JP2_INVALID_DIMENSIONS;
    J2KImagePtr out;
    if (!makeBlankImage(*m_header, out)) return SC_STATUS_NO_MEMORY;
    if (!opj_set_decode_area(m_codec, out.get(), static_cast<OPJ_INT32>(x0),
                             static_cast<OPJ_INT32>(y0), static_cast<OPJ_INT32>(x1),
                             static_cast<OPJ_INT32>(y1)))
        return codecFailure();
    countJ2KDecodeCall();
    if (!opj_decode(m_codec, m_stream, out.get())) return codecFailure();
    image = std::move(out);
    return SC_STATUS_SUCCESS;
}

SCStatus J2KCodec::decodeTile(uint32_t tile, J2KImagePtr& image) {
    if (tile >= m_info.getNumTiles()) return SC_STATUS_OUT_OF_RANGE;
    if (estimateJ2KTileDecodeBytes(m_info, tile) > getJ2KMemoryBudget())
        return SC_STATUS_JP2_INVALID_DIMENSIONS;
    J2KImagePtr out;
    if (!makeBlankImage(*m_header, out)) return SC_STATUS_NO_MEMORY;
    countJ2KDecodeCall();
    if (!opj_get_decoded_tile(m_codec, m_stream, out.get(), tile)) return codecFailure();
    image = std::move(out);
    return SC_STATUS_SUCCESS;
}
