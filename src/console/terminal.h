// The terminal back end: shows the screen model on a real terminal through the curses library and
// reads its keys. Only the console uses it.
#pragma once

#include "console/keys.h"
#include "console/screen.h"

namespace tavrok {

struct Terminal;

// Starts curses on the terminal of standard output (keys from standard input when
// `keys_from_terminal`; colours only when `use_colours` and the terminal has them). Returns nullptr
// when the terminal cannot be driven (unknown type).
Terminal* start_terminal(bool keys_from_terminal, bool use_colours = true);

// Shows the model: every cell that changed since the last time, and the cursor. On a terminal
// smaller than 80 x 24 a notice takes the place of the screen until it is large enough.
void terminal_show(Terminal& t, const Screen& screen);

// The next key, waiting at most `timeout_ms` (-1: no limit) and sleeping meanwhile. Returns no
// key on time-out, on a signal, and after a resize (which it repaints).
Key terminal_read_key(Terminal& t, const Screen& screen, int timeout_ms);

void terminal_bell(Terminal& t);
void terminal_discard_input(Terminal& t);

// Leaves curses mode and leaves the terminal showing what the model shows, with the cursor where
// the model has it. Frees the terminal.
void end_terminal(Terminal* t, const Screen& screen);

}  // namespace tavrok
