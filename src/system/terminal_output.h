// The full-screen back end's output on its way to the terminal. The drawing library writes what
// the terminal is to receive into a file in memory (the capture) instead of the terminal; the
// program takes those bytes from there and sends them on through a description of the terminal of
// its own that never blocks. So no write to the terminal ever waits outside the one wait: a
// terminal that takes no output (an emulator that stalled, a slow link) holds back the picture,
// never the run, and a stop signal ends the run from there as from any wait.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "system/descriptor.h"
#include "system/wait.h"
#include "system/whole_write.h"

namespace tavrok {

struct TerminalOutput {
    Descriptor device;  // the terminal, written without blocking
    WriteWay way = WriteWay::as_opened;
    Descriptor capture;     // the file in memory that takes the library's writes
    std::size_t taken = 0;  // where the capture's bytes not yet taken begin
    std::string pending;    // bytes taken and not yet sent
    std::size_t sent = 0;   // of `pending`, those the terminal has taken
    bool lost = false;      // bytes meant for the terminal were lost: what it shows is not known
};

// Opens the program's own description of the terminal on `fd` and the capture. Returns 0, or the
// errno of the failure.
int open_terminal_output(TerminalOutput& out, FileRef fd) noexcept;

// Makes `fd` (the library's output descriptor) write into the capture from now on. Returns 0 or
// the errno.
int capture_writes_of(const TerminalOutput& out, FileRef fd) noexcept;

// Takes what was written into the capture since the last take and puts it after the pending
// bytes; then empties the capture. A capture that cannot be read loses its bytes (`lost`).
void take_captured(TerminalOutput& out);

// Adds bytes of the program's own after the pending ones.
void add_output(TerminalOutput& out, std::string_view bytes);

// Bytes still to be sent.
inline std::size_t unsent(const TerminalOutput& out) {
    return out.pending.size() - out.sent;
}

// Sends what the terminal takes now, without waiting. A terminal whose writes fail loses the
// pending bytes (`lost`). Returns 0, or the errno of the failed write.
int send_now(TerminalOutput& out) noexcept;

// Sends every pending byte, sleeping in the one wait while the terminal takes none, until the
// deadline. Returns 0 once all is sent, EINTR when a stop signal came first, ETIMEDOUT at the
// deadline, or the errno of a failed write or wait.
int send_all(TerminalOutput& out, Deadline deadline);

}  // namespace tavrok
