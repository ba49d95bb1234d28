// The line printer: a character device that takes bytes unchanged.
//
// The device is a character device (such as /dev/lp0 or /dev/usb/lp0) or an existing file, which is
// then appended to. It is opened when the first byte goes out and closed at the end of the run. No
// shell and no command is ever run for it. Standard output (/dev/stdout, or the file it is
// redirected to) is not opened anew: it is written through descriptor 1 as it was handed over.
//
// A printer line is 80 columns; only printable bytes (32 and above) take a column, so ESC and form
// feed take none. A text longer than what is left of the line starts a new line (CR LF first)
// unless the line is empty, and a line that reaches 80 printable bytes is ended at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "system/descriptor.h"
#include "system/whole_lines.h"

namespace tavrok {

// Where the printer ends the run.
namespace site {
inline constexpr FaultSite printer_open{segment::printer, 0x0010};
inline constexpr FaultSite printer_write{segment::printer, 0x0028};
}  // namespace site

// Moving a printer moves its device; assign only over a printer that is closed.
struct Printer {
    std::string device;                 // path of the device or file
    Descriptor fd;                      // open once the first byte went out
    int column = 0;                     // printable bytes on the current line
    std::chrono::milliseconds timeout;  // how long the printer may take no byte before it fails
    std::string pending;                // bytes not yet sent
    bool failed = false;                // a fault of the printer itself ended the run
    bool regular = false;               // the printer is a regular file (appended to)
    bool pipe = false;                  // a pipe or FIFO: written in pieces that it takes whole
    // Standard output as the program was handed it (fd is a duplicate of descriptor 1), written
    // where it stands; when it is no regular file, without blocking.
    bool handed_over = false;
    WholeLines lines;  // a regular file: what it took, and where its last line ends

    Printer() = default;
    Printer(Printer&&) noexcept = default;
    Printer& operator=(Printer&&) noexcept = default;
    ~Printer();
};

// A printer on the device (or file) `device`, not yet opened, that fails with "Device timeout" when
// it takes no byte for `timeout`.
Printer make_printer(std::string device, std::chrono::milliseconds timeout);

// Bytes to the printer, unchanged but for the line-width rule. They are held back and go out in
// whole lines once enough of them wait (the part of a line after the last line end waits for the
// rest); a printer that is a pipe takes them in pieces of whole lines of at most PIPE_BUF bytes,
// which it takes whole (pipe_piece). Faults end the run with "Device timeout" (the device took no
// byte for the whole time-out), "Out of paper", "Device fault", "Device unavailable" or "Device
// I/O error"; a printer that is a regular file is cut back to its last whole line first. A stop
// signal ends a wait for the device at once. Memory that runs out ends the run before any of the
// text is held.
void printer_write(Printer& printer, std::string_view text);
// The same, then CR LF: the line is held in one step, with its line end.
void printer_write_line(Printer& printer, std::string_view text);

// Sends every byte still held back. Called before the program waits for a key and at the end.
void printer_flush(Printer& printer);

// Flushes and closes the device; safe on a printer never opened.
void printer_close(Printer& printer);
// Closes without reporting a fault: for the way out of a run that already failed. The whole lines
// held back still go out; a line cut short stays out.
void printer_close_quietly(Printer& printer) noexcept;

// The printer when TAVROK_PRINTER names none: the system's first line printer (/dev/lp0; PRN on
// Windows).
const char* default_printer_device() noexcept;

}  // namespace tavrok
