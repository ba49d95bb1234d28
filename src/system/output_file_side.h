// What each side of the system room gives the output files' buffered writing (output_file.cpp),
// which both sides share. Included by the system room alone.
#pragma once

#include "system/file_system.h"

namespace tavrok {

// Closes the file's descriptor, the run's lock on it let go first: the shell (or the program that
// started this one) may hold the same open file long after the run. Returns 0, or the errno of a
// close that failed.
int close_file(OutputFile& file) noexcept;

}  // namespace tavrok
