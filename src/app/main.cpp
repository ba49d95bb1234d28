// tavrok: positions over Great Britain into the National Grid and the Flight Simulator grid.
//
//   tavrok [/P] [/O [results-file]] [/I input-file]
#include <clocale>

#include "app/command_line.h"
#include "app/run_program.h"
#include "console/console.h"
#include "console/signals.h"

int main(int argc, char** argv) {
    // Characters follow the user's locale (the terminal's UTF-8); numbers never do.
    std::setlocale(LC_CTYPE, "");
    tavrok::install_signal_handlers();
    tavrok::Console console = tavrok::make_console();
    return tavrok::run_program(tavrok::command_tail(argc, argv), console);
}
