/*
 * Wraps C library calls; those that can fail return 0 or their errno.
 */
#include "system/environment.h"

#include <stdlib.h>

#include <cerrno>

namespace tavrok {

SystemKind this_system() noexcept {
    return SystemKind::posix;
}

int set_environment_variable(const char* name, const char* value) noexcept {
    return ::setenv(name, value, 1) == 0 ? 0 : errno;
}

int make_private_folder(std::string& pattern) noexcept {
    // mkdtemp writes the folder's name over the trailing XXXXXX in `pattern` itself.
    return ::mkdtemp(pattern.data()) != nullptr ? 0 : errno;
}

}  // namespace tavrok
