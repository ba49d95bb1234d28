// The control points: places known in both grids, read from the control-point file (a text file
// the user prepares; the program only reads it).
#pragma once

#include <array>
#include <string>

namespace tavrok {

struct ControlPoint {
    std::string name;        // the head line after its "*", blanks around it removed; may be empty
    double fs_north = 0;     // Flight Simulator grid north
    double fs_east = 0;      // Flight Simulator grid east
    double os_easting = 0;   // National Grid easting, metres
    double os_northing = 0;  // National Grid northing, metres
};

// Points 1 to 3 in file order. A slot no record filled keeps an empty name and zeros.
using ControlPoints = std::array<ControlPoint, 3>;

// The fixed name of the control-point file, looked up in the current directory.
inline constexpr const char* control_point_file_name = "FS-OS.DAT";

}  // namespace tavrok
