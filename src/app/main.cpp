// tavrok: positions over Great Britain into the National Grid and the Flight Simulator grid.
//
//   tavrok [/P] [/O [results-file]] [/I input-file]
//   tavrok --help | --version
#include <clocale>
#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run_program.h"
#include "app/usage.h"
#include "console/console.h"
#include "system/arguments.h"
#include "system/file_io.h"
#include "system/signals.h"
#include "system/standard_streams.h"
#include "system/whole_write.h"

int main(int argc, char** argv) {
    // Before anything is opened: no file of the run may take the number of a standard descriptor
    // that was closed, and pass for standard input or output.
    if (!tavrok::hold_standard_descriptors()) {
        (void)tavrok::write_whole(tavrok::standard_error, "tavrok: Too many files\n");
        return tavrok::exit_failed;
    }
    // The run reports memory that runs out in its own way; this is for what comes before it and
    // after it (the command tail, the console).
    try {
        // The arguments as the command line's text: on Windows the names in them are its UTF-8,
        // not the look-alikes of the ANSI code page.
        const std::vector<std::string> arguments = tavrok::program_arguments(argc, argv);
        std::vector<const char*> pointers{argv[0]};
        for (const std::string& argument : arguments)
            pointers.push_back(argument.c_str());
        const std::string tail =
            tavrok::command_tail(static_cast<int>(pointers.size()), pointers.data());
        // What every user types first is answered before anything else happens.
        if (const auto text = tavrok::text_asked_for(tail)) return tavrok::print_text(*text);
        // Characters follow the user's locale (the terminal's UTF-8); numbers never do.
        std::setlocale(LC_CTYPE, "");
        tavrok::install_signal_handlers();
        tavrok::Console console = tavrok::make_console();
        return tavrok::run_program(tail, console);
    } catch (const std::bad_alloc&) {
        (void)tavrok::write_whole(tavrok::standard_error, "tavrok: Out of memory\n");
        return tavrok::exit_failed;
    }
}
