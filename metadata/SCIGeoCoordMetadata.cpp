// The metadata side of SCIGeoCoord: the coordinate as the IMAGE:: geo tags.

#include "core/SCIGeoCoord.h"
#include "metadata/SCIMetadataAccessors.h"

SCStatus SCIGeoCoord::writeMetadata(SCIMetadataDatabase& database) const {
    SCIMetadataWriteAccessor accessor(database);
    return accessor.setGeoCoord(*this);
}

SCStatus SCIGeoCoord::readMetadata(const SCIMetadataDatabase& database, bool& found) {
    const SCIMetadataReadAccessor accessor(database);
    const SCStatus status = accessor.getGeoCoord(*this);
    // A not-found status from a required tag means the image has no coordinate, which is no error.
    if (status == SC_STATUS_METADATA_TAG_NOT_FOUND) {
        found = false;
        return SC_STATUS_SUCCESS;
    }
    // On any other failure found keeps the value the caller gave it, so look at the status first.
    if (status == SC_STATUS_SUCCESS) found = true;
    return status;
}
