// The terminal back end: shows the screen model on a real terminal through the curses library and
// reads its keys. Only the console uses it.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"

namespace tavrok {

struct Terminal;

// Whether the back end draws through a terminal's description, named by TERM (curses), or needs
// none (a Windows console, which places cells and colours itself, whatever TERM says).
bool terminal_type_needed();

// What a terminal or console smaller than the panel (80 x 24) shows in its place, line by line.
inline constexpr std::string_view too_small_notice[] = {
    "The terminal is too small.",
    "tavrok needs 80 columns and 24 rows.",
};
constexpr bool large_enough_for_screen(int rows, int columns) {
    return rows >= 24 && columns >= 80;
}

// What the terminal description of a type allows.
enum class TerminalType : std::uint8_t {
    usable,               // known, and it can place the cursor
    unknown,              // no description of that name
    cannot_place_cursor,  // known, but without cursor addressing (such as "dumb")
};
TerminalType check_terminal_type(const char* name);

// Starts curses on the terminal of standard output with the description `type` (nullptr: $TERM),
// or takes the Windows console of standard output; keys from standard input when
// `keys_from_terminal`; colours only when `use_colours` and the terminal has them. Returns nullptr
// when the terminal cannot be driven.
Terminal* start_terminal(const char* type, bool keys_from_terminal, bool use_colours);

// Shows the model: every cell that changed since the last time, and the cursor. On a terminal
// smaller than 80 x 24 a notice (too_small_notice) takes the place of the screen until it is
// large enough.
void terminal_show(Terminal& t, const Screen& screen);

// The next key, waiting at most `timeout_ms` (-1: no limit) and sleeping meanwhile. Returns no
// key on time-out, on a signal, and after a resize (which it repaints). A terminal that has gone
// away (end of input, a hang-up or an error on it) ends the run as a hang-up would: Interrupted
// with SIGHUP.
Key terminal_read_key(Terminal& t, const Screen& screen, int timeout_ms);

void terminal_bell(Terminal& t);
void terminal_discard_input(Terminal& t);

// Keys typed at the console of standard input while the screen goes elsewhere (the plain back
// end), where the console gives key events rather than a terminal's bytes (a Windows console):
// saves its modes and sets those the panel reads keys in, and returns the back end that reads
// them (terminal_read_key, terminal_discard_input; it shows no screen). Returns nullptr where keys
// come as the bytes a terminal sends, which the console decodes itself (tty_keys.h).
Terminal* start_console_keys();
// Gives the console's modes back and frees what start_console_keys made (nullptr: nothing).
void end_console_keys(Terminal* t);

// Leaves curses mode and leaves the terminal showing what the model shows (as much of it as the
// terminal's size holds), with the cursor where the model has it. Frees the terminal.
void end_terminal(Terminal* t, const Screen& screen);

}  // namespace tavrok
