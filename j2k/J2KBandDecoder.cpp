#include "j2k/J2KBandDecoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

#include "j2k/J2KStatus.h"
#include "j2k/Jpeg2000CompressedSource.h"

struct J2KBandDecoder::Band {
    uint32_t index = 0;
    uint32_t first = 0;  // rows [first, first + rows) of the request
    uint32_t rows = 0;
    J2KImagePtr image;
};

J2KBandDecoder::J2KBandDecoder(SCIOStreamInf* stream,
                               Jpeg2000CompressedSourceControlBase* control,
                               const J2KByteWindow& window, const J2KCodestreamInfo& info)
    : m_stream(stream), m_control(control), m_window(window), m_info(info) {}

J2KBandDecoder::~J2KBandDecoder() = default;

namespace {
// Row (or column) u of a component grid at `level` starts at this reference-grid coordinate.
uint64_t gridToReference(uint64_t u, uint32_t sub, uint32_t level) {
    return (u << level) * sub;
}
// The first component-grid position at `level` at or after reference coordinate r.
uint64_t referenceToGrid(uint64_t r, uint32_t sub, uint32_t level) {
    return j2kCeilShift(j2kCeilDiv(r, sub), level);
}
}  // namespace

SCStatus J2KBandDecoder::begin(const J2KDecodeRequest& request, uint64_t budgetBytes) {
    try {
        end();
        const uint32_t n = m_info.getNumComponents();
        if (request.components.empty() || request.level > m_info.minLevels)
            return SC_STATUS_OUT_OF_RANGE;
        const uint32_t c0 = request.components[0];
        if (c0 >= n) return SC_STATUS_OUT_OF_RANGE;
        for (uint32_t c : request.components) {
            if (c >= n || m_info.components[c].dx != m_info.components[c0].dx ||
                m_info.components[c].dy != m_info.components[c0].dy)
                return SC_STATUS_OUT_OF_RANGE;
        }
        J2KArea area = m_info.getComponentArea(c0, request.level);
        if (request.width == 0 || request.height == 0 ||
            uint64_t(request.x) + request.width > area.width ||
            uint64_t(request.y) + request.height > area.height)
            return SC_STATUS_OUT_OF_RANGE;

        // Components handed to the codec: the requested ones; every component when the
        // codestream applies a component transform to one of them. OpenJPEG 2.5 inverts the
        // transform only when no component selection is set at all: a selection of 0 to 2 out of
        // four components comes out untransformed, and a transform redone here would differ
        // (the codec clamps each component after its level shift, and the 9/7 transform works
        // on unrounded values). Components outside the transform can always be left out.
        std::vector<uint32_t> decoded = request.components;
        bool needsTransformInputs =
            m_info.multiComponentTransform && n >= 3 &&
            std::any_of(decoded.begin(), decoded.end(), [](uint32_t c) { return c < 3; });
        if (needsTransformInputs) {
            decoded.clear();
            for (uint32_t c = 0; c < n; ++c) decoded.push_back(c);
        }
        std::sort(decoded.begin(), decoded.end());
        decoded.erase(std::unique(decoded.begin(), decoded.end()), decoded.end());
        m_outputIndex.clear();
        for (uint32_t c : request.components) {
            m_outputIndex.push_back(static_cast<uint32_t>(
                std::lower_bound(decoded.begin(), decoded.end(), c) - decoded.begin()));
        }
        m_decoded = std::move(decoded);
        m_request = request;
        m_tiled = m_info.getNumTiles() > 1;

        // Rows per band under the budget (4 bytes per decoded sample).
        uint64_t bytesPerRow = uint64_t(request.width) * m_decoded.size() * 4;
        uint64_t budgetRows = std::max<uint64_t>(1, budgetBytes / std::max<uint64_t>(1, bytesPerRow));
        m_bandStarts.clear();
        if (!m_tiled) {
            for (uint64_t r = 0; r < request.height; r += budgetRows)
                m_bandStarts.push_back(static_cast<uint32_t>(r));
        } else {
            // Tile-row boundaries inside the request, on the component grid at the level,
            // merged while the band stays within the budget (at least one tile row).
            const J2KComponentInfo& comp = m_info.components[c0];
            uint64_t top = uint64_t(area.y0) + request.y;
            uint64_t bottom = top + request.height;
            std::vector<uint64_t> cuts;
            for (uint64_t k = 1; k < m_info.tilesDown; ++k) {
                uint64_t y = uint64_t(m_info.tileY0) + k * m_info.tileHeight;
                if (y <= m_info.y0 || y >= m_info.y1) continue;
                uint64_t g = referenceToGrid(y, comp.dy, request.level);
                if (g > top && g < bottom) cuts.push_back(g - top);
            }
            cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
            uint64_t start = 0;
            m_bandStarts.push_back(0);
            for (size_t i = 0; i < cuts.size(); ++i) {
                uint64_t next = i + 1 < cuts.size() ? cuts[i + 1] : request.height;
                if (next - start > budgetRows) {
                    m_bandStarts.push_back(static_cast<uint32_t>(cuts[i]));
                    start = cuts[i];
                }
            }
        }
        m_begun = true;
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}

void J2KBandDecoder::end() {
    m_band.reset();
    m_codec.reset();
    m_reserve.release();
    m_begun = false;
}

SCStatus J2KBandDecoder::newCodec(std::unique_ptr<J2KCodec>& out) {
    std::unique_ptr<J2KCodec> codec;
    J2KDecodeSettings settings = m_request.settings;
    // A band codec of a tiled codestream walks the tile-part headers before its band, skipping
    // their data; a small read-ahead keeps those skips from reading the data anyway.
    if (settings.bufferSize == 0 && m_tiled) settings.bufferSize = J2KByteWindowSource::kSmallBufferSize;
    SCStatus status = J2KCodec::create(m_stream, m_window, settings, codec);
    if (status != SC_STATUS_SUCCESS) return status;
    status = codec->setComponents(m_decoded);
    if (status == SC_STATUS_SUCCESS) status = codec->setLevel(m_request.level);
    if (status != SC_STATUS_SUCCESS) return status;
    out = std::move(codec);
    return SC_STATUS_SUCCESS;
}

SCStatus J2KBandDecoder::decodeBand(uint32_t k) {
    // The band decoded before goes first, so that this decode reuses its memory.
    const bool follows = m_band != nullptr;
    m_band.reset();
    std::unique_ptr<Band> band(new Band);
    band->index = k;
    band->first = m_bandStarts[k];
    band->rows = (k + 1 < m_bandStarts.size() ? m_bandStarts[k + 1] : m_request.height) - band->first;
    if (follows && !m_reserve.isHeld()) {
        // From the second band on (the allocator has seen a band's blocks come and go): some
        // band working sets, in blocks of half a component's samples of the band.
        const uint64_t plane = uint64_t(band->rows) * m_request.width * 4;
        const uint64_t span = plane * m_decoded.size() * 4;
        if (span <= SIZE_MAX) m_reserve.keep(size_t(span), size_t(std::max<uint64_t>(plane / 2, 1u << 20)));
    }

    const uint32_t c0 = m_request.components[0];
    const J2KComponentInfo& comp = m_info.components[c0];
    const uint32_t level = m_request.level;
    J2KArea area = m_info.getComponentArea(c0, level);
    uint64_t gx0 = uint64_t(area.x0) + m_request.x, gx1 = gx0 + m_request.width;
    uint64_t gy0 = uint64_t(area.y0) + m_request.y + band->first, gy1 = gy0 + band->rows;
    auto clip = [](uint64_t v, uint32_t lo, uint32_t hi) {
        return static_cast<uint32_t>(std::min<uint64_t>(std::max<uint64_t>(v, lo), hi));
    };
    uint32_t x0 = clip(gridToReference(gx0, comp.dx, level), m_info.x0, m_info.x1);
    uint32_t x1 = clip(gridToReference(gx1, comp.dx, level), m_info.x0, m_info.x1);
    uint32_t y0 = clip(gridToReference(gy0, comp.dy, level), m_info.y0, m_info.y1);
    uint32_t y1 = clip(gridToReference(gy1, comp.dy, level), m_info.y0, m_info.y1);
    // OpenJPEG takes the area as signed 32-bit values.
    constexpr uint32_t kMax = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    if (x1 > kMax || y1 > kMax) return SC_STATUS_OUT_OF_RANGE;

    if (m_control != nullptr) {
        SCStatus status = m_control->reopen();
        if (status != SC_STATUS_SUCCESS) return status;
    }
    SCStatus status = SC_STATUS_SUCCESS;
    if (m_tiled) {
        std::unique_ptr<J2KCodec> codec;
        status = newCodec(codec);
        if (status == SC_STATUS_SUCCESS) status = codec->decodeArea(x0, y0, x1, y1, band->image);
    } else {
        if (!m_codec) status = newCodec(m_codec);
        if (status == SC_STATUS_SUCCESS) status = m_codec->decodeArea(x0, y0, x1, y1, band->image);
    }
    if (m_control != nullptr) {
        SCStatus closed = m_control->close();
        if (status == SC_STATUS_SUCCESS) status = closed;
    }
    if (status != SC_STATUS_SUCCESS) return status;

    // The decoded components must cover the band exactly as planned.
    const opj_image_t& image = *band->image;
    if (image.numcomps != m_decoded.size()) return SC_STATUS_JP2_INTERNAL;
    for (uint32_t i : m_outputIndex) {
        const opj_image_comp_t& ic = image.comps[i];
        uint64_t cx0 = j2kCeilShift(ic.x0, level), cy0 = j2kCeilShift(ic.y0, level);
        if (ic.data == nullptr || cx0 > gx0 || cy0 > gy0 || cx0 + ic.w < gx1 || cy0 + ic.h < gy1)
            return SC_STATUS_JP2_INTERNAL;
    }
    m_band = std::move(band);
    return SC_STATUS_SUCCESS;
}

namespace {
template <typename T>
void copyRow(const OPJ_INT32* src, void* dst, uint32_t count) {
    constexpr int32_t lo = std::numeric_limits<T>::min();
    constexpr int32_t hi = std::numeric_limits<T>::max();
    T* out = static_cast<T*>(dst);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t v = src[i];
        out[i] = static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
    }
}

size_t sampleSize(J2KSampleFormat format) {
    return (format == J2KSampleFormat::UInt8 || format == J2KSampleFormat::Int8) ? 1 : 2;
}
}  // namespace

SCStatus J2KBandDecoder::readStrip(uint32_t row, uint32_t rows, J2KSampleFormat format,
                                   void* const* planes, size_t rowStride) {
    if (!m_begun || planes == nullptr || rowStride < m_request.width ||
        uint64_t(row) + rows > m_request.height)
        return SC_STATUS_OUT_OF_RANGE;
    try {
        const uint32_t level = m_request.level;
        J2KArea area = m_info.getComponentArea(m_request.components[0], level);
        const uint64_t gx0 = uint64_t(area.x0) + m_request.x;
        const size_t bytes = sampleSize(format);
        uint32_t done = 0;
        while (done < rows) {
            uint32_t r = row + done;
            if (!m_band || r < m_band->first || r >= m_band->first + m_band->rows) {
                uint32_t k = static_cast<uint32_t>(
                    std::upper_bound(m_bandStarts.begin(), m_bandStarts.end(), r) -
                    m_bandStarts.begin() - 1);
                SCStatus status = decodeBand(k);
                if (status != SC_STATUS_SUCCESS) return status;
            }
            uint32_t take = std::min(rows - done, m_band->first + m_band->rows - r);
            const uint64_t gy = uint64_t(area.y0) + m_request.y + r;
            for (size_t p = 0; p < m_outputIndex.size(); ++p) {
                const opj_image_comp_t& ic = m_band->image->comps[m_outputIndex[p]];
                uint64_t cx0 = j2kCeilShift(ic.x0, level), cy0 = j2kCeilShift(ic.y0, level);
                for (uint32_t i = 0; i < take; ++i) {
                    const OPJ_INT32* src = ic.data + (gy + i - cy0) * ic.w + (gx0 - cx0);
                    void* dst = static_cast<uint8_t*>(planes[p]) +
                                (size_t(done) + i) * rowStride * bytes;
                    switch (format) {
                    case J2KSampleFormat::UInt8: copyRow<uint8_t>(src, dst, m_request.width); break;
                    case J2KSampleFormat::Int8: copyRow<int8_t>(src, dst, m_request.width); break;
                    case J2KSampleFormat::UInt16: copyRow<uint16_t>(src, dst, m_request.width); break;
                    case J2KSampleFormat::Int16: copyRow<int16_t>(src, dst, m_request.width); break;
                    }
                }
            }
            done += take;
        }
        return SC_STATUS_SUCCESS;
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}
