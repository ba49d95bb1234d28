// Sending the full-screen back end's bytes on to the terminal, the same on every system: over each
// side's write_now and the one wait. The capture and the terminal's own description are the
// sides' (system/posix/terminal_output.cpp, system/windows/terminal_output.cpp).
#include "system/terminal_output.h"

#include <cerrno>

#include "system/signals.h"

namespace tavrok {
namespace {

void lose_pending(TerminalOutput& out) {
    out.pending.clear();
    out.sent = 0;
    out.lost = true;
}

}  // namespace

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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        if (n < 0 && errno == EINTR && pending_stop_signal() == 0) continue;
        const int error = n == 0 ? EIO : errno;
        if (error == EINTR) return EINTR;
        lose_pending(out);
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
