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

void add_output(TerminalOutput& out, std::string_view bytes) {
    if (out.sent == out.pending.size()) {
        out.pending.clear();
        out.sent = 0;
    }
    out.pending.append(bytes);
}

int send_now(TerminalOutput& out) noexcept {
    while (unsent(out) > 0) {
        const std::ptrdiff_t n =
            write_now(out.device.get(), std::string_view(out.pending).substr(out.sent), out.way);
        if (n > 0) {
            out.sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EAGAIN) return 0;
        if (n < 0 && errno == EINTR && pending_stop_signal() == 0) continue;
        const int error = n == 0 ? EIO : errno;
        if (error == EINTR) return EINTR;
        out.pending.clear();
        out.sent = 0;
        out.lost = true;
        return error;
    }
    out.pending.clear();
    out.sent = 0;
    return 0;
}

int send_all(TerminalOutput& out, Deadline deadline) {
    for (;;) {
        if (const int error = send_now(out)) return error;
        if (unsent(out) == 0) return 0;
        const Waited waited = wait_for(out.device.get(), events::writable, deadline);
        switch (waited.end) {
            case WaitEnd::ready:
            case WaitEnd::signal:
                break;
            case WaitEnd::stopped:
                return EINTR;
            case WaitEnd::timed_out:
                return ETIMEDOUT;
            case WaitEnd::failed:
                return waited.error;
        }
    }
}

}  // namespace tavrok
