#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "console/fatal_error.h"
#include "geodesy/calibration.h"
#include "geodesy/projection.h"

namespace tavrok {
namespace {

// Rounds to a number of decimals, for comparing with the worked values as they are written.
double rounded(double x, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(x * scale) / scale;
}

double deg(double degrees, double minutes) {
    return degrees + minutes / 60;
}

TEST(Projection, DerivedConstants) {
    set_up_projection();
    const ProjectionConstants& k = projection_constants();
    EXPECT_EQ(k.pi, 3.141592653589793);
    EXPECT_EQ(k.degree, 0.017453292519943295);
    EXPECT_EQ(k.origin_latitude_rad, 0.8552113334772214);
    EXPECT_EQ(k.central_meridian_arcsec, -7200);
    EXPECT_EQ(k.sin_one_arcsec, 4.848136811076368e-06);
    EXPECT_EQ(k.one_twenty_fourth, 0.0416666679084301);
    EXPECT_DOUBLE_EQ(k.origin_arc, 5427063.746497508);
}

TEST(Projection, WorkedPositions) {
    struct Row {
        double lat, lon, easting, northing;
    };
    const Row rows[] = {
        {deg(49, 0), -deg(2, 0), 400000.000, -100000.000},
        {deg(52, 0), -deg(1, 0), 468643.107, 234025.786},
        {deg(55, 0), -deg(4, 30), 240111.468, 570135.745},
        {deg(51, 30), deg(0, 30), 573502.845, 180912.706},
        {deg(57, 0), -deg(2, 0), 400000.000, 789852.214},
        {deg(60, 0), -deg(1, 0), 455770.820, 1124268.660},
        {deg(49, 30), -deg(6, 0), 110434.063, -36727.941},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.lat << " " << row.lon);
        const GridPosition grid = project_to_grid(row.lat, row.lon);
        EXPECT_EQ(rounded(grid.easting, 3), row.easting);
        EXPECT_EQ(rounded(grid.northing, 3), row.northing);
    }
}

TEST(Projection, TrueOriginAndCentralMeridianAreExact) {
    const GridPosition origin = project_to_grid(49, -2);
    EXPECT_EQ(origin.easting, 400000);
    EXPECT_EQ(origin.northing, -100000);
    for (double lat : {45.0, 50.5, 53.25, 61.0})
        EXPECT_EQ(project_to_grid(lat, -2).easting, 400000);
    EXPECT_LT(project_to_grid(48, -2).northing, -100000);
}

// The intermediate terms at 52 N, 1 W and 55 N, 4 30 W, recomputed step by step from the constants.
TEST(Projection, IntermediateTerms) {
    const ProjectionConstants& k = projection_constants();
    struct Row {
        double lat, lon, p, e13, e5;
    };
    const Row rows[] = {{52, -1, 0.010745320, 68643.107, -0.000166},
                        {55, -4.5, -0.025026993, -159888.546, 0.014404}};
    for (const Row& row : rows) {
        const double phi = row.lat * k.degree;
        const double s = std::sin(phi), t = std::tan(phi);
        const double p =
            ((row.lon * k.degree * 3600 / k.degree - k.central_meridian_arcsec) * std::cos(phi)) *
            k.sin_one_arcsec;
        const double q = 1 - s * s * k.eccentricity_squared;
        const double nu = k.scaled_semi_major_axis / std::sqrt(q);
        const double rho = ((1 - k.eccentricity_squared) * nu) / q;
        const double e5 = ((std::pow(p, 5) * ((5 - t * t * 18) + std::pow(t, 4))) * nu) / 120;
        const double e13 = nu * p + ((std::pow(p, 3) * (nu / rho - t * t)) * nu) / 6;
        EXPECT_EQ(rounded(p, 9), row.p);
        EXPECT_EQ(rounded(e13, 3), row.e13);
        EXPECT_EQ(rounded(e5, 6), row.e5);
        if (row.lat == 52) {
            EXPECT_EQ(rounded(nu, 3), 6388264.688);
            EXPECT_EQ(rounded(rho, 3), 6372045.448);
            EXPECT_EQ(rounded(meridian_arc(k, phi) - k.origin_arc, 3), 333553.727);
            EXPECT_EQ(rounded(((p * p * nu) * t) / 2, 3), 472.043);
            EXPECT_EQ(rounded((((std::pow(p, 4) * (5 - t * t)) * k.one_twenty_fourth) * nu) * t, 6),
                      0.015269);
        }
    }
}

ControlPoints south_of_england() {
    ControlPoints points;
    points[0] = {"North field", 16822.42, 20995.62, 507000, 176000};
    points[1] = {"West field", 17260.29, 20762.94, 383000, 398000};
    points[2] = {"South field", 16829.85, 20640.80, 325000, 176000};
    return points;
}

TEST(Calibration, SolvesTheWorkedControlPoints) {
    const GridCalibration g = solve_calibration(south_of_england());
    EXPECT_EQ(g.east_from_northing, 4.083556083555872e-05);
    EXPECT_EQ(g.east_from_easting, 0.0019495604395604379);
    EXPECT_EQ(g.east_offset, 20000.0057984358);
    EXPECT_EQ(g.north_from_northing, 0.0019495846945847054);
    EXPECT_EQ(g.north_from_easting, -4.082417582417742e-05);
    EXPECT_EQ(g.north_offset, 16499.99095089595);
    EXPECT_EQ(g.rotation_deg, 1.199769242252888);
}

TEST(Calibration, WorkedPositions) {
    const GridCalibration g = solve_calibration(south_of_england());
    struct Row {
        double lat, lon, fs_north, fs_east, angle;
        char side;
    };
    const Row rows[] = {
        {52, -1, 16937.112, 20923.210, -0.397968, 'W'},
        {55, -4.5, 17601.717, 20491.399, -3.204272, 'W'},
        {51.5, 0.5, 16829.283, 21125.472, 0.804733, 'E'},
    };
    for (const Row& row : rows) {
        GeoPosition geo;
        geo.lat_decimal_degrees = row.lat;
        geo.lon_decimal_degrees = row.lon;
        const ConversionResult r = convert_position(g, geo);
        EXPECT_EQ(rounded(r.fs.fs_north, 3), row.fs_north);
        EXPECT_EQ(rounded(r.fs.fs_east, 3), row.fs_east);
        EXPECT_EQ(rounded(r.north_angle_deg, 6), row.angle);
        EXPECT_EQ(r.north_angle_side, row.side);
    }
}

TEST(Calibration, ControlPointsMapBackToThemselves) {
    const ControlPoints points = south_of_england();
    const GridCalibration g = solve_calibration(points);
    for (const ControlPoint& p : points) {
        const FsPosition fs = to_fs_grid(g, {p.os_easting, p.os_northing});
        EXPECT_NEAR(fs.fs_north, p.fs_north, 1e-11);
        EXPECT_NEAR(fs.fs_east, p.fs_east, 1e-11);
    }
}

TEST(Calibration, ZeroRotationGrid) {
    ControlPoints points;
    points[0] = {"", 16400, 21000, 500000, 200000};
    points[1] = {"", 16800, 20800, 400000, 400000};
    points[2] = {"", 16400, 20600, 300000, 200000};
    const GridCalibration g = solve_calibration(points);
    EXPECT_EQ(g.east_from_northing, 0);
    EXPECT_EQ(g.east_from_easting, 0.002);
    EXPECT_EQ(g.east_offset, 20000);
    EXPECT_EQ(g.north_from_northing, 0.002);
    EXPECT_EQ(g.north_from_easting, 0);
    EXPECT_EQ(g.north_offset, 16000);
    EXPECT_EQ(g.rotation_deg, 0);

    struct Row {
        double lon, x;
        char side;
    };
    const Row rows[] = {
        {-2, 0, ' '}, {-1, 0.8018010258674622, 'E'}, {-3, -0.8018010258674622, 'W'}};
    for (const Row& row : rows) {
        const NorthAngle a = north_angle(row.lon, g);
        EXPECT_EQ(a.degrees, row.x);
        EXPECT_EQ(a.side, row.side);
    }
    EXPECT_EQ(convergence_factor, 0.8018010258674622);
}

TEST(Calibration, ReversedEastAxisKeepsRotationInRange) {
    ControlPoints points = south_of_england();
    for (ControlPoint& p : points)
        p.fs_east = -p.fs_east;
    const GridCalibration g = solve_calibration(points);
    EXPECT_LT(g.east_from_easting, 0);
    EXPECT_GT(g.rotation_deg, -90);
    EXPECT_LT(g.rotation_deg, 90);
}

// Expects `step` to end the run with this message at this site.
template <typename Step>
void expect_fault(Step step, std::string_view message, FaultSite site) {
    try {
        step();
        ADD_FAILURE() << "no failure";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.message(), message);
        EXPECT_EQ(error.site(), site);
    }
}

ControlPoints points_of(std::initializer_list<ControlPoint> given) {
    ControlPoints points;
    std::copy(given.begin(), given.end(), points.begin());
    return points;
}

TEST(Calibration, ZeroDivisorsEndTheRun) {
    struct Row {
        const char* what;
        ControlPoints points;
        std::string_view message;
        FaultSite site;
    };
    ControlPoints in_line = south_of_england();
    in_line[1].os_easting = 416000;  // on the line through points 1 and 3 (both at northing 176000)
    in_line[1].os_northing = 176000;
    // Points 1 and 3 share an easting, point 3 north of point 1: the dividend of the east
    // coefficient is zero in exact arithmetic, but 20995.62 - 20640.80 + 74000 x (its quotient)
    // is about 1e-13 as computed.
    ControlPoints shared_easting = south_of_england();
    shared_easting[2].os_easting = 507000;
    shared_easting[2].os_northing = 250000;
    ControlPoints one_point;
    one_point[0] = south_of_england()[0];
    ControlPoints fixed_east = south_of_england();
    for (ControlPoint& p : fixed_east)
        p.fs_east = 20000;
    const Row rows[] = {
        {"three points in line", in_line, messages::division_by_zero,
         site::calibration_east_from_northing},
        {"points 1 and 3 share an easting, dividend about 1e-13", shared_easting,
         messages::division_by_zero, site::calibration_east_from_easting},
        {"points 1 and 3 share an easting, dividend -10 + 100 x 0.1 = 0 exactly",
         points_of({{"", 0, 0, 100, 0}, {"", 0, 0, 200, 100}, {"", 0, 10, 100, 100}}),
         messages::overflow, site::calibration_east_from_easting},
        {"C1 = C3 = 0, dividend 1 - 49 x (1/49), about 1.1e-16",
         points_of({{"", 0, 1, 0, 49}, {"", 1, 0, 1, 0}}), messages::division_by_zero,
         site::calibration_east_from_easting},
        {"one point only", one_point, messages::overflow, site::calibration_east_from_northing},
        {"FS east constant", fixed_east, messages::overflow, site::calibration_rotation_east},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expect_fault([&] { (void)solve_calibration(row.points); }, row.message, row.site);
    }
}

// Every step whose value lies beyond the range of a double ends the run with "Overflow" there,
// including a term that a later division would bring back into range.
TEST(Calibration, StepsBeyondTheDoubleRangeEndTheRun) {
    struct Row {
        const char* what;
        ControlPoints points;
        FaultSite site;
    };
    const Row rows[] = {
        {"w = 1e400, which would make the east coefficient 0",
         points_of({{"", 0, 0, 1e200, 0}, {"", 0, 0, 0, 1e200}}), site::calibration_w},
        {"dividend -2e308", points_of({{"", 0, 1e308, 1, 0}, {"", 1, 0, 2, 1}}),
         site::calibration_east_from_northing},
        {"quotient 1e300 / 1e-300", points_of({{"", 0, 1e300, 1e-300, 0}, {"", 0, 0, 0, 1}}),
         site::calibration_east_from_easting},
        {"east offset 1e300 - 6.7e15 x 1e300: points 1 and 3 one ulp apart at 1e300",
         points_of({{"", 0, 1e300, 1e300, 0},
                    {"", 1, 0, std::nextafter(1e300, 0), 1},
                    {"", 0, 0, std::nextafter(1e300, 0), 0}}),
         site::calibration_east_offset},
        {"rotation: east coefficient 1e-300 per metre, against 1e300",
         points_of({{"", 0, 1e-300, 1, 0}, {"", 1, 1e300, 0, 1}}), site::calibration_rotation_east},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expect_fault([&] { (void)solve_calibration(row.points); }, messages::overflow, row.site);
    }
}

TEST(Conversion, StepsBeyondTheDoubleRangeEndTheRun) {
    const GridCalibration g = solve_calibration(south_of_england());
    GridCalibration steep_east = g;
    steep_east.east_from_easting = 1e304;
    GridCalibration steep_north = g;
    steep_north.north_from_northing = 1e304;
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* what;
        std::function<void()> step;
        FaultSite site;
    };
    const Row rows[] = {
        {"P^5 of a longitude of 10^70 degrees", [] { (void)project_to_grid(0, -1e70); },
         site::projection_step},
        {"the meridian arc of a latitude of 10^305 degrees",
         [] { (void)project_to_grid(1e305, -1); }, site::projection_step},
        {"the longitude in seconds of arc", [] { (void)project_to_grid(51, 1e306); },
         site::projection_step},
        {"FS east 1e304 per metre of easting",
         [&] {
             (void)to_fs_grid(steep_east, {400000, 200000});
         },
         site::fs_grid_transform},
        {"FS north 1e304 per metre of northing",
         [&] {
             (void)to_fs_grid(steep_north, {400000, 200000});
         },
         site::fs_grid_transform},
        {"an infinite longitude", [&] { (void)north_angle(inf, g); }, site::north_angle_step},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        expect_fault(row.step, messages::overflow, row.site);
    }
}

// Finite values that come close to the range are no fault: the largest longitudes give finite
// angles, and a latitude of 10^300 degrees still projects to finite metres.
TEST(Conversion, LargeFiniteValuesAreNoFault) {
    const GridCalibration g = solve_calibration(south_of_england());
    const double largest = std::numeric_limits<double>::max();
    EXPECT_TRUE(std::isfinite(north_angle(largest, g).degrees));
    EXPECT_TRUE(std::isfinite(north_angle(-largest, g).degrees));
    const GridPosition grid = project_to_grid(1e300, -1);
    EXPECT_TRUE(std::isfinite(grid.easting) && std::isfinite(grid.northing));
}

TEST(Calibration, TwoPointsRunOnWithTheThirdAtZero) {
    ControlPoints points = south_of_england();
    points[2] = ControlPoint{};
    EXPECT_NO_THROW((void)solve_calibration(points));
}

}  // namespace
}  // namespace tavrok
