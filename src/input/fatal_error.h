// The fatal error report: how a run ends on a fault that the program does not handle itself.
//
// Code deep inside the program never exits. It calls stop_with_error(), which throws a FatalError;
// the error unwinds to the top of the run (run_program), where open files are flushed and closed,
// the console is restored and the report is written. The report names a fixed "address" for each
// place that can fail, so that a report tells where it came from.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tavrok {

// The place of a failing step, shown in the report as hhhh:hhhh (high and low 16 bits).
// Each value is fixed: never renumber one, only add new ones.
enum class FaultSite : std::uint32_t {
    // Number rule.
    number_overflow = 0x10A0'0031,
    number_type_mismatch = 0x10A0'0047,
    number_hex_overflow = 0x10A0'0052,
    // File fields and lines.
    field_past_end = 0x10A0'0112,
    line_past_end = 0x10A0'0130,
    input_read = 0x10A0'0165,
    // Keyboard input redirected from a file that has ended.
    keyboard_past_end = 0x11C4'0024,
    // Grid calibration: one place per division.
    calibration_east_from_northing = 0x12E8'0018,
    calibration_east_from_easting = 0x12E8'0036,
    calibration_north_from_northing = 0x12E8'0054,
    calibration_north_from_easting = 0x12E8'0072,
    calibration_rotation_east = 0x12E8'0090,
    calibration_rotation_north = 0x12E8'00AE,
    // Grid calibration: the steps without a division, and the transform of each position.
    calibration_w = 0x12E8'000C,
    calibration_east_offset = 0x12E8'0042,
    calibration_north_offset = 0x12E8'007E,
    fs_grid_transform = 0x12E8'00C4,
    north_angle_step = 0x12E8'00E2,
    // National Grid projection of each position.
    projection_step = 0x12D0'0064,
    // Files.
    results_create = 0x1350'0010,
    results_write = 0x1350'0028,
    results_close = 0x1350'0040,
    input_open = 0x1350'0058,
    control_points_open = 0x1350'0070,
    // Printer.
    printer_open = 0x1390'0010,
    printer_write = 0x1390'0028,
};

// The report's messages, as the user sees them.
namespace messages {
inline constexpr std::string_view input_past_end = "Input past end of file";
inline constexpr std::string_view overflow = "Overflow";
inline constexpr std::string_view type_mismatch = "Type mismatch";
inline constexpr std::string_view division_by_zero = "Division by zero";
inline constexpr std::string_view disk_full = "Disk full";
inline constexpr std::string_view path_not_found = "Path not found";
inline constexpr std::string_view permission_denied = "Permission denied";
inline constexpr std::string_view bad_file_name = "Bad file name";
inline constexpr std::string_view device_io_error = "Device I/O error";
inline constexpr std::string_view device_timeout = "Device timeout";
inline constexpr std::string_view out_of_paper = "Out of paper";
inline constexpr std::string_view device_fault = "Device fault";
inline constexpr std::string_view device_unavailable = "Device unavailable";
}  // namespace messages

// A fault that ends the run. `message` is the report's first words; `site` its address.
// A break (Ctrl+C or Ctrl+Break at the keyboard) carries no message and no address: its report
// is the word "*Break*" alone.
class FatalError : public std::exception {
  public:
    FatalError(std::string_view message, FaultSite site) : message_(message), site_(site) {}

    static FatalError make_break() {
        FatalError error{"", FaultSite{}};
        error.is_break_ = true;
        return error;
    }

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const { return message_; }
    FaultSite site() const { return site_; }
    bool is_break() const { return is_break_; }

  private:
    std::string message_;
    FaultSite site_;
    bool is_break_ = false;
};

// Ends the run through the fatal error report. Does not return.
[[noreturn]] inline void stop_with_error(std::string_view message, FaultSite site) {
    throw FatalError(message, site);
}

// The report's first line after its leading line end: the message, " in module TAVROK   at
// address hhhh:hhhh" (no line ends).
std::string fatal_report_line(const FatalError& error);

}  // namespace tavrok
