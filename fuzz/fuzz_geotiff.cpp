// Feeds bytes as a TIFF file: its first directory is read and turned into GeoTIFF metadata
// records and a coordinate (the path of a GeoJP2 box), and the records are turned back into
// GeoTIFF tags.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/SCIOStreamHelpers.h"
#include "io/SCIOStreamInf.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/SCIMetadataDatabase.h"
#include "metadata/TIFFDirectory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The conversions need GDAL_DATA; keep a value the caller set.
    setenv("GDAL_DATA", "/usr/share/gdal", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    SCIOStreamInf* stream = openDynamicMemStream();
    if (stream == nullptr) {
        return 0;
    }
    if (stream->write(data, static_cast<uint32_t>(size)) == size &&
        stream->seek(0, SCIOSeekDir::Begin) == SC_STATUS_SUCCESS) {
        TIFFDirectory dir;
        (void)dir.read(*stream);
        SCIMetadataDatabase db;
        if (geoTIFFToMetadata(dir, db) == SC_STATUS_SUCCESS) {
            TIFFDirectory back;
            (void)metadataToGeoTIFF(db, back);
        }
    }
    (void)closeAndDeleteStream(stream);
    return 0;
}
