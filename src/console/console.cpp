#include "console/console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/cp437.h"
#include "console/signals.h"
#include "console/terminal.h"
#include "console/terminal_restore.h"
#include "console/tty_keys.h"
#include "console/whole_write.h"

namespace tavrok {
namespace {

// Raw mode for a terminal that gives keys while the screen goes elsewhere: keys one at a time,
// no echo, Ctrl+C as a key. The modes found are saved first, for every way out to restore.
bool set_tty_raw(int fd) {
    termios raw;
    if (::tcgetattr(fd, &raw) != 0) return false;
    save_terminal_modes(fd);
    raw.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON));
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | ISIG | IEXTEN));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: keys typed before the first wait must not be lost.
    return ::tcsetattr(fd, TCSANOW, &raw) == 0;
}

void enter_tty_raw(Console& c) {
    // After a stop and a continue (SIGTSTP, then fg) the shell has put the terminal back in its
    // own modes: raw mode is set again.
    if (take_continue_signal() && c.tty_raw) c.tty_raw = false;
    if (!c.tty_raw) c.tty_raw = set_tty_raw(c.setup.key_fd);
}

[[noreturn]] void keyboard_ended() {
    stop_with_error(messages::input_past_end, site::keyboard_past_end);
}

// The terminal keys come from has gone away (end of input or an error on it): the run ends as a
// hang-up would.
[[noreturn]] void tty_gone() {
    throw Interrupted{SIGHUP};
}

// Waits until the file can be read (or has ended), at most `timeout_ms` (-1: no limit), sleeping
// no longer than the stop-signal check interval at a time. False on time-out or on a signal.
bool wait_readable(int fd, int timeout_ms) {
    pollfd fds{fd, POLLIN, 0};
    return ::poll(&fds, 1, sleep_before_stop_check_ms(timeout_ms)) > 0;
}

// The next key from bytes in the PC encoding (standard input redirected).
Key read_pc_key(Console& c, int timeout_ms) {
    auto next_byte = [&](int wait_ms, std::uint8_t& byte) -> bool {
        for (;;) {
            throw_if_stopped();
            if (!wait_readable(c.setup.key_fd, wait_ms)) {
                if (wait_ms >= 0 && pending_stop_signal() == 0) return false;
                continue;
            }
            char b;
            const ssize_t n = ::read(c.setup.key_fd, &b, 1);
            if (n == 1) {
                byte = static_cast<std::uint8_t>(b);
                return true;
            }
            if (n == 0) keyboard_ended();
            if (errno != EINTR && errno != EAGAIN) keyboard_ended();
        }
    };
    std::uint8_t first;
    if (!next_byte(timeout_ms, first)) return Key{};
    if (first != 0) return plain_key(first);
    std::uint8_t scan_code;
    (void)next_byte(-1, scan_code);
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
    const int fd = c.setup.key_fd;
    std::string& pending = c.tty_pending;
    for (;;) {
        throw_if_stopped();
        enter_tty_raw(c);  // again after a stop and a continue
        Key key;
        if (!pending.empty()) {
            const std::size_t used = decode_tty_key(pending, true, key);
            if (used > 0) {
                pending.erase(0, used);
                if (!key.none()) return key;
                continue;
            }
            // An incomplete sequence: whatever does not follow within the escape delay is not
            // part of it.
            if (!wait_readable(fd, escape_delay_ms)) {
                const std::size_t n = decode_tty_key(pending, false, key);
                pending.erase(0, n);
                if (!key.none()) return key;
                continue;
            }
        } else if (!wait_readable(fd, timeout_ms)) {
            if (timeout_ms >= 0 && pending_stop_signal() == 0) return Key{};
            continue;
        }
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
        if (n == 0) tty_gone();
        if (n < 0 && errno != EINTR && errno != EAGAIN) tty_gone();
    }
}

// The next key, waiting at most `timeout_ms` (-1: no limit; 0: only a key that already waits).
Key next_key(Console& c, int timeout_ms) {
    throw_if_stopped();
    switch (c.setup.keys) {
        case KeySource::script:
            return read_script_key(c, timeout_ms != 0);
        case KeySource::bytes:
            return read_pc_key(c, timeout_ms);
        case KeySource::tty:
            if (c.terminal != nullptr) {
                for (;;) {
                    const Key key = terminal_read_key(*c.terminal, c.screen, timeout_ms);
                    throw_if_stopped();
                    if (!key.none() || timeout_ms >= 0) return key;
                }
            }
            return read_tty_key(c, timeout_ms);
    }
    return Key{};
}

// Text written before the program owns the screen goes out as plain lines (terminal display).
void write_plain(Console& c, std::string_view text, bool line_end) {
    if (c.setup.display != Display::terminal || c.drawn) return;
    const bool utf8 = locale_is_utf8();
    std::string out;
    for (char ch : text)
        append_for_terminal(out, static_cast<std::uint8_t>(ch), utf8);
    if (line_end) out += '\n';
    (void)write_whole(c.setup.out_fd, out);
}

}  // namespace

Console::Console(ConsoleSetup given) : setup(std::move(given)) {}

Console::~Console() {
    finish_console(*this);
}

Console make_console() {
    ConsoleSetup setup;
    setup.output_redirected = ::isatty(STDOUT_FILENO) == 0;
    setup.input_redirected = ::isatty(STDIN_FILENO) == 0;
    const char* term = std::getenv("TERM");
    setup.term = term != nullptr ? term : "";
    const bool smart = !setup.term.empty() && setup.term != "dumb";
    setup.display = !setup.output_redirected && smart ? Display::terminal : Display::plain;
    setup.keys = setup.input_redirected ? KeySource::bytes : KeySource::tty;
    setup.key_fd = STDIN_FILENO;
    setup.out_fd = STDOUT_FILENO;
    return Console(std::move(setup));
}

Console make_script_console(std::string keys) {
    ConsoleSetup setup;
    setup.display = Display::plain;
    setup.keys = KeySource::script;
    setup.script = std::move(keys);
    setup.out_fd = -1;
    return Console(std::move(setup));
}

std::optional<std::string> prepare_screen(Console& c, bool interactive) {
    ConsoleSetup& setup = c.setup;
    const bool stderr_is_terminal = ::isatty(STDERR_FILENO) != 0;
    const auto note = [](std::string_view line) {
        std::string text = "tavrok: ";
        text += line;
        text += '\n';
        (void)write_whole(STDERR_FILENO, text);
    };
    if (setup.output_redirected) {
        if (interactive && !setup.input_redirected && stderr_is_terminal) {
            note("the screen goes to a file or pipe when the run ends; keys are read here");
        }
        return std::nullopt;
    }
    if (!interactive) return std::nullopt;  // a batch run: its plain output needs no cursor
    const TerminalType type =
        setup.term.empty() ? TerminalType::unknown : check_terminal_type(setup.term.c_str());
    switch (type) {
        case TerminalType::usable:
            setup.display = Display::terminal;
            return std::nullopt;
        case TerminalType::unknown: {
            setup.display = Display::terminal;
            setup.terminal_type = "ansi";
            const std::string line =
                setup.term.empty()
                    ? "TERM is not set: the screen was drawn for an ANSI terminal (TERM=ansi)"
                    : "TERM=" + setup.term +
                          " has no terminal description here: the screen was drawn for an ANSI "
                          "terminal (TERM=ansi)";
            if (stderr_is_terminal) {
                c.closing_note = "tavrok: " + line + "\n";
            } else {
                note(line);
            }
            return std::nullopt;
        }
        case TerminalType::cannot_place_cursor:
            break;
    }
    return "TERM=" + setup.term +
           " names a terminal that cannot place the cursor, which the entry screen needs: set "
           "TERM to the terminal's type (such as xterm-256color or linux), or convert a file "
           "of positions with /I";
}

void attach_printer(Console& c, Printer* printer) {
    c.printer = printer;
}

void use_colours(Console& c, bool colours) {
    c.setup.colours = colours;
}

void give_output_to_results(Console& c) {
    c.output_is_results = true;
}

void select_text_mode(Console&) {
    // The terminal back end takes the screen when it is first cleared, so that messages written
    // before that stay plain lines.
}

void clear_screen(Console& c) {
    if (c.setup.display == Display::terminal && c.terminal == nullptr && !c.finished) {
        const char* type = c.setup.terminal_type.empty() ? nullptr : c.setup.terminal_type.c_str();
        c.terminal = start_terminal(type, c.setup.keys == KeySource::tty, c.setup.colours);
        if (c.terminal == nullptr) c.setup.display = Display::plain;
    }
    c.drawn = true;
    clear_screen(c.screen);
}

void set_colour(Console& c, ColourPair colours) {
    set_colour(c.screen, colours.foreground, colours.background);
}

void move_cursor(Console& c, int row, int column) {
    move_cursor(c.screen, row, column);
}

void write_text(Console& c, std::string_view text) {
    write_plain(c, text, false);
    write_text(c.screen, text);
}

void write_line(Console& c, std::string_view text) {
    write_plain(c, text, true);
    write_line(c.screen, text);
}

void write_text_at(Console& c, int row, int column, std::string_view text) {
    move_cursor(c.screen, row, column);
    write_text(c, text);
}

void ring_bell(Console& c) {
    if (c.terminal != nullptr) terminal_bell(*c.terminal);
}

const Screen& screen_of(const Console& c) {
    return c.screen;
}

ScreenSpot cursor_spot(const Console& c) {
    return {c.screen.row, c.screen.column};
}

bool redirected(const Console& c) {
    return c.setup.input_redirected || c.setup.output_redirected;
}

Key poll_key(Console& c) {
    show_screen(c);
    return next_key(c, 0);
}

Key wait_key(Console& c) {
    show_screen(c);
    if (c.printer != nullptr) printer_flush(*c.printer);
    for (;;) {
        const Key key = next_key(c, -1);
        if (!key.none()) return key;
    }
}

void discard_typeahead(Console& c) {
    if (c.terminal != nullptr) {
        terminal_discard_input(*c.terminal);
    } else if (c.setup.keys == KeySource::tty) {
        ::tcflush(c.setup.key_fd, TCIFLUSH);
        c.tty_pending.clear();
    }
}

void pause_briefly(Console& c, int milliseconds) {
    show_screen(c);
    ::poll(nullptr, 0, milliseconds);
}

void show_screen(Console& c) {
    if (c.terminal != nullptr) terminal_show(*c.terminal, c.screen);
}

void finish_console(Console& c) {
    if (c.finished) return;
    c.finished = true;
    if (c.terminal != nullptr) {
        end_terminal(std::exchange(c.terminal, nullptr), c.screen);
    } else if (c.setup.display == Display::plain && c.setup.out_fd >= 0 && !c.output_is_results) {
        (void)write_whole(c.setup.out_fd, screen_as_text(c.screen));
    }
    if (c.tty_raw) {
        c.tty_raw = false;
        restore_terminal();
    }
    if (!c.closing_note.empty())
        (void)write_whole(STDERR_FILENO, std::exchange(c.closing_note, {}));
}

}  // namespace tavrok
