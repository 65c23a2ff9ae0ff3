// The IMG projection switch against a recording fake of the spatial-reference setters, and the
// unit and state-plane tables behind it.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metadata/SCIMGProjection.h"

namespace {

// One setter call as a fake saw it. args holds the numeric arguments widened to double and text
// the string argument, empty when there is none. For StatePlane the unit name sits between the
// nad83 flag and the factor in the signature, so args is {zone, nad83, factor} and the name is in
// text.
struct Call {
    std::string name;
    std::vector<double> args;
    std::string text;
};

// The fakes capture nothing and reach their state through these globals. A test must clear g_calls
// before each applyIMGProjection call, or records of an earlier case would break the check on the
// number of calls.
std::vector<Call> g_calls;
// What the fake getLinearUnits reports. The state-plane test expects the same name and factor to
// arrive at setStatePlaneWithUnits.
const char* g_linearUnitName = "US survey foot";
double g_linearUnitFactor = 0.3048006096012192;

void record(const char* name, std::vector<double> args, const char* text = nullptr)
{
    // A null text becomes the empty string, because a std::string must not be built from a null
    // pointer.
    g_calls.push_back({name, std::move(args), text != nullptr ? text : ""});
}

IMGProjectionSetters recordingSetters()
{
    IMGProjectionSetters s{};
    // The fakes ignore the handle, so the tests can pass nullptr for it. Each setter returns 0,
    // which the tests pair with SC_STATUS_SUCCESS from applyIMGProjection.
    s.setLocalCS = [](SCSpatialRefHandle, const char* name) { record("LocalCS", {}, name); return 0; };
    s.setUTM = [](SCSpatialRefHandle, int zone, int north) {
        record("UTM", {double(zone), double(north)});
        return 0;
    };
    s.setStatePlaneWithUnits = [](SCSpatialRefHandle, int zone, int nad83, const char* unit, double f) {
        record("StatePlane", {double(zone), double(nad83), f}, unit);
        return 0;
    };
    // The getter leaves no record, so a state-plane case still sees exactly one call. The name it
    // hands out is a string literal behind a const_cast: the receiver must neither write to it nor
    // free it.
    s.getLinearUnits = [](SCSpatialRefHandle, char** name) {
        *name = const_cast<char*>(g_linearUnitName);
        return g_linearUnitFactor;
    };
    s.setACEA = [](SCSpatialRefHandle, double a, double b, double c, double d, double e, double f) {
        record("ACEA", {a, b, c, d, e, f});
        return 0;
    };
    s.setLCC = [](SCSpatialRefHandle, double a, double b, double c, double d, double e, double f) {
        record("LCC", {a, b, c, d, e, f});
        return 0;
    };
    s.setMercator = [](SCSpatialRefHandle, double a, double b, double c, double d, double e) {
        record("Mercator", {a, b, c, d, e});
        return 0;
    };
    s.setPS = [](SCSpatialRefHandle, double a, double b, double c, double d, double e) {
        record("PS", {a, b, c, d, e});
        return 0;
    };
    s.setPolyconic = [](SCSpatialRefHandle, double a, double b, double c, double d) {
        record("Polyconic", {a, b, c, d});
        return 0;
    };
    s.setEC = [](SCSpatialRefHandle, double a, double b, double c, double d, double e, double f) {
        record("EC", {a, b, c, d, e, f});
        return 0;
    };
    s.setTM = [](SCSpatialRefHandle, double a, double b, double c, double d, double e) {
        record("TM", {a, b, c, d, e});
        return 0;
    };
    s.setStereographic = [](SCSpatialRefHandle, double a, double b, double c, double d, double e) {
        record("Stereographic", {a, b, c, d, e});
        return 0;
    };
    s.setLAEA = [](SCSpatialRefHandle, double a, double b, double c, double d) {
        record("LAEA", {a, b, c, d});
        return 0;
    };
    s.setAE = [](SCSpatialRefHandle, double a, double b, double c, double d) {
        record("AE", {a, b, c, d});
        return 0;
    };
    s.setGnomonic = [](SCSpatialRefHandle, double a, double b, double c, double d) {
        record("Gnomonic", {a, b, c, d});
        return 0;
    };
    s.setOrthographic = [](SCSpatialRefHandle, double a, double b, double c, double d) {
        record("Orthographic", {a, b, c, d});
        return 0;
    };
    s.setSinusoidal = [](SCSpatialRefHandle, double a, double b, double c) {
        record("Sinusoidal", {a, b, c});
        return 0;
    };
    s.setEquirectangular = [](SCSpatialRefHandle, double a, double b, double c, double d) {
        record("Equirectangular", {a, b, c, d});
        return 0;
    };
    s.setMC = [](SCSpatialRefHandle, double a, double b, double c, double d) {
        record("MC", {a, b, c, d});
        return 0;
    };
    s.setVDG = [](SCSpatialRefHandle, double a, double b, double c) {
        record("VDG", {a, b, c});
        return 0;
    };
    s.setHOM = [](SCSpatialRefHandle, double a, double b, double c, double d, double e, double f,
                  double g) {
        record("HOM", {a, b, c, d, e, f, g});
        return 0;
    };
    return s;
}

// Degrees per radian, 180 / pi.
constexpr double K = 57.29577951308232;

// Parameters with distinct values so that every argument position is told apart; angles are
// given in radians so that p * K is an exact-looking number of degrees.
IMGProjectionRecord recordWith(uint16_t number)
{
    IMGProjectionRecord r;
    r.number = number;
    r.name = "proj name";
    r.zone = 15;
    // Only indices 2 to 5 carry angles. p8 and p12 stay 0, the value that selects one standard
    // parallel for number 8 and no setter call for number 20; a case that wants the other branch
    // sets them in adjust.
    const double degrees[15] = {0, 0, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 15; ++i) {
        // p2 becomes 30 / K, about 0.5236. A setter that gets it as an angle must therefore see
        // 30, and one that gets it as a plain value 0.5236, so a missing or needless conversion
        // shows up.
        r.params[i] = degrees[i] / K;
    }
    r.params[6] = 500000.0; // false easting
    r.params[7] = 100000.0; // false northing
    return r;
}

// One row of the switch table: the projection number, the one setter expected and its arguments in
// setter order.
struct SwitchCase {
    uint16_t number;
    const char* call; // null: no setter called
    std::vector<double> args;
    // Tweaks the record before the call (parameters that decide a branch).
    void (*adjust)(IMGProjectionRecord&);
};

// Stands in for a null pointer so that the loop can call adjust without a test.
void noAdjust(IMGProjectionRecord&) {}

} // namespace

// Runs each row through applyIMGProjection and compares the single recorded call. Number 2 is
// absent because its result also depends on the semi-major axis and the reported units; it has a
// test of its own below.
TEST(IMGProjectionSwitch, CallsTheSetterOfEachProjectionNumberWithItsArguments)
{
    // p2 = 30 deg, p3 = 40 deg, p4 = 50 deg, p5 = 60 deg, p6 = 500000, p7 = 100000.
    const double p2 = 30, p3 = 40, p4 = 50, p5 = 60, fe = 500000, fn = 100000;
    const double scaleP2 = 30 / K; // projections that take p2 as a plain value
    // Numbers 1, 8 and 20 appear twice to cover both sides of a branch. With p3 at 40 degrees
    // number 1 passes north = 1, with p3 = -1.0 it passes 0. Number 20 succeeds without any call
    // while p12 is 0. Unknown numbers such as 999 fall back to LocalCS.
    const std::vector<SwitchCase> cases = {
        {0, nullptr, {}, noAdjust},
        {1, "UTM", {15, 1}, noAdjust},
        {1, "UTM", {15, 0}, [](IMGProjectionRecord& r) { r.params[3] = -1.0; }},
        {3, "ACEA", {p2, p3, p5, p4, fe, fn}, noAdjust},
        {4, "LCC", {p2, p3, p5, p4, fe, fn}, noAdjust},
        {5, "Mercator", {p5, p4, 1, fe, fn}, noAdjust},
        {6, "PS", {p5, p4, 1, fe, fn}, noAdjust},
        {7, "Polyconic", {p5, p4, fe, fn}, noAdjust},
        // One standard parallel unless p8 is set.
        {8, "EC", {p2, p2, p5, p4, fe, fn}, noAdjust},
        {8, "EC", {p2, p3, p5, p4, fe, fn}, [](IMGProjectionRecord& r) { r.params[8] = 1.0; }},
        {9, "TM", {p5, p4, scaleP2, fe, fn}, noAdjust},
        {10, "Stereographic", {p5, p4, 1, fe, fn}, noAdjust},
        {11, "LAEA", {p5, p4, fe, fn}, noAdjust},
        {12, "AE", {p5, p4, fe, fn}, noAdjust},
        {13, "Gnomonic", {p5, p4, fe, fn}, noAdjust},
        {14, "Orthographic", {p5, p4, fe, fn}, noAdjust},
        {15, "LocalCS", {}, noAdjust},
        {16, "Sinusoidal", {p4, fe, fn}, noAdjust},
        {17, "Equirectangular", {p5, p4, fe, fn}, noAdjust},
        {18, "MC", {0, p4, fe, fn}, noAdjust},
        {19, "VDG", {p4, fe, fn}, noAdjust},
        {20, nullptr, {}, noAdjust},
        {20, "HOM", {p5, p4, p3, 0, scaleP2, fe, fn}, [](IMGProjectionRecord& r) { r.params[12] = 1.0; }},
        {21, "LocalCS", {}, noAdjust},
        {999, "LocalCS", {}, noAdjust},
    };
    const IMGProjectionSetters setters = recordingSetters();
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE("projection number " + std::to_string(c.number));
        IMGProjectionRecord r = recordWith(c.number);
        c.adjust(r);
        // Cleared for each row, since the checks below look at index 0 and expect a size of one.
        g_calls.clear();
        ASSERT_EQ(applyIMGProjection(nullptr, r, 6378137.0, setters), SC_STATUS_SUCCESS);
        if (c.call == nullptr) {
            EXPECT_TRUE(g_calls.empty());
            continue;
        }
        // The two size checks are ASSERTs because the lines after them index into the vectors;
        // going on after a mismatch would read past the end.
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].name, c.call);
        ASSERT_EQ(g_calls[0].args.size(), c.args.size());
        for (size_t i = 0; i < c.args.size(); ++i) {
            // A tolerance is needed because degrees / K * K can differ from the starting value in
            // the last bits.
            EXPECT_NEAR(g_calls[0].args[i], c.args[i], 1e-9) << "argument " << i;
        }
        // Compared as std::string, since == on two char pointers would compare addresses.
        if (std::string(c.call) == "LocalCS") {
            EXPECT_EQ(g_calls[0].text, "proj name");
        }
    }
}

TEST(IMGProjectionSwitch, TransverseMercatorTakesDegreesOfTheRadianParameters)
{
    IMGProjectionRecord r;
    r.number = 9;
    r.params[2] = 0.9996;
    r.params[4] = -1.5707963267948966;
    r.params[6] = 500000;
    g_calls.clear();
    ASSERT_EQ(applyIMGProjection(nullptr, r, 6378137.0, recordingSetters()), SC_STATUS_SUCCESS);
    ASSERT_EQ(g_calls.size(), 1u);
    const std::vector<double> expected = {0, -90, 0.9996, 500000, 0};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(g_calls[0].args[i], expected[i], 1e-12) << "argument " << i;
    }
}

TEST(IMGProjectionSwitch, StatePlaneMapsTheZoneAndKeepsTheReportedUnits)
{
    struct Case {
        int32_t imgZone;
        double semiMajor;
        double zoneCode;
        double nad83;
    };
    // The second row is 0.9 m off 6378137 and still counts as NAD83, so the axis is not compared
    // for exact equality. Zone 1234 has no pair, yet the setter is still called, with zone code 0.
    const Case cases[] = {
        {3101, 6378137.0, 101, 1},
        {3101, 6378137.9, 101, 1},
        {3101, 6378206.4, 101, 0}, // Clarke 1866: NAD27
        {1234, 6378137.0, 0, 1},   // no pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("IMG zone " + std::to_string(c.imgZone) + ", a " + std::to_string(c.semiMajor));
        IMGProjectionRecord r = recordWith(2);
        r.zone = c.imgZone;
        g_calls.clear();
        ASSERT_EQ(applyIMGProjection(nullptr, r, c.semiMajor, recordingSetters()), SC_STATUS_SUCCESS);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].name, "StatePlane");
        EXPECT_EQ(g_calls[0].args[0], c.zoneCode);
        EXPECT_EQ(g_calls[0].args[1], c.nad83);
        // Compared exactly: the factor must be passed on as reported, without any arithmetic on
        // it.
        EXPECT_EQ(g_calls[0].args[2], g_linearUnitFactor);
        EXPECT_EQ(g_calls[0].text, g_linearUnitName);
    }
}

// A result of 0 means that no pair was found. An input of 0 is a different matter: it is a zone in
// the table and gives 2500, so callers must not treat IMG zone 0 as missing.
TEST(IMGStatePlaneZoneTable, FirstPairOfTheIMGZoneWins)
{
    const std::pair<int32_t, int> cases[] = {
        {3101, 101}, {3126, 102}, {3276, 401}, {4051, 1702}, {6426, 1703},
        {0, 2500},      // five pairs have IMG zone 0
        {6051, 5201},   // two pairs have IMG zone 6051
        {1234, 0},      // none
        {-1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(imgStatePlaneZoneCode(c.first), c.second);
    }
}

TEST(IMGUnitTable, MatchesNamesIgnoringCaseAndDefaultsToMetres)
{
    // The two feet differ by only about 2 parts per million, but at 500000 feet that is 0.3 m, so
    // they must not be merged. Unknown, empty and null names give 1.0.
    const std::pair<const char*, double> cases[] = {
        {"Feet", 0.3048006096012192},
        {"US_SURVEY_FOOT", 0.3048006096012192},
        {"international_feet", 0.3048},
        {"m", 1.0},
        {"KM", 1000.0},
        {"in", 0.0254000508001},
        {"mi", 1609.344},
        {"indian_foot", 0.3047995142},
        {"furlongs", 1.0},
        {"", 1.0},
        {nullptr, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first != nullptr ? c.first : "(null)");
        EXPECT_EQ(imgUnitMetresPerUnit(c.first), c.second);
    }
}

// With the usual formula a / (a - b) equal axes would divide by zero and give infinity, so a
// sphere has to be handled apart and reports 0. The last check has a - b = 21384.6858, and 6378137
// / 21384.6858 gives about 298.257.
TEST(IMGSpheroid, SphereHasInverseFlatteningZero)
{
    EXPECT_EQ(imgInverseFlattening(6370997.0, 6370997.0), 0.0);
    EXPECT_FALSE(std::isinf(imgInverseFlattening(6370997.0, 6370997.0)));
    EXPECT_NEAR(imgInverseFlattening(6378137.0, 6356752.314245179), 298.257223563, 1e-6);
}
