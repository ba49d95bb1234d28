#include "system/arguments.h"

#include "system/windows/handles.h"
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace tavrok {

// The command line is split as the C runtime splits it for main (CommandLineToArgvW), but from its
// UTF-16 text. Should Windows not split it (no memory), the runtime's arguments are taken, as
// they are.
std::vector<std::string> program_arguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        for (int i = 1; i < argc; ++i)
            arguments.emplace_back(argv[i]);
        return arguments;
    }
    try {
        for (int i = 1; i < count; ++i)
            arguments.push_back(utf8_from_wide(wide[i]));
    } catch (...) {
        ::LocalFree(wide);
        throw;
    }
    ::LocalFree(wide);
    return arguments;
}

}  // namespace tavrok
