// The full-screen back end's output on Windows: no capture yet. The drawing library's capture is
// the terminal back end's (console/posix/); a Windows console is drawn through the console's own
// calls, which its back end, still to come, will make. Until then open_terminal_output and
// capture_writes_of fail (ENOSYS) and nothing is ever captured; what the program adds of its own
// is sent as on POSIX, through write_now and the one wait.
#include "system/terminal_output.h"

#include <cerrno>

#include "system/signals.h"

namespace tavrok {

int open_terminal_output(TerminalOutput& out, int) noexcept {
    out.taken = 0;
    return ENOSYS;
}

int capture_writes_of(const TerminalOutput&, int) noexcept {
    return ENOSYS;
}

void take_captured(TerminalOutput&) {}

}  // namespace tavrok
