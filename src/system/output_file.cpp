// The buffered writing of the results file and of standard output as the results, the same on
// every system: whole lines to the file, a pipe in pieces it takes whole, a regular file cut back
// to its last whole line at a fault.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "system/file_system.h"
#include "system/output_file_side.h"
#include "system/signals.h"
#include "system/whole_lines.h"
#include "system/whole_write.h"

namespace tavrok {
namespace {

[[noreturn]] void file_fault(int error_number, FaultSite site) {
    stop_with_error(file_fault_message(error_number), site);
}

// Sends bytes to the file and notes what it took. Returns 0 or the errno of the fault (EINTR: a
// stop signal ended a wait). A regular file that took part of them is cut back to its last whole
// line; a pipe, which cannot be cut back, takes them in pieces that it takes whole (pipe_piece),
// so that it never holds part of a line of a run that stops or fails.
int send_bytes(OutputFile& file, std::string_view bytes) noexcept {
    const WriteWay way =
        file.handed_over && !file.regular ? WriteWay::without_blocking : WriteWay::as_opened;
    while (!bytes.empty()) {
        const std::string_view piece =
            bytes.substr(0, file.pipe ? pipe_piece(bytes) : bytes.size());
        const WriteResult result = write_whole(file.fd.get(), piece, way);
        note_taken(file.lines, piece.substr(0, result.written));
        if (result.error != 0) {
            if (file.regular) (void)cut_back_to_whole_line(file.fd.get(), file.lines);
            return result.error;
        }
        bytes.remove_prefix(piece.size());
    }
    return 0;
}

// Sends the first `size` bytes of the buffer to the file; the rest moves to the front of the
// buffer. Returns 0 or the errno of the fault, as send_bytes.
int send_buffer(OutputFile& file, std::size_t size) noexcept {
    if (!file.fd.is_open() || size == 0) return 0;
    const int error = send_bytes(file, std::string_view(file.buffer.get(), size));
    std::memmove(file.buffer.get(), file.buffer.get() + size, file.used - size);
    file.used -= size;
    if (error != 0) file.used = 0;  // the run ends: what was not taken is dropped
    return error;
}

int send_all(OutputFile& file) noexcept {
    return send_buffer(file, file.used);
}

// A fault of a write: a stop signal ends the run by that signal, and so does a reader that has gone
// away (a pipe's), as SIGPIPE would end any filter; anything else with its message.
[[noreturn]] void write_fault(int error, FaultSite site) {
    if (error == EINTR) throw_if_stopped();
    if (error == EPIPE) throw Interrupted{reader_gone_signal()};
    file_fault(error, site);
}

}  // namespace

void write_output(OutputFile& file, std::string_view bytes) {
    if (bytes.size() >= output_buffer_size && file.fd.is_open()) {
        // Bytes of a buffer's size or more go out from where they are, after what is buffered.
        flush_output(file);
        if (const int error = send_bytes(file, bytes)) write_fault(error, file.write_site);
        return;
    }
    while (!bytes.empty()) {
        if (file.used == output_buffer_size) {
            const std::size_t whole = whole_line_part({file.buffer.get(), file.used});
            if (const int error = send_buffer(file, whole)) write_fault(error, file.write_site);
        }
        const std::size_t n = std::min(bytes.size(), output_buffer_size - file.used);
        std::memcpy(file.buffer.get() + file.used, bytes.data(), n);
        file.used += n;
        bytes.remove_prefix(n);
    }
}

void flush_output(OutputFile& file) {
    if (const int error = send_all(file)) write_fault(error, file.write_site);
}

void close_output(OutputFile& file) {
    if (!file.fd.is_open()) return;
    flush_output(file);
    if (const int error = close_file(file)) file_fault(error, site::results_close);
}

void close_output_quietly(OutputFile& file) noexcept {
    if (!file.fd.is_open()) return;
    // Whole lines only: a line cut short by the fault that ends the run stays out.
    (void)send_buffer(file, complete_lines({file.buffer.get(), file.used}));
    (void)close_file(file);
}

}  // namespace tavrok
