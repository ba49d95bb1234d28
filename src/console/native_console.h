// What a native text console (a Windows console) gives and takes, in the program's own terms: its
// key events, read as the PC keys they are, and the attribute word of each of its cells, made from
// the screen model's colours. Nothing here calls the console: its back end (console/windows/)
// hands the events in and writes the words out, and these rules can be tested anywhere.
#pragma once

#include <cstdint>

#include "console/keys.h"
#include "console/screen.h"

namespace tavrok {

// The states of the keys that change others, as a key event carries them.
namespace control_key {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t num_lock = 0x0020;
inline constexpr std::uint32_t scroll_lock = 0x0040;
inline constexpr std::uint32_t caps_lock = 0x0080;
inline constexpr std::uint32_t enhanced = 0x0100;  // a key of the extended keyboard's own
}  // namespace control_key

// One key event of the console: a key pressed (or let go), named by its virtual key code
// (keys.h), with the keyboard's scan code, the character it types (UTF-16; 0 for none) and the
// state of Shift, Ctrl, Alt and the locks.
struct ConsoleKeyEvent {
    bool key_down = true;
    std::uint16_t virtual_key = 0;
    std::uint16_t scan_code = 0;
    char16_t character = 0;
    std::uint32_t control_keys = 0;
};

// The PC key that the event stands for, or no key. A key let go, Shift, Ctrl, Alt, the Windows
// keys and the locks pressed alone are no key; but a character typed with Alt and the numeric
// keypad comes when Alt is let go, and is that character. F1 to F12, the arrows and the editing
// keys are the table's (key_of_virtual_key) with Shift, Ctrl and Alt; Alt with a letter is the
// Alt letter's scan code; Tab with Shift is Shift+Tab; Esc, Enter and Backspace are their bytes
// (their Ctrl forms the characters the console gives); Ctrl+Break is byte 3, as Ctrl+C. Any other
// key is the code page 437 byte of its character (Ctrl with a letter: 1 to 26), or no key for a
// character that code page has not; AltGr (right Alt, which the console reports with left Ctrl)
// types characters as any other key does.
Key key_from_console_event(const ConsoleKeyEvent& event);

// The attribute word of a console cell: foreground colour in bits 0 to 3 (blue, green, red,
// bright), background in bits 4 to 7, the PC's order of colours. A blinking foreground shows as
// a bright background, as a Windows console shows blinking. Without colours the cell is light
// grey on black (bright white for a bright foreground), and one on a coloured background is in
// reverse, black on light grey (bright white for a bright foreground), as on a terminal without
// colours.
std::uint16_t console_attribute(const Cell& cell, bool colours);

// The size of the console's cursor, in per cent of a cell's height (1 to 100), that shows a shape
// of the model's cursor: overwrite is the console's usual size as the panel found it; insert is
// half a cell, or the whole cell when the usual one is half or more already (half for a usual
// cursor of the whole cell), so that the two always differ.
std::uint32_t console_cursor_size(CursorShape shape, std::uint32_t usual);

// The attribute bit of a bright background.
inline constexpr std::uint16_t bright_background = 0x0080;

}  // namespace tavrok
