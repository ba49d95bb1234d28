// The title frame every screen starts from, and the fixed rows of the entry panel that hangs below
// it in interactive mode.
//
// Every framed row is one text of 52 characters written at column 14: a blank, the frame (columns
// 15 to 64, double-line box characters) and a blank.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "geodesy/control_points.h"

namespace tavrok {

inline constexpr int frame_column = 14;  // where every framed row starts
// Control-point names are shown with at most this many characters, so that they end in the right
// cell's last column but one.
inline constexpr std::size_t shown_name_length = 28;

// A framed row: a blank, the row as written in the source (UTF-8: the left frame character, the 48
// inner characters, the right frame character) in code page 437, and a blank.
std::string framed_row(std::string_view utf8_row);

// Writes framed rows at column 14, one per row from `first_row` on.
void write_framed_rows(Console& console, int first_row,
                       std::initializer_list<std::string_view> utf8_rows);

// Clears the screen and draws the title frame (rows 1 to 9) with the control-point file name and
// the three point names. Leaves the colours at 7 on 0.
void show_title_frame(Console& console, const ControlPoints& points);

// A note of a few rows where a screen has room for one: each row (printable ASCII) at column 17,
// cut to 46 characters so that it stays inside the frame's inner columns with a blank on each side;
// in the current colours.
inline constexpr int note_column = 17;
inline constexpr std::size_t note_width = 46;
void write_note_rows(Console& console, int first_row, std::span<const std::string> rows);

// The title frame, then the entry panel's fixed rows (9 to 24: instruction line, latitude label and
// empty rows, the frame closed at row 24) with its two forms highlighted, and the note's rows (at
// most two) in its empty rows 11 and 12, in the frame's colours. Leaves the colours at 15 on 1.
void show_entry_panel(Console& console, const ControlPoints& points,
                      std::span<const std::string> note = {});

// Writes other rows of note over those of the entry panel (rows 11 and 12, at most two), each
// filled out with blanks to 46 characters so that nothing of the earlier rows stays, in the
// frame's colours. Leaves the colours at 15 on 1.
void rewrite_entry_note(Console& console, std::span<const std::string> note);

}  // namespace tavrok
