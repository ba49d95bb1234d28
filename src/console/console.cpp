#include "console/console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/cp437.h"
#include "console/key_input.h"
#include "console/terminal.h"
#include "system/file_io.h"
#include "system/file_system.h"
#include "system/locale.h"
#include "system/terminal_modes.h"
#include "system/wait.h"
#include "system/whole_write.h"

namespace tavrok {
namespace {

// Storage for one plain line as the terminal shows it, made with the console: the fatal error
// report is written through it when memory has run out.
constexpr std::size_t plain_text_reserve = 1024;

// Text written before the program owns the screen goes out as plain lines (terminal display).
void write_plain(Console& c, std::string_view text, bool line_end) {
    if (c.setup.display != Display::terminal || c.drawn) return;
    const bool utf8 = locale_is_utf8();
    std::string& out = c.plain_text;
    out.clear();
    for (char ch : text)
        append_for_terminal(out, static_cast<std::uint8_t>(ch), utf8);
    if (line_end) out += '\n';
    (void)write_whole(c.setup.out_fd, out);
}

}  // namespace

Console::Console(ConsoleSetup given) : setup(std::move(given)) {
    plain_text.reserve(plain_text_reserve);
}

Console::~Console() {
    finish_console(*this);
}

Console make_console() {
    ConsoleSetup setup;
    setup.output_redirected = !is_terminal(standard_output);
    setup.input_redirected = !is_terminal(standard_input);
    const char* term = std::getenv("TERM");
    setup.term = term != nullptr ? term : "";
    const bool smart = !terminal_type_needed() || (!setup.term.empty() && setup.term != "dumb");
    setup.display = !setup.output_redirected && smart ? Display::terminal : Display::plain;
    setup.keys = setup.input_redirected ? KeySource::bytes : KeySource::tty;
    setup.key_fd = standard_input;
    setup.out_fd = standard_output;
    return Console(std::move(setup));
}

Console make_script_console(std::string keys) {
    ConsoleSetup setup;
    setup.display = Display::plain;
    setup.keys = KeySource::script;
    setup.script = std::move(keys);
    setup.out_fd = FileRef();
    setup.message_fd = FileRef();
    return Console(std::move(setup));
}

std::optional<std::string> prepare_screen(Console& c, bool interactive) {
    ConsoleSetup& setup = c.setup;
    const bool stderr_is_terminal = is_terminal(standard_error);
    const auto note = [](std::string_view line) {
        std::string text = "tavrok: ";
        text += line;
        text += '\n';
        (void)write_whole(standard_error, text);
    };
    if (setup.output_redirected) {
        if (interactive && !setup.input_redirected && stderr_is_terminal) {
            note("the screen goes to a file or pipe when the run ends; keys are read here");
        }
        return std::nullopt;
    }
    if (!interactive) return std::nullopt;  // a batch run: its plain output needs no cursor
    if (!terminal_type_needed()) {          // a console, which places its cells itself
        setup.display = Display::terminal;
        return std::nullopt;
    }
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

bool tell_message(Console& c, std::string_view text) {
    const ConsoleSetup& setup = c.setup;
    if (!setup.output_redirected || setup.message_fd.is_none()) return false;
    if (!c.output_is_results && !setup.out_fd.is_none() &&
        same_open_file(setup.out_fd, setup.message_fd))
        return false;
    tell_on_standard_error(c, text);
    return true;
}

void tell_on_standard_error(const Console& c, std::string_view text) {
    const FileRef fd = c.setup.message_fd;
    if (fd.is_none()) return;
    // Made on the stack, piece by piece: the fatal report is told when memory has run out, too.
    std::array<char, 256> line;
    constexpr std::string_view prefix = "tavrok: ";
    std::size_t used = prefix.copy(line.data(), prefix.size());
    for (const char ch : text) {
        if (used + 4 > line.size()) {
            (void)write_whole(fd, {line.data(), used});
            used = 0;
        }
        used += put_utf8(cp437_to_unicode(static_cast<std::uint8_t>(ch)), line.data() + used);
    }
    if (used == line.size()) {
        (void)write_whole(fd, {line.data(), used});
        used = 0;
    }
    line[used++] = '\n';
    (void)write_whole(fd, {line.data(), used});
}

void clear_screen(Console& c) {
    if (c.setup.display == Display::terminal && c.terminal == nullptr && !c.finished) {
        const char* type = c.setup.terminal_type.empty() ? nullptr : c.setup.terminal_type.c_str();
        // The plain back end, unless the terminal starts: a terminal that ends the run as it
        // starts (its modes not taken) gets the report as plain text.
        c.setup.display = Display::plain;
        c.terminal = start_terminal(type, c.setup.keys == KeySource::tty, c.setup.colours);
        if (c.terminal != nullptr) c.setup.display = Display::terminal;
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

void set_cursor_shape(Console& c, CursorShape shape) {
    c.screen.cursor_shape = shape;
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
    } else if (c.key_events != nullptr) {
        terminal_discard_input(*c.key_events);
    } else if (c.setup.keys == KeySource::tty) {
        discard_typed_ahead(c.setup.key_fd);
        c.tty_pending.clear();
    }
}

void pause_briefly(Console& c, int milliseconds) {
    show_screen(c);
    (void)wait_for(FileRef(), 0, deadline_after_ms(milliseconds));  // a stop signal ends it early
}

void show_screen(Console& c) {
    if (c.terminal != nullptr) terminal_show(*c.terminal, c.screen);
}

int finish_console(Console& c) {
    if (c.finished) return 0;
    c.finished = true;
    int error = 0;
    if (c.terminal != nullptr) {
        end_terminal(std::exchange(c.terminal, nullptr), c.screen);
    } else if (c.setup.display == Display::plain && !c.setup.out_fd.is_none() &&
               !c.output_is_results) {
        ScreenText text;
        screen_as_text(c.screen, text);
        error = write_whole(c.setup.out_fd, text.view()).error;
        if (error == EPIPE) {
            c.reader_gone = true;
            error = 0;
        }
    }
    if (c.tty_raw) {
        c.tty_raw = false;
        restore_terminal();
    }
    end_console_keys(std::exchange(c.key_events, nullptr));
    if (!c.closing_note.empty()) {
        (void)write_whole(standard_error, c.closing_note);
        c.closing_note.clear();
    }
    return error;
}

}  // namespace tavrok
