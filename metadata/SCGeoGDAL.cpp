// The GDAL side of georeferencing: the GDAL_DATA check, EPSG codes and IMG projections into
// WKT. This file must not include libgeotiff's private headers (see SCGeoBridge.h).

#include <clocale>
#include <cstring>
#include <new>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <ogr_srs_api.h>

#include "core/SCLocaleScope.h"
#include "core/SCMutex.h"
#include "io/SCFileSpec.h"
#include "io/SCFileSystem.h"
#include "metadata/SCGeoBridge.h"
#include "metadata/SCGeoreferencing.h"
#include "metadata/SCIMGProjection.h"

void freeGDALText(char* text) noexcept
{
    VSIFree(text);
}

char* copyToNewText(const char* text) noexcept
{
    // The copy includes the terminating zero, hence length + 1. The caller releases it with
    // delete[], not with a GDAL function.
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy != nullptr) {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

SCGDALQuietErrors::SCGDALQuietErrors() noexcept
{
    // GDAL keeps these handlers on a stack per thread, so objects of this class must be destroyed
    // on the thread that made them, in reverse order of creation.
    CPLPushErrorHandler(CPLQuietErrorHandler);
}

SCGDALQuietErrors::~SCGDALQuietErrors()
{
    CPLPopErrorHandler();
}

SCMutex& getCoordSysMutex()
{
    return coordSysMutex;
}

// Takes no lock itself. An unset option and a path that is no directory give the same status.
SCStatus checkGDALData()
{
    // Looks at GDAL's configuration options and also at the environment variable of that name.
    const char* value = CPLGetConfigOption("GDAL_DATA", nullptr);
    if (value == nullptr) {
        return SC_STATUS_GEO_GDAL_DATA_NOT_SET;
    }
    try {
        if (!isDirectory(SCFileSpec(value))) {
            return SC_STATUS_GEO_GDAL_DATA_NOT_SET;
        }
    } catch (const SCUtilException&) {
        // A path that cannot be made into a file specification or examined counts as not set.
        return SC_STATUS_GEO_GDAL_DATA_NOT_SET;
    } catch (const std::bad_alloc&) {
        return SC_STATUS_NO_MEMORY;
    }
    return SC_STATUS_SUCCESS;
}

namespace {

// Owns a spatial reference for one conversion.
class SpatialRef {
public:
    // Creation may fail and leave null; convertUnderCoordSysLock tests for that before the handle
    // is used.
    SpatialRef() noexcept : m_handle(OSRNewSpatialReference(nullptr)) {}
    ~SpatialRef()
    {
        if (m_handle != nullptr) {
            OSRDestroySpatialReference(m_handle);
        }
    }
    SpatialRef(const SpatialRef&) = delete;
    SpatialRef& operator=(const SpatialRef&) = delete;
    OGRSpatialReferenceH get() const noexcept { return m_handle; }

private:
    OGRSpatialReferenceH m_handle;
};

// Exports srs as WKT into a new[] text: 0 with a text, 1 without, 8 when the copy fails.
SCStatus exportWKT(OGRSpatialReferenceH srs, char*& wkt)
{
    char* text = nullptr;
    (void)OSRExportToWkt(srs, &text);
    // The text decides, not the return code, which is ignored. An empty system can export as an
    // empty string, and that counts as a failure below.
    if (text == nullptr) {
        return SC_STATUS_FAILURE;
    }
    SCStatus status = SC_STATUS_FAILURE;
    if (text[0] != '\0') {
        wkt = copyToNewText(text);
        status = wkt != nullptr ? SC_STATUS_SUCCESS : SC_STATUS_NO_MEMORY;
    }
    // GDAL's text is released whether or not the copy succeeded, so callers only ever deal with
    // the new[] text.
    VSIFree(text);
    return status;
}

OGRSpatialReferenceH H(SCSpatialRefHandle h)
{
    return static_cast<OGRSpatialReferenceH>(h);
}

// GDAL's spatial-reference setters behind the projection switch's seam.
const IMGProjectionSetters kGDALSetters = {
    [](SCSpatialRefHandle h, const char* name) -> int { return OSRSetLocalCS(H(h), name); },
    [](SCSpatialRefHandle h, int zone, int north) -> int { return OSRSetUTM(H(h), zone, north); },
    [](SCSpatialRefHandle h, int zone, int nad83, const char* unitName, double metresPerUnit) -> int {
        // Passing a unit name and size makes GDAL use them in place of the units that belong to
        // the zone.
        return OSRSetStatePlaneWithUnits(H(h), zone, nad83, unitName, metresPerUnit);
    },
    [](SCSpatialRefHandle h, char** name) -> double { return OSRGetLinearUnits(H(h), name); },
    [](SCSpatialRefHandle h, double a, double b, double c, double d, double e, double f) -> int {
        // The entries are matched to the members of IMGProjectionSetters by position. This one,
        // OSRSetLCC and OSRSetEC take the same parameters, as do other groups below, so two
        // entries in the wrong order would still compile and give the wrong projection. The
        // numbers are passed on in GDAL's own order: here two standard parallels, centre latitude,
        // centre longitude, false easting and false northing.
        return OSRSetACEA(H(h), a, b, c, d, e, f);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d, double e, double f) -> int {
        return OSRSetLCC(H(h), a, b, c, d, e, f);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d, double e) -> int {
        // GDAL expects centre latitude, centre longitude, scale, false easting and false northing
        // here; OSRSetTM below takes the same order.
        return OSRSetMercator(H(h), a, b, c, d, e);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d, double e) -> int {
        return OSRSetPS(H(h), a, b, c, d, e);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d) -> int {
        return OSRSetPolyconic(H(h), a, b, c, d);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d, double e, double f) -> int {
        return OSRSetEC(H(h), a, b, c, d, e, f);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d, double e) -> int {
        return OSRSetTM(H(h), a, b, c, d, e);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d, double e) -> int {
        return OSRSetStereographic(H(h), a, b, c, d, e);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d) -> int {
        return OSRSetLAEA(H(h), a, b, c, d);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d) -> int {
        return OSRSetAE(H(h), a, b, c, d);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d) -> int {
        return OSRSetGnomonic(H(h), a, b, c, d);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d) -> int {
        return OSRSetOrthographic(H(h), a, b, c, d);
    },
    [](SCSpatialRefHandle h, double a, double b, double c) -> int {
        // Three numbers only: GDAL takes no centre latitude for this projection, so the first one
        // is the central longitude. OSRSetVDG has the same shape.
        return OSRSetSinusoidal(H(h), a, b, c);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d) -> int {
        return OSRSetEquirectangular(H(h), a, b, c, d);
    },
    [](SCSpatialRefHandle h, double a, double b, double c, double d) -> int {
        return OSRSetMC(H(h), a, b, c, d);
    },
    [](SCSpatialRefHandle h, double a, double b, double c) -> int { return OSRSetVDG(H(h), a, b, c); },
    [](SCSpatialRefHandle h, double a, double b, double c, double d, double e, double f,
       double g) -> int { return OSRSetHOM(H(h), a, b, c, d, e, f, g); },
};

// Runs body on a new spatial reference the way every conversion into WKT must run: GDAL_DATA
// checked first, then coordSysMutex held, the numeric locale "C" and GDAL's messages silenced
// for the whole of GDAL's work. The locale scope is declared after the lock, so the locale is
// restored before the mutex is released, on every path.
template <class Body>
SCStatus convertUnderCoordSysLock(Body&& body)
{
    // Done before the lock is taken, so a missing GDAL_DATA never waits for another conversion.
    const SCStatus gdalData = checkGDALData();
    if (gdalData != SC_STATUS_SUCCESS) {
        return gdalData;
    }
    SCMutexGuard lock(coordSysMutex);
    if (!lock.isLocked()) {
        return lock.getStatus();
    }
    SCLocaleScope locale;
    // With a decimal comma in force, 0.9996 could become 0,9996 in a text whose values are
    // themselves separated by commas.
    const SCStatus localeStatus = locale.setLocale(LC_NUMERIC, "C");
    if (localeStatus != SC_STATUS_SUCCESS) {
        return localeStatus;
    }
    SCGDALQuietErrors quiet;
    // Declared last and so destroyed first, while the messages are still silenced and the lock is
    // still held.
    SpatialRef srs;
    if (srs.get() == nullptr) {
        return SC_STATUS_NO_MEMORY;
    }
    return body(srs.get());
}

} // namespace

// On success wkt is a new[] text owned by the caller; on every failure it is null.
SCStatus epsgToWKT(uint16_t code, char*& wkt)
{
    wkt = nullptr;
    return convertUnderCoordSysLock([&](OGRSpatialReferenceH srs) {
        SCStatus status = SC_STATUS_FAILURE;
        // An unknown code fails at the import. Validation then refuses a system that was imported
        // but is not well formed, so neither reaches the export.
        if (OSRImportFromEPSG(srs, code) == OGRERR_NONE && OSRValidate(srs) == OGRERR_NONE) {
            status = exportWKT(srs, wkt);
        }
        // Memory shortage is singled out here because wkt is null then too, and the line below
        // would report it as bad metadata.
        if (status == SC_STATUS_NO_MEMORY) {
            return status;
        }
        return wkt != nullptr ? SC_STATUS_SUCCESS : SC_STATUS_GEO_INVALID_DOQ_METADATA;
    });
}

// Builds the system in a fixed order: root, linear units, projection, then the spheroid. Either
// pointer may be null; without a record only a local system named after the map info can result.
SCStatus imgProjectionToWKT(const IMGProjectionRecord* record, const IMGMapInfo* mapInfo, char*& wkt)
{
    wkt = nullptr;
    return convertUnderCoordSysLock([&](OGRSpatialReferenceH srs) -> SCStatus {
        const char* projectionName = mapInfo != nullptr ? mapInfo->projectionName : nullptr;
        const char* unitsName = mapInfo != nullptr ? mapInfo->unitsName : nullptr;

        // The root of the system.
        if (record != nullptr) {
            // A record that is not internal and has number 0 gets no root here. It is neither
            // projected nor local at this point, so the units step passes it by.
            if (record->internal == 1) {
                (void)OSRSetLocalCS(srs, record->name);
            } else if (record->number != 0) {
                (void)OSRSetProjCS(srs, record->name);
            }
        } else {
            (void)OSRSetLocalCS(srs, projectionName);
        }

        // Linear units of projected and local systems.
        if (OSRIsProjected(srs) || OSRIsLocal(srs)) {
            // Units are set before the projection because the setter table can also read the
            // system's linear units, and such a read has to find these. Without a unit name the
            // system is in metres.
            if (unitsName != nullptr) {
                (void)OSRSetLinearUnits(srs, unitsName, imgUnitMetresPerUnit(unitsName));
            } else {
                (void)OSRSetLinearUnits(srs, "Meter", 1.0);
            }
        }

        if (record != nullptr) {
            // Each axis falls back on its own: a record that gives only the semi-major axis keeps
            // it and takes 6356752.3 as the other. The replacement also avoids working out the
            // flattening from a zero axis.
            const double a = record->spheroid.semiMajorAxis != 0.0 ? record->spheroid.semiMajorAxis : 6378137.0;
            const double b = record->spheroid.semiMinorAxis != 0.0 ? record->spheroid.semiMinorAxis : 6356752.3;
            const double inverseFlattening = imgInverseFlattening(a, b);
            const SCStatus status = applyIMGProjection(srs, *record, a, kGDALSetters);
            if (status != SC_STATUS_SUCCESS) {
                return status;
            }
            // GDAL gives every projected system a WGS 84 base when it is created, so the record's
            // own spheroid is applied to every non-local system. The state-plane setter brings the
            // datum of its zone (NAD27 or NAD83) and keeps it.
            if (!OSRIsLocal(srs) && record->number != 2) {
                // One name serves as the geographic system, the datum and the spheroid. The null
                // names and zeros leave the prime meridian and the angular unit at GDAL's
                // defaults, Greenwich and degrees.
                const char* spheroidName = record->spheroid.name;
                (void)OSRSetGeogCS(srs, spheroidName, spheroidName, spheroidName, a, inverseFlattening,
                                   nullptr, 0.0, nullptr, 0.0);
            }
        } else if (!OSRIsLocal(srs)) {
            // Without a record the local root is all there is, so if GDAL did not set it there is
            // nothing to export.
            return SC_STATUS_FAILURE;
        }
        return exportWKT(srs, wkt);
    });
}
