// Writes on Windows go to the handle itself (WriteFile), never through the C runtime. A write that
// a stop cancels (signals.cpp) fails with ERROR_OPERATION_ABORTED, which reads as EINTR; a reader
// gone away (ERROR_NO_DATA, ERROR_BROKEN_PIPE, ERROR_PIPE_NOT_CONNECTED) as EPIPE.
#include "system/whole_write.h"

#include <algorithm>
#include <cerrno>

#include "system/signals.h"
#include "system/wait.h"
#include "system/whole_lines.h"
#include "system/windows/handles.h"
#include "system/windows/waits.h"

namespace tavrok {
namespace {

// The most one WriteFile is asked to take.
constexpr std::size_t most_in_one_write = std::size_t{1} << 30;

std::ptrdiff_t write_to(HANDLE handle, std::string_view bytes) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(std::min(bytes.size(), most_in_one_write));
    if (::WriteFile(handle, bytes.data(), size, &written, nullptr)) {
        return static_cast<std::ptrdiff_t>(written);
    }
    const int error = errno_from_last_error();
    // Bytes taken before the write was cancelled count as taken, as for an interrupted write(2).
    if (written > 0) return static_cast<std::ptrdiff_t>(written);
    errno = error;
    return -1;
}

// A stream handed over: a pipe takes what its room takes without blocking; the console, a disk
// file and a device take their writes as they come.
std::ptrdiff_t write_handed_over(HANDLE handle, std::string_view bytes) {
    // A pipe with a watcher's call out is not touched until the wait has seen it end (waits.h).
    if (pipe_watched_now(handle)) {
        errno = EAGAIN;
        return -1;
    }
    if (::GetFileType(handle) != FILE_TYPE_PIPE) return write_to(handle, bytes);
    std::size_t room = 0;
    if (const int error = pipe_write_room(handle, pipe_atomic_bytes, room)) {
        errno = error;
        return -1;
    }
    if (room == 0) {
        errno = EAGAIN;
        return -1;
    }
    return write_to(handle, bytes.substr(0, std::min(bytes.size(), room)));
}

}  // namespace

std::ptrdiff_t write_now(FileRef fd, std::string_view bytes, WriteWay way) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (way == WriteWay::without_blocking) return write_handed_over(handle, bytes);
    return write_to(handle, bytes);
}

}  // namespace tavrok
