// The control points: places known in both grids, read from the control-point file.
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

#include <optional>

namespace tavrok {

struct Console;

// Tests the control-point file and reads its first three records. When the file is missing (or
// empty, and then deleted) it writes "FS-OS.DAT not found." between two empty lines and returns
// nothing. Otherwise it clears the screen and reads: lines that do not begin with "*" are skipped
// where a head line is expected; a head line gives the name and is followed by four numeric fields
// (FS north, FS east, OS easting, OS northing). Reading stops after the third record, or after a
// record at the end of the file. A read past the end ends the run ("Input past end of file").
std::optional<ControlPoints> load_control_points(Console& console);

// The same reading from an open file (the screen is not touched).
ControlPoints read_control_points(struct InputFile& file);

}  // namespace tavrok
