#include "core/SCIPixel.h"

#include <new>

namespace {

// Default band colours of the base colour spaces that have a fixed number of colour bands.
struct DefaultColors {
    SCIColorSpace space;
    uint16_t count;
    SCIBandColor colors[4];
};

constexpr DefaultColors DEFAULT_COLORS[] = {
    {SCI_COLORSPACE_GRAYSCALE, 1, {SCI_BANDCOLOR_GRAY}},
    {SCI_COLORSPACE_RGB, 3, {SCI_BANDCOLOR_RED, SCI_BANDCOLOR_GREEN, SCI_BANDCOLOR_BLUE}},
    {SCI_COLORSPACE_CMY, 3, {SCI_BANDCOLOR_CYAN, SCI_BANDCOLOR_MAGENTA, SCI_BANDCOLOR_YELLOW}},
    {SCI_COLORSPACE_GENERIC3, 3,
     {SCI_BANDCOLOR_UNKNOWN, SCI_BANDCOLOR_UNKNOWN, SCI_BANDCOLOR_UNKNOWN}},
    {SCI_COLORSPACE_CMYK, 4,
     {SCI_BANDCOLOR_CYAN, SCI_BANDCOLOR_MAGENTA, SCI_BANDCOLOR_YELLOW, SCI_BANDCOLOR_BLACK}},
    {SCI_COLORSPACE_GENERIC4, 4,
     {SCI_BANDCOLOR_UNKNOWN, SCI_BANDCOLOR_UNKNOWN, SCI_BANDCOLOR_UNKNOWN, SCI_BANDCOLOR_UNKNOWN}},
};

}  // namespace

SCIPixel::SCIPixel(SCIColorSpace colorSpace, uint16_t numBands, SCIDataType dataType,
                   const SCISample* samples)
    : m_numBands(numBands), m_colorSpace(colorSpace) {
    try {
        if (samples) {
            m_samples.assign(samples, samples + numBands);
        } else {
            makeDefaultSamples(dataType);
        }
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

SCIPixel::SCIPixel(const SCIPixel& other)
    : m_numBands(other.m_numBands), m_colorSpace(other.m_colorSpace) {
    try {
        m_samples = other.m_samples;
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
}

SCIPixel& SCIPixel::operator=(const SCIPixel& other) {
    if (this == &other) return *this;
    try {
        std::vector<SCISample> copy(other.m_samples);
        m_samples.swap(copy);
    } catch (const std::bad_alloc&) {
        throw SCUtilException(SC_STATUS_NO_MEMORY);
    }
    m_numBands = other.m_numBands;
    m_colorSpace = other.m_colorSpace;
    return *this;
}

SCIPixel::~SCIPixel() = default;

void SCIPixel::makeDefaultSamples(SCIDataType dataType) {
    m_samples.assign(m_numBands, SCISample());

    const SCIColorSpace base = getBaseColorSpace(m_colorSpace);
    if (base == SCI_COLORSPACE_MULTISPECTRAL) {
        // Any number of bands, all of unspecified colour; the flags add no alpha band here.
        for (SCISample& s : m_samples) s = SCISample(SCI_BANDCOLOR_UNKNOWN, dataType, nullptr);
        return;
    }
    for (const DefaultColors& d : DEFAULT_COLORS) {
        if (d.space != base) continue;
        // A band count below what the colour space needs is a caller's error; only the bands
        // that exist are assigned.
        for (uint16_t i = 0; i < d.count && i < m_numBands; ++i)
            m_samples[i] = SCISample(d.colors[i], dataType, nullptr);
        if (base != m_colorSpace && d.count < m_numBands)
            m_samples[d.count] = SCISample(SCI_BANDCOLOR_ALPHA, dataType, nullptr);
        return;
    }
    // Any other colour space: every band stays SCISample() whatever type was asked for.
}

SCIDataType SCIPixel::getDataType() const noexcept {
    if (m_samples.empty()) return SCI_DATATYPE_INVALID;
    const SCIDataType first = m_samples[0].getDataType();
    for (const SCISample& s : m_samples)
        if (s.getDataType() != first) return SCI_DATATYPE_INVALID;
    return first;
}

uint32_t SCIPixel::getNumBytes() const noexcept {
    uint32_t sum = 0;
    for (const SCISample& s : m_samples) sum += s.getNumBytes();
    return sum;
}

void SCIPixel::setToMinimum() noexcept {
    for (SCISample& s : m_samples) s.setToMinimum();
}

void SCIPixel::setToMaximum() noexcept {
    for (SCISample& s : m_samples) s.setToMaximum();
}

void SCIPixel::setAllUint8(uint8_t v) noexcept {
    for (SCISample& s : m_samples) s.setUint8(v);
}

void SCIPixel::setAllUint16(uint16_t v) noexcept {
    for (SCISample& s : m_samples) s.setUint16(v);
}

void SCIPixel::setUint8Values(const uint8_t* values) noexcept {
    for (size_t i = 0; i < m_samples.size(); ++i) m_samples[i].setUint8(values[i]);
}

void SCIPixel::setUint16Values(const uint16_t* values) noexcept {
    for (size_t i = 0; i < m_samples.size(); ++i) m_samples[i].setUint16(values[i]);
}

SCStatus SCIPixel::checkCompatible(const SCIPixel& other) const noexcept {
    if (getDataType() != other.getDataType()) return SCI_STATUS_MISMATCH_DATATYPE;
    if (m_colorSpace != other.m_colorSpace) return SCI_STATUS_MISMATCH_COLORSPACE;
    if (m_numBands != other.m_numBands) return SCI_STATUS_MISMATCH_NUMBANDS;
    return SC_STATUS_SUCCESS;
}
