// The results area: one converted position written into the entry panel, with the prompt for
// RETURN or ESC.
#pragma once

#include "console/console.h"
#include "geodesy/positions.h"

namespace tavrok {

// Writes the FS grid north and east, the OS grid easting and northing and the north angle into
// rows 16 to 22 of the entry panel, and the prompt over its instruction line (row 10). Reads no
// keys; leaves the colours at 7 on 0 and the cursor behind "ESC".
void show_results(Console& console, const ConversionResult& result);

}  // namespace tavrok
