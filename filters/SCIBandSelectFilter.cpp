/*
 * Builds an image whose bands are picked from several input stages, while reading each distinct
 * input once per strip. Set-up turns the caller's band list into two linked tables: one entry per
 * output band, and one record per input that maps source bands back to output bands. decodeStrip
 * uses the records to point every input at the caller's own planes, then uses the output entries
 * to fill what no input wrote. Reads go through decodeBegin, decodeStrip and decodeEnd, which pass
 * each call on to the inputs in record order. All of this needs a successful initialize first.
 */
#include "filters/SCIBandSelectFilter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/SCArrayHolder.h"
#include "core/SCIBandUseHint.h"
#include "core/SCIPixel.h"
#include "core/SCISceneBuffer.h"
#include "core/SCStatusBoundary.h"
#include "metadata/SCIMetadataAccessors.h"

// With outputs (A,2), (A,0), null, (B,1), (A,2) and a three-band A, A's map is {1, -1, 0}: its
// band 1 goes to scratch, and output 4 is left out of the map because output 0 already owns A's
// band 2.
struct SCIBandSelectFilter::InputRecord {
    SCIImageStage* input = nullptr;  // retained
    uint16_t numSourceBands = 0;
    // Per source band: the output band it is decoded into, or -1 (decoded into scratch).
    SCArrayHolder<int32_t> map;
    // Per source band: the plane it is decoded into during one strip. Kept here so that strips
    // allocate no pointer arrays.
    SCArrayHolder<void*> planes;

    // input stays null until newInputRecord has retained it, so a record abandoned halfway does
    // not release a reference it never took.
    ~InputRecord()
    {
        if (input != nullptr)
            input->release();
    }
};

SCIBandSelectFilter* SCIBandSelectFilter::create() noexcept
{
    return new (std::nothrow) SCIBandSelectFilter();
}

SCIBandSelectFilter::SCIBandSelectFilter() noexcept = default;

SCIBandSelectFilter::~SCIBandSelectFilter()
{
    delete[] m_bandMap;
    // Entries of m_inputs past m_numInputs are uninitialized, so the count, not the array size,
    // bounds this loop. Deleting a record releases its input; the pointers in the band map hold no
    // reference.
    for (uint16_t i = 0; i < m_numInputs; ++i)
        delete m_inputs[i];
    delete[] m_inputs;
    delete m_scratch;
}

SCStatus SCIBandSelectFilter::initialize(SCIImageStage** inputs, const int* bands, uint16_t numBands,
                                         SCIColorSpace colorSpace)
{
    // The band map marks an earlier attempt, so a set-up that failed partway cannot be run again
    // on the same filter. A call refused for its arguments leaves the map null.
    if (m_bandMap != nullptr)
        return SCI_STATUS_INVALID_ARGUMENT;  // set up once
    // The null tests must come first because none_of reads the array. Requiring one non-null input
    // guarantees that record 0 exists once setUp's loop is done, which setUp and getStripHeight
    // rely on.
    if (numBands == 0 || inputs == nullptr || bands == nullptr ||
        std::none_of(inputs, inputs + numBands, [](SCIImageStage* s) { return s != nullptr; }))
        return SCI_STATUS_INVALID_ARGUMENT;

    m_bandMap = new (std::nothrow) OutputBand[numBands];
    if (m_bandMap == nullptr)
        return SC_STATUS_NO_MEMORY;
    m_numBands = numBands;
    for (uint16_t i = 0; i < numBands; ++i) {
        m_bandMap[i].input = inputs[i];
        m_bandMap[i].band = 0;
        m_bandMap[i].alias = -1;
    }
    return statusBoundary([&] { return setUp(bands, colorSpace); });
}

SCStatus SCIBandSelectFilter::setUp(const int* bands, SCIColorSpace colorSpace)
{
    // Sized for the worst case, in which every output band has an input of its own.
    m_inputs = new (std::nothrow) InputRecord*[m_numBands];
    if (m_inputs == nullptr)
        return SC_STATUS_NO_MEMORY;
    m_numInputs = 0;

    // Records, one per distinct input in order of first use, and aliases for repeated pairs.
    for (uint16_t i = 0; i < m_numBands; ++i) {
        OutputBand& out = m_bandMap[i];
        out.alias = -1;
        if (out.input == nullptr)
            continue;
        // Checked as the caller's full int before narrowing, so 65537 is refused rather than
        // read as band 1.
        if (bands[i] < 0 || bands[i] >= int(out.input->getNumBands()))
            return SCI_STATUS_ILLEGAL_BAND_NUMBER;
        out.band = uint16_t(bands[i]);

        InputRecord* record = nullptr;
        for (uint16_t k = 0; k < m_numInputs && record == nullptr; ++k)
            if (m_inputs[k]->input == out.input)
                record = m_inputs[k];
        if (record == nullptr) {
            // Every input is decoded into planes of the first input's sample size, so all of
            // them must deliver exactly that one data type.
            const SCIDataType type = out.input->getDataType();
            // The count is tested before m_inputs[0] is touched, since the first input is checked
            // while there is no record yet.
            if (type == SCI_DATATYPE_INVALID || (m_numInputs > 0 && type != m_inputs[0]->input->getDataType()))
                return SCI_STATUS_MISMATCH_DATATYPE;
            record = newInputRecord(out.input);
            if (record == nullptr)
                return SC_STATUS_NO_MEMORY;
            // The record is stored at once, so that the destructor frees it if a later band is
            // refused.
            m_inputs[m_numInputs++] = record;
        }
        // The first output band to ask for a source band becomes its owner, and later ones only
        // point to it. An alias is therefore always a lower index and names a band that is
        // decoded, never another alias.
        int32_t& owner = record->map[out.band];
        if (owner == -1)
            owner = i;
        else
            out.alias = owner;
    }

    SCIImageStage* first = m_inputs[0]->input;
    SCStatus status = SCIOverrideMetadataData::setMetadata(&first->getMetadata());
    if (status == SC_STATUS_SUCCESS)
        status = setPreviousStage(first);
    if (status != SC_STATUS_SUCCESS)
        return status;

    // The mixin resets the dynamic range to the data type's extremes.
    status = setPixelProps(SCIPixel(colorSpace, m_numBands, first->getDataType(), nullptr));
    if (status != SC_STATUS_SUCCESS)
        return status;

    // The range is built only after setPixelProps, for two reasons: makeMappedPixel copies
    // m_pixelProps as its template, and a range set earlier would have been reset.
    SCIPixel* minRange = nullptr;
    SCIPixel* maxRange = nullptr;
    status = makeMappedPixel(RANGE_MIN, minRange);
    // Ownership is taken before the status is looked at, so every return below frees the pixel; on
    // failure the pointer is null and the owner is empty.
    std::unique_ptr<SCIPixel> minOwner(minRange);
    if (status == SC_STATUS_SUCCESS)
        status = makeMappedPixel(RANGE_MAX, maxRange);
    std::unique_ptr<SCIPixel> maxOwner(maxRange);
    if (status == SC_STATUS_SUCCESS)
        status = SCIOverridePixelPropsData::setDynamicRange(*minRange, *maxRange);
    if (status != SC_STATUS_SUCCESS)
        return status;

    // All inputs read strips of the same height as the filter.
    const uint32_t stripHeight = first->getStripHeight();
    bool anyBackground = false;
    bool anyNoData = false;
    for (uint16_t k = 0; k < m_numInputs; ++k) {
        SCIImageStage* input = m_inputs[k]->input;
        (void)input->setStripHeight(stripHeight);
        anyBackground = anyBackground || input->getBackgroundPixel() != nullptr;
        anyNoData = anyNoData || input->getNoDataPixel() != nullptr;
    }
    // One input with a background pixel is enough to give the output one. Bands from inputs
    // without it keep the data type's minimum in that pixel, and the no-data pixel below works
    // alike.
    if (anyBackground) {
        SCIPixel* pixel = nullptr;
        status = makeMappedPixel(BACKGROUND, pixel);
        std::unique_ptr<SCIPixel> owner(pixel);
        if (status == SC_STATUS_SUCCESS)
            status = SCIOverrideBackgroundPixelData::setBackgroundPixel(pixel);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    if (anyNoData) {
        SCIPixel* pixel = nullptr;
        status = makeMappedPixel(NO_DATA, pixel);
        std::unique_ptr<SCIPixel> owner(pixel);
        if (status == SC_STATUS_SUCCESS)
            status = SCIOverrideBackgroundPixelData::setNoDataPixel(pixel);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }

    double fileSize = 0.0;
    std::string names;
    for (uint16_t k = 0; k < m_numInputs; ++k) {
        const InputRecord& record = *m_inputs[k];
        // Scratch is made at the first record with an unused source band and shared from then on.
        // When every source band is used it stays null, which decodeStripImpl takes to mean that
        // no scratch plane is needed.
        if (m_scratch == nullptr &&
            std::find(record.map.get(), record.map.get() + record.numSourceBands, -1) !=
                record.map.get() + record.numSourceBands) {
            m_scratch = new (std::nothrow) SCByteBuffer();
            if (m_scratch == nullptr)
                return SC_STATUS_NO_MEMORY;
        }
        const SCIMetadataReadAccessor accessor(record.input->getMetadata());
        double size = 0.0;
        // An input that reports no size adds nothing to the sum, and one without a name adds no
        // separator: names "a", none and "b" give "a, b".
        if (accessor.getInputFileSize(size) == SC_STATUS_SUCCESS)
            fileSize += size;
        const char* name = nullptr;
        if (accessor.getInputName(name) == SC_STATUS_SUCCESS && name != nullptr && name[0] != '\0') {
            if (!names.empty())
                names += ", ";
            names += name;
        }
    }
    // The writer changes the filter's own metadata, so this must follow the setMetadata call
    // above, which would otherwise replace these values with the first input's.
    SCIMetadataWriteAccessor writer(*m_metadata);
    (void)writer.setInputFileSize(fileSize);
    if (!names.empty())
        (void)writer.setInputName(names.c_str());
    return SC_STATUS_SUCCESS;
}

SCIBandSelectFilter::InputRecord* SCIBandSelectFilter::newInputRecord(SCIImageStage* input) noexcept
{
    std::unique_ptr<InputRecord> record(new (std::nothrow) InputRecord());
    if (record == nullptr)
        return nullptr;
    const uint16_t n = input->getNumBands();
    if (record->map.allocate(n) != SC_STATUS_SUCCESS || record->planes.allocate(n) != SC_STATUS_SUCCESS)
        return nullptr;
    std::fill(record->map.get(), record->map.get() + n, -1);
    record->numSourceBands = n;
    // The reference is taken only after both allocations have succeeded, and input is set right
    // after it, so the destructor's release matches exactly one retain.
    input->retain();
    record->input = input;
    return record.release();
}

// Starts from a copy of the filter's pixel filled with an extreme value, then overwrites the
// samples that have a source. If output 1 is band 0 of A, sample 1 receives A's sample 0.
SCStatus SCIBandSelectFilter::makeMappedPixel(PixelKind kind, SCIPixel*& pixel) const
{
    pixel = nullptr;
    return statusBoundary([&] {
        auto made = std::make_unique<SCIPixel>(*m_pixelProps);
        if (kind == RANGE_MAX)
            made->setToMaximum();
        else
            made->setToMinimum();
        for (uint16_t j = 0; j < m_numBands; ++j) {
            const OutputBand& out = m_bandMap[j];
            if (out.input == nullptr)
                continue;
            const SCIPixel* source = nullptr;
            switch (kind) {
            case NO_DATA: source = out.input->getNoDataPixel(); break;
            case BACKGROUND: source = out.input->getBackgroundPixel(); break;
            case RANGE_MIN: source = &out.input->getMinDynamicRange(); break;
            case RANGE_MAX: source = &out.input->getMaxDynamicRange(); break;
            }
            // A pixel with fewer bands than its stage (not one a reader makes) leaves the
            // extreme value rather than being read past its end.
            if (source == nullptr || out.band >= source->getNumBands())
                continue;
            SCISample& sample = made->getSample(j);
            // Raw bytes can be copied because setUp admits only inputs of one data type, so both
            // samples have the same layout. The bound keeps the copy within a sample's value
            // storage.
            std::memcpy(sample.getValuePtr(), source->getSampleValuePtr(out.band),
                        std::min<uint32_t>(sample.getNumBytes(), SCISample::VALUE_BYTES));
        }
        // Released only when complete, so an exception in the loop frees the pixel and leaves the
        // caller's pointer null.
        pixel = made.release();
        return SC_STATUS_SUCCESS;
    });
}

int64_t SCIBandSelectFilter::getPhysicalFileSize() const
{
    int64_t sum = 0;
    for (uint16_t k = 0; k < m_numInputs; ++k)
        sum += m_inputs[k]->input->getPhysicalFileSize();
    return sum;
}

uint32_t SCIBandSelectFilter::getStripHeight() const
{
    // Needs record 0, so it may be called only once initialize has succeeded.
    return m_inputs[0]->input->getStripHeight();
}

SCStatus SCIBandSelectFilter::setStripHeight(uint32_t height)
{
    for (uint16_t k = 0; k < m_numInputs; ++k) {
        const SCStatus status = m_inputs[k]->input->setStripHeight(height);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIBandSelectFilter::decodeBegin(const SCIScene& scene)
{
    for (uint16_t k = 0; k < m_numInputs; ++k) {
        InputRecord& record = *m_inputs[k];
        // An input that can skip bands is told which ones this read takes from it, for the read
        // begun here only.
        SCIBandUseHint* hint = dynamic_cast<SCIBandUseHint*>(record.input);
        if (hint != nullptr) {
            std::unique_ptr<bool[]> used(new (std::nothrow) bool[record.numSourceBands]);
            // The hint only saves work, so a failed allocation here is not an error and the read
            // begins without it.
            if (used) {
                for (uint16_t b = 0; b < record.numSourceBands; ++b)
                    used[b] = record.map[b] >= 0;
                hint->setBandsUsed(used.get(), record.numSourceBands);
            }
        }
        const SCStatus status = record.input->readBegin(scene);
        // Withdrawn before the status is examined, so that a failed begin does not leave the hint
        // in place for a later read.
        if (hint != nullptr)
            hint->setBandsUsed(nullptr, 0);
        if (status != SC_STATUS_SUCCESS) {
            // Close the inputs already opened, so that none is left in a read.
            for (uint16_t e = 0; e < k; ++e)
                (void)m_inputs[e]->input->readEnd();
            return status;
        }
    }
    return SC_STATUS_SUCCESS;
}

SCStatus SCIBandSelectFilter::decodeEnd()
{
    SCStatus first = SC_STATUS_SUCCESS;
    for (uint16_t k = 0; k < m_numInputs; ++k) {
        const SCStatus status = m_inputs[k]->input->readEnd();
        // Only the first failure is kept, but the loop carries on so that every input gets its
        // readEnd.
        if (first == SC_STATUS_SUCCESS)
            first = status;
    }
    return first;
}

SCStatus SCIBandSelectFilter::decodeStrip(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    return statusBoundary([&] { return decodeStripImpl(buffer, stripScene); });
}

// Works in two passes: the inputs decode into the caller's planes, then the zero and repeated
// bands are filled. The second pass must come last, as it copies from planes the first one writes.
SCStatus SCIBandSelectFilter::decodeStripImpl(SCISceneBuffer& buffer, const SCIScene& stripScene)
{
    // The band map indexes the buffer's planes.
    if (buffer.getNumBands() != m_numBands)
        return SCI_STATUS_MISMATCH_NUMBANDS;

    // One sample size serves the scratch plane and every copy below, since all inputs share the
    // filter's data type.
    const uint32_t s = getDataTypeSize(m_pixelProps->getDataType());
    const uint32_t totalCols = buffer.getTotalNumCols();
    const uint32_t totalRows = buffer.getTotalNumRows();
    if (m_scratch != nullptr) {
        // One whole plane of the target, so that the inputs may write their window into it at
        // the same offsets as into the real planes.
        const uint64_t bytes = uint64_t(s) * totalRows * totalCols;
        // The size is computed in 64 bits so that a large plane is refused rather than wrapped:
        // 70000 by 70000 one-byte samples make 4,900,000,000 bytes, more than a uint32_t holds.
        if (bytes > UINT32_MAX || !m_scratch->resize(uint32_t(bytes)))
            return SCI_STATUS_BANDSELECT_ALLOCATION;
    }

    for (uint16_t k = 0; k < m_numInputs; ++k) {
        InputRecord& record = *m_inputs[k];
        for (uint16_t b = 0; b < record.numSourceBands; ++b) {
            const int32_t owner = record.map[b];
            // Whole-plane pointers are needed here, because target is given the window offsets
            // itself; a pointer already moved to the window would be shifted twice. The pointers
            // are set anew for each strip, as each call may bring another buffer.
            record.planes[b] = owner >= 0 ? buffer.getTotalBandData(uint16_t(owner)) : m_scratch->getData();
        }
        // Takes the input's pixel props, not the filter's, so that the band count agrees with
        // planes, which has one entry per source band.
        SCISceneBuffer target(record.input->getPixelProps(), totalCols, totalRows, buffer.getWindowColOffset(),
                              buffer.getWindowRowOffset(), buffer.getNumCols(), buffer.getNumRows(),
                              record.planes.get());
        const SCStatus status = record.input->readStrip(target, stripScene);
        if (status != SC_STATUS_SUCCESS)
            return status;
    }

    // Zero the bands without input and copy the repeated ones, within the strip's pixels.
    const int32_t stripRows = stripScene.getNumRowsInt();
    const int32_t stripCols = stripScene.getNumColsInt();
    // A negative strip size counts as zero before the cast to unsigned, and a strip larger than
    // the window is cut to it: 100 strip rows in a 64-row window give 64.
    const uint32_t rows = stripRows > 0 ? std::min(uint32_t(stripRows), buffer.getNumRows()) : 0;
    const uint32_t cols = stripCols > 0 ? std::min(uint32_t(stripCols), buffer.getNumCols()) : 0;
    const size_t rowBytes = size_t(cols) * s;
    // Rows are a full plane width apart although only the window's part is written. With 2-byte
    // samples, 1000 strip columns and 1024 in total, each row writes 2000 bytes and steps 2048,
    // leaving the pixels beside the strip untouched.
    const size_t stride = size_t(totalCols) * s;
    // Bands that an input decoded directly match neither branch and are left as they are.
    for (uint16_t j = 0; j < m_numBands; ++j) {
        const OutputBand& out = m_bandMap[j];
        uint8_t* dst = static_cast<uint8_t*>(buffer.getBandData(j));
        if (out.input == nullptr) {
            for (uint32_t r = 0; r < rows; ++r)
                std::memset(dst + r * stride, 0, rowBytes);
        } else if (out.alias != -1) {
            const uint8_t* src = static_cast<const uint8_t*>(buffer.getBandData(uint16_t(out.alias)));
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(dst + r * stride, src + r * stride, rowBytes);
        }
    }
    return SC_STATUS_SUCCESS;
}
