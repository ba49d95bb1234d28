// The Flight Simulator grid: an affine image of the National Grid, fixed exactly by three control
// points, with the angle between its north and true north.
#pragma once

#include <array>

#include "geodesy/control_points.h"
#include "geodesy/positions.h"

namespace tavrok {

struct GridCalibration {
    double east_from_northing = 0;   // FS east per metre of OS northing
    double east_from_easting = 0;    // FS east per metre of OS easting
    double east_offset = 0;          // FS east at OS easting 0, northing 0
    double north_from_northing = 0;  // FS north per metre of OS northing
    double north_from_easting = 0;   // FS north per metre of OS easting
    double north_offset = 0;         // FS north at OS easting 0, northing 0
    double rotation_deg = 0;         // mean rotation of the FS grid against the OS grid, degrees
};

// The factor by which the longitude difference from the central meridian becomes grid convergence:
// 0.801801 rounded to single precision (the sine of about 53.3 degrees), the same for every
// latitude.
inline constexpr double convergence_factor = static_cast<double>(0.801801f);

// Solves the six coefficients through the three points (file order) and the mean rotation.
// A zero divisor ends the run: "Division by zero", or "Overflow" when the dividend, computed as its
// step writes it, is zero too. A step whose value lies beyond the range of a double ends it with
// "Overflow".
GridCalibration solve_calibration(const ControlPoints& points);

// A National Grid position into the Flight Simulator grid; a result beyond the range of a double
// ends the run with "Overflow".
FsPosition to_fs_grid(const GridCalibration& calibration, GridPosition grid);

struct NorthAngle {
    double degrees = 0;  // signed: negative when FS north lies west of true north
    char side = ' ';     // 'W', 'E', or ' ' for exactly zero
};

// The angle between FS grid north and true north at a longitude (decimal degrees, east positive).
NorthAngle north_angle(double lon_decimal_degrees, const GridCalibration& calibration);

// One position converted into both grids, with the north angle.
ConversionResult convert_position(const GridCalibration& calibration, const GeoPosition& geo);

}  // namespace tavrok
