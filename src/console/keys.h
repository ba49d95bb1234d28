// Keys in the PC's own encoding: one byte for an ordinary key, or byte 0 followed by the scan code
// for an extended key (arrows, Home, function keys, Alt with a letter...).
#pragma once

#include <cstdint>
#include <string_view>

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

// Scan codes of the extended keys the program answers.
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
inline constexpr std::uint8_t ctrl_left = 115;
inline constexpr std::uint8_t ctrl_right = 116;
inline constexpr std::uint8_t ctrl_end = 117;
inline constexpr std::uint8_t ctrl_page_down = 118;
inline constexpr std::uint8_t ctrl_home = 119;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
}  // namespace scan

inline constexpr Key key_backspace = plain_key(8);
inline constexpr Key key_return = plain_key(13);
inline constexpr Key key_escape = plain_key(27);
inline constexpr Key key_right_arrow = extended_key(scan::right);
inline constexpr Key key_left_arrow = extended_key(scan::left);

// How long the rest of a key's escape sequence may take to follow its ESC: what does not arrive
// within this time is not part of it, and the ESC was the Esc key.
inline constexpr int escape_delay_ms = 25;

// The scan code of Alt with a letter (either case), or 0 when `letter` is not one.
std::uint8_t alt_letter_scan(char letter);
// True when the scan code is that of Alt with a letter.
bool is_alt_letter_scan(std::uint8_t scan_code);

// Decodes a terminal's escape sequence (the bytes after ESC, as xterm and most terminals send
// them: "[A", "OH", "[1;5D", "[3~"...) into a PC key; no key when it is not one the program knows.
Key key_from_escape_sequence(std::string_view after_escape);

}  // namespace tavrok
