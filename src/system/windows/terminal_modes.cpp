// The terminal's modes on Windows: those of the console's input, and the cursor of its screen
// buffer. Raw mode for keys (the plain back end) takes away line input, echo and Ctrl+C's control
// event (Ctrl+C comes as a key, as with ISIG off), and asks for keys as the escape sequences a
// terminal sends (virtual terminal input) where the console has it, so that keys come as the
// terminal decoder reads them. Full-screen raw mode (the console's back end, which reads the
// console's key events themselves) takes away the same, and the mouse's events, and asks for the
// events of a changed size. The console's back end writes cells, which change neither the output's
// modes nor its code page; it shows its cursor, whose size and visibility are saved here with the
// modes. The state is in static storage, as on POSIX, so that the crash filter can give the
// console back.
#include "system/terminal_modes.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "system/windows/handles.h"

namespace tavrok {
namespace {

DWORD saved_mode = 0;
std::atomic<HANDLE> modes_handle{nullptr};  // the console input whose mode is saved, or null

CONSOLE_CURSOR_INFO saved_cursor{};
std::atomic<HANDLE> cursor_handle{nullptr};  // the screen buffer whose cursor is saved, or null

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
    mode &= ~(cooked_flags | ENABLE_WINDOW_INPUT);  // the one wait takes that for the back end's
    if (with_sequences) mode |= ENABLE_VIRTUAL_TERMINAL_INPUT;
    return mode;
}

// Full-screen raw mode: the console's key events one by one, a change of size among them, no
// mouse, no escape sequences for keys.
constexpr DWORD full_screen_off = cooked_flags | ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT;

DWORD full_screen_mode_from(DWORD mode) {
    return (mode & ~full_screen_off) | ENABLE_WINDOW_INPUT;
}

int check_mode(HANDLE console, RawMode mode) noexcept {
    DWORD now = 0;
    if (!::GetConsoleMode(console, &now)) return errno_from_last_error();
    if (mode == RawMode::full_screen)
        return (now & full_screen_off) == 0 && (now & ENABLE_WINDOW_INPUT) != 0 ? 0 : EIO;
    return (now & cooked_flags) == 0 ? 0 : EIO;
}

bool is_console_input(HANDLE handle) noexcept {
    DWORD events = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
           ::GetNumberOfConsoleInputEvents(handle, &events);
}

int save_input_mode(HANDLE console) noexcept {
    if (!::GetConsoleMode(console, &saved_mode)) return errno_from_last_error();
    modes_handle.store(console);
    return 0;
}

}  // namespace

// A console's input: its mode. A console's screen buffer (the full-screen back end's): its cursor,
// and the mode of the console's input when standard input is that, as a terminal's one set of
// modes holds both.
int save_terminal_modes(FileRef fd) noexcept {
    if (modes_handle.load() != nullptr || cursor_handle.load() != nullptr) return 0;
    const HANDLE console = handle_of(fd);
    if (is_console_input(console)) return save_input_mode(console);
    CONSOLE_SCREEN_BUFFER_INFO buffer{};
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(console, &buffer))
        return ENOTTY;
    if (!::GetConsoleCursorInfo(console, &saved_cursor)) return errno_from_last_error();
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (is_console_input(input)) {
        if (const int error = save_input_mode(input)) return error;
    }
    cursor_handle.store(console);
    return 0;
}

int check_raw_mode(RawMode mode) noexcept {
    const HANDLE console = modes_handle.load();
    if (console == nullptr) return mode == RawMode::full_screen && cursor_handle.load() ? 0 : EBADF;
    return check_mode(console, mode);
}

int enter_raw_mode(RawMode mode) noexcept {
    const HANDLE console = modes_handle.load();
    // A screen buffer whose keys come from elsewhere has no input mode to set.
    if (console == nullptr) return mode == RawMode::full_screen && cursor_handle.load() ? 0 : EBADF;
    int error = 0;
    if (mode == RawMode::full_screen) {
        error = set_mode(console, full_screen_mode_from(saved_mode));
    } else {
        error = set_mode(console, raw_mode_from(saved_mode, true));
        if (error != 0) error = set_mode(console, raw_mode_from(saved_mode, false));
    }
    if (error == 0) error = check_mode(console, mode);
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
    if (const HANDLE output = cursor_handle.load())
        (void)::SetConsoleCursorInfo(output, &saved_cursor);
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
    if (const HANDLE output = cursor_handle.exchange(nullptr))
        (void)::SetConsoleCursorInfo(output, &saved_cursor);
    ::SetLastError(saved_error);
    errno = saved_errno;
}

}  // namespace tavrok
