#include "output/title_frame.h"

#include <algorithm>

#include "base/cp437.h"
#include "console/colours.h"
#include "output/field_template.h"

namespace tavrok {
namespace {

constexpr std::string_view empty_row = "║                                                ║";

}  // namespace

std::string framed_row(std::string_view utf8_row) {
    std::string row = " ";
    row += cp437_from_utf8(utf8_row);
    row += ' ';
    return row;
}

void write_framed_rows(Console& c, int first_row,
                       std::initializer_list<std::string_view> utf8_rows) {
    int row = first_row;
    for (std::string_view text : utf8_rows)
        write_text_at(c, row++, frame_column, framed_row(text));
}

void show_title_frame(Console& c, const ControlPoints& points) {
    clear_screen(c);
    set_colour(c, frame_colours);
    write_framed_rows(c, 1,
                      {"╔════════════════════════════════════════════════╗",
                       "║     Latitude/Longitude to Flight Simulator     ║",
                       "║            Grid Coordinate Conversion          ║", empty_row,
                       "╠═════════════════╦══════════════════════════════╣",
                       "║ Data from three ║                              ║",
                       "║ points in  file ║                              ║",
                       "║                 ║                              ║",
                       "╚═════════════════╩══════════════════════════════╝"});
    // The file name centred in the left cell, whose centre is column 24.
    const std::string_view file_name = control_point_file_name;
    const double half_length = static_cast<double>(file_name.size()) / 2;
    write_text_at(c, 8, round_to_whole(24 - half_length), file_name);

    // The names start one column inside the right cell (columns 34 to 63).
    set_colour(c, value_colours);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string_view name = points[i].name;
        write_text_at(c, 6 + static_cast<int>(i), 35, name.substr(0, shown_name_length));
    }
    set_colour(c, resting_colours);
}

void write_note_rows(Console& c, int first_row, std::span<const std::string> rows) {
    int row = first_row;
    for (const std::string& text : rows)
        write_text_at(c, row++, note_column, std::string_view(text).substr(0, note_width));
}

void show_entry_panel(Console& c, const ControlPoints& points, std::span<const std::string> note) {
    show_title_frame(c, points);
    set_colour(c, frame_colours);
    // Row 9 is written over the bottom row of the title frame, whose column divider it closes.
    write_framed_rows(c, 9,
                      {"╠═════════════════╩══════════════════════════════╣",
                       "║  Enter coordinates as  DD MM SS  or  DD MM.MM  ║", empty_row, empty_row,
                       "║           Enter Latitude                       ║", empty_row, empty_row,
                       empty_row, empty_row, empty_row, empty_row, empty_row, empty_row, empty_row,
                       empty_row, "╚════════════════════════════════════════════════╝"});
    write_note_rows(c, 11, note.first(std::min<std::size_t>(note.size(), 2)));
    set_colour(c, value_colours);
    write_text_at(c, 10, 40, "DD MM SS");
    write_text_at(c, 10, 54, "DD MM.MM");
}

void rewrite_entry_note(Console& c, std::span<const std::string> note) {
    set_colour(c, frame_colours);
    int row = 11;
    for (const std::string& text : note.first(std::min<std::size_t>(note.size(), 2))) {
        std::string filled(std::string_view(text).substr(0, note_width));
        filled.resize(note_width, ' ');
        write_text_at(c, row++, note_column, filled);
    }
    set_colour(c, value_colours);
}

}  // namespace tavrok
