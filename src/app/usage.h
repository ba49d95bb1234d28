// What the program prints instead of running when the whole command line asks for it: "--help"
// (a short usage) or "--version" (the program's name and version).
#pragma once

#include <optional>
#include <string_view>

namespace tavrok {

// "tavrok 1.2.0" (the version of the build) and a line end.
std::string_view version_text();

// The short usage: switches, files, environment, and where the manual page is.
std::string_view help_text();

// The text a command tail asks for: the version or the usage when the tail is exactly "--version"
// or exactly "--help", nothing for every other tail (which is a run like any other).
std::optional<std::string_view> text_asked_for(std::string_view tail);

// Writes the text to standard output. Returns the exit status: 0, or 1 when it could not be
// written.
int print_text(std::string_view text);

}  // namespace tavrok
