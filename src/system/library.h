// A shared library opened while the program runs, for a library the program is not linked to (so
// that a run that does not need it loads none of it), and the functions found in it.
#pragma once

#include <string>

namespace tavrok {

// Opens the library by its name, all its symbols bound at once and kept to itself. Returns its
// handle, or nullptr with `failure` set to the system's words for why it could not be opened.
void* open_library(const char* name, std::string& failure);

// The address of the function `name` in the library, or nullptr when it has none.
void* find_in_library(void* library, const char* name);

}  // namespace tavrok
