#include "input/typed_line.h"

#include <algorithm>

#include "base/fatal_error.h"
#include "console/screen.h"

namespace tavrok {
namespace {

// What a key does to the line, once the control letters are folded into the keys they stand for.
enum class Action : std::uint8_t {
    none,
    type,  // the key's byte is written into the line
    backspace,
    del,
    left,
    right,
    home,
    end,
    word_left,
    word_right,
    toggle_insert,
    tab,
    clear,         // Esc
    clear_to_end,  // Ctrl+End
    finish,        // RETURN
    stop,          // Ctrl+C, Ctrl+Break
    bell,
};

Action extended_action(std::uint8_t scan_code) {
    switch (scan_code) {
        case scan::left:
            return Action::left;
        case scan::right:
            return Action::right;
        case scan::home:
            return Action::home;
        case scan::end:
            return Action::end;
        case scan::ctrl_left:
            return Action::word_left;
        case scan::ctrl_right:
            return Action::word_right;
        case scan::insert:
            return Action::toggle_insert;
        case scan::del:
            return Action::del;
        case scan::ctrl_end:
            return Action::clear_to_end;
        case scan::up:
        case scan::down:
        case scan::ctrl_home:
        case scan::ctrl_page_down:
            return Action::bell;
        default:
            return is_alt_letter_scan(scan_code) ? Action::bell : Action::none;
    }
}

Action plain_action(std::uint8_t byte) {
    switch (byte) {
        case 2:  // Ctrl+B
            return Action::word_left;
        case 3:  // Ctrl+C, and Ctrl+Break
            return Action::stop;
        case 5:  // Ctrl+E
            return Action::clear_to_end;
        case 6:  // Ctrl+F
            return Action::word_right;
        case 7:  // Ctrl+G
            return Action::bell;
        case 8:  // Backspace, Ctrl+H
            return Action::backspace;
        case 9:  // Tab, Ctrl+I
            return Action::tab;
        case 10:  // Ctrl+J
            return Action::none;
        case 11:  // Ctrl+K
            return Action::home;
        case 12:  // Ctrl+L
            return Action::bell;
        case 13:  // RETURN, Ctrl+M
            return Action::finish;
        case 14:  // Ctrl+N
            return Action::end;
        case 18:  // Ctrl+R
            return Action::toggle_insert;
        case 21:  // Ctrl+U
            return Action::clear;
        case 27:  // Esc, Ctrl+[
            return Action::clear;
        case 28:  // Ctrl+backslash
            return Action::right;
        case 29:  // Ctrl+]
            return Action::left;
        case 1:   // Ctrl+A
        case 4:   // Ctrl+D
        case 15:  // Ctrl+O
        case 16:  // Ctrl+P
        case 17:  // Ctrl+Q
        case 19:  // Ctrl+S
        case 22:
        case 23:
        case 24:
        case 25:
        case 26:  // Ctrl+V to Ctrl+Z
            return Action::type;
        default:
            return byte >= 32 ? Action::type : Action::none;
    }
}

Action action_for(Key key) {
    if (key.none()) return Action::none;
    return key.extended() ? extended_action(key.second) : plain_action(key.first);
}

// The moves that leave insert mode.
bool ends_insert(Action action) {
    switch (action) {
        case Action::left:
        case Action::right:
        case Action::home:
        case Action::end:
        case Action::word_left:
        case Action::word_right:
        case Action::clear:
        case Action::clear_to_end:
        case Action::finish:
            return true;
        default:
            return false;
    }
}

bool is_word_char(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

// Writes one character at the cursor; false (nothing written) when the line is full.
bool type_char(LineEditor& e, char ch) {
    if (e.insert || e.cursor == e.text.size()) {
        if (e.text.size() >= typed_line_limit) return false;
        e.text.insert(e.cursor, 1, ch);
    } else {
        e.text[e.cursor] = ch;
    }
    ++e.cursor;
    return true;
}

std::size_t previous_word_start(const std::string& text, std::size_t i) {
    while (i > 0 && !is_word_char(text[i - 1]))
        --i;
    while (i > 0 && is_word_char(text[i - 1]))
        --i;
    return i;
}

std::size_t next_word_start(const std::string& text, std::size_t i) {
    while (i < text.size() && is_word_char(text[i]))
        ++i;
    while (i < text.size() && !is_word_char(text[i]))
        ++i;
    return i;
}

// Carries out an action; false when a character had to be refused.
bool perform(LineEditor& e, Action action, std::uint8_t byte) {
    switch (action) {
        case Action::type:
            return type_char(e, static_cast<char>(byte));
        case Action::backspace:
            if (e.cursor > 0) {
                e.text.erase(--e.cursor, 1);
            } else if (!e.text.empty()) {
                e.text.erase(0, 1);
            }
            return true;
        case Action::del:
            if (e.cursor < e.text.size()) e.text.erase(e.cursor, 1);
            return true;
        case Action::left:
            if (e.cursor > 0) --e.cursor;
            return true;
        case Action::right:
            if (e.cursor < e.text.size()) {
                ++e.cursor;
                return true;
            }
            return type_char(e, ' ');
        case Action::home:
            e.cursor = 0;
            return true;
        case Action::end:
            e.cursor = e.text.size();
            return true;
        case Action::word_left:
            e.cursor = previous_word_start(e.text, e.cursor);
            return true;
        case Action::word_right:
            e.cursor = next_word_start(e.text, e.cursor);
            return true;
        case Action::toggle_insert:
            e.insert = !e.insert;
            return true;
        case Action::tab:
            for (std::size_t n = 8 - e.cursor % 8; n > 0; --n) {
                if (!type_char(e, ' ')) return false;
            }
            return true;
        case Action::clear:
            e.text.clear();
            e.cursor = 0;
            return true;
        case Action::clear_to_end:
            e.text.erase(e.cursor);
            return true;
        case Action::bell:
            return false;
        case Action::none:
        case Action::finish:
        case Action::stop:
            return true;
    }
    return true;
}

bool is_gap(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n';
}

// The entry's place on the screen is the spot of the line's first character. Its row moves up when
// the screen scrolls under a line that grows past row 24.
ScreenSpot spot_of(const ScreenSpot& place, std::size_t index) {
    const int offset = place.column - 1 + static_cast<int>(index);
    return {place.row + offset / screen_columns, offset % screen_columns + 1};
}

// Scrolls the screen until the character at `index` falls on a text row, then puts the cursor
// there.
ScreenSpot put_cursor(Console& c, ScreenSpot& place, std::size_t index) {
    while (spot_of(place, index).row > text_rows) {
        move_cursor(c, text_rows, 1);
        write_line(c, "");
        --place.row;
    }
    const ScreenSpot spot = spot_of(place, index);
    move_cursor(c, spot.row, spot.column);
    return spot;
}

// Shows the line's new text where it differs from the old one, blanking what it no longer holds.
void redraw(Console& c, ScreenSpot& place, const std::string& before, const std::string& after) {
    const auto common = std::mismatch(before.begin(), before.end(), after.begin(), after.end());
    const std::size_t last = std::max(before.size(), after.size());
    std::size_t i = static_cast<std::size_t>(common.first - before.begin());
    while (i < last) {
        const ScreenSpot spot = put_cursor(c, place, i);
        const auto room = static_cast<std::size_t>(screen_columns + 1 - spot.column);
        const std::size_t count = std::min(room, last - i);
        std::string piece;
        for (std::size_t k = i; k < i + count; ++k)
            piece += k < after.size() ? after[k] : ' ';
        write_text(c, piece);  // fits the rest of the row, so it is not moved to the next one
        i += count;
    }
}

// The cursor shows the editor's mode: the usual shape for overwrite, a larger one for insert.
void show_mode(Console& c, const LineEditor& editor) {
    set_cursor_shape(c, editor.insert ? CursorShape::insert : CursorShape::overwrite);
}

}  // namespace

EditEffect apply_key(LineEditor& editor, Key key) {
    const Action action = action_for(key);
    if (action == Action::stop) return EditEffect::stop;
    const LineEditor before = editor;
    if (ends_insert(action)) editor.insert = false;
    const bool accepted = perform(editor, action, key.first);
    if (action == Action::finish) return EditEffect::done;
    if (!accepted) return EditEffect::bell;
    const bool same = editor.text == before.text && editor.cursor == before.cursor &&
                      editor.insert == before.insert;
    return same ? EditEffect::none : EditEffect::changed;
}

std::optional<std::string> typed_line_item(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_gap(line[i]))
        ++i;
    std::string item;
    if (i < line.size() && line[i] == '"') {
        const std::size_t close = line.find('"', i + 1);
        const std::size_t end = close == std::string_view::npos ? line.size() : close;
        item = line.substr(i + 1, end - i - 1);
        i = close == std::string_view::npos ? end : end + 1;
    } else {
        const std::size_t comma = line.find(',', i);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        item = line.substr(i, end - i);
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        i = end;
    }
    while (i < line.size() && is_gap(line[i]))
        ++i;
    if (i != line.size()) return std::nullopt;
    return item;
}

std::string read_typed_line(Console& console) {
    for (;;) {
        ScreenSpot place = cursor_spot(console);
        LineEditor editor;
        show_mode(console, editor);
        put_cursor(console, place, 0);
        for (;;) {
            const Key key = wait_key(console);
            const std::string before = editor.text;
            const EditEffect effect = apply_key(editor, key);
            if (effect == EditEffect::stop) {
                discard_typeahead(console);
                show_mode(console, LineEditor{});
                put_cursor(console, place, editor.text.size());
                write_text(console, "*Break*");
                throw FatalError::make_break();
            }
            show_mode(console, editor);
            if (effect == EditEffect::done) break;
            redraw(console, place, before, editor.text);
            put_cursor(console, place, editor.cursor);
            if (effect == EditEffect::bell) ring_bell(console);
        }
        // The line end goes from the row of the line's last character (the start when empty), so
        // a line that fills its last row to column 80 is not followed by an empty row.
        put_cursor(console, place, editor.text.empty() ? 0 : editor.text.size() - 1);
        write_line(console, "");
        if (auto item = typed_line_item(editor.text)) return *item;
        write_line(console, "");
        write_line(console, "Redo from start");
    }
}

}  // namespace tavrok
