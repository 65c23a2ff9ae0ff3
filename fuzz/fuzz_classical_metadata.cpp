// libFuzzer target: classical metadata records read from a memory stream, the image
// properties the accessors derive from whatever records came out, and the coordinate with the
// WKT that the georeferencing derives from them (GeoTIFF key records, EPSG and IMG tags).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/SCIGeoCoord.h"
#include "core/SCIPixel.h"
#include "core/SCIPixelLookupTable.h"
#include "io/SCIODynamicMemStream.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/SCIMetadataAccessors.h"
#include "metadata/SCIMetadataClassicalReader.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The WKT conversions need GDAL_DATA; keep a value the caller set.
    setenv("GDAL_DATA", "/usr/share/gdal", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) return 0;
    SCIODynamicMemStream stream;
    if (!openFuzzInput(stream, data, size))
        return 0;

    SCIMetadataDatabase db;
    SCIMetadataClassicalReader reader(db, stream);
    (void)reader.read();

    // The records a file brings feed the property accessors, as readers use them.
    const SCIMetadataReadAccessor accessor(db);
    const SCIDataType types[] = {SCI_DATATYPE_UINT8, SCI_DATATYPE_UINT16, SCI_DATATYPE_FLOAT32,
                                 SCI_DATATYPE_FLOAT64, SCI_DATATYPE_SINT64};
    for (SCIDataType type : types) {
        SCIPixel pixel(SCI_COLORSPACE_RGB, 3, type, nullptr);
        (void)accessor.getPixelProps(pixel);
        SCIPixel background(pixel), noData(pixel), min(pixel), max(pixel);
        (void)accessor.getBackgroundPixel(background);
        (void)accessor.getNoDataPixel(noData);
        (void)accessor.getDynamicRange(min, max);
        SCIPixelLookupTable* table = nullptr;
        (void)accessor.getPixelLookupTable(pixel, table);
        delete table;
    }
    SCIGeoCoord coord;
    bool found = false;
    (void)coord.readMetadata(db, found);
    SCIGeoCoord derived;
    (void)getGeoCoordFromMetadata(db, derived, found);

    // Copies and removals over file-made records.
    SCIMetadataDatabase copy(db);
    SCIMetadataWriteAccessor writer(copy);
    (void)writer.removeImagePropertyTags();
    (void)coord.writeMetadata(copy);
    return 0;
}
