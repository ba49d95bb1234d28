// Keys in the PC's own encoding: one byte for an ordinary key, or byte 0 followed by the scan code
// for an extended key (arrows, Home, function keys, Alt with a letter...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrok {

struct Key {
    std::uint8_t first = 0;   // the byte, or 0 for an extended key
    std::uint8_t second = 0;  // the scan code of an extended key
    std::uint8_t length = 0;  // 0: no key; 1: ordinary; 2: extended

    bool none() const { return length == 0; }
    bool extended() const { return length == 2; }
    bool operator==(const Key&) const = default;
};

constexpr Key plain_key(std::uint8_t byte) {
    return Key{byte, 0, 1};
}
constexpr Key extended_key(std::uint8_t scan) {
    return Key{0, scan, 2};
}

// Scan codes of the PC keyboard's extended keys, as its BIOS gives them: with Alt held the Alt
// code, else with Ctrl the Ctrl code, else with Shift the Shift code (which for the arrows and the
// editing keys is the plain one).
namespace scan {
inline constexpr std::uint8_t shift_tab = 15;
inline constexpr std::uint8_t f1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t shift_f1 = 84;  // Shift+F1 to Shift+F10 are 84 to 93
inline constexpr std::uint8_t ctrl_f1 = 94;   // Ctrl+F1 to Ctrl+F10 are 94 to 103
inline constexpr std::uint8_t alt_f1 = 104;   // Alt+F1 to Alt+F10 are 104 to 113
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_page_down = 118;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t ctrl_page_up = 132;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
inline constexpr std::uint8_t shift_f11 = 135;  // and Shift+F12 136
inline constexpr std::uint8_t ctrl_f11 = 137;   // and Ctrl+F12 138
inline constexpr std::uint8_t alt_f11 = 139;    // and Alt+F12 140
inline constexpr std::uint8_t ctrl_up = 141;
inline constexpr std::uint8_t ctrl_down = 145;
inline constexpr std::uint8_t ctrl_insert = 146;
inline constexpr std::uint8_t ctrl_del = 147;
inline constexpr std::uint8_t alt_home = 151;
inline constexpr std::uint8_t alt_up = 152;
inline constexpr std::uint8_t alt_page_up = 153;
inline constexpr std::uint8_t alt_left = 155;
inline constexpr std::uint8_t alt_right = 157;
inline constexpr std::uint8_t alt_end = 159;
inline constexpr std::uint8_t alt_down = 160;
inline constexpr std::uint8_t alt_page_down = 161;
inline constexpr std::uint8_t alt_insert = 162;
inline constexpr std::uint8_t alt_del = 163;
}  // namespace scan

inline constexpr Key key_backspace = plain_key(8);
inline constexpr Key key_return = plain_key(13);
inline constexpr Key key_escape = plain_key(27);
inline constexpr Key key_right_arrow = extended_key(scan::right);
inline constexpr Key key_left_arrow = extended_key(scan::left);

// How long the rest of a key's escape sequence may take to follow its ESC: what does not arrive
// within this time is not part of it, and the ESC was the Esc key.
inline constexpr int escape_delay_ms = 25;

// The longest escape sequence the decoders wait for, ESC included: an ESC that more bytes follow
// without a final byte among them is the Esc key.
inline constexpr std::size_t longest_escape_sequence = 16;

// The scan code of Alt with a letter (either case), or 0 when `letter` is not one.
std::uint8_t alt_letter_scan(char letter);
// True when the scan code is that of Alt with a letter.
bool is_alt_letter_scan(std::uint8_t scan_code);

// The modifier parameter of an xterm escape sequence ("ESC [ 1 ; 5 D" is Ctrl+Left): 1, plus 1 for
// Shift, 2 for Alt and 4 for Ctrl. Values 1 to 8 name keys; a Meta key (above 8) names none.
namespace modifier {
inline constexpr int none = 1;
inline constexpr int shift = 2;
inline constexpr int alt = 3;
inline constexpr int ctrl = 5;
inline constexpr int most = 8;  // Shift, Alt and Ctrl at once
}  // namespace modifier

// Decodes a terminal's escape sequence (the bytes after ESC, as xterm and most terminals send
// them: "[A", "OH", "[1;5D", "[5;5~", "[15;3~"...) into the PC key it stands for; no key when it
// is not one of the table's sequences.
Key key_from_escape_sequence(std::string_view after_escape);

// The PC key of function key `number` (1 to 12) held with the keys of `modifier_value` (as in an
// escape sequence); no key for any other number or value.
Key function_key(int number, int modifier_value);

// Virtual key codes: the numbers by which a Windows console's key events name the keys (the
// letters A to Z are their capitals' codes, 0x41 to 0x5A).
namespace virtual_key {
inline constexpr std::uint8_t cancel = 0x03;  // Ctrl+Break
inline constexpr std::uint8_t backspace = 0x08;
inline constexpr std::uint8_t tab = 0x09;
inline constexpr std::uint8_t enter = 0x0D;
inline constexpr std::uint8_t shift = 0x10;
inline constexpr std::uint8_t control = 0x11;
inline constexpr std::uint8_t alt = 0x12;
inline constexpr std::uint8_t pause = 0x13;
inline constexpr std::uint8_t caps_lock = 0x14;
inline constexpr std::uint8_t escape = 0x1B;
inline constexpr std::uint8_t page_up = 0x21;
inline constexpr std::uint8_t page_down = 0x22;
inline constexpr std::uint8_t end = 0x23;
inline constexpr std::uint8_t home = 0x24;
inline constexpr std::uint8_t left = 0x25;
inline constexpr std::uint8_t up = 0x26;
inline constexpr std::uint8_t right = 0x27;
inline constexpr std::uint8_t down = 0x28;
inline constexpr std::uint8_t insert = 0x2D;
inline constexpr std::uint8_t del = 0x2E;
inline constexpr std::uint8_t letter_a = 0x41;
inline constexpr std::uint8_t letter_z = 0x5A;
inline constexpr std::uint8_t left_windows = 0x5B;
inline constexpr std::uint8_t right_windows = 0x5C;
inline constexpr std::uint8_t applications = 0x5D;
inline constexpr std::uint8_t f1 = 0x70;  // F1 to F12 are 0x70 to 0x7B
inline constexpr std::uint8_t num_lock = 0x90;
inline constexpr std::uint8_t scroll_lock = 0x91;
inline constexpr std::uint8_t left_shift = 0xA0;  // to 0xA5, the right Alt key
inline constexpr std::uint8_t right_alt = 0xA5;
}  // namespace virtual_key

// The PC key of a key of the table (F1 to F12, the arrows, Home, End, PgUp, PgDn, Ins, Del) that a
// console names by its virtual key code, held with the keys of `modifier_value` (as in an escape
// sequence): no key when the PC keyboard gives none for that combination. Nothing for a virtual
// key that is not one of the table's.
std::optional<Key> key_of_virtual_key(std::uint8_t virtual_key_code, int modifier_value);

// One escape sequence of the table, whole (ESC included), and the key it stands for.
struct EscapeSequence {
    std::string bytes;
    Key key;
};

// Every sequence key_from_escape_sequence decodes, in each form it reads (with and without a
// modifier, "ESC [" and "ESC O"), for a back end that must teach its terminal library the keys.
std::vector<EscapeSequence> escape_sequences();

}  // namespace tavrok
