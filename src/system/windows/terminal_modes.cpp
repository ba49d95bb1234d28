// The terminal's modes on Windows: those of the console's input, the one mode word that the plain
// back end changes to read keys one at a time. The console's output is not changed: the
// full-screen back end that would need it is still to come, and full-screen raw mode is refused
// (ENOSYS) until then. Raw mode for keys takes away line input, echo and Ctrl+C's control event
// (Ctrl+C comes as a key, as with ISIG off), and asks for keys as the escape sequences a terminal
// sends (virtual terminal input) where the console has it, so that keys come as the terminal
// decoder reads them. The state is in static storage, as on POSIX, so that the crash filter can
// give the console back.
#include "system/terminal_modes.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "system/windows/handles.h"

namespace tavrok {
namespace {

DWORD saved_mode = 0;
std::atomic<HANDLE> modes_handle{nullptr};  // the console input whose mode is saved, or null

char exit_bytes[256];
std::size_t exit_length = 0;
std::atomic<HANDLE> exit_handle{nullptr};  // where the exit bytes go, or null

constexpr DWORD cooked_flags = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;

int set_mode(HANDLE console, DWORD mode) noexcept {
    return ::SetConsoleMode(console, mode) ? 0 : errno_from_last_error();
}

// The mode raw mode sets: with the terminal's escape sequences for keys where the console takes
// them (an older console refuses the flag), else without.
DWORD raw_mode_from(DWORD mode, bool with_sequences) {
    mode &= ~cooked_flags;
    if (with_sequences) mode |= ENABLE_VIRTUAL_TERMINAL_INPUT;
    return mode;
}

int check_mode(HANDLE console) noexcept {
    DWORD now = 0;
    if (!::GetConsoleMode(console, &now)) return errno_from_last_error();
    return (now & cooked_flags) == 0 ? 0 : EIO;
}

}  // namespace

int save_terminal_modes(FileRef fd) noexcept {
    if (modes_handle.load() != nullptr) return 0;
    const HANDLE console = handle_of(fd);
    DWORD events = 0;
    // Only a console's input has the modes raw mode changes.
    if (console == INVALID_HANDLE_VALUE || !::GetNumberOfConsoleInputEvents(console, &events))
        return ENOTTY;
    if (!::GetConsoleMode(console, &saved_mode)) return errno_from_last_error();
    modes_handle.store(console);
    return 0;
}

int check_raw_mode(RawMode mode) noexcept {
    const HANDLE console = modes_handle.load();
    if (console == nullptr) return EBADF;
    if (mode == RawMode::full_screen) return ENOSYS;
    return check_mode(console);
}

int enter_raw_mode(RawMode mode) noexcept {
    const HANDLE console = modes_handle.load();
    if (console == nullptr) return EBADF;
    if (mode == RawMode::full_screen) return ENOSYS;
    int error = set_mode(console, raw_mode_from(saved_mode, true));
    if (error != 0) error = set_mode(console, raw_mode_from(saved_mode, false));
    if (error == 0) error = check_mode(console);
    if (error != 0) (void)set_mode(console, saved_mode);
    return error;
}

void discard_typed_ahead(FileRef fd) noexcept {
    const HANDLE console = handle_of(fd);
    DWORD events = 0;
    if (console != INVALID_HANDLE_VALUE && ::GetNumberOfConsoleInputEvents(console, &events))
        (void)::FlushConsoleInputBuffer(console);
}

namespace {

// What the console takes now of the exit bytes.
void write_exit_bytes(HANDLE output) noexcept {
    DWORD written = 0;
    (void)::WriteFile(output, exit_bytes, static_cast<DWORD>(exit_length), &written, nullptr);
}

}  // namespace

void lend_terminal() noexcept {
    const DWORD saved_error = ::GetLastError();
    if (const HANDLE output = exit_handle.load()) write_exit_bytes(output);
    if (const HANDLE console = modes_handle.load()) (void)::SetConsoleMode(console, saved_mode);
    ::SetLastError(saved_error);
}

void set_full_screen_exit(FileRef fd, std::string_view bytes) noexcept {
    exit_handle.store(nullptr);
    exit_length = bytes.size() < sizeof exit_bytes ? bytes.size() : sizeof exit_bytes - 1;
    std::memcpy(exit_bytes, bytes.data(), exit_length);
    const HANDLE output = handle_of(fd);
    if (exit_length > 0 && output != INVALID_HANDLE_VALUE) exit_handle.store(output);
}

void restore_terminal() noexcept {
    const int saved_errno = errno;
    const DWORD saved_error = ::GetLastError();
    if (const HANDLE output = exit_handle.exchange(nullptr)) write_exit_bytes(output);
    if (const HANDLE console = modes_handle.exchange(nullptr)) {
        (void)::FlushConsoleInputBuffer(console);
        (void)::SetConsoleMode(console, saved_mode);
    }
    ::SetLastError(saved_error);
    errno = saved_errno;
}

}  // namespace tavrok
