// The printer on Windows: what TAVROK_PRINTER names, a device (PRN, LPT1, COM1, a printer's
// share) or an existing file, appended to; standard output as the program was handed it.
//
// A device, or a pipe opened by its name, is opened for overlapped writes: each write is waited
// for in the one wait, on the write's own event, until the printer's deadline or a stop, and then
// cancelled. So a printer that takes no byte fails with "Device timeout" as on POSIX, and a stop
// ends the wait at once. A file is opened for plain writes, each of which goes to its end.
#include "system/printer.h"
#include "system/printer_side.h"

#include <cerrno>
#include <new>
#include <utility>

#include "base/fatal_error.h"
#include "system/file_system.h"
#include "system/signals.h"
#include "system/wait.h"
#include "system/whole_write.h"
#include "system/windows/handles.h"
#include "system/windows/waits.h"

namespace tavrok {
namespace {

// The errno of a printer's own Windows error: the faults a printer port reports, then the rest as
// the Windows side reads them.
int printer_error(DWORD error) {
    switch (error) {
        case ERROR_OUT_OF_PAPER:
            return ENOSPC;
        case ERROR_SEM_TIMEOUT:
        case ERROR_TIMEOUT:
            return ETIMEDOUT;
        case ERROR_GEN_FAILURE:
        case ERROR_WRITE_FAULT:
        case ERROR_CRC:
            return EIO;
        case ERROR_PRINTQ_FULL:
        case ERROR_NO_SPOOL_SPACE:
        case ERROR_PIPE_BUSY:
            return EBUSY;
        default:
            return errno_of_windows_error(error);
    }
}

// The errno of a printer that cannot be opened: a console's name (CON) in a process that has no
// console (ERROR_INVALID_HANDLE) names no device there.
int printer_open_error(DWORD error) {
    return error == ERROR_INVALID_HANDLE ? ENXIO : printer_error(error);
}

HANDLE open_device(const std::wstring& name, DWORD flags) {
    return ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

}  // namespace

void open_printer(Printer& p) {
    throw_if_stopped();
    // Standard output (TAVROK_PRINTER naming it, or the file it is redirected to) is written
    // through the handle the program was handed, never opened anew.
    HandedOutput standard = take_standard_output(p.device);
    if (standard.error != 0) printer_open_fault(p, standard.error);
    if (standard.fd.is_open()) {
        p.fd = std::move(standard.fd);
        p.handed_over = true;
    } else {
        // Only what exists is opened: no file is made for a printer.
        const std::wstring name = wide_from_utf8(p.device);
        HANDLE handle = open_device(name, FILE_FLAG_OVERLAPPED);
        if (handle == INVALID_HANDLE_VALUE)
            printer_open_fault(p, printer_open_error(::GetLastError()));
        if (::GetFileType(handle) == FILE_TYPE_DISK) {
            // A file is written with plain writes, so that its offset stands after the last byte
            // the run wrote, where a cut back to the last whole line counts from.
            ::CloseHandle(handle);
            handle = open_device(name, FILE_ATTRIBUTE_NORMAL);
            if (handle == INVALID_HANDLE_VALUE)
                printer_open_fault(p, printer_open_error(::GetLastError()));
        }
        const int number = number_for(handle);
        if (number < 0) printer_open_fault(p, errno);
        p.fd = Descriptor(file_of(number));
    }
    // A printer that cannot be told apart from a file is not written to: it might need to be cut
    // back to a whole line.
    const HANDLE handle = handle_of(p.fd.get());
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
        printer_open_fault(p, errno_from_last_error());
    p.regular = type == FILE_TYPE_DISK;  // appended to (or written where standard output stands)
    p.pipe = type == FILE_TYPE_PIPE;
}

namespace {

// One write at the end of a file opened by the printer.
std::ptrdiff_t append_to_file(HANDLE file, std::string_view bytes) {
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFF;  // both halves all ones: at the end of the file, whatever it is
    at_end.OffsetHigh = 0xFFFFFFFF;
    DWORD written = 0;
    if (::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &at_end))
        return static_cast<std::ptrdiff_t>(written);
    errno = printer_error(::GetLastError());
    return -1;
}

struct OwnEvent {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OwnEvent() = default;
    OwnEvent(const OwnEvent&) = delete;
    OwnEvent& operator=(const OwnEvent&) = delete;
    ~OwnEvent() {
        if (event != nullptr) ::CloseHandle(event);
    }
};

// One overlapped write to a device, waited for in the one wait until `until`: bytes taken, or -1
// with EINTR (a stop came), EAGAIN (the deadline came and the write was cancelled) or the
// device's fault. Bytes the device took before a cancel count as taken.
std::ptrdiff_t write_to_device(HANDLE device, std::string_view bytes, Deadline until) {
    const OwnEvent done;
    const int number = number_of_event(done.event);
    if (number < 0) throw std::bad_alloc();
    OVERLAPPED write{};
    write.hEvent = done.event;
    DWORD written = 0;
    if (!::WriteFile(device, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &write) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        errno = printer_error(::GetLastError());
        return -1;
    }
    const Waited waited = wait_for(file_of(number), events::readable, until);
    if (waited.end != WaitEnd::ready) (void)::CancelIoEx(device, &write);
    // The write's end, at once once it is cancelled.
    const bool ok = ::GetOverlappedResult(device, &write, &written, TRUE) != FALSE;
    const DWORD error = ok ? 0 : ::GetLastError();
    if (written > 0) return static_cast<std::ptrdiff_t>(written);
    switch (waited.end) {
        case WaitEnd::stopped:
            errno = EINTR;
            return -1;
        case WaitEnd::timed_out:
        case WaitEnd::signal:
            errno = EAGAIN;
            return -1;
        case WaitEnd::failed:
            errno = waited.error;
            return -1;
        case WaitEnd::ready:
            break;
    }
    // A device that reports a write of nothing done is at fault: asking again would never end.
    errno = ok ? EIO : printer_error(error);
    return -1;
}

}  // namespace

// Sends bytes, waiting for a slow device. A stall (the device takes no byte) may last `timeout`
// from its start; a stop ends the wait at once. A pipe, which cannot be cut back, takes them in
// pieces that it takes whole (pipe_piece), so that it never holds part of a line of a run that
// stops or fails, nor another writer's bytes inside one.
void send(Printer& p, const char* data, std::size_t size) {
    if (!p.fd.is_open()) open_printer(p);
    Deadline stalled_until;  // set while the device takes no byte
    const HANDLE handle = handle_of(p.fd.get());
    const WriteWay way =
        p.handed_over && !p.regular ? WriteWay::without_blocking : WriteWay::as_opened;
    while (size > 0) {
        const std::string_view rest(data, size);
        const std::string_view piece = p.pipe ? rest.substr(0, pipe_piece(rest)) : rest;
        std::ptrdiff_t n;
        if (p.handed_over) {
            n = write_now(p.fd.get(), piece, way);
        } else if (p.regular) {
            n = append_to_file(handle, piece);
        } else {
            if (!stalled_until) stalled_until = WaitClock::now() + p.timeout;
            n = write_to_device(handle, piece, stalled_until);
        }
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
        if (n < 0 && errno != EAGAIN) printer_fault(p, printer_fault_message(errno));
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
    return "PRN";
}

}  // namespace tavrok
