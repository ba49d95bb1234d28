/*
 * Tells whether the locale in force, "C" until setlocale runs, uses UTF-8.
 */
#include "system/locale.h"

#include <langinfo.h>

#include <cstring>

namespace tavrok {

bool locale_is_utf8() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace tavrok
