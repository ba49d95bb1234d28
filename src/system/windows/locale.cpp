#include "system/locale.h"

#include "system/windows/handles.h"

namespace tavrok {

// What shows the program's characters on Windows is the console, by its output code page: UTF-8
// when that is 65001. Without a console (the output goes to a file or a pipe) there is no code
// page of the console: the process's ANSI code page stands for the user's choice then (UTF-8 when
// the user or the program's manifest has chosen it).
bool locale_is_utf8() {
    const UINT console = ::GetConsoleOutputCP();
    if (console != 0) return console == CP_UTF8;
    return ::GetACP() == CP_UTF8;
}

}  // namespace tavrok
