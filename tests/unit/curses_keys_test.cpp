// Curses key codes into PC keys, without a terminal: the codes are the curses header's constants.
#include "console/curses_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include "expect_fault.h"

#include <string>

namespace tavrok {
namespace {

TEST(CursesKeys, NamedCodes) {
    struct Row {
        const char* what;
        int code;
        Key key;
    };
    const Row rows[] = {
        {"up", KEY_UP, extended_key(scan::up)},
        {"down", KEY_DOWN, extended_key(scan::down)},
        {"left", KEY_LEFT, extended_key(scan::left)},
        {"right", KEY_RIGHT, extended_key(scan::right)},
        {"home", KEY_HOME, extended_key(scan::home)},
        {"end", KEY_END, extended_key(scan::end)},
        {"insert", KEY_IC, extended_key(scan::insert)},
        {"delete", KEY_DC, extended_key(scan::del)},
        {"page up", KEY_PPAGE, extended_key(scan::page_up)},
        {"page down", KEY_NPAGE, extended_key(scan::page_down)},
        {"backspace", KEY_BACKSPACE, key_backspace},
        {"keypad enter", KEY_ENTER, key_return},
        {"shift+tab", KEY_BTAB, extended_key(scan::shift_tab)},
        {"F1", KEY_F(1), extended_key(scan::f1)},
        {"F5", KEY_F(5), extended_key(scan::f1 + 4)},
        {"F10", KEY_F(10), extended_key(scan::f1 + 9)},
        {"F11", KEY_F(11), extended_key(scan::f11)},
        {"F12", KEY_F(12), extended_key(scan::f12)},
        {"F13", KEY_F(13), Key{}},
        {"F0", KEY_F(0), Key{}},
        {"a mouse event", KEY_MOUSE, Key{}},
        {"a resize", KEY_RESIZE, Key{}},
        {"a code past the curses keys", KEY_MAX + 1, Key{}},
    };
    const LearnedKeys none;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(describe(key_from_curses_code(row.code, none)), describe(row.key));
    }
}

// The codes found in the terminal's description or taught to curses come first.
TEST(CursesKeys, LearnedCodesComeFirst) {
    const LearnedKeys learned = {
        {KEY_MAX + 1, scan::ctrl_left},
        {KEY_MAX + 2, scan::ctrl_right},
        {KEY_HOME, scan::ctrl_home},
    };
    EXPECT_EQ(describe(key_from_curses_code(KEY_MAX + 1, learned)),
              describe(extended_key(scan::ctrl_left)));
    EXPECT_EQ(describe(key_from_curses_code(KEY_MAX + 2, learned)),
              describe(extended_key(scan::ctrl_right)));
    EXPECT_EQ(describe(key_from_curses_code(KEY_HOME, learned)),
              describe(extended_key(scan::ctrl_home)));
    EXPECT_EQ(describe(key_from_curses_code(KEY_MAX + 3, learned)), describe(Key{}));
    EXPECT_EQ(describe(key_from_curses_code(KEY_END, learned)), describe(extended_key(scan::end)));
}

}  // namespace
}  // namespace tavrok
