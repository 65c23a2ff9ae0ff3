/*
 * Looks up IMG unit names and state-plane zones, and turns the number of an IMG projection record
 * into at most one call of a projection setter. The setters come in as function pointers, so
 * nothing here calls GDAL directly. Angles are converted from radians to degrees on the way, while
 * scales, eastings and northings pass unchanged. The lookups never fail: an unknown unit counts as
 * metres and an unknown zone gives 0. Only the state-plane case uses a lookup, for its zone; its
 * unit is read back from the spatial reference, so units that are to count must be set there
 * beforehand.
 */
#include "metadata/SCIMGProjection.h"

#include <cmath>
#include <new>
#include <string>
#include <strings.h>

namespace {

struct IMGUnit {
    const char* name;
    // Multiply a length by this to get metres: 250 cm is 250 * 0.01 = 2.5. Plain "feet", "foot"
    // and "ft" mean the US survey foot; only the international_ names give 0.3048.
    double metresPerUnit;
};

// Units of IMG horizontal-unit names, matched case-insensitively from the top.
constexpr IMGUnit kIMGUnitTable[] = {
    {"meters", 1.0},
    {"meter", 1.0},
    {"m", 1.0},
    {"centimeters", 0.01},
    {"centimeter", 0.01},
    {"cm", 0.01},
    {"millimeters", 0.001},
    {"millimeter", 0.001},
    {"mm", 0.001},
    {"kilometers", 1000.0},
    {"kilometer", 1000.0},
    {"km", 1000.0},
    {"us_survey_feet", 0.3048006096012192},
    {"us_survey_foot", 0.3048006096012192},
    {"feet", 0.3048006096012192},
    {"foot", 0.3048006096012192},
    {"ft", 0.3048006096012192},
    {"international_feet", 0.3048},
    {"international_foot", 0.3048},
    {"inches", 0.0254000508001},
    {"inch", 0.0254000508001},
    {"in", 0.0254000508001},
    {"yards", 0.9144},
    {"yard", 0.9144},
    {"yd", 0.9144},
    {"miles", 1609.344},
    {"mile", 1609.344},
    {"mi", 1609.344},
    {"modified_american_feet", 0.304812253},
    {"modified_american_foot", 0.304812253},
    {"clarke_feet", 0.3047972651},
    {"clarke_foot", 0.3047972651},
    {"indian_feet", 0.3047995142},
    {"indian_foot", 0.3047995142},
};
// A row added or dropped stops the build until this count is changed too.
static_assert(sizeof(kIMGUnitTable) / sizeof(kIMGUnitTable[0]) == 34, "unit table has 34 rows");

// The lookup runs from imgZone to zoneCode. Several IMG zones may share a code: 6026 and 6076 both
// give 5200.
struct StatePlanePair {
    int zoneCode; // for GDAL's state-plane setter (USGS numbering)
    int imgZone;  // IMG state-plane zone number
};

// Not sorted, and not unique in the IMG column: the first pair wins (IMG zone 0 gives 2500,
// IMG zone 6051 gives 5201).
constexpr StatePlanePair kIMGStatePlaneZoneTable[] = {
    {101, 3101}, {102, 3126}, {201, 3151}, {202, 3176}, {203, 3201}, {301, 3226},
    {302, 3251}, {401, 3276}, {402, 3301}, {403, 3326}, {404, 3351}, {405, 3376},
    {406, 3401}, {407, 3426}, {501, 3451}, {502, 3476}, {503, 3501}, {600, 3526},
    {700, 3551}, {901, 3601}, {902, 3626}, {903, 3576}, {1001, 3651}, {1002, 3676},
    {1101, 3701}, {1102, 3726}, {1103, 3751}, {1201, 3776}, {1202, 3801}, {1301, 3826},
    {1302, 3851}, {1401, 3876}, {1402, 3901}, {1501, 3926}, {1502, 3951}, {1601, 3976},
    {1602, 4001}, {1701, 4026}, {1702, 4051}, {1703, 6426}, {1801, 4076}, {1802, 4101},
    {1900, 4126}, {2001, 4151}, {2002, 4176}, {2101, 4201}, {2102, 4226}, {2103, 4251},
    {2111, 6351}, {2112, 6376}, {2113, 6401}, {2201, 4276}, {2202, 4301}, {2203, 4326},
    {2301, 4351}, {2302, 4376}, {2401, 4401}, {2402, 4426}, {2403, 4451}, {2500, 0},
    {2501, 4476}, {2502, 4501}, {2503, 4526}, {2600, 0}, {2601, 4551}, {2602, 4576},
    {2701, 4601}, {2702, 4626}, {2703, 4651}, {2800, 4676}, {2900, 4701}, {3001, 4726},
    {3002, 4751}, {3003, 4776}, {3101, 4801}, {3102, 4826}, {3103, 4851}, {3104, 4876},
    {3200, 4901}, {3301, 4926}, {3302, 4951}, {3401, 4976}, {3402, 5001}, {3501, 5026},
    {3502, 5051}, {3601, 5076}, {3602, 5101}, {3701, 5126}, {3702, 5151}, {3800, 5176},
    {3900, 0}, {3901, 5201}, {3902, 5226}, {4001, 5251}, {4002, 5276}, {4100, 5301},
    {4201, 5326}, {4202, 5351}, {4203, 5376}, {4204, 5401}, {4205, 5426}, {4301, 5451},
    {4302, 5476}, {4303, 5501}, {4400, 5526}, {4501, 5551}, {4502, 5576}, {4601, 5601},
    {4602, 5626}, {4701, 5651}, {4702, 5676}, {4801, 5701}, {4802, 5726}, {4803, 5751},
    {4901, 5776}, {4902, 5801}, {4903, 5826}, {4904, 5851}, {5001, 6101}, {5002, 6126},
    {5003, 6151}, {5004, 6176}, {5005, 6201}, {5006, 6226}, {5007, 6251}, {5008, 6276},
    {5009, 6301}, {5010, 6326}, {5101, 5876}, {5102, 5901}, {5103, 5926}, {5104, 5951},
    {5105, 5976}, {5201, 6001}, {5200, 6026}, {5200, 6076}, {5201, 6051}, {5202, 6051},
    {5300, 0}, {5400, 0}
};
static_assert(sizeof(kIMGStatePlaneZoneTable) / sizeof(kIMGStatePlaneZoneTable[0]) == 140,
              "state-plane table has 140 pairs");

// Radians to degrees.
constexpr double K = 57.29577951308232;

} // namespace

double imgUnitMetresPerUnit(const char* unitName)
{
    if (unitName == nullptr) {
        return 1.0;
    }
    for (const IMGUnit& unit : kIMGUnitTable) {
        // The whole name has to match: "Meters" is found, but "meters" with a trailing blank falls
        // through to 1.0.
        if (strcasecmp(unit.name, unitName) == 0) {
            return unit.metresPerUnit;
        }
    }
    return 1.0;
}

int imgStatePlaneZoneCode(int32_t imgZone)
{
    for (const StatePlanePair& pair : kIMGStatePlaneZoneTable) {
        // The scan has to run from the top because the order of the rows decides between
        // duplicates. IMG zone 3126 stops at the second pair and gives 102.
        if (pair.imgZone == imgZone) {
            return pair.zoneCode;
        }
    }
    return 0;
}

double imgInverseFlattening(double semiMajor, double semiMinor)
{
    // A sphere has no flattening; its inverse would be infinite, and GDAL writes 0 for it.
    if (semiMajor == semiMinor || semiMajor == 0.0) {
        return 0.0;
    }
    // With a = 6378137 and b = 6356752.3142, b/a is about 0.9966472, so the result is about
    // 298.257.
    return 1.0 / (1.0 - semiMinor / semiMajor);
}

// In the cases that use them, p[4] is the centre longitude, p[5] the centre latitude, and p[6] and
// p[7] the false easting and northing. The setters take latitude before longitude, hence p[5]
// ahead of p[4]. The meaning of p[2] and p[3] changes with the projection.
SCStatus applyIMGProjection(SCSpatialRefHandle srs, const IMGProjectionRecord& r, double semiMajor,
                            const IMGProjectionSetters& s)
{
    const double* p = r.params;
    switch (r.number) {
    case 0: // geographic: no projection
        break;
    // Only the sign of p[3] matters here: zero or more selects the northern hemisphere, less than
    // zero the southern.
    case 1:
        (void)s.setUTM(srs, r.zone, p[3] >= 0.0 ? 1 : 0);
        break;
    case 2: {
        char* unitName = nullptr;
        const double metresPerUnit = s.getLinearUnits(srs, &unitName);
        // The name belongs to the spatial reference, which the setter rebuilds: copy it first.
        std::string name;
        try {
            name = unitName != nullptr ? unitName : "";
        } catch (const std::bad_alloc&) {
            // This return comes before the setter is called, so the projection has not been
            // changed.
            return SC_STATUS_NO_MEMORY;
        }
        // The one-metre tolerance accepts the 6378137 m axis despite rounding. The Clarke 1866
        // axis, 6378206.4, is 69.4 m away and gives 0.
        const int nad83 = std::fabs(semiMajor - 6378137.0) < 1.0 ? 1 : 0;
        (void)s.setStatePlaneWithUnits(srs, imgStatePlaneZoneCode(r.zone), nad83,
                                       unitName != nullptr ? name.c_str() : nullptr, metresPerUnit);
        break;
    }
    // Here and in the next case p[2] and p[3] are the two standard parallels, both angles.
    case 3:
        (void)s.setACEA(srs, p[2] * K, p[3] * K, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    case 4:
        (void)s.setLCC(srs, p[2] * K, p[3] * K, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    // The record supplies no scale for this projection, so it is fixed at 1.0; the same holds for
    // numbers 6 and 10.
    case 5:
        (void)s.setMercator(srs, p[5] * K, p[4] * K, 1.0, p[6], p[7]);
        break;
    case 6:
        (void)s.setPS(srs, p[5] * K, p[4] * K, 1.0, p[6], p[7]);
        break;
    case 7:
        (void)s.setPolyconic(srs, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    case 8: {
        // One standard parallel unless p8 says there are two.
        const double second = p[8] == 0.0 ? p[2] : p[3];
        (void)s.setEC(srs, p[2] * K, second * K, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    }
    // p[2] is the scale factor here, not an angle, so it must not be multiplied by K.
    case 9:
        (void)s.setTM(srs, p[5] * K, p[4] * K, p[2], p[6], p[7]);
        break;
    case 10:
        (void)s.setStereographic(srs, p[5] * K, p[4] * K, 1.0, p[6], p[7]);
        break;
    case 11:
        (void)s.setLAEA(srs, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    case 12:
        (void)s.setAE(srs, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    case 13:
        (void)s.setGnomonic(srs, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    case 14:
        (void)s.setOrthographic(srs, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    case 16:
        (void)s.setSinusoidal(srs, p[4] * K, p[6], p[7]);
        break;
    case 17:
        (void)s.setEquirectangular(srs, p[5] * K, p[4] * K, p[6], p[7]);
        break;
    // The centre latitude is fixed at 0 and p[5] is not read.
    case 18:
        (void)s.setMC(srs, 0.0, p[4] * K, p[6], p[7]);
        break;
    case 19:
        (void)s.setVDG(srs, p[4] * K, p[6], p[7]);
        break;
    // p[3] is the azimuth in radians and p[2] the scale. The setter runs only for a positive
    // p[12]; otherwise the reference gets no projection and the result is still success.
    case 20:
        if (p[12] > 0.0) {
            (void)s.setHOM(srs, p[5] * K, p[4] * K, p[3] * K, 0.0, p[2], p[6], p[7]);
        }
        break;
    default: // 15 and every unknown number: a local system of the record's name
        (void)s.setLocalCS(srs, r.name);
        break;
    }
    return SC_STATUS_SUCCESS;
}
