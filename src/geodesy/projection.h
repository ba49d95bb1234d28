// The National Grid projection: latitude and longitude on the Airy 1830 ellipsoid into an OS
// National Grid easting and northing, by a short Transverse Mercator series.
//
// The series is deliberately short (no eta-squared corrections in the fourth- and fifth-order
// terms, no sixth-order northing term, a four-term sine series for the meridian arc), and its
// constants are held exactly as listed below: results are reproduced to the last bit, not merely to
// the millimetre. Do not "improve" either.
#pragma once

#include "geodesy/positions.h"

namespace tavrok {

struct ProjectionConstants {
    // Stored values.
    double false_easting = 400000;    // metres added to every easting
    double false_northing = -100000;  // metres added to every northing
    // Semi-major axis times the central scale factor, metres, held with one decimal only
    // (6377563.396 m x 0.9996012717 is 6375020.481 m; the program uses 6375020.4).
    double scaled_semi_major_axis = 6375020.4;
    // Meridian-arc coefficients of phi, sin 2phi, sin 4phi and sin 6phi. arc_a0 is the double that
    // 0.9983302734 is held as in the program's arithmetic, one ulp-step above the nearest double.
    double arc_a0 = 0.9983302734000005;
    double arc_a2 = 0.002505637;
    double arc_a4 = 2.6202e-06;
    double arc_a6 = 3.4e-09;
    // First eccentricity squared of the Airy ellipsoid, 0.00667054, held likewise.
    double eccentricity_squared = 0.006670540000000003;
    double origin_latitude_deg = 49;   // true origin, degrees north
    double central_meridian_deg = -2;  // true origin, degrees east
    // 1/24 rounded to single precision, as the fourth-order northing term uses it.
    double one_twenty_fourth = static_cast<double>(1.0f / 24.0f);  // 0.0416666679084301

    // Derived at set-up.
    double pi = 0;                       // 4 atan(1)
    double degree = 0;                   // radians per degree, pi / 180
    double origin_latitude_rad = 0;      // origin_latitude_deg in radians
    double central_meridian_arcsec = 0;  // central_meridian_deg in seconds of arc (-7200)
    double sin_one_arcsec = 0;           // the sine of one second of arc (not the angle itself)
    double origin_arc = 0;               // meridian arc to the true origin, M0, metres
};

// The constants, derived once. Every conversion reads them.
const ProjectionConstants& projection_constants();

// Fills the derived constants. Called once at start-up; calling it again changes nothing.
void set_up_projection();

// Meridian arc from the equator to latitude x (radians), metres.
double meridian_arc(const ProjectionConstants& k, double x);

// Latitude and longitude (decimal degrees, north and east positive) into National Grid easting
// and northing (metres, unrounded). Keeps nothing, and checks no range: a result beyond the range
// of a double ends the run with "Overflow".
GridPosition project_to_grid(double lat_decimal_degrees, double lon_decimal_degrees);

}  // namespace tavrok
