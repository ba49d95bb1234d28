#include "console/curses_keys.h"

#include <curses.h>

namespace tavrok {

Key key_from_curses_code(int code, const LearnedKeys& learned) {
    if (auto it = learned.find(code); it != learned.end()) {
        return extended_key(it->second);
    }
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
        return extended_key(static_cast<std::uint8_t>(scan::f1 + (code - KEY_F(1))));
    }
    switch (code) {
        case KEY_F(11):
            return extended_key(scan::f11);
        case KEY_F(12):
            return extended_key(scan::f12);
        case KEY_UP:
            return extended_key(scan::up);
        case KEY_DOWN:
            return extended_key(scan::down);
        case KEY_LEFT:
            return extended_key(scan::left);
        case KEY_RIGHT:
            return extended_key(scan::right);
        case KEY_HOME:
            return extended_key(scan::home);
        case KEY_END:
            return extended_key(scan::end);
        case KEY_IC:
            return extended_key(scan::insert);
        case KEY_DC:
            return extended_key(scan::del);
        case KEY_PPAGE:
            return extended_key(scan::page_up);
        case KEY_NPAGE:
            return extended_key(scan::page_down);
        case KEY_BACKSPACE:
            return key_backspace;
        case KEY_ENTER:
            return key_return;
        case KEY_BTAB:
            return extended_key(scan::shift_tab);
        default:
            return Key{};
    }
}

}  // namespace tavrok
