// Typed line entry: the editable one-line input with which the user types a latitude or a
// longitude.
//
// The entry runs at the console's cursor, echoes the line in the current colours as it is edited
// with the PC editing keys, and on RETURN delivers the line's one text item. A line that does not
// form one item is answered with "Redo from start" and typed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"

namespace tavrok {

inline constexpr std::size_t typed_line_limit = 255;  // characters a typed line can hold

// The line being edited: its text (code page 437), the cursor (0 to text.size()) and the mode.
// A new entry starts empty, in overwrite mode.
struct LineEditor {
    std::string text;
    std::size_t cursor = 0;
    bool insert = false;
};

enum class EditEffect : std::uint8_t {
    none,     // the key does nothing
    changed,  // the text, the cursor or the mode changed
    bell,     // the bell rings: a key that only rings it, or a character refused by the length
              // limit (a Tab may have written some of its blanks before that)
    done,     // RETURN: the line is complete
    stop,     // Ctrl+C or Ctrl+Break (byte 3): the run is to end
};

// Applies one key (PC encoding) to the line.
//
// Word moves (Ctrl+Left, Ctrl+Right) go to the start of the previous or the next word, or to the
// start or the end of the line when there is none; word characters are A-Z, a-z and 0-9.
EditEffect apply_key(LineEditor& editor, Key key);

// The text item of a typed line, or no item when the line is refused: leading blanks, tabs and
// LFs are skipped; a quoted item runs to the next quote (or the end), any other item to the first
// comma (or the end) without its trailing blanks; only blanks, tabs and LFs may follow it.
std::optional<std::string> typed_line_item(std::string_view line);

// Runs the line entry at the console's cursor until a line is delivered, and returns its item.
// The cursor's shape shows the mode (set_cursor_shape): overwrite's as each line starts, insert's
// while insert mode is on, overwrite's again once a line is delivered or broken off. After the
// line ends the cursor stands at column 1 of the row below the typed text. Ctrl+C ends
// the run with a break (FatalError); keys that end during the entry end it with "Input past end
// of file".
std::string read_typed_line(Console& console);

}  // namespace tavrok
