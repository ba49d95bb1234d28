// The full-screen back end on Windows, until the console back end draws the panel in a Windows
// console: none. The console keeps its plain back end there (the screen printed once at the end)
// and reads keys as bytes.
#include "console/terminal.h"

namespace tavrok {

struct Terminal {};

TerminalType check_terminal_type(const char*) {
    return TerminalType::usable;
}

Terminal* start_terminal(const char*, bool, bool) {
    return nullptr;  // the plain back end shows the screen
}

void terminal_show(Terminal&, const Screen&) {}

Key terminal_read_key(Terminal&, const Screen&, int) {
    return Key{};
}

void terminal_bell(Terminal&) {}

void terminal_discard_input(Terminal&) {}

void end_terminal(Terminal*, const Screen&) {}

}  // namespace tavrok
