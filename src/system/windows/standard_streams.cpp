#include "system/standard_streams.h"

#include <fcntl.h>
#include <io.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "system/windows/handles.h"

namespace tavrok {
namespace {

constexpr int standard_count = 3;
constexpr std::array<DWORD, standard_count> standard_handle_ids{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                                STD_ERROR_HANDLE};

// Which standard streams were closed at start; set once, before any thread is started.
std::array<bool, standard_count> closed_at_start{};

// A stream is closed when the program was handed no handle for it (a program started without
// one, or whose parent closed it), or one that is no open file.
bool closed(int fd) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return true;
    if (::GetFileType(handle) != FILE_TYPE_UNKNOWN) return false;
    return ::GetLastError() != NO_ERROR;
}

// The granted access of an open handle, as Windows holds it (NtQueryObject's basic information):
// false when it cannot be told.
struct BasicInformation {
    ULONG attributes;
    ACCESS_MASK granted_access;
    ULONG handle_count;
    ULONG pointer_count;
    ULONG reserved[10];
};
using QueryObject = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

bool granted_access(HANDLE handle, ACCESS_MASK& access) {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return false;
    const FARPROC found = ::GetProcAddress(ntdll, "NtQueryObject");
    if (found == nullptr) return false;
    QueryObject query;
    static_assert(sizeof query == sizeof found);
    std::memcpy(&query, &found, sizeof query);
    BasicInformation info{};
    constexpr int object_basic_information = 0;
    if (query(handle, object_basic_information, &info, sizeof info, nullptr) < 0) return false;
    access = info.granted_access;
    return true;
}

}  // namespace

bool hold_standard_descriptors() noexcept {
    bool any_closed = false;
    for (int fd = 0; fd < standard_count; ++fd) {
        closed_at_start[fd] = closed(fd);
        any_closed = any_closed || closed_at_start[fd];
    }
    if (!any_closed) return true;
    // The stand-in is an end of a pipe of the program's own: standard input gets the write end,
    // which fails every read, and standard output and error the read end, which fails every
    // write. No name leads to it (the pipe has none a user can give).
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) return false;
    bool held = true;
    for (int fd = 0; fd < standard_count; ++fd) {
        if (!closed_at_start[fd]) continue;
        const HANDLE own = fd == 0 ? write_end : read_end;
        HANDLE stand_in = nullptr;
        const HANDLE process = ::GetCurrentProcess();
        if (!::DuplicateHandle(process, own, process, &stand_in, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            held = false;
            continue;
        }
        // The number first, then the handle that Windows hands a caller of GetStdHandle: both
        // lead to the stand-in. A number the runtime holds for a handle it never had (-2) is
        // let go first, so that the stand-in takes it.
        if (::_get_osfhandle(fd) != -1) (void)::_close(fd);
        const int number = ::_open_osfhandle(reinterpret_cast<intptr_t>(stand_in), _O_BINARY);
        if (number < 0) {
            ::CloseHandle(stand_in);
            held = false;
            continue;
        }
        if (number != fd) {
            held = held && ::_dup2(number, fd) == 0;
            (void)::_close(number);
        }
        const HANDLE at_fd = handle_of(fd);
        held = held && at_fd != INVALID_HANDLE_VALUE &&
               ::SetStdHandle(standard_handle_ids[fd], at_fd) != 0;
    }
    ::CloseHandle(read_end);
    ::CloseHandle(write_end);
    return held;
}

HandedStream handed_stream(FileRef file) noexcept {
    const int fd = number_of(file);
    HandedStream stream;
    if (fd >= 0 && fd < standard_count && closed_at_start[fd]) return stream;
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return stream;
    stream.open = true;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        // A console's input reads, its screen buffer writes.
        DWORD events = 0;
        CONSOLE_SCREEN_BUFFER_INFO screen;
        stream.readable = ::GetNumberOfConsoleInputEvents(handle, &events) != 0;
        stream.writable = ::GetConsoleScreenBufferInfo(handle, &screen) != 0;
        return stream;
    }
    ACCESS_MASK access = 0;
    if (!granted_access(handle, access)) {
        // Not known: the stream is taken to do both, and a read or write that it refuses fails
        // with its own fault.
        stream.readable = stream.writable = true;
        return stream;
    }
    stream.readable = (access & FILE_READ_DATA) != 0;
    stream.writable = (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
    return stream;
}

}  // namespace tavrok
