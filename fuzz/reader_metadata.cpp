// libFuzzer target: a reader whose properties come from classical metadata records of the
// input bytes (pixel type, range, background and no-data pixels, lookup table, geo position),
// put behind a band-selection filter that maps its bands around and read through it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/SCIImageReader.h"
#include "core/SCISceneBuffer.h"
#include "filters/SCIBandSelectFilter.h"
#include "io/SCIODynamicMemStream.h"
#include "metadata/SCIMetadataClassicalReader.h"
#include "FuzzInput.h"

namespace {

// A small reader that writes a byte ramp into every sample of its strips.
class MetadataReader : public SCIImageReader {
public:
    static MetadataReader* create() { return new MetadataReader(); }
    int64_t getPhysicalFileSize() const override { return 0; }
    SCStatus decodeBegin(const SCIScene&) override { return SC_STATUS_SUCCESS; }
    SCStatus decodeStrip(SCISceneBuffer& buffer, const SCIScene&) override
    {
        for (uint16_t b = 0; b < buffer.getNumBands(); ++b) {
            const size_t bps = buffer.getBytesPerSample(b);
            auto* row = static_cast<uint8_t*>(buffer.getBandData(b));
            for (uint32_t r = 0; r < buffer.getNumRows(); ++r, row += bps * buffer.getTotalNumCols())
                std::memset(row, int(r + b), bps * buffer.getNumCols());
        }
        return SC_STATUS_SUCCESS;
    }
    SCStatus decodeEnd() override { return SC_STATUS_SUCCESS; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x100000)
        return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;
    SCIMetadataDatabase db;
    SCIMetadataClassicalReader classical(db, stream);
    (void)classical.read();

    MetadataReader* reader = MetadataReader::create();
    SCIPixel props(SCI_COLORSPACE_RGB, 3, SCI_DATATYPE_UINT8, nullptr);
    if (reader->initFromImage(nullptr) != 0 || reader->setDimensions(7, 5) != 0 ||
        reader->setPixelProps(props) != 0 || reader->setMetadata(&db) != 0 ||
        reader->initFromMetadata(db, props, true, true) != 0) {
        reader->release();
        return 0;
    }

    SCIBandSelectFilter* filter = SCIBandSelectFilter::create();
    SCIImageStage* inputs[4] = {reader, nullptr, reader, reader};
    const int bands[4] = {2, 0, 0, size % 3 == 0 ? 2 : 1};
    if (filter != nullptr && filter->initialize(inputs, bands, 4, SCI_COLORSPACE_MULTISPECTRAL) == 0) {
        SCISceneBuffer buffer(filter->getPixelProps(), 9, 6, 1, 1, 7, 5, nullptr);
        (void)filter->read(SCIScene(0, 0, 7, 5, 1.0), buffer);
    }
    if (filter != nullptr)
        filter->release();
    reader->release();
    return 0;
}
