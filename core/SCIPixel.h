#pragma once
// A pixel: a colour space, a band count and one sample per band. As a pixel type it says what
// a stage delivers and a buffer holds; as a value it carries background, no-data and
// dynamic-range pixels.

#include <cstdint>
#include <vector>

#include "core/SCISample.h"
#include "core/SCUtilException.h"

// Statuses of SCIPixel::checkCompatible, in the order the tests run.
constexpr SCStatus SCI_STATUS_MISMATCH_DATATYPE = 50016;    // "impedance mismatch - datatype"
constexpr SCStatus SCI_STATUS_MISMATCH_COLORSPACE = 50017;  // "impedance mismatch - colorspace"
constexpr SCStatus SCI_STATUS_MISMATCH_NUMBANDS = 50018;    // "impedance mismatch - number of bands"

// Owns its samples; copies are deep. Constructors and assignment throw SCUtilException(8)
// when memory is short and leave nothing half built.
class SCIPixel {
public:
    // With samples non-null, band i is a copy of samples[i] (numBands entries) and dataType
    // is not used. With samples null, the bands get the default colours of the colour space
    // and the given data type; bands beyond the colour space's stay SCISample(). A band count
    // below the colour space's is tolerated: only the bands that exist are set.
    SCIPixel(SCIColorSpace colorSpace, uint16_t numBands, SCIDataType dataType,
             const SCISample* samples);
    SCIPixel(const SCIPixel& other);
    SCIPixel& operator=(const SCIPixel& other);
    virtual ~SCIPixel();

    uint16_t getNumBands() const noexcept { return m_numBands; }
    SCIColorSpace getColorSpace() const noexcept { return m_colorSpace; }

    // The data type all samples share; 0 when two differ or the pixel has no band.
    SCIDataType getDataType() const noexcept;
    // Sum of the samples' byte sizes (0 for a pixel of no band).
    uint32_t getNumBytes() const noexcept;

    // Band i; i must be below getNumBands() (not checked).
    SCISample& getSample(uint16_t i) noexcept { return m_samples[i]; }
    const SCISample& getSample(uint16_t i) const noexcept { return m_samples[i]; }
    void* getSampleValuePtr(uint16_t i) noexcept { return m_samples[i].getValuePtr(); }
    const void* getSampleValuePtr(uint16_t i) const noexcept { return m_samples[i].getValuePtr(); }

    // Every band to its type's minimum or maximum (see SCISample).
    void setToMinimum() noexcept;
    void setToMaximum() noexcept;

    // One value into every band, or values[i] into band i (one entry per band).
    void setAllUint8(uint8_t v) noexcept;
    void setAllUint16(uint16_t v) noexcept;
    void setUint8Values(const uint8_t* values) noexcept;
    void setUint16Values(const uint16_t* values) noexcept;

    // 0 when the two pixels agree, else the first mismatch: data type (50016), colour space
    // with flags (50017), band count (50018).
    [[nodiscard]] SCStatus checkCompatible(const SCIPixel& other) const noexcept;

private:
    void makeDefaultSamples(SCIDataType dataType);

    std::vector<SCISample> m_samples;
    uint16_t m_numBands;
    SCIColorSpace m_colorSpace;
};
