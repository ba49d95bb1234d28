// Code page 437: the program's one character set, on the screen, the printer and in files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrok {

// The Unicode character that shows the code page 437 byte on a screen. The control bytes 1 to 31
// and 127 show as the glyphs a PC screen gives them; byte 0 shows as a blank.
char32_t cp437_to_unicode(std::uint8_t byte);

// The code page 437 byte for a Unicode character typed at a terminal, or -1 when it has none.
int unicode_to_cp437(char32_t c);

// Appends the UTF-8 form of one Unicode character.
void append_utf8(std::string& out, char32_t c);

// The UTF-8 form of one Unicode character into `out` (room for four bytes), without memory from
// the heap; returns how many bytes it took.
std::size_t put_utf8(char32_t c, char* out);

// A UTF-8 text in code page 437 bytes: the program's fixed texts as written in its source, and
// file names as the file system holds them, for the screen. A character without a code page 437
// form, and each byte that is not part of a well-formed UTF-8 character (read_utf8's rule, a
// character cut short at the end of the text included), becomes "?".
std::string cp437_from_utf8(std::string_view utf8);

// What stands for a code page 437 byte on a terminal whose locale is not UTF-8, one cell each so
// that no column moves: printable ASCII as itself, "+" for a double-line corner or tee, "=" and
// "|" for the double lines, and "?" for every other character.
char ascii_stand_in(std::uint8_t byte);

// Appends a code page 437 byte as a terminal shows it: UTF-8 in a UTF-8 locale, its stand-in
// otherwise.
void append_for_terminal(std::string& out, std::uint8_t byte, bool utf8);

// The program's one case rule: only the letters a to z change; every other byte stays as it is.
constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr std::uint8_t ascii_upper(std::uint8_t c) {
    return static_cast<std::uint8_t>(ascii_upper(static_cast<char>(c)));
}

}  // namespace tavrok
