// The program's arguments, as the text of its command line.
#pragma once

#include <string>
#include <vector>

namespace tavrok {

// The arguments after the program's name, each as the command line gave it: on POSIX systems
// argv's bytes as they are; on Windows the command line's own UTF-16 text as UTF-8 (the arguments
// main is handed there are in the ANSI code page, which has no form for most characters and puts
// a look-alike in their place: a name so changed names another file, or none).
std::vector<std::string> program_arguments(int argc, const char* const* argv);

}  // namespace tavrok
