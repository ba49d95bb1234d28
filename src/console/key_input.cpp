#include "console/key_input.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "console/terminal.h"
#include "console/tty_keys.h"
#include "system/file_io.h"
#include "system/signals.h"
#include "system/terminal_modes.h"
#include "system/wait.h"

namespace tavrok {
namespace {

// A terminal whose modes cannot be read, or that does not take raw mode: keys read in its own
// modes would be echoed and RETURN would run one entry into the next, so the run ends with a
// message instead.
[[noreturn]] void keyboard_modes_failed(int error_number) {
    stop_with_error(error_number == ENOMEM ? messages::out_of_memory : messages::device_io_error,
                    site::keyboard_modes);
}

// Raw mode for a terminal that gives keys while the screen goes elsewhere: keys one at a time,
// no echo, Ctrl+C as a key. The modes found are saved first, for every way out to restore, and
// raw mode is checked once set.
void enter_tty_raw(Console& c) {
    // After a stop and a continue (SIGTSTP, then fg) the shell has put the terminal back in its
    // own modes: raw mode is set again.
    if (take_continue_signal() && c.tty_raw) c.tty_raw = false;
    if (c.tty_raw) return;
    int error = save_terminal_modes(c.setup.key_fd);
    if (error == 0) error = enter_raw_mode(RawMode::keys);
    if (error != 0) keyboard_modes_failed(error);
    c.tty_raw = true;
}

[[noreturn]] void keyboard_ended() {
    stop_with_error(messages::input_past_end, site::keyboard_past_end);
}

// Keys redirected from a file that cannot be read: a fault of the device, unless memory ran out.
[[noreturn]] void keyboard_failed(int error_number) {
    stop_with_error(error_number == ENOMEM ? messages::out_of_memory : messages::device_io_error,
                    site::keyboard_read);
}

// The terminal keys come from has gone away (end of input or an error on it): the run ends as a
// hang-up would.
[[noreturn]] void tty_gone() {
    throw Interrupted{hang_up_signal()};
}

// Waits until the file can be read (or has ended). True when it can; false when the deadline
// has come, or (with OtherSignals::end_the_wait) another signal arrived. A stop signal ends the
// run; a wait that fails is a fault of the keyboard.
bool wait_readable(FileRef fd, Deadline deadline, OtherSignals other_signals, void (*fault)()) {
    const Waited waited = wait_for(fd, events::readable, deadline, other_signals);
    switch (waited.end) {
        case WaitEnd::ready:
            return true;
        case WaitEnd::stopped:
            throw_if_stopped();
            break;
        case WaitEnd::failed:
            // A wait the system has no memory for is no end of the keyboard.
            if (waited.error == ENOMEM)
                stop_with_error(messages::out_of_memory, site::keyboard_read);
            fault();
            break;
        case WaitEnd::timed_out:
        case WaitEnd::signal:
            break;
    }
    return false;
}

// The next key from bytes in the PC encoding (standard input redirected).
Key read_pc_key(Console& c, int timeout_ms) {
    auto next_byte = [&](Deadline deadline, std::uint8_t& byte) -> bool {
        for (;;) {
            throw_if_stopped();
            if (!wait_readable(c.setup.key_fd, deadline, OtherSignals::go_on, keyboard_ended))
                return false;
            char b;
            const std::ptrdiff_t n = read_some(c.setup.key_fd, &b, 1);
            if (n == 1) {
                byte = static_cast<std::uint8_t>(b);
                return true;
            }
            if (n == 0) keyboard_ended();
            if (errno != EINTR && errno != EAGAIN) keyboard_failed(errno);
        }
    };
    std::uint8_t first;
    if (!next_byte(deadline_after_ms(timeout_ms), first)) return Key{};
    if (first != 0) return plain_key(first);
    std::uint8_t scan_code = 0;
    (void)next_byte(std::nullopt, scan_code);
    return extended_key(scan_code);
}

Key read_script_key(Console& c, bool at_end_is_fatal) {
    const std::string& script = c.setup.script;
    if (c.script_position >= script.size()) {
        if (at_end_is_fatal) keyboard_ended();
        return Key{};
    }
    const auto first = static_cast<std::uint8_t>(script[c.script_position++]);
    if (first != 0) return plain_key(first);
    if (c.script_position >= script.size()) keyboard_ended();
    return extended_key(static_cast<std::uint8_t>(script[c.script_position++]));
}

// The next key typed at a terminal whose screen is not ours (the plain back end).
Key read_tty_key(Console& c, int timeout_ms) {
    const FileRef fd = c.setup.key_fd;
    std::string& pending = c.tty_pending;
    const Deadline deadline = deadline_after_ms(timeout_ms);
    for (;;) {
        throw_if_stopped();
        enter_tty_raw(c);            // again after a stop and a continue
        (void)take_resize_signal();  // the screen is not on this terminal
        Key key;
        if (!pending.empty()) {
            const std::size_t used = decode_tty_key(pending, true, key);
            if (used > 0) {
                pending.erase(0, used);
                if (!key.none()) return key;
                continue;
            }
            // An incomplete sequence: whatever does not follow within the escape delay is not
            // part of it. A signal meanwhile (a resize, a continue) does not cut the delay short,
            // so it never splits a key.
            if (!wait_readable(fd, deadline_after_ms(escape_delay_ms), OtherSignals::go_on,
                               tty_gone)) {
                const std::size_t n = decode_tty_key(pending, false, key);
                pending.erase(0, n);
                if (!key.none()) return key;
                continue;
            }
        } else if (!wait_readable(fd, deadline, OtherSignals::end_the_wait, tty_gone)) {
            // The deadline, or a signal: after a continue, raw mode is set again above.
            if (deadline && WaitClock::now() >= *deadline) return Key{};
            continue;
        }
        char buffer[64];
        const std::ptrdiff_t n = read_some(fd, buffer, sizeof buffer);
        if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) tty_gone();
        if (n < 0 && errno != EINTR && errno != EAGAIN) tty_gone();
    }
}

// The next key from the back end that reads the terminal's or the console's keys itself.
Key read_back_end_key(Console& c, Terminal& t, int timeout_ms) {
    for (;;) {
        const Key key = terminal_read_key(t, c.screen, timeout_ms);
        throw_if_stopped();
        if (!key.none() || timeout_ms >= 0) return key;
    }
}

}  // namespace

// The next key, waiting at most `timeout_ms` (-1: no limit; 0: only a key that already waits).
Key next_key(Console& c, int timeout_ms) {
    throw_if_stopped();
    switch (c.setup.keys) {
        case KeySource::script:
            return read_script_key(c, timeout_ms != 0);
        case KeySource::bytes:
            return read_pc_key(c, timeout_ms);
        case KeySource::tty:
            if (c.terminal != nullptr) return read_back_end_key(c, *c.terminal, timeout_ms);
            // A console that gives key events (not a terminal's bytes) is read as the panel
            // reads it, also while the screen goes elsewhere.
            if (!c.key_events_tried && !c.finished) {
                c.key_events_tried = true;
                c.key_events = start_console_keys();
            }
            if (c.key_events != nullptr) return read_back_end_key(c, *c.key_events, timeout_ms);
            return read_tty_key(c, timeout_ms);
    }
    return Key{};
}

}  // namespace tavrok
