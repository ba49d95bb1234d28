// The process's environment and private folders, as the run needs them beyond reading a variable.
#pragma once

#include <cstdint>
#include <string>

namespace tavrok {

// The system the program runs on, for the texts that speak of its ways (how a stopped run ends,
// which variables describe the terminal): never for what the program does.
enum class SystemKind : std::uint8_t { posix, windows };
SystemKind this_system() noexcept;

// Sets the variable in the process's environment (for a library that reads it, in a child the
// run has made). Returns 0, or the errno of the failure.
int set_environment_variable(const char* name, const char* value) noexcept;

// Makes a new folder only the user can enter, named by `pattern`, whose last six characters are
// "XXXXXX" and are replaced by the name's own. Returns 0, or the errno of the failure.
int make_private_folder(std::string& pattern) noexcept;

}  // namespace tavrok
