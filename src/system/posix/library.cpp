/*
 * Loads shared libraries at run time and finds symbols in them.
 */
#include "system/library.h"

#include <dlfcn.h>

namespace tavrok {

void* open_library(const char* name, std::string& failure) {
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        failure = error != nullptr ? error : std::string(name) + " cannot be loaded";
    }
    return library;
}

void* find_in_library(void* library, const char* name) {
    return ::dlsym(library, name);
}

}  // namespace tavrok
