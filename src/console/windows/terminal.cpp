// The full-screen back end on Windows: the panel in the console of standard output, written as
// cells with their colours (WriteConsoleOutputW, the characters as Unicode, so that the console's
// code page does not matter), and keys read as the console's key events (ReadConsoleInputW), each
// the PC key it stands for (native_console.h). The panel stands at the top left of the console's
// window as it was when the panel started (and again after a change of size); what the window
// shows beyond 80 x 24 is blank. The modes and the cursor are saved and given back through
// terminal_modes.h, as on POSIX, so that every way out (the crash filter included) gives them
// back; the last picture stays in the console, with the cursor where the model has it. The
// cursor's size shows typed entry's mode: the console's own for overwrite, a larger one for insert
// (console_cursor_size).
#include "console/terminal.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <deque>

#include "base/cp437.h"
#include "console/console.h"
#include "console/native_console.h"
#include "system/file_io.h"
#include "system/signals.h"
#include "system/terminal_modes.h"
#include "system/wait.h"

namespace tavrok {

// The program's own names for the console's numbers are the console's.
static_assert(virtual_key::cancel == VK_CANCEL && virtual_key::backspace == VK_BACK &&
              virtual_key::tab == VK_TAB && virtual_key::enter == VK_RETURN &&
              virtual_key::shift == VK_SHIFT && virtual_key::control == VK_CONTROL &&
              virtual_key::alt == VK_MENU && virtual_key::pause == VK_PAUSE &&
              virtual_key::caps_lock == VK_CAPITAL && virtual_key::escape == VK_ESCAPE &&
              virtual_key::page_up == VK_PRIOR && virtual_key::page_down == VK_NEXT &&
              virtual_key::end == VK_END && virtual_key::home == VK_HOME &&
              virtual_key::left == VK_LEFT && virtual_key::up == VK_UP &&
              virtual_key::right == VK_RIGHT && virtual_key::down == VK_DOWN &&
              virtual_key::insert == VK_INSERT && virtual_key::del == VK_DELETE &&
              virtual_key::left_windows == VK_LWIN && virtual_key::right_windows == VK_RWIN &&
              virtual_key::applications == VK_APPS && virtual_key::f1 == VK_F1 &&
              virtual_key::f1 + 11 == VK_F12 && virtual_key::num_lock == VK_NUMLOCK &&
              virtual_key::scroll_lock == VK_SCROLL && virtual_key::left_shift == VK_LSHIFT &&
              virtual_key::right_alt == VK_RMENU);
static_assert(control_key::right_alt == RIGHT_ALT_PRESSED &&
              control_key::left_alt == LEFT_ALT_PRESSED &&
              control_key::right_ctrl == RIGHT_CTRL_PRESSED &&
              control_key::left_ctrl == LEFT_CTRL_PRESSED && control_key::shift == SHIFT_PRESSED &&
              control_key::num_lock == NUMLOCK_ON && control_key::scroll_lock == SCROLLLOCK_ON &&
              control_key::caps_lock == CAPSLOCK_ON && control_key::enhanced == ENHANCED_KEY);
static_assert(bright_background == BACKGROUND_INTENSITY);

struct Terminal {
    HANDLE out = INVALID_HANDLE_VALUE;  // the console's screen buffer
    HANDLE in = INVALID_HANDLE_VALUE;   // the console's input, when keys come from it
    bool colours = true;
    COORD origin{0, 0};       // where row 1, column 1 stands in the screen buffer
    COORD window{0, 0};       // the window's size when it was last looked at
    bool too_small = false;   // the notice is shown instead of the model
    bool shown_once = false;  // `shown` holds what the console shows
    Screen shown;             // the model as the console last showed it
    std::deque<Key> keys;     // keys read from the console, not yet taken
    bool break_handler = false;
    DWORD usual_cursor = 25;  // the cursor's size as the panel found it (per cent of a cell)
    CursorShape cursor_shape = CursorShape::overwrite;  // the shape the console's cursor has
};

namespace {

// The console's input while the panel reads it, for the control handler: Ctrl+Break, which the
// console gives to the handler alone, goes into the input as the key it is (byte 3, as Ctrl+C,
// which the panel's mode has the console give as a key), so that it ends an entry as Ctrl+C does.
std::atomic<HANDLE> break_input{nullptr};

BOOL WINAPI on_break(DWORD event) {
    const HANDLE input = break_input.load();
    if (event != CTRL_BREAK_EVENT || input == nullptr) return FALSE;  // the next handler's
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = TRUE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = VK_CANCEL;
    key.uChar.UnicodeChar = 3;
    key.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    return ::WriteConsoleInputW(input, &record, 1, &written) && written == 1;
}

// The console did not take the modes the panel needs: the run ends with a message, as on POSIX.
[[noreturn]] void screen_modes_failed(int error) {
    stop_with_error(error == ENOMEM ? messages::out_of_memory : messages::device_io_error,
                    site::screen_modes);
}

// The console has gone away: the run ends as a hang-up would.
[[noreturn]] void console_gone() {
    throw Interrupted{hang_up_signal()};
}

bool buffer_info(const Terminal& t, CONSOLE_SCREEN_BUFFER_INFO& info) {
    return ::GetConsoleScreenBufferInfo(t.out, &info) != 0;
}

COORD window_size(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    return COORD{static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                 static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
}

// Blanks the whole window in the resting colours and takes its top left as the panel's place.
void take_window(Terminal& t, const CONSOLE_SCREEN_BUFFER_INFO& info) {
    t.window = window_size(info);
    t.origin = COORD{info.srWindow.Left, info.srWindow.Top};
    const WORD resting = console_attribute(Cell{}, t.colours);
    for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
        DWORD done = 0;
        const COORD at{info.srWindow.Left, row};
        (void)::FillConsoleOutputCharacterW(t.out, L' ', static_cast<DWORD>(t.window.X), at, &done);
        (void)::FillConsoleOutputAttribute(t.out, resting, static_cast<DWORD>(t.window.X), at,
                                           &done);
    }
    t.shown_once = false;
    t.too_small = false;
}

// Writes rows 1 to `rows` and columns 1 to `columns` of the model at the panel's place.
void write_cells(const Terminal& t, const Screen& screen, int rows, int columns) {
    std::array<CHAR_INFO, text_rows * screen_columns> cells{};
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const Cell& cell = cell_at(screen, row, column);
            CHAR_INFO& out = cells[static_cast<std::size_t>((row - 1) * columns + column - 1)];
            out.Char.UnicodeChar = static_cast<WCHAR>(cp437_to_unicode(cell.ch));
            out.Attributes = console_attribute(cell, t.colours);
        }
    }
    SMALL_RECT region{t.origin.X, t.origin.Y, static_cast<SHORT>(t.origin.X + columns - 1),
                      static_cast<SHORT>(t.origin.Y + rows - 1)};
    (void)::WriteConsoleOutputW(t.out, cells.data(),
                                COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)},
                                COORD{0, 0}, &region);
}

void show_notice(Terminal& t) {
    const WORD resting = console_attribute(Cell{}, t.colours);
    SHORT row = t.origin.Y;
    for (const std::string_view line : too_small_notice) {
        std::array<CHAR_INFO, 64> cells{};
        const auto length = static_cast<SHORT>(std::min<std::size_t>(
            {line.size(), cells.size(), static_cast<std::size_t>(t.window.X)}));
        for (SHORT i = 0; i < length; ++i) {
            cells[static_cast<std::size_t>(i)].Char.UnicodeChar = static_cast<WCHAR>(line[i]);
            cells[static_cast<std::size_t>(i)].Attributes = resting;
        }
        SMALL_RECT region{t.origin.X, row, static_cast<SHORT>(t.origin.X + length - 1), row};
        if (length > 0 && row < t.origin.Y + t.window.Y)
            (void)::WriteConsoleOutputW(t.out, cells.data(), COORD{length, 1}, COORD{0, 0},
                                        &region);
        ++row;
    }
    (void)::SetConsoleCursorPosition(t.out, t.origin);
}

// A window whose size has changed (the console reported it, or a look at it found it), or one
// that showed the notice, is blanked and the panel drawn anew at its top left.
void look_at_size(Terminal& t, bool retake) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!buffer_info(t, info)) return;
    const COORD now = window_size(info);
    if (retake || now.X != t.window.X || now.Y != t.window.Y) take_window(t, info);
}

// Takes every input event that waits: keys into the queue (as often as the console repeats them),
// a change of size at once. True when the console's input can no longer be read.
bool take_input_events(Terminal& t, const Screen& screen) {
    for (;;) {
        DWORD waiting = 0;
        if (!::GetNumberOfConsoleInputEvents(t.in, &waiting)) return true;
        if (waiting == 0) return false;
        std::array<INPUT_RECORD, 64> records;
        DWORD got = 0;
        if (!::ReadConsoleInputW(t.in, records.data(), static_cast<DWORD>(records.size()), &got))
            return true;
        bool resized = false;
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
            if (record.EventType != KEY_EVENT) continue;  // mouse, focus, menu: nothing for us
            const KEY_EVENT_RECORD& event = record.Event.KeyEvent;
            const Key key = key_from_console_event(ConsoleKeyEvent{
                event.bKeyDown != FALSE, event.wVirtualKeyCode, event.wVirtualScanCode,
                static_cast<char16_t>(event.uChar.UnicodeChar), event.dwControlKeyState});
            if (key.none()) continue;
            for (WORD n = 0; n < std::max<WORD>(event.wRepeatCount, 1); ++n)
                t.keys.push_back(key);
        }
        if (resized && t.out != INVALID_HANDLE_VALUE) {
            look_at_size(t, true);
            terminal_show(t, screen);
        }
    }
}

}  // namespace

bool terminal_type_needed() {
    return false;
}

TerminalType check_terminal_type(const char*) {
    return TerminalType::usable;
}

Terminal* start_terminal(const char*, bool keys_from_terminal, bool use_colours) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (out == INVALID_HANDLE_VALUE || out == nullptr || !::GetConsoleScreenBufferInfo(out, &info))
        return nullptr;  // not a console: the plain back end shows the screen
    // Modes that cannot be saved could never be given back: nothing is changed then.
    if (const int error = save_terminal_modes(standard_output)) screen_modes_failed(error);
    if (const int error = enter_raw_mode(RawMode::full_screen)) {
        restore_terminal();
        screen_modes_failed(error);
    }
    auto* t = new Terminal;
    t->out = out;
    t->colours = use_colours;
    if (keys_from_terminal) {
        t->in = ::GetStdHandle(STD_INPUT_HANDLE);
        break_input.store(t->in);
        t->break_handler = ::SetConsoleCtrlHandler(on_break, TRUE) != FALSE;
    }
    CONSOLE_CURSOR_INFO cursor{};
    if (::GetConsoleCursorInfo(out, &cursor)) {
        t->usual_cursor = cursor.dwSize;
        cursor.bVisible = TRUE;
        (void)::SetConsoleCursorInfo(out, &cursor);
    }
    take_window(*t, info);
    return t;
}

void terminal_show(Terminal& t, const Screen& screen) {
    look_at_size(t, false);
    if (!large_enough_for_screen(t.window.Y, t.window.X)) {
        if (!t.too_small) show_notice(t);
        t.too_small = true;
        t.shown_once = false;
        return;
    }
    if (!t.shown_once || screen.cells != t.shown.cells) {
        write_cells(t, screen, text_rows, screen_columns);
        t.shown = screen;
        t.shown_once = true;
    }
    const COORD cursor{static_cast<SHORT>(t.origin.X + std::min(screen.column, screen_columns) - 1),
                       static_cast<SHORT>(t.origin.Y + screen.row - 1)};
    (void)::SetConsoleCursorPosition(t.out, cursor);
    // The cursor's size shows typed entry's mode; the saved cursor is given back at the end.
    if (screen.cursor_shape != t.cursor_shape) {
        const CONSOLE_CURSOR_INFO shape{console_cursor_size(screen.cursor_shape, t.usual_cursor),
                                        TRUE};
        if (::SetConsoleCursorInfo(t.out, &shape)) t.cursor_shape = screen.cursor_shape;
    }
}

Key terminal_read_key(Terminal& t, const Screen& screen, int timeout_ms) {
    const Deadline deadline = deadline_after_ms(timeout_ms);
    for (;;) {
        if (!t.keys.empty()) {
            const Key key = t.keys.front();
            t.keys.pop_front();
            return key;
        }
        if (t.in == INVALID_HANDLE_VALUE || t.in == nullptr || take_input_events(t, screen))
            console_gone();
        if (!t.keys.empty()) continue;
        // Nothing waits: sleep until the console has an input event, a stop comes or time runs
        // out.
        const Waited waited = wait_for(standard_input, events::readable, deadline);
        switch (waited.end) {
            case WaitEnd::ready:
                break;
            case WaitEnd::timed_out:
            case WaitEnd::stopped:
            case WaitEnd::signal:
                return Key{};
            case WaitEnd::failed:
                if (waited.error == ENOMEM)
                    stop_with_error(messages::out_of_memory, site::keyboard_read);
                console_gone();
        }
        if (waited.revents & (events::hang_up | events::error | events::invalid)) console_gone();
    }
}

void terminal_bell(Terminal& t) {
    DWORD written = 0;
    (void)::WriteConsoleW(t.out, L"\a", 1, &written, nullptr);
}

void terminal_discard_input(Terminal& t) {
    t.keys.clear();
    if (t.in != INVALID_HANDLE_VALUE && t.in != nullptr) (void)::FlushConsoleInputBuffer(t.in);
}

// Keys from the console while the screen goes elsewhere: read as the panel reads them, as key
// events, so that every key comes, whatever the console makes of the terminal's sequences (an
// older console has none for keys, and then a read of its bytes gives no arrows or function keys).
Terminal* start_console_keys() {
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    int error = save_terminal_modes(standard_input);
    if (error == 0) error = enter_raw_mode(RawMode::full_screen);
    if (error != 0) {
        restore_terminal();
        stop_with_error(error == ENOMEM ? messages::out_of_memory : messages::device_io_error,
                        site::keyboard_modes);
    }
    auto* t = new Terminal;
    t->in = in;
    break_input.store(in);
    t->break_handler = ::SetConsoleCtrlHandler(on_break, TRUE) != FALSE;
    return t;
}

void end_console_keys(Terminal* t) {
    if (t == nullptr) return;
    if (t->break_handler) (void)::SetConsoleCtrlHandler(on_break, FALSE);
    break_input.store(nullptr);
    restore_terminal();
    delete t;
}

void end_terminal(Terminal* t, const Screen& screen) {
    if (t == nullptr) return;
    if (t->break_handler) (void)::SetConsoleCtrlHandler(on_break, FALSE);
    break_input.store(nullptr);
    // The last picture stays: as much of the model as the window holds, at the panel's place, and
    // the cursor where the model has it (below its row when it stands past column 80), so that the
    // shell's next prompt follows it.
    look_at_size(*t, t->too_small);
    const int rows = std::min<int>(t->window.Y, text_rows);
    const int columns = std::min<int>(t->window.X, screen_columns);
    if (rows > 0 && columns > 0) write_cells(*t, screen, rows, columns);
    int row = std::min(screen.row, rows);
    int column = std::min(std::min(screen.column, screen_columns), columns);
    if (screen.column > screen_columns && row < rows) {
        ++row;
        column = 1;
    }
    (void)::SetConsoleCursorPosition(
        t->out, COORD{static_cast<SHORT>(t->origin.X + std::max(column, 1) - 1),
                      static_cast<SHORT>(t->origin.Y + std::max(row, 1) - 1)});
    restore_terminal();
    delete t;
}

}  // namespace tavrok
