#include "geodesy/calibration.h"

#include <cmath>

#include "base/fatal_error.h"
#include "geodesy/circular.h"
#include "geodesy/projection.h"

namespace tavrok {
namespace {

// A value beyond the range of a double (an infinity, or the NaN that an infinity leads to) ends the
// run with "Overflow" at the step that made it.
void check_in_range(double x, FaultSite site) {
    if (!std::isfinite(x)) stop_with_error(messages::overflow, site);
}

// dividend / divisor, both computed as the step writes them. Either one beyond the range of a
// double, or a quotient beyond it, is an overflow; a zero divisor is "Division by zero", or
// "Overflow" when the dividend, as computed, is zero too.
double checked_divide(double dividend, double divisor, FaultSite site) {
    check_in_range(dividend, site);
    check_in_range(divisor, site);
    if (divisor == 0) {
        stop_with_error(dividend == 0 ? messages::overflow : messages::division_by_zero, site);
    }
    const double quotient = dividend / divisor;
    check_in_range(quotient, site);
    return quotient;
}

}  // namespace

// Every step is checked where it is made. Only a division can bring an overflowing term back into
// range (x / infinity is 0), and the arctangent of the rotation would turn an infinite quotient
// into 90 degrees, so each division checks what it divides and what it gives; the two offsets are
// sums of products, and an overflow in them stays in their result.
GridCalibration solve_calibration(const ControlPoints& points) {
    // A = FS north, B = FS east, C = OS easting, D = OS northing of points 1 to 3.
    const double a1 = points[0].fs_north, a2 = points[1].fs_north, a3 = points[2].fs_north;
    const double b1 = points[0].fs_east, b2 = points[1].fs_east, b3 = points[2].fs_east;
    const double c1 = points[0].os_easting, c2 = points[1].os_easting, c3 = points[2].os_easting;
    const double d1 = points[0].os_northing, d2 = points[1].os_northing, d3 = points[2].os_northing;

    const double w = (d3 - d1) * (c2 - c3) - (d3 - d2) * (c1 - c3);
    check_in_range(w, site::calibration_w);

    GridCalibration g;
    g.east_from_northing = checked_divide((b2 - b3) * (c1 - c3) - (b1 - b3) * (c2 - c3), w,
                                          site::calibration_east_from_northing);
    // When points 1 and 3 share an easting, this dividend is zero in exact arithmetic, but its
    // rounded value need not be: the message follows the value as computed.
    g.east_from_easting = checked_divide((b1 - b3) + (d3 - d1) * g.east_from_northing, c1 - c3,
                                         site::calibration_east_from_easting);
    g.east_offset = (b1 - g.east_from_easting * c1) - g.east_from_northing * d1;
    check_in_range(g.east_offset, site::calibration_east_offset);
    g.north_from_northing = checked_divide((a2 - a3) * (c1 - c3) - (a1 - a3) * (c2 - c3), w,
                                           site::calibration_north_from_northing);
    g.north_from_easting = checked_divide((a1 - a3) + (d3 - d1) * g.north_from_northing, c1 - c3,
                                          site::calibration_north_from_easting);
    g.north_offset = (a1 - g.north_from_easting * c1) - g.north_from_northing * d1;
    check_in_range(g.north_offset, site::calibration_north_offset);

    // Principal values only: no quadrant is taken from the signs of the coefficients.
    const double east_turn = arc_tangent(
        checked_divide(g.east_from_northing, g.east_from_easting, site::calibration_rotation_east));
    const double north_turn = arc_tangent(checked_divide(
        -g.north_from_easting, g.north_from_northing, site::calibration_rotation_north));
    g.rotation_deg = (east_turn + north_turn) / (2 * projection_constants().degree);
    return g;
}

FsPosition to_fs_grid(const GridCalibration& g, GridPosition grid) {
    FsPosition fs;
    fs.fs_east =
        (g.east_from_easting * grid.easting + g.east_offset) + g.east_from_northing * grid.northing;
    fs.fs_north = (g.north_from_easting * grid.easting + g.north_offset) +
                  g.north_from_northing * grid.northing;
    // Products and sums only: an overflow anywhere in them stays in the result.
    if (!(std::isfinite(fs.fs_east) && std::isfinite(fs.fs_north)))
        stop_with_error(messages::overflow, site::fs_grid_transform);
    return fs;
}

NorthAngle north_angle(double lon_decimal_degrees, const GridCalibration& g) {
    const double x =
        ((lon_decimal_degrees - projection_constants().central_meridian_deg) * convergence_factor) -
        g.rotation_deg;
    // With a finite longitude this cannot overflow (the factor is below 1 and the rotation lies
    // within 90 degrees of zero); the check keeps the step's promise for any caller.
    check_in_range(x, site::north_angle_step);
    NorthAngle angle;
    angle.degrees = x;
    angle.side = x < 0 ? 'W' : (x > 0 ? 'E' : ' ');
    return angle;
}

ConversionResult convert_position(const GridCalibration& calibration, const GeoPosition& geo) {
    ConversionResult result;
    result.geo = geo;
    result.grid = project_to_grid(geo.lat_decimal_degrees, geo.lon_decimal_degrees);
    result.fs = to_fs_grid(calibration, result.grid);
    const NorthAngle angle = north_angle(geo.lon_decimal_degrees, calibration);
    result.north_angle_deg = angle.degrees;
    result.north_angle_side = angle.side;
    return result;
}

}  // namespace tavrok
