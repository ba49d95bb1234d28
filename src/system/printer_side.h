// What each side of the system room gives the printer's lines (printer.cpp), which both sides
// share. Included by the system room alone.
#pragma once

#include <cstddef>
#include <string_view>

#include "system/printer.h"

namespace tavrok {

// Opens the printer's device (or file, to append to); a printer that cannot be opened ends the
// run with its fault.
void open_printer(Printer& p);

// The message of the printer's fault for an errno value (each side maps its system's errors onto
// errno values first): "Out of paper", "Device fault", "Device timeout", "Device unavailable" or
// "Device I/O error".
std::string_view printer_fault_message(int error_number);

// The printer could not be opened: the run ends with its fault.
[[noreturn]] void printer_open_fault(Printer& p, int error);

// The printer's fault while lines go to it. A printer that is a regular file is first cut back to
// its last whole line, so that a full disk never leaves half a line in it.
[[noreturn]] void printer_fault(Printer& p, std::string_view message);

// Sends `size` bytes to the printer, waiting in the one wait while it takes none, until its
// deadline ("Device timeout"); a fault of the printer ends the run.
void send(Printer& p, const char* data, std::size_t size);

}  // namespace tavrok
