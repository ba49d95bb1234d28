#include "app/panels.h"

#include "console/cp437.h"
#include "output/field_template.h"

namespace tavrok {
namespace {

constexpr int frame_column = 14;
constexpr int frame_colour = 14;
constexpr int value_colour = 15;
constexpr int panel_background = 1;

void write_rows(Console& c, int first_row, std::initializer_list<std::string_view> rows) {
    int row = first_row;
    for (std::string_view text : rows)
        write_text_at(c, row++, frame_column, framed_row(text));
}

constexpr std::string_view top_row = "╔════════════════════════════════════════════════╗";
constexpr std::string_view bottom_row = "╚════════════════════════════════════════════════╝";
constexpr std::string_view empty_row = "║                                                ║";

}  // namespace

std::string framed_row(std::string_view utf8_row) {
    std::string row = " ";
    row += cp437_from_utf8(utf8_row);
    row += ' ';
    return row;
}

void show_title_frame(Console& c, const ControlPoints& points) {
    clear_screen(c);
    set_colour(c, frame_colour, panel_background);
    write_rows(c, 1,
               {top_row, "║     Latitude/Longitude to Flight Simulator     ║",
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

    set_colour(c, value_colour, panel_background);
    for (int i = 0; i < 3; ++i) {
        const std::string& name = points[static_cast<std::size_t>(i)].name;
        write_text_at(c, 6 + i, 35, std::string_view(name).substr(0, 28));
    }
    set_colour(c, 7, 0);
}

void show_printer_panel(Console& c, const ControlPoints& points) {
    show_title_frame(c, points);
    set_colour(c, frame_colour, panel_background);
    write_rows(c, 13, {top_row, "║        Turn on printer and press RETURN        ║", bottom_row});
    set_colour(c, value_colour, panel_background);
    write_text_at(c, 14, 50, "RETURN");
    set_colour(c, 7, 0);
    while (wait_key(c) != key_return) {
    }
}

void show_batch_panel(Console& c, const ControlPoints& points, const RunOptions& options) {
    show_title_frame(c, points);
    set_colour(c, frame_colour, panel_background);
    write_rows(c, 12,
               {top_row, "║       Processing                               ║",
                "║               to                               ║", bottom_row});
    set_colour(c, value_colour, panel_background);
    write_text_at(c, 13, 35, options.input_file_name);
    write_text_at(
        c, 14, 35,
        options.to_results_file ? std::string_view(options.results_file_name) : "printer");
    set_colour(c, 7, 0);
    move_cursor(c, 16, 1);
}

}  // namespace tavrok
