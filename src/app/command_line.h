// The command line: the switches "/P" (printer), "/O" (results file, with an optional name) and
// "/I" (batch input file), found anywhere in the command tail, whatever their case.
#pragma once

#include <string>
#include <string_view>

namespace tavrok {

struct RunOptions {
    bool to_printer = false;       // every converted position is printed too
    bool to_results_file = false;  // every converted position goes to the results file
    std::string results_file_name = "TAVROK.RES";  // upper case
    bool batch = false;                            // positions come from the input file
    std::string input_file_name;                   // upper case; set in batch mode
};

// The options of a command tail (the program's arguments joined by single blanks). Touches no
// file: in batch mode the input file is tested afterwards.
RunOptions parse_command_line(std::string_view tail);

// The arguments as one command tail, joined by single blanks.
std::string command_tail(int argc, const char* const* argv);

}  // namespace tavrok
