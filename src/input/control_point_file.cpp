#include "input/control_point_file.h"

#include <string>
#include <string_view>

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

}  // namespace tavrok
