// The standard descriptors 0, 1 and 2 as the program was handed them.
//
// One that was closed when the program started gets a stand-in at once, before anything else is
// opened: otherwise the first file the program opened would take its number and pass for standard
// input or output (/dev/stdout would lead to the batch input). The stand-in is an end of a pipe of
// the program's own that fails every read (0) or write (1, 2) as a closed descriptor does, and no
// name leads to it but the descriptor's own (/dev/stdout, /dev/fd/1, /proc/self/fd/1).
#pragma once

#include "system/file_ref.h"

namespace tavrok {

// Gives each standard descriptor that is closed its stand-in: the first thing the program does.
// False when one could not be made (no descriptor left), and the run must not go on.
bool hold_standard_descriptors() noexcept;

// What a standard stream (standard_input, standard_output or standard_error of file_io.h) can do,
// as the program was handed it.
struct HandedStream {
    bool open = false;  // open when the program started (a stand-in is not)
    bool readable = false;
    bool writable = false;
};

HandedStream handed_stream(FileRef fd) noexcept;

}  // namespace tavrok
