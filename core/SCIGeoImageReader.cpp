/*
 * Adds an optional world file as a source of the reader's geo coordinate. The flag stored by init
 * matters only to readWorldFile calls that honour it.
 */
#include "core/SCIGeoImageReader.h"

#include <new>

#include "core/SCIGeoCoord.h"

SCIGeoImageReader::SCIGeoImageReader() = default;
SCIGeoImageReader::~SCIGeoImageReader() = default;

SCStatus SCIGeoImageReader::init(bool useWorldFile)
{
    m_useWorldFile = useWorldFile;
    return initFromImage(nullptr);
}

SCStatus SCIGeoImageReader::readWorldFile(SCIOStreamInf& stream, bool& found, bool honourFlag)
{
    found = false;
    if (honourFlag && !m_useWorldFile)
        return SC_STATUS_SUCCESS;
    try {
        // The copy keeps the current WKT; a reader without a coordinate yet starts from the
        // default one.
        SCIGeoCoord geo = m_geoCoord != nullptr ? *m_geoCoord : SCIGeoCoord();
        // Parsing fills the local copy, so a failed read never reaches the reader's coordinate.
        const SCStatus status = geo.readWorldFile(stream);
        if (status != SC_STATUS_SUCCESS)
            return status;
        // Set before the coordinate is stored, so found can be true beside a failing status.
        found = true;
        return SCIOverrideGeoCoordData::setGeoCoord(geo);
    } catch (const SCUtilException& e) {
        return e.getStatus();
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
}
