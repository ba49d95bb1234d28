// The printer's lines, the same on every system: held back with their line ends and the width
// rule, and sent in whole lines through each side's send (system/printer_side.h).
#include "system/printer.h"

#include <cerrno>
#include <new>
#include <string_view>

#include "system/printer_side.h"
#include "system/signals.h"
#include "system/whole_lines.h"

namespace tavrok {
namespace {

inline constexpr int printer_width = 80;
inline constexpr std::size_t printer_batch = 64 * 1024;  // bytes held back before they go out

// Bytes held back; the room for them was made beforehand (make_room), so this takes no memory.
void hold(Printer& p, std::string_view bytes) {
    p.pending += bytes;
}

void end_line(Printer& p) {
    hold(p, "\r\n");
    p.column = 0;
}

// Room for a text and every line end the width rule may add to it, with `extra` bytes more, made
// before any of it is held: memory that runs out then leaves nothing half-held.
void make_room(Printer& p, std::string_view text, std::size_t extra) {
    const std::size_t line_ends = 2 * (text.size() / printer_width + 2);
    p.pending.reserve(p.pending.size() + text.size() + line_ends + extra);
}

// Once enough bytes are held back, their whole lines go out; the rest of a line waits.
void send_when_due(Printer& p) {
    if (p.pending.size() < printer_batch) return;
    const std::size_t whole = whole_line_part(p.pending);
    send(p, p.pending.data(), whole);
    p.pending.erase(0, whole);
}

std::size_t printable_count(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        n += static_cast<unsigned char>(c) >= 32;
    return n;
}

// The width rule: the text held back, with the line ends it calls for.
void hold_text(Printer& p, std::string_view text) {
    if (p.column > 0 && static_cast<int>(printable_count(text)) > printer_width - p.column)
        end_line(p);
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 32) continue;
        if (++p.column == printer_width) {
            hold(p, text.substr(start, i + 1 - start));
            start = i + 1;
            end_line(p);
        }
    }
    hold(p, text.substr(start));
}

}  // namespace

std::string_view printer_fault_message(int error_number) {
    switch (error_number) {
        case ENOSPC:
            return messages::out_of_paper;
        case ETIMEDOUT:
            return messages::device_timeout;
        case EIO:
            return messages::device_fault;
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case EBUSY:
        case EACCES:
        case EPERM:
        case EPIPE:
        case ENOTDIR:
        case EROFS:
            return messages::device_unavailable;
        default:
            return messages::device_io_error;
    }
}

void printer_open_fault(Printer& p, int error) {
    p.failed = true;
    stop_with_error(printer_fault_message(error), site::printer_open);
}

void printer_fault(Printer& p, std::string_view message) {
    p.failed = true;
    if (p.regular) (void)cut_back_to_whole_line(p.fd.get(), p.lines);
    stop_with_error(message, site::printer_write);
}

Printer::~Printer() {
    printer_close_quietly(*this);
}

Printer make_printer(std::string device, std::chrono::milliseconds timeout) {
    Printer p;
    p.device = std::move(device);
    p.timeout = timeout;
    return p;
}

void printer_write(Printer& p, std::string_view text) {
    if (!p.fd.is_open() && p.pending.empty()) open_printer(p);
    make_room(p, text, 0);
    hold_text(p, text);
    send_when_due(p);
}

void printer_write_line(Printer& p, std::string_view text) {
    if (!p.fd.is_open() && p.pending.empty()) open_printer(p);
    make_room(p, text, 2);
    hold_text(p, text);
    end_line(p);
    send_when_due(p);
}

void printer_flush(Printer& p) {
    if (p.pending.empty()) return;
    send(p, p.pending.data(), p.pending.size());
    p.pending.clear();
}

void printer_close(Printer& p) {
    printer_flush(p);
    (void)p.fd.close();
}

void printer_close_quietly(Printer& p) noexcept {
    // Lines already listed still go out, unless the printer itself is what failed or a stop signal
    // asks the run to end now; a line cut short by the fault does not.
    if (!p.failed && !p.pending.empty() && pending_stop_signal() == 0) {
        try {
            send(p, p.pending.data(), complete_lines(p.pending));
        } catch (const FatalError&) {
        } catch (const Interrupted&) {
        } catch (const std::bad_alloc&) {
        }
    }
    (void)p.fd.close();
    p.pending.clear();
}

}  // namespace tavrok
