// The Windows side's bridge between the program's numbers for open files and Windows' handles.
// Included by the Windows side alone.
//
// The rest of the program names an open file by a FileRef (system/file_ref.h; standard_input,
// standard_output and standard_error for the standard streams as handed over, numbers 0, 1 and 2).
// On Windows the number it holds is the C runtime's for the handle: the runtime's table
// holds the handle, safe on any thread, and nothing of the runtime reads or writes through it (no
// text mode, no Ctrl-Z): every read and write goes to the handle itself.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "system/file_ref.h"

namespace tavrok {

// The handle behind the program's number, or INVALID_HANDLE_VALUE when there is none.
HANDLE handle_of(int number) noexcept;
inline HANDLE handle_of(FileRef file) noexcept {
    return handle_of(file.system_number());
}

// The program's number behind a file (negative for no file), and the file of a number (none for a
// negative one, from a failed number_for).
inline int number_of(FileRef file) noexcept {
    return file.system_number();
}
inline FileRef file_of(int number) noexcept {
    return FileRef::from_system(number);
}

// A number of the program's for a handle it now owns (closed by close_number), or -1 with errno
// set (the handle is closed then).
int number_for(HANDLE handle) noexcept;

// Closes the handle behind the number and frees the number. 0, or the errno of the failure.
int close_number(int number) noexcept;

// The errno that stands for a Windows error code (GetLastError), as the program's messages know
// them: ENOENT for a file or path not found, EACCES, ENOSPC, EPIPE for a reader gone away, and so
// on; EIO for one it does not know.
int errno_of_windows_error(DWORD error) noexcept;

// Sets errno from GetLastError() and returns it.
int errno_from_last_error() noexcept;

// UTF-8 (the program's text) to UTF-16 (Windows' names) and back; a byte that is not well-formed
// UTF-8 becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace tavrok
