// The control-point file: head lines beginning with "*" (a point's name), each followed by four
// numeric fields (FS north, FS east, OS easting, OS northing).
#pragma once

#include "geodesy/control_points.h"
#include "input/input_file.h"

namespace tavrok {

// Reads the first three records of an open control-point file. Lines that do not begin with "*"
// are skipped where a head line is expected; a head line gives the name (blanks, not tabs, removed
// at both ends) and is followed by four numeric fields. Reading stops after the third record, or
// after a record at the end of the file; slots no record filled keep an empty name and zeros. A
// read past the end ends the run ("Input past end of file").
ControlPoints read_control_points(InputFile& file);

}  // namespace tavrok
