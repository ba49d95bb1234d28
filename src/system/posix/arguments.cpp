/*
 * Copies the arguments after argv[0] into strings of their own; an argc of 0 or 1 gives none.
 */
#include "system/arguments.h"

namespace tavrok {

std::vector<std::string> program_arguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

}  // namespace tavrok
