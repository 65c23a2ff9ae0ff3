#pragma once
// The parts of the IMG projection conversion that do not depend on GDAL: the unit and
// state-plane tables and the projection switch, which calls the spatial-reference setters
// through a table of function pointers so that it can run against a recording fake.

#include <cstdint>

#include "core/SCUtilException.h"
#include "metadata/SCGeoreferencing.h"

// Opaque spatial-reference handle (GDAL's OGRSpatialReferenceH in production).
using SCSpatialRefHandle = void*;

// The spatial-reference setters the projection switch calls. Each takes the arguments of the
// GDAL function of the same name in that function's parameter order and returns its OGRErr.
struct IMGProjectionSetters {
    int (*setLocalCS)(SCSpatialRefHandle, const char* name);
    int (*setUTM)(SCSpatialRefHandle, int zone, int north);
    int (*setStatePlaneWithUnits)(SCSpatialRefHandle, int zone, int nad83, const char* unitName,
                                  double metresPerUnit);
    double (*getLinearUnits)(SCSpatialRefHandle, char** name);
    int (*setACEA)(SCSpatialRefHandle, double stdP1, double stdP2, double centerLat, double centerLong,
                   double falseEasting, double falseNorthing);
    int (*setLCC)(SCSpatialRefHandle, double stdP1, double stdP2, double centerLat, double centerLong,
                  double falseEasting, double falseNorthing);
    int (*setMercator)(SCSpatialRefHandle, double centerLat, double centerLong, double scale,
                       double falseEasting, double falseNorthing);
    int (*setPS)(SCSpatialRefHandle, double centerLat, double centerLong, double scale,
                 double falseEasting, double falseNorthing);
    int (*setPolyconic)(SCSpatialRefHandle, double centerLat, double centerLong, double falseEasting,
                        double falseNorthing);
    int (*setEC)(SCSpatialRefHandle, double stdP1, double stdP2, double centerLat, double centerLong,
                 double falseEasting, double falseNorthing);
    int (*setTM)(SCSpatialRefHandle, double centerLat, double centerLong, double scale,
                 double falseEasting, double falseNorthing);
    int (*setStereographic)(SCSpatialRefHandle, double centerLat, double centerLong, double scale,
                            double falseEasting, double falseNorthing);
    int (*setLAEA)(SCSpatialRefHandle, double centerLat, double centerLong, double falseEasting,
                   double falseNorthing);
    int (*setAE)(SCSpatialRefHandle, double centerLat, double centerLong, double falseEasting,
                 double falseNorthing);
    int (*setGnomonic)(SCSpatialRefHandle, double centerLat, double centerLong, double falseEasting,
                       double falseNorthing);
    int (*setOrthographic)(SCSpatialRefHandle, double centerLat, double centerLong,
                           double falseEasting, double falseNorthing);
    int (*setSinusoidal)(SCSpatialRefHandle, double centerLong, double falseEasting,
                         double falseNorthing);
    int (*setEquirectangular)(SCSpatialRefHandle, double centerLat, double centerLong,
                              double falseEasting, double falseNorthing);
    int (*setMC)(SCSpatialRefHandle, double centerLat, double centerLong, double falseEasting,
                 double falseNorthing);
    int (*setVDG)(SCSpatialRefHandle, double centerLong, double falseEasting, double falseNorthing);
    int (*setHOM)(SCSpatialRefHandle, double centerLat, double centerLong, double azimuth,
                  double rectToSkew, double scale, double falseEasting, double falseNorthing);
};

// Metres per unit of an IMG units name (case-insensitive), or 1.0 for a name not in the table
// (and for null).
double imgUnitMetresPerUnit(const char* unitName);

// The zone code for GDAL's state-plane setter of an IMG state-plane zone number: the first pair
// of the table with that IMG zone, or 0 when there is none.
int imgStatePlaneZoneCode(int32_t imgZone);

// Inverse flattening 1 / (1 - b/a); 0 for a sphere (a == b), GDAL's convention.
double imgInverseFlattening(double semiMajor, double semiMinor);

// Applies the projection that record.number selects (numbers 0 to 20; any other number sets a
// local system named by the record). semiMajor is the spheroid's semi-major axis after
// defaulting (it decides NAD83 for state plane). 0, or 8 when the state-plane unit name cannot
// be copied; the setters' own results are not looked at.
[[nodiscard]] SCStatus applyIMGProjection(SCSpatialRefHandle srs, const IMGProjectionRecord& record,
                                          double semiMajor, const IMGProjectionSetters& setters);
