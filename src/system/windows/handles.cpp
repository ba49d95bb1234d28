/*
 * Bridges C runtime file numbers and Windows handles, turns Windows error codes into errno values,
 * and converts text between UTF-8 and UTF-16. A handle enters the runtime's table through
 * number_for, is looked up there by handle_of, and leaves through close_number, which ends handle
 * and number together. Error codes pass through one table, errno_of_windows_error, which
 * errno_from_last_error applies to the calling thread's last error.
 */
#include "system/windows/handles.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "system/windows/positional_reads.h"

namespace tavrok {

HANDLE handle_of(int number) noexcept {
    if (number < 0) return INVALID_HANDLE_VALUE;
    const intptr_t handle = ::_get_osfhandle(number);
    // The runtime answers -1 for a number it does not know and -2 for a standard stream with no
    // handle behind it; both become the one value callers test.
    return handle == -1 || handle == -2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

int number_for(HANDLE handle) noexcept {
    const int number = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    // Ownership passes in even on failure, so the caller must not close the handle again.
    if (number < 0) {
        ::CloseHandle(handle);
        errno = EMFILE;
    }
    return number;
}

int close_number(int number) noexcept {
    // Its reader at an offset goes first: a file opened later under the number is never read
    // through it.
    forget_positional_reader(number);
    // The runtime closes the underlying handle too; a separate CloseHandle would be a second
    // close.
    return ::_close(number) == 0 ? 0 : errno;
}

int errno_of_windows_error(DWORD error) noexcept {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
            return ENOMEM;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return EPIPE;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        // A blocking call cancelled by a stop ends with this code; EINTR sends callers such as
        // send to look at the stop flag.
        case ERROR_OPERATION_ABORTED:
            return EINTR;
        case ERROR_NOT_READY:
        case ERROR_DEV_NOT_EXIST:
            return ENXIO;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        default:
            return EIO;
    }
}

int errno_from_last_error() noexcept {
    // Call this straight after the failure, since another Windows call in between may replace the
    // code.
    const int error = errno_of_windows_error(::GetLastError());
    errno = error;
    return error;
}

std::wstring wide_from_utf8(std::string_view text) {
    if (text.empty()) return {};
    // The first call only measures. The length is explicit, so no terminator is counted: the three
    // bytes of a euro sign give size 1.
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              size);
    return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    // A failed measurement leaves size 0 and so returns an empty string, just as empty input does.
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                              size, nullptr, nullptr);
    return utf8;
}

}  // namespace tavrok
