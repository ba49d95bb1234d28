// The title frame every screen starts from, and the two panels a run may show below it before any
// position is converted: the printer-ready panel and the batch panel.
#pragma once

#include <string>
#include <string_view>

#include "app/command_line.h"
#include "console/console.h"
#include "geodesy/control_points.h"

namespace tavrok {

// A framed row of the panels: a blank, the left frame character, the 48 inner characters, the
// right frame character and a blank (52 characters, written at column 14), in code page 437.
std::string framed_row(std::string_view utf8_row);

// Clears the screen and draws the title frame (rows 1 to 9) with the control-point file name and
// the three point names. Leaves the colours at 7 on 0.
void show_title_frame(Console& console, const ControlPoints& points);

// The title frame and the printer-ready panel; waits until RETURN is pressed (every other key is
// dropped).
void show_printer_panel(Console& console, const ControlPoints& points);

// The title frame and the batch panel ("Processing" input "to" results file or "printer"). Leaves
// the cursor at row 16, column 1.
void show_batch_panel(Console& console, const ControlPoints& points, const RunOptions& options);

}  // namespace tavrok
