#include "system/library.h"

#include <cstring>

#include "system/windows/handles.h"

namespace tavrok {
namespace {

// Windows' words for an error, without the line end it puts after them.
std::string words_of(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD size = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words;
    if (size != 0 && text != nullptr) words = utf8_from_wide(std::wstring_view(text, size));
    if (text != nullptr) ::LocalFree(text);
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    if (words.empty()) words = "error " + std::to_string(error);
    return words;
}

// A name with a folder in it that is not a whole path (with its drive or a share), which Windows
// would look for from the current folder.
bool relative_with_folder(std::string_view name) {
    if (name.find_first_of("\\/") == std::string_view::npos) return false;
    const bool drive = name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
    const bool share = name.size() >= 2 && (name[0] == '\\' || name[0] == '/') &&
                       (name[1] == '\\' || name[1] == '/');
    return !drive && !share;
}

}  // namespace

void* open_library(const char* name, std::string& failure) {
    if (relative_with_folder(name)) {
        failure =
            std::string(name) + ": a library is looked for by its name alone or its whole path";
        return nullptr;
    }
    // The library and what it needs are looked for in the program's own folder, the system's and
    // those the process added, never in the current folder nor along PATH: a library of that name
    // dropped into the folder the run starts in is never loaded. Windows' dialog box for a
    // missing library is kept off: the failure goes to the caller in words.
    DWORD previous_mode = 0;
    (void)::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    const HMODULE library =
        ::LoadLibraryExW(wide_from_utf8(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    const DWORD error = ::GetLastError();
    (void)::SetThreadErrorMode(previous_mode, nullptr);
    if (library == nullptr) {
        // Windows says the same whether the library or one it needs was missing.
        const bool name_alone =
            std::string_view(name).find_first_of("\\/:") == std::string_view::npos;
        failure = std::string(name) + ": " +
                  (error == ERROR_MOD_NOT_FOUND && name_alone
                       ? std::string("it or a library it needs is in neither the program's folder "
                                     "nor the system's")
                       : words_of(error));
    }
    return library;
}

void* find_in_library(void* library, const char* name) {
    const FARPROC found = ::GetProcAddress(static_cast<HMODULE>(library), name);
    void* address = nullptr;
    static_assert(sizeof address == sizeof found);
    std::memcpy(&address, &found, sizeof address);
    return address;
}

}  // namespace tavrok
