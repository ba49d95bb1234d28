#include "system/printer.h"
#include "system/printer_side.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "base/fatal_error.h"
#include "system/file_system.h"
#include "system/posix/descriptors.h"
#include "system/signals.h"
#include "system/wait.h"
#include "system/whole_write.h"

namespace tavrok {
void open_printer(Printer& p) {
    throw_if_stopped();
    // Standard output (TAVROK_PRINTER=/dev/stdout, or the file it is redirected to) is written
    // through descriptor 1 as the program was handed it, never opened anew.
    HandedOutput standard = take_standard_output(p.device);
    if (standard.error != 0) printer_open_fault(p, standard.error);
    if (standard.fd.is_open()) {
        p.fd = std::move(standard.fd);
        p.handed_over = true;
    } else {
        // Non-blocking, so that an absent reader or a stalled device shows as a fault instead of
        // a hang. A stop signal that has arrived ends the run before anything is opened.
        int fd;
        do {
            throw_if_stopped();
            fd = ::open(p.device.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) printer_open_fault(p, errno);
        p.fd = owner_of(fd);
    }
    const int fd = fd_of(p.fd);
    // A printer that cannot be told apart from a regular file is not written to: it might need to
    // be cut back to a whole line.
    struct stat st;
    if (::fstat(fd, &st) != 0) printer_open_fault(p, errno);
    p.regular = S_ISREG(st.st_mode);  // appended to (or written where standard output stands)
    p.pipe = S_ISFIFO(st.st_mode);
}

// Sends bytes, waiting for a slow device. A stall (the device takes no byte) may last `timeout`
// from its start, whatever signals arrive meanwhile; a stop signal ends the wait at once. A pipe,
// which cannot be cut back, takes them in pieces that it takes whole (pipe_piece), so that it
// never holds part of a line of a run that stops or fails, nor another writer's bytes inside one.
void send(Printer& p, const char* data, std::size_t size) {
    if (!p.fd.is_open()) open_printer(p);
    Deadline stalled_until;  // set while the device takes no byte
    const WriteWay way =
        p.handed_over && !p.regular ? WriteWay::without_blocking : WriteWay::as_opened;
    while (size > 0) {
        const std::string_view rest(data, size);
        const ssize_t n =
            write_now(p.fd.get(), p.pipe ? rest.substr(0, pipe_piece(rest)) : rest, way);
        if (n > 0) {
            note_taken(p.lines, std::string_view(data, static_cast<std::size_t>(n)));
            data += n;
            size -= static_cast<std::size_t>(n);
            stalled_until.reset();
            continue;
        }
        if (n < 0 && errno == EINTR) {
            throw_if_stopped();
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            printer_fault(p, printer_fault_message(errno));
        }
        const WaitClock::time_point now = WaitClock::now();
        if (!stalled_until) stalled_until = now + p.timeout;
        if (now >= *stalled_until) printer_fault(p, messages::device_timeout);
        const Waited waited = wait_for(p.fd.get(), events::writable, stalled_until);
        if (waited.end == WaitEnd::stopped) throw_if_stopped();
        if (waited.end == WaitEnd::failed) printer_fault(p, printer_fault_message(waited.error));
        if (waited.end == WaitEnd::ready && (waited.revents & (events::error | events::hang_up)) &&
            !(waited.revents & events::writable)) {
            printer_fault(p, messages::device_unavailable);
        }
    }
}

const char* default_printer_device() noexcept {
    return "/dev/lp0";
}

}  // namespace tavrok
