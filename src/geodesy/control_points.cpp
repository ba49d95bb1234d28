#include "geodesy/control_points.h"

#include "console/console.h"
#include "console/file_system.h"
#include "input/input_file.h"

namespace tavrok {
namespace {

// The name of a head line: the line without its "*", blanks (not tabs) removed at both ends.
std::string head_line_name(std::string_view line) {
    line.remove_prefix(1);
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(' ');
    return std::string(line.substr(first, last + 1 - first));
}

}  // namespace

ControlPoints read_control_points(InputFile& file) {
    ControlPoints points;
    std::string line;
    for (std::size_t k = 0; k < points.size();) {
        read_text_line(file, line);
        if (line.empty() || line[0] != '*') continue;
        ControlPoint& point = points[k++];
        point.name = head_line_name(line);
        point.fs_north = read_number_field(file);
        point.fs_east = read_number_field(file);
        point.os_easting = read_number_field(file);
        point.os_northing = read_number_field(file);
        if (at_end_of_file(file)) break;
    }
    return points;
}

std::optional<ControlPoints> load_control_points(Console& console) {
    const std::string path = resolve_path(control_point_file_name);
    if (!file_found(path)) {
        write_line(console, "");
        write_line(console, std::string(control_point_file_name) + " not found.");
        write_line(console, "");
        return std::nullopt;
    }
    clear_screen(console);
    InputFile file = input_file_from_fd(open_for_reading(path, FaultSite::control_points_open));
    ControlPoints points = read_control_points(file);
    close_input_file(file);
    return points;
}

}  // namespace tavrok
