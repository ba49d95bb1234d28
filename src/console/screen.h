// The screen model: 25 rows of 80 cells of code page 437 characters with colours, and a cursor.
//
// The model is the one truth about what the screen shows; a back end (the terminal, or a plain
// print at the end of the run) only shows it. Rows and columns are 1-based; the program writes
// rows 1 to 24, and row 25 stays blank.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrok {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr int text_rows = 24;  // rows 1 to 24 take text and scroll

// A place on the screen, 1-based.
struct ScreenSpot {
    int row;
    int column;
};

// Colours are the sixteen PC text colours; a foreground of 16 or more blinks (31 is blinking 15).
struct Cell {
    std::uint8_t ch = ' ';  // code page 437 byte
    std::uint8_t fg = 7;    // 0 to 15, plus 16 for blinking
    std::uint8_t bg = 0;    // 0 to 7
    bool operator==(const Cell&) const = default;
};

// The cursor's shape, as a PC shows typed entry's mode: the console's usual cursor while typing
// replaces characters, a larger one while it pushes them in.
enum class CursorShape : std::uint8_t { overwrite, insert };

struct Screen {
    std::array<Cell, screen_rows * screen_columns> cells{};
    int row = 1;     // cursor row, 1 to 24
    int column = 1;  // cursor column, 1 to 80; 81 after a character was written in column 80
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    CursorShape cursor_shape = CursorShape::overwrite;
};

inline Cell& cell_at(Screen& s, int row, int column) {
    return s.cells[static_cast<std::size_t>((row - 1) * screen_columns + (column - 1))];
}
inline const Cell& cell_at(const Screen& s, int row, int column) {
    return s.cells[static_cast<std::size_t>((row - 1) * screen_columns + (column - 1))];
}

// Rows 1 to 24 blank in the current colours; cursor to row 1, column 1.
void clear_screen(Screen& s);
// The colours of all later text: foreground 0 to 31 (16 added: blinking), background 0 to 7.
void set_colour(Screen& s, int foreground, int background);
void move_cursor(Screen& s, int row, int column);
// Writes at the cursor in the current colours. A text longer than what is left of its row starts at
// column 1 of the next row (unless the cursor is at column 1 already); a character that would fall
// beyond column 80 goes to column 1 of the next row. Moving down from row 24 scrolls rows 1 to 24.
void write_text(Screen& s, std::string_view text);
// write_text, then a line end: column 1 of the next row.
void write_line(Screen& s, std::string_view text);

// The text of one row (1 to 25) in UTF-8, trailing blanks cut.
std::string row_text(const Screen& s, int row);

// What a person sees above the next shell prompt once the program has ended: every row above the
// cursor, and the cursor's row too when the cursor is not in its first column, each as UTF-8 text
// with its trailing blanks cut and a line end ("\n") after it.
std::string screen_as_text(const Screen& s);

// The same text in storage of its own (every code page 437 character takes at most three bytes of
// UTF-8), made without memory from the heap: the screen can still be shown once memory has run
// out.
struct ScreenText {
    std::array<char, screen_rows*(screen_columns * 3 + 1)> bytes{};
    std::size_t size = 0;
    std::string_view view() const { return {bytes.data(), size}; }
};
void screen_as_text(const Screen& s, ScreenText& out);

}  // namespace tavrok
