#include "console/curses_keys.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <cstdlib>
#include <string>

#include "base/cp437.h"

namespace tavrok {
namespace {

// The modifier values of the groups of twelve function keys past F12.
constexpr int function_key_groups[] = {
    modifier::none,                        // F1 to F12
    modifier::shift,                       // F13 to F24
    modifier::ctrl,                        // F25 to F36
    modifier::ctrl + modifier::shift - 1,  // F37 to F48
    modifier::alt,                         // F49 to F60
    modifier::alt + modifier::shift - 1,   // F61 to F63
};
constexpr int last_function_key = 63;

Key key_curses_names(int code) {
    if (code >= KEY_F(1) && code <= KEY_F(last_function_key)) {
        const int index = code - KEY_F(1);
        return function_key(index % 12 + 1, function_key_groups[index / 12]);
    }
    switch (code) {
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

// A key code no sequence is bound to yet, from `code` on.
int free_key_code(int code) {
    for (;; ++code) {
        char* const bound = keybound(code, 0);
        if (bound == nullptr) return code;
        std::free(bound);
    }
}

}  // namespace

LearnedKeys learn_escape_sequences() {
    LearnedKeys learned;
    int next_code = KEY_MAX + 1;
    for (const EscapeSequence& sequence : escape_sequences()) {
        const int known = key_defined(sequence.bytes.c_str());
        if (known > 0) {
            // The description's own key, unless curses names that key itself.
            if (key_curses_names(known).none()) learned[known] = sequence.key.second;
            continue;
        }
        if (known < 0) continue;  // it would hide a longer or shorter sequence the terminal has
        next_code = free_key_code(next_code);
        if (define_key(sequence.bytes.c_str(), next_code) == OK) {
            learned[next_code] = sequence.key.second;
            ++next_code;
        }
    }
    return learned;
}

Key read_key_after_escape() {
    wint_t next = 0;
    const int kind = wget_wch(stdscr, &next);
    if (kind == KEY_CODE_YES) ungetch(static_cast<int>(next));
    if (kind != OK) return key_escape;
    if (next < 128) {
        if (const std::uint8_t scan_code = alt_letter_scan(static_cast<char>(next)))
            return extended_key(scan_code);
    }
    if (next != '[' && next != 'O') {
        unget_wch(static_cast<wchar_t>(next));
        return key_escape;
    }
    // Parameter bytes, then one final byte, as the raw-terminal decoder reads them.
    std::string sequence(1, static_cast<char>(next));
    while (sequence.size() + 1 < longest_escape_sequence) {
        wint_t b = 0;
        const int got = wget_wch(stdscr, &b);
        if (got == OK && b >= 0x40 && b <= 0x7E) {
            sequence += static_cast<char>(b);
            return key_from_escape_sequence(sequence);
        }
        if (got == OK && b >= 0x30 && b <= 0x3F) {
            sequence += static_cast<char>(b);
            continue;
        }
        if (got == OK) unget_wch(static_cast<wchar_t>(b));
        if (got == KEY_CODE_YES) ungetch(static_cast<int>(b));
        break;
    }
    // Not a sequence after all: what followed the ESC is read next, in its order (the last put
    // back is the first read again).
    for (auto it = sequence.rbegin(); it != sequence.rend(); ++it)
        unget_wch(static_cast<wchar_t>(static_cast<unsigned char>(*it)));
    return key_escape;
}

Key key_from_curses_character(char32_t ch) {
    // NUL (Ctrl+Space) is no key: byte 0 begins an extended key in the PC encoding.
    if (ch == 0) return Key{};
    if (ch == 127) return key_backspace;  // the Backspace key of most terminals
    if (ch < 128) return plain_key(static_cast<std::uint8_t>(ch));
    const int byte = unicode_to_cp437(ch);
    return byte < 0 ? Key{} : plain_key(static_cast<std::uint8_t>(byte));
}

Key key_from_curses_code(int code, const LearnedKeys& learned) {
    if (auto it = learned.find(code); it != learned.end()) return extended_key(it->second);
    return key_curses_names(code);
}

}  // namespace tavrok
