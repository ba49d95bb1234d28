#include "console/native_console.h"

#include "base/cp437.h"
#include "console/colours.h"

namespace tavrok {
namespace {

// Keys that give no key when pressed alone: Shift, Ctrl, Alt (either of each), the Windows keys,
// the menu key, the locks and Pause.
bool gives_no_key(std::uint16_t key) {
    return key == virtual_key::shift || key == virtual_key::control || key == virtual_key::alt ||
           key == virtual_key::caps_lock || key == virtual_key::num_lock ||
           key == virtual_key::scroll_lock || key == virtual_key::left_windows ||
           key == virtual_key::right_windows || key == virtual_key::applications ||
           key == virtual_key::pause ||
           (key >= virtual_key::left_shift && key <= virtual_key::right_alt);
}

// The code page 437 byte of a typed character; no key for none, for half of a surrogate pair and
// for a character the code page has not.
Key key_of_character(char16_t character) {
    if (character == 0 || (character >= 0xD800 && character <= 0xDFFF)) return Key{};
    if (character < 0x20 || character == 0x7F)
        return plain_key(static_cast<std::uint8_t>(character));
    const int byte = unicode_to_cp437(character);
    return byte <= 0 ? Key{} : plain_key(static_cast<std::uint8_t>(byte));
}

}  // namespace

Key key_from_console_event(const ConsoleKeyEvent& event) {
    const std::uint16_t key = event.virtual_key;
    if (!event.key_down) {
        // Alt and the numeric keypad: the character comes with Alt's release.
        return key == virtual_key::alt ? key_of_character(event.character) : Key{};
    }
    if (gives_no_key(key)) return Key{};
    const std::uint32_t held = event.control_keys;
    const bool shift = (held & control_key::shift) != 0;
    const bool ctrl = (held & (control_key::left_ctrl | control_key::right_ctrl)) != 0;
    const bool alt = (held & (control_key::left_alt | control_key::right_alt)) != 0;
    // AltGr with a key types a character of the keyboard's layout.
    if (ctrl && alt && event.character >= 0x20) return key_of_character(event.character);
    const int modifier_value = modifier::none + (shift ? modifier::shift - modifier::none : 0) +
                               (alt ? modifier::alt - modifier::none : 0) +
                               (ctrl ? modifier::ctrl - modifier::none : 0);
    if (key <= 0xFF) {
        if (const auto table_key =
                key_of_virtual_key(static_cast<std::uint8_t>(key), modifier_value))
            return *table_key;
    }
    switch (key) {
        case virtual_key::tab:
            if (ctrl || alt) return Key{};
            return shift ? extended_key(scan::shift_tab) : plain_key(9);
        case virtual_key::escape:
        case virtual_key::enter:
        case virtual_key::backspace: {
            if (event.character != 0 && event.character < 0x80)
                return plain_key(static_cast<std::uint8_t>(event.character));
            return plain_key(key == virtual_key::escape  ? key_escape.first
                             : key == virtual_key::enter ? key_return.first
                                                         : key_backspace.first);
        }
        case virtual_key::cancel:
            return plain_key(3);
        default:
            break;
    }
    if (alt && !ctrl) {
        if (key >= virtual_key::letter_a && key <= virtual_key::letter_z)
            return extended_key(alt_letter_scan(static_cast<char>(key)));
        return Key{};  // Alt with any other key gives the program nothing
    }
    return key_of_character(event.character);
}

std::uint16_t console_attribute(const Cell& cell, bool colours) {
    const int foreground = cell.fg & 15;
    const bool blinking = (cell.fg & 16) != 0;
    std::uint16_t word = 0;
    if (colours) {
        word = static_cast<std::uint16_t>(foreground | (cell.bg & 7) << 4);
    } else {
        const int shown = foreground >= 8 ? pc_colour::bright_white : pc_colour::light_grey;
        word = cell.bg == 0 ? static_cast<std::uint16_t>(shown)
                            : static_cast<std::uint16_t>(shown << 4);
    }
    if (blinking) word |= bright_background;
    return word;
}

std::uint32_t console_cursor_size(CursorShape shape, std::uint32_t usual) {
    if (usual < 1 || usual > 100) usual = 25;  // a size no console has: its common underline
    if (shape == CursorShape::overwrite) return usual;
    if (usual < 50) return 50;
    return usual < 100 ? 100 : 50;
}

}  // namespace tavrok
