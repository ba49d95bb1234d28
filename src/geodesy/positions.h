// The positions that pass between the program's parts, from entry to listing.
#pragma once

#include <string>

namespace tavrok {

// A geographic position as entered or read. Every latitude is north; there is no latitude side.
struct GeoPosition {
    double lat_degrees = 0;          // whole degrees of latitude
    double lat_minutes = 0;          // minutes of latitude, with decimals (may reach 60 or more)
    double lat_decimal_degrees = 0;  // latitude in decimal degrees, north positive
    double lon_degrees = 0;          // whole degrees of longitude, no sign
    double lon_minutes = 0;          // minutes of longitude, no sign
    double lon_decimal_degrees = 0;  // longitude in decimal degrees, east positive
    char lon_side = 0;               // side character ('E', 'W', another byte, or 0 for none)
};

// A National Grid position, metres, unrounded.
struct GridPosition {
    double easting = 0;
    double northing = 0;
};

// A Flight Simulator grid position, in the units of the control-point file, unrounded.
struct FsPosition {
    double fs_north = 0;
    double fs_east = 0;
};

// One converted position, as the results screen and the listing show it.
struct ConversionResult {
    GeoPosition geo;
    GridPosition grid;
    FsPosition fs;
    double north_angle_deg = 0;   // FS grid north against true north, signed degrees
    char north_angle_side = ' ';  // 'W' (negative), 'E' (positive) or ' ' (zero)
};

}  // namespace tavrok
