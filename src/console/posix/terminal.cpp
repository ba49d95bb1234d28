#include "console/terminal.h"

// The program's own headers come before curses', whose macros have ordinary names.
#include "console/console.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "base/cp437.h"
#include "console/curses_keys.h"
#include "system/locale.h"
#include "system/signals.h"
#include "system/terminal_modes.h"
#include "system/terminal_output.h"
#include "system/wait.h"

// The curses headers define macros with ordinary names; keep them out of the program's way.
#undef clear_screen
#undef lines
#undef columns
#undef move_cursor
#undef key_backspace

namespace tavrok {

struct Terminal {
    SCREEN* screen = nullptr;
    FILE* curses_out = nullptr;  // the stream curses writes to; its descriptor writes the capture
    TerminalOutput output;       // curses' bytes on their way to the terminal
    bool keys = false;           // keys come from this terminal
    bool utf8 = true;            // the locale is UTF-8 (else: ACS, stand-ins)
    int colours = 0;             // colours the terminal has (0: none)
    bool too_small = false;      // a notice is shown instead of the model
    bool shown_once = false;     // `shown` holds what the terminal shows
    Screen shown;                // the model as the terminal last showed it
    std::map<std::pair<short, short>, short> pairs;  // curses colour pairs, made as needed
    LearnedKeys extended_keys;                       // curses key codes of the key table
    std::string enter_full_screen;  // the bytes that take the terminal again after a stop
};

namespace {

const char* capability(const char* name) {
    const char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// The character the terminal's line-drawing set shows for a VT100 line-drawing code (its "acsc"
// map), or 0 when it has none.
char acs_map_of(char code) {
    const char* map = capability("acsc");
    if (map == nullptr) return 0;
    for (; map[0] != '\0' && map[1] != '\0'; map += 2) {
        if (map[0] == code) return map[1];
    }
    return 0;
}

// Appends a terminfo string as the terminal is to receive it, without its padding ("$<5>"): the
// program writes these strings itself, where no delay is needed.
void emit(std::string& out, const char* s) {
    if (s == nullptr) return;
    for (; *s != '\0'; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            if (const char* close = std::strchr(s, '>')) {
                s = close;
                continue;
            }
        }
        out += *s;
    }
}

// What leaves full-screen mode when the run ends in a way that cannot run endwin() (a crash).
std::string full_screen_exit() {
    std::string text;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"})
        emit(text, capability(name));
    text += "\r\n";
    return text;
}

// What enters full-screen mode again after a stop gave the terminal back: the alternate screen,
// the keypad's keys, the cursor shown.
std::string full_screen_entry() {
    std::string text;
    for (const char* name : {"smcup", "smkx", "cnorm"})
        emit(text, capability(name));
    return text;
}

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 white) to the
// terminal's ANSI order (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white).
constexpr std::array<short, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

struct Look {
    short fg;
    short bg;
    attr_t attrs;
};

// How a cell's colours show on this terminal: bright colours directly on a terminal of 16 colours
// or more, bold with the base colour on one of 8.
Look look_of(const Terminal& t, const Cell& cell) {
    const int fg = cell.fg & 15;
    Look look{ansi_of_pc[fg & 7], ansi_of_pc[cell.bg & 7], A_NORMAL};
    if (fg >= 8) {
        if (t.colours >= 16) {
            look.fg = static_cast<short>(look.fg + 8);
        } else {
            look.attrs |= A_BOLD;
        }
    }
    if (cell.fg & 16) look.attrs |= A_BLINK;
    if (t.colours == 0 && cell.bg != 0) look.attrs |= A_REVERSE;
    return look;
}

short pair_for(Terminal& t, short fg, short bg) {
    if (t.colours == 0) return 0;
    const auto key = std::make_pair(fg, bg);
    if (auto it = t.pairs.find(key); it != t.pairs.end()) return it->second;
    const auto pair = static_cast<short>(t.pairs.size() + 1);
    if (pair >= COLOR_PAIRS) return 0;
    init_pair(pair, fg, bg);
    t.pairs.emplace(key, pair);
    return pair;
}

// The line-drawing character (VT100 code, as in the terminfo "acsc" map) that stands for a code
// page 437 byte in a locale that is not UTF-8, or 0: the double lines become the terminal's single
// ones, the degree sign its own.
char acs_code(std::uint8_t byte) {
    switch (byte) {
        case 0xC9:
            return 'l';  // upper left corner
        case 0xBB:
            return 'k';
        case 0xC8:
            return 'm';
        case 0xBC:
            return 'j';
        case 0xCC:
            return 't';  // tee pointing right
        case 0xB9:
            return 'u';
        case 0xCB:
            return 'w';  // tee pointing down
        case 0xCA:
            return 'v';
        case 0xCE:
            return 'n';
        case 0xCD:
            return 'q';  // horizontal line
        case 0xBA:
            return 'x';  // vertical line
        case 0xF8:
            return 'f';  // degree sign
        default:
            return 0;
    }
}

void put_cell(Terminal& t, int row, int column, const Cell& cell) {
    const Look look = look_of(t, cell);
    const short pair = pair_for(t, look.fg, look.bg);
    if (!t.utf8) {
        // One cell per character whatever the locale: the terminal's line drawing where it has
        // it, a stand-in otherwise.
        const char code = acs_code(cell.ch);
        const chtype ch =
            code != 0 ? NCURSES_ACS(code) : static_cast<chtype>(ascii_stand_in(cell.ch));
        mvaddch(row - 1, column - 1, ch | look.attrs | static_cast<chtype>(COLOR_PAIR(pair)));
        return;
    }
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, look.attrs, pair, nullptr);
    mvadd_wch(row - 1, column - 1, &cc);
}

bool large_enough() {
    return large_enough_for_screen(LINES, COLS);
}

void show_notice() {
    erase();
    attrset(A_NORMAL);
    int row = 0;
    for (const std::string_view line : too_small_notice)
        mvaddnstr(row++, 0, line.data(),
                  std::min(static_cast<int>(line.size()), COLS > 0 ? COLS : 1));
    move(0, 0);
}

// The terminal has gone away without a hang-up signal (its session ended): the run ends as a
// hang-up would, instead of polling a terminal that will never answer again.
[[noreturn]] void terminal_gone() {
    throw Interrupted{hang_up_signal()};
}

// The terminal did not take the modes the back end needs (or its modes cannot be read): keys would
// be echoed and lines run together, so the run ends with a message instead.
[[noreturn]] void screen_modes_failed(int error) {
    stop_with_error(error == ENOMEM ? messages::out_of_memory : messages::device_io_error,
                    site::screen_modes);
}

void repaint_all(Terminal& t, const Screen& screen) {
    t.shown_once = false;
    clearok(curscr, TRUE);
    terminal_show(t, screen);
}

void handle_resize(Terminal& t, const Screen& screen) {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resize_term(size.ws_row, size.ws_col);
    }
    repaint_all(t, screen);
}

// More than this waiting for a terminal that takes nothing, and the program waits for it before it
// draws more.
constexpr std::size_t most_unsent = 256 * 1024;

// Sends what curses has written on to the terminal, as much as it takes now. A terminal that
// has taken so little that a great deal waits is waited for (a stop signal ends the run there).
void send_output(Terminal& t) {
    take_captured(t.output);
    (void)send_now(t.output);  // a write that failed is `lost`: the next show repaints all
    if (unsent(t.output) > most_unsent && send_all(t.output, std::nullopt) == EINTR)
        throw_if_stopped();
}

// After a stop (the process continued): the shell may have drawn on the terminal and set its own
// modes, and the terminal may have been given back (a job-control stop). The panel takes it again:
// full-screen mode, raw mode as the back end sets it (or the run ends with a message), and the
// whole screen drawn anew, in place of whatever waited to be sent.
void take_terminal_again(Terminal& t, const Screen& screen) {
    if (const int error = enter_raw_mode(RawMode::full_screen)) screen_modes_failed(error);
    t.output.pending.clear();
    t.output.sent = 0;
    take_captured(t.output);  // what curses wrote meanwhile is drawn over anyway
    t.output.pending.clear();
    add_output(t.output, t.enter_full_screen);
    repaint_all(t, screen);
}

// The signals that came since the last look: a continue after a stop, a resize.
void act_on_signals(Terminal& t, const Screen& screen) {
    if (take_continue_signal()) take_terminal_again(t, screen);
    if (take_resize_signal()) handle_resize(t, screen);
}

}  // namespace

bool terminal_type_needed() {
    return true;
}

TerminalType check_terminal_type(const char* name) {
    int status = 0;
    TERMINAL* const before = cur_term;
    if (setupterm(name, STDOUT_FILENO, &status) != OK) {
        set_curterm(before);
        return TerminalType::unknown;
    }
    const char* cup = tigetstr("cup");
    const bool places_cursor = cup != nullptr && cup != reinterpret_cast<const char*>(-1);
    del_curterm(set_curterm(before));
    return places_cursor ? TerminalType::usable : TerminalType::cannot_place_cursor;
}

namespace {

// Lets curses go on a start that failed after newterm; the modes go back as they were saved.
void abandon_start(Terminal* t) {
    if (t->screen != nullptr) {
        endwin();
        delscreen(t->screen);
    }
    if (t->curses_out != nullptr) std::fclose(t->curses_out);
    restore_terminal();
    delete t;
}

}  // namespace

Terminal* start_terminal(const char* type, bool keys_from_terminal, bool use_colours) {
    // Modes that cannot be saved could never be given back: nothing is changed then.
    if (const int error = save_terminal_modes(FileRef::from_system(STDOUT_FILENO)))
        screen_modes_failed(error);
    auto* t = new Terminal;
    t->keys = keys_from_terminal;
    t->utf8 = locale_is_utf8();
    // curses gets a descriptor of its own for the terminal: it reads the terminal's description
    // and sets its modes through it, and once it is set up that descriptor writes into the
    // capture, from which the program sends the bytes on (send_output).
    const int curses_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (curses_fd >= 0) t->curses_out = ::fdopen(curses_fd, "w");
    if (t->curses_out == nullptr) {
        if (curses_fd >= 0) ::close(curses_fd);
        abandon_start(t);
        return nullptr;
    }
    if (open_terminal_output(t->output, FileRef::from_system(STDOUT_FILENO)) != 0) {
        abandon_start(t);
        return nullptr;
    }
    t->screen = newterm(type, t->curses_out, stdin);
    if (t->screen == nullptr) {
        abandon_start(t);
        return nullptr;
    }
    // curses keeps its own idea of the modes, by which it reads keys: raw, so that it never waits
    // for a whole line. A change interrupted by a signal is tried again.
    if (raw() == ERR) (void)raw();  // keys one at a time, and Ctrl+C as a key, not a signal
    noecho();                       // the program echoes what it wants
    nonl();                         // RETURN reads as CR, apart from Ctrl+J
    if (capture_writes_of(t->output, FileRef::from_system(curses_fd)) != 0) {
        abandon_start(t);
        return nullptr;
    }
    // What curses set is checked, and set again where the terminal did not take it.
    if (const int error = enter_raw_mode(RawMode::full_screen)) {
        abandon_start(t);
        screen_modes_failed(error);
    }
    set_full_screen_exit(t->output.device.get(), full_screen_exit());
    t->enter_full_screen = full_screen_entry();
    give_terminal_back_on_job_control_stops(true);

    keypad(stdscr, TRUE);
    set_escdelay(escape_delay_ms);  // tell ESC alone from the start of a key's sequence
    typeahead(-1);                  // never cut a repaint short because keys wait
    nodelay(stdscr, TRUE);
    // Without colours (NO_COLOR) the terminal is treated as one that has none: look_of() then
    // shows coloured backgrounds in reverse video.
    if (use_colours && has_colors() && start_color() == OK) t->colours = COLORS;
    t->extended_keys = learn_escape_sequences();
    curs_set(1);
    return t;
}

void terminal_show(Terminal& t, const Screen& screen) {
    if (t.output.lost) {
        // Bytes meant for the terminal went astray: what it shows is not known.
        t.output.lost = false;
        t.shown_once = false;
        clearok(curscr, TRUE);
    }
    if (!large_enough()) {
        if (!t.too_small) show_notice();
        t.too_small = true;
        t.shown_once = false;
        refresh();
        send_output(t);
        return;
    }
    if (t.too_small) {
        t.too_small = false;
        erase();
    }
    // Row 25 is never written, so the model needs rows 1 to 24 only (and the bottom-right cell of
    // a 25-row terminal, which scrolls some terminals, is never touched).
    for (int row = 1; row <= text_rows; ++row) {
        for (int column = 1; column <= screen_columns; ++column) {
            const Cell& cell = cell_at(screen, row, column);
            if (t.shown_once && cell == cell_at(t.shown, row, column)) continue;
            put_cell(t, row, column, cell);
        }
    }
    t.shown = screen;
    t.shown_once = true;
    move(screen.row - 1, std::min(screen.column, screen_columns) - 1);
    refresh();
    send_output(t);
}

Key terminal_read_key(Terminal& t, const Screen& screen, int timeout_ms) {
    const Deadline deadline = deadline_after_ms(timeout_ms);
    for (;;) {
        act_on_signals(t, screen);
        wint_t ch = 0;
        const int kind = wget_wch(stdscr, &ch);
        if (kind == KEY_CODE_YES) {
            if (ch == KEY_RESIZE) {
                repaint_all(t, screen);
                continue;
            }
            const Key key = key_from_curses_code(static_cast<int>(ch), t.extended_keys);
            if (!key.none()) return key;
            continue;  // a key the program does not know
        }
        if (kind == OK) {
            if (ch == 27) {
                const Key key = read_key_after_escape();
                if (!key.none()) return key;
                continue;  // a sequence of a key the program does not know
            }
            const Key key = key_from_curses_character(static_cast<char32_t>(ch));
            if (!key.none()) return key;
            continue;
        }
        // Nothing waits: sleep until the terminal has input or takes the output that waits, a
        // signal arrives or time runs out.
        send_output(t);
        const bool sending = unsent(t.output) > 0;
        const Waited waited =
            wait_for_either(FileRef::from_system(STDIN_FILENO), events::readable,
                            sending ? t.output.device.get() : FileRef(), events::writable, deadline,
                            OtherSignals::end_the_wait);
        switch (waited.end) {
            case WaitEnd::ready:
                break;
            case WaitEnd::timed_out:
            case WaitEnd::stopped:
                return Key{};
            case WaitEnd::signal:
                act_on_signals(t, screen);
                return Key{};
            case WaitEnd::failed:
                if (waited.error == ENOMEM)
                    stop_with_error(messages::out_of_memory, site::keyboard_read);
                terminal_gone();
        }
        if (waited.revents == 0) continue;  // the terminal takes output again
        // A terminal that has gone away: a hang-up or an error on it, or input that reads as
        // ended (readable, yet nothing to read).
        if (waited.revents & (events::hang_up | events::error | events::invalid)) terminal_gone();
        int waiting = 0;
        if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) terminal_gone();
    }
}

void terminal_bell(Terminal&) {
    beep();
}

void terminal_discard_input(Terminal&) {
    flushinp();
}

// A terminal gives its keys as bytes, which the console decodes.
Terminal* start_console_keys() {
    return nullptr;
}

void end_console_keys(Terminal*) {}

void end_terminal(Terminal* t, const Screen& screen) {
    if (t == nullptr) return;
    const int shown_rows = std::min(LINES, text_rows);
    const int shown_columns = std::min(COLS, screen_columns);
    endwin();
    give_terminal_back_on_job_control_stops(false);
    take_captured(t->output);
    // curses mode may have shown an alternate screen, which is now gone again: draw the model's
    // last picture on the terminal's own screen, so that it stays above the shell's next prompt. A
    // terminal smaller than the model shows its top left part, so that nothing wraps into the
    // shell's lines.
    const char* const enter_acs = capability("smacs");
    const char* const leave_acs = capability("rmacs");
    std::string out;
    emit(out, capability("clear"));
    for (int row = 1; row <= shown_rows; ++row) {
        // The row up to its last cell that is not a plain blank on black.
        int last = shown_columns;
        while (last > 0 && cell_at(screen, row, last) == Cell{})
            --last;
        emit(out, tiparm(capability("cup"), row - 1, 0));
        const Cell* current = nullptr;
        for (int column = 1; column <= last; ++column) {
            const Cell& cell = cell_at(screen, row, column);
            if (current == nullptr || current->fg != cell.fg || current->bg != cell.bg) {
                const Look look = look_of(*t, cell);
                emit(out, capability("sgr0"));
                if (look.attrs & A_BOLD) emit(out, capability("bold"));
                if (look.attrs & A_BLINK) emit(out, capability("blink"));
                if (look.attrs & A_REVERSE) emit(out, capability("rev"));
                if (t->colours > 0) {
                    if (const char* setaf = capability("setaf")) emit(out, tiparm(setaf, look.fg));
                    if (const char* setab = capability("setab")) emit(out, tiparm(setab, look.bg));
                }
                current = &cell;
            }
            const char code = t->utf8 ? 0 : acs_code(cell.ch);
            const char drawn = code != 0 ? acs_map_of(code) : 0;
            if (drawn != 0 && enter_acs != nullptr && leave_acs != nullptr) {
                emit(out, enter_acs);
                out += drawn;
                emit(out, leave_acs);
            } else {
                append_for_terminal(out, cell.ch, t->utf8);
            }
        }
        emit(out, capability("sgr0"));
    }
    const int cursor_row = std::min(screen.row, shown_rows);
    const int cursor_column = std::min(std::min(screen.column, screen_columns), shown_columns);
    emit(out, tiparm(capability("cup"), cursor_row - 1, cursor_column - 1));
    if (screen.column > screen_columns) out += "\r\n";
    add_output(t->output, out);
    // As much as the terminal takes: all of it, unless a stop signal ends the wait for a terminal
    // that takes nothing (the exit bytes then go as far as it takes them).
    if (send_all(t->output, std::nullopt) == 0)
        set_full_screen_exit(FileRef(), "");  // left in good order
    restore_terminal();
    delscreen(t->screen);
    std::fclose(t->curses_out);
    delete t;
}

}  // namespace tavrok
