#include "system/file_io.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "system/windows/handles.h"
#include "system/windows/positional_reads.h"

namespace tavrok {
namespace {

// The largest read asked of Windows at once (ReadFile counts in a DWORD).
constexpr std::size_t largest_read = std::size_t{1} << 30;

// The second handles for reads at an offset, by the program's number. `original` is the handle
// the number stood for when the reader was opened: a number that stands for another handle now
// gets a new reader.
struct PositionalReader {
    HANDLE original = INVALID_HANDLE_VALUE;
    HANDLE reader = INVALID_HANDLE_VALUE;
};

SRWLOCK readers_lock = SRWLOCK_INIT;
std::vector<PositionalReader> readers;  // by number; guarded by readers_lock

// The event a thread's overlapped reads wait on, made once for each thread.
struct ThreadEvent {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ThreadEvent() = default;
    ThreadEvent(const ThreadEvent&) = delete;
    ThreadEvent& operator=(const ThreadEvent&) = delete;
    ~ThreadEvent() {
        if (event != nullptr) ::CloseHandle(event);
    }
};

HANDLE thread_event() noexcept {
    thread_local ThreadEvent own;
    return own.event;
}

// The reader of the open file `number`, opened when it has none; INVALID_HANDLE_VALUE with errno
// set when none can be opened.
HANDLE positional_reader(int number) noexcept {
    const HANDLE original = handle_of(number);
    if (original == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return INVALID_HANDLE_VALUE;
    }
    const auto index = static_cast<std::size_t>(number);
    ::AcquireSRWLockShared(&readers_lock);
    HANDLE found = INVALID_HANDLE_VALUE;
    if (index < readers.size() && readers[index].original == original)
        found = readers[index].reader;
    ::ReleaseSRWLockShared(&readers_lock);
    if (found != INVALID_HANDLE_VALUE) return found;

    // Shares all access, so that it is refused by no open the original handle is compatible with.
    const HANDLE reader =
        ::ReOpenFile(original, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     FILE_FLAG_OVERLAPPED);
    if (reader == INVALID_HANDLE_VALUE) {
        errno_from_last_error();
        return INVALID_HANDLE_VALUE;
    }
    HANDLE stale = INVALID_HANDLE_VALUE;
    HANDLE kept = reader;
    ::AcquireSRWLockExclusive(&readers_lock);
    try {
        if (index >= readers.size()) readers.resize(index + 1);
    } catch (...) {
        ::ReleaseSRWLockExclusive(&readers_lock);
        ::CloseHandle(reader);
        errno = ENOMEM;
        return INVALID_HANDLE_VALUE;
    }
    PositionalReader& entry = readers[index];
    if (entry.original == original && entry.reader != INVALID_HANDLE_VALUE) {
        kept = entry.reader;  // another thread opened one meanwhile
        stale = reader;
    } else {
        stale = entry.reader;
        entry = {original, reader};
    }
    ::ReleaseSRWLockExclusive(&readers_lock);
    if (stale != INVALID_HANDLE_VALUE) ::CloseHandle(stale);
    return kept;
}

// The type of the open file: FILE_TYPE_DISK, _CHAR, _PIPE, or FILE_TYPE_UNKNOWN.
DWORD type_of(FileRef fd) noexcept {
    const HANDLE handle = handle_of(fd);
    return handle == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : ::GetFileType(handle);
}

bool is_folder(HANDLE handle) noexcept {
    BY_HANDLE_FILE_INFORMATION info;
    return !::GetFileInformationByHandle(handle, &info) ||
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void forget_positional_reader(int number) noexcept {
    if (number < 0) return;
    HANDLE reader = INVALID_HANDLE_VALUE;
    ::AcquireSRWLockExclusive(&readers_lock);
    const auto index = static_cast<std::size_t>(number);
    if (index < readers.size()) reader = std::exchange(readers[index], {}).reader;
    ::ReleaseSRWLockExclusive(&readers_lock);
    if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
}

std::ptrdiff_t read_some(FileRef fd, char* into, std::size_t size) noexcept {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD got = 0;
    if (!::ReadFile(handle, into, static_cast<DWORD>(std::min(size, largest_read)), &got,
                    nullptr)) {
        // A pipe whose writers have all gone has ended, as a pipe's end reads on POSIX.
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        errno = errno_of_windows_error(error);
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t read_at(FileRef fd, char* into, std::size_t size, std::uint64_t offset) noexcept {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
        errno = EINVAL;
        return -1;
    }
    const HANDLE reader = positional_reader(number_of(fd));
    if (reader == INVALID_HANDLE_VALUE) return -1;
    const HANDLE event = thread_event();
    if (event == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    at.hEvent = event;
    DWORD got = 0;
    // The read of a disk file, which ends by itself, as pread's does: no wait of the program's.
    BOOL done =
        ::ReadFile(reader, into, static_cast<DWORD>(std::min(size, largest_read)), &got, &at);
    if (!done && ::GetLastError() == ERROR_IO_PENDING)
        done = ::GetOverlappedResult(reader, &at, &got, TRUE);
    if (!done) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) return 0;
        errno = errno_of_windows_error(error);
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool is_terminal(FileRef fd) noexcept {
    const HANDLE handle = handle_of(fd);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool is_regular_file(FileRef fd) noexcept {
    if (type_of(fd) != FILE_TYPE_DISK) return false;
    return !is_folder(handle_of(fd));
}

std::optional<std::uint64_t> file_offset(FileRef fd) noexcept {
    // Only a disk file has an offset: Windows' answer for a pipe or a device means nothing.
    if (type_of(fd) != FILE_TYPE_DISK) return std::nullopt;
    LARGE_INTEGER at{};
    if (!::SetFilePointerEx(handle_of(fd), LARGE_INTEGER{}, &at, FILE_CURRENT)) return std::nullopt;
    return static_cast<std::uint64_t>(at.QuadPart);
}

bool set_file_offset(FileRef fd, std::uint64_t offset) noexcept {
    if (type_of(fd) != FILE_TYPE_DISK ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        return false;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle_of(fd), to, nullptr, FILE_BEGIN) != 0;
}

std::optional<std::uint64_t> regular_file_size(FileRef fd) noexcept {
    if (!is_regular_file(fd)) return std::nullopt;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(fd), &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace tavrok
