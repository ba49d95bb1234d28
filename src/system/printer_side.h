// What each side of the system room gives the printer's lines (printer.cpp), which both sides
// share. Included by the system room alone.
#pragma once

#include <cstddef>

#include "system/printer.h"

namespace tavrok {

// Opens the printer's device (or file, to append to); a printer that cannot be opened ends the
// run with its fault.
void open_printer(Printer& p);

// Sends `size` bytes to the printer, waiting in the one wait while it takes none, until its
// deadline ("Device timeout"); a fault of the printer ends the run.
void send(Printer& p, const char* data, std::size_t size);

}  // namespace tavrok
