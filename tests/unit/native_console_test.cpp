// A Windows console's key events as the PC keys they are, and its cells' attribute words. The
// virtual key codes, control key states and scan codes are the published numbers, written out.
#include <gtest/gtest.h>

#include <string>

#include "console/native_console.h"

namespace tavrok {
namespace {

constexpr std::uint32_t shift = 0x10, left_ctrl = 0x08, right_ctrl = 0x04, left_alt = 0x02,
                        right_alt = 0x01, enhanced = 0x100, num_lock = 0x20;

struct EventCase {
    const char* name;
    std::uint16_t virtual_key;
    char16_t character;
    std::uint32_t state;
    Key key;
};

// A key pressed, with the scan code the keyboard gives for it (the rule reads the virtual key).
ConsoleKeyEvent press(std::uint16_t virtual_key, char16_t character, std::uint32_t state) {
    return ConsoleKeyEvent{true, virtual_key, 0, character, state};
}

std::string describe(Key key) {
    if (key.none()) return "no key";
    if (key.extended()) return "0," + std::to_string(key.second);
    return std::to_string(key.first);
}

TEST(NativeConsoleKeys, EveryKeyThePanelTakes) {
    const EventCase cases[] = {
        {"a", 0x41, u'a', 0, plain_key('a')},
        {"Shift+A", 0x41, u'A', shift, plain_key('A')},
        {"caps lock a", 0x41, u'A', 0x80, plain_key('A')},
        {"7", 0x37, u'7', 0, plain_key('7')},
        {"keypad 5, num lock on", 0x65, u'5', num_lock, plain_key('5')},
        {"space", 0x20, u' ', 0, plain_key(' ')},
        {"pound sign", 0x33, u'\u00A3', shift, plain_key(0x9C)},
        {"degree sign", 0xDE, u'\u00B0', 0, plain_key(0xF8)},
        {"euro: not in the code page", 0x45, u'\u20AC', left_ctrl | right_alt, Key{}},
        {"AltGr+Q types @", 0x51, u'@', left_ctrl | right_alt, plain_key('@')},
        {"Enter", 0x0D, u'\r', 0, plain_key(13)},
        {"keypad Enter", 0x0D, u'\r', enhanced, plain_key(13)},
        {"Ctrl+Enter", 0x0D, u'\n', left_ctrl, plain_key(10)},
        {"Esc", 0x1B, 27, 0, plain_key(27)},
        {"Esc without its character", 0x1B, 0, 0, plain_key(27)},
        {"Tab", 0x09, u'\t', 0, plain_key(9)},
        {"Shift+Tab", 0x09, u'\t', shift, extended_key(15)},
        {"Ctrl+Tab", 0x09, 0, left_ctrl, Key{}},
        {"Backspace", 0x08, 8, 0, plain_key(8)},
        {"Ctrl+Backspace", 0x08, 127, left_ctrl, plain_key(127)},
        {"Ctrl+A", 0x41, 1, left_ctrl, plain_key(1)},
        {"Ctrl+C", 0x43, 3, left_ctrl, plain_key(3)},
        {"Ctrl+Break", 0x03, 3, right_ctrl | enhanced, plain_key(3)},
        {"Ins", 0x2D, 0, enhanced, extended_key(82)},
        {"Del", 0x2E, 0, enhanced, extended_key(83)},
        {"Home", 0x24, 0, enhanced, extended_key(71)},
        {"End", 0x23, 0, enhanced, extended_key(79)},
        {"PgUp", 0x21, 0, enhanced, extended_key(73)},
        {"PgDn", 0x22, 0, enhanced, extended_key(81)},
        {"Up", 0x26, 0, enhanced, extended_key(72)},
        {"Down", 0x28, 0, enhanced, extended_key(80)},
        {"Left", 0x25, 0, enhanced, extended_key(75)},
        {"Right", 0x27, 0, enhanced, extended_key(77)},
        {"keypad Left, num lock off", 0x25, 0, 0, extended_key(75)},
        {"Shift+Home", 0x24, 0, shift | enhanced, extended_key(71)},
        {"Ctrl+Left", 0x25, 0, left_ctrl | enhanced, extended_key(115)},
        {"Ctrl+Right", 0x27, 0, right_ctrl | enhanced, extended_key(116)},
        {"Ctrl+Up", 0x26, 0, left_ctrl | enhanced, extended_key(141)},
        {"Ctrl+Down", 0x28, 0, left_ctrl | enhanced, extended_key(145)},
        {"Ctrl+Home", 0x24, 0, left_ctrl | enhanced, extended_key(119)},
        {"Ctrl+End", 0x23, 0, left_ctrl | enhanced, extended_key(117)},
        {"Ctrl+PgUp", 0x21, 0, left_ctrl | enhanced, extended_key(132)},
        {"Ctrl+PgDn", 0x22, 0, left_ctrl | enhanced, extended_key(118)},
        {"Ctrl+Ins", 0x2D, 0, left_ctrl | enhanced, extended_key(146)},
        {"Ctrl+Del", 0x2E, 0, left_ctrl | enhanced, extended_key(147)},
        {"Alt+Left", 0x25, 0, left_alt | enhanced, extended_key(155)},
        {"Alt+End", 0x23, 0, left_alt | enhanced, extended_key(159)},
        {"F1", 0x70, 0, 0, extended_key(59)},
        {"F10", 0x79, 0, 0, extended_key(68)},
        {"F11", 0x7A, 0, 0, extended_key(133)},
        {"F12", 0x7B, 0, 0, extended_key(134)},
        {"Shift+F1", 0x70, 0, shift, extended_key(84)},
        {"Shift+F12", 0x7B, 0, shift, extended_key(136)},
        {"Ctrl+F1", 0x70, 0, left_ctrl, extended_key(94)},
        {"Ctrl+F11", 0x7A, 0, right_ctrl, extended_key(137)},
        {"Alt+F1", 0x70, 0, left_alt, extended_key(104)},
        {"Alt+F4", 0x73, 0, left_alt, extended_key(107)},
        {"Alt+F12", 0x7B, 0, right_alt, extended_key(140)},
        {"Alt and Ctrl with F1: Alt's", 0x70, 0, left_alt | left_ctrl, extended_key(104)},
        {"Alt+A", 0x41, u'a', left_alt, extended_key(30)},
        {"Alt+Q", 0x51, u'q', left_alt, extended_key(16)},
        {"Alt+M", 0x4D, 0, right_alt, extended_key(50)},
        {"Alt+Shift+Z", 0x5A, u'Z', left_alt | shift, extended_key(44)},
        {"Alt+1: none", 0x31, u'1', left_alt, Key{}},
        {"Shift alone", 0x10, 0, shift, Key{}},
        {"Ctrl alone", 0x11, 0, left_ctrl, Key{}},
        {"Alt alone", 0x12, 0, left_alt, Key{}},
        {"left Windows key", 0x5B, 0, enhanced, Key{}},
        {"Caps Lock", 0x14, 0, 0x80, Key{}},
        {"Num Lock", 0x90, 0, enhanced, Key{}},
        {"Pause", 0x13, 0, 0, Key{}},
        {"half of a surrogate pair", 0x00, 0xD83D, 0, Key{}},
    };
    for (const EventCase& c : cases) {
        EXPECT_EQ(describe(key_from_console_event(press(c.virtual_key, c.character, c.state))),
                  describe(c.key))
            << c.name;
    }
}

TEST(NativeConsoleKeys, KeysLetGoAreNoneButAltsCharacter) {
    ConsoleKeyEvent up = press(0x41, u'a', 0);
    up.key_down = false;
    EXPECT_TRUE(key_from_console_event(up).none());
    up = press(0x25, 0, enhanced);
    up.key_down = false;
    EXPECT_TRUE(key_from_console_event(up).none());
    // Alt held while 2, 4, 8 are typed on the keypad: the character comes as Alt is let go.
    ConsoleKeyEvent alt_up = press(0x12, u'\u00B0', 0);
    alt_up.key_down = false;
    EXPECT_EQ(describe(key_from_console_event(alt_up)), describe(plain_key(0xF8)));
    alt_up.character = 0;
    EXPECT_TRUE(key_from_console_event(alt_up).none());
}

// The keys that the console names by virtual key are the one table's: the same PC key as the
// escape sequence a terminal sends for it.
TEST(NativeConsoleKeys, SameKeysAsTheTerminalsSequences) {
    struct Same {
        std::uint16_t virtual_key;
        std::uint32_t state;
        const char* sequence;
    };
    const Same cases[] = {
        {0x26, 0, "[A"},
        {0x25, left_ctrl, "[1;5D"},
        {0x24, left_alt, "[1;3H"},
        {0x2E, left_ctrl, "[3;5~"},
        {0x22, 0, "[6~"},
        {0x74, shift, "[15;2~"},
        {0x7B, left_ctrl, "[24;5~"},
        {0x70, left_alt, "[1;3P"},
    };
    for (const Same& c : cases) {
        EXPECT_EQ(describe(key_from_console_event(press(c.virtual_key, 0, c.state))),
                  describe(key_from_escape_sequence(c.sequence)))
            << c.sequence;
    }
}

TEST(NativeConsoleCells, AttributeWords) {
    struct AttributeCase {
        Cell cell;
        bool colours;
        std::uint16_t word;
    };
    const AttributeCase cases[] = {
        {{'A', 7, 0}, true, 0x07},    // resting colours
        {{'A', 14, 1}, true, 0x1E},   // the frame: yellow on blue
        {{'A', 15, 1}, true, 0x1F},   // values: bright white on blue
        {{'A', 31, 1}, true, 0x9F},   // the side prompt: blinking, a bright background
        {{'A', 4, 2}, true, 0x24},    // red on green
        {{'A', 0, 7}, true, 0x70},    // black on light grey
        {{'A', 7, 0}, false, 0x07},   // no colours: light grey on black
        {{'A', 14, 0}, false, 0x0F},  // a bright colour: bright white
        {{'A', 7, 1}, false, 0x70},   // a coloured background: reverse
        {{'A', 14, 1}, false, 0xF0},  // a bright one in reverse
        {{'A', 15, 1}, false, 0xF0},  // a bright one in reverse
        {{'A', 31, 1}, false, 0xF0},  // blinking in reverse: the background is bright already
        {{'A', 23, 0}, false, 0x87},  // blinking on black
    };
    for (const AttributeCase& c : cases) {
        EXPECT_EQ(console_attribute(c.cell, c.colours), c.word)
            << "fg " << int(c.cell.fg) << " bg " << int(c.cell.bg) << " colours " << c.colours;
    }
}

// The console's cursor for each shape of the model's, from the size the panel found: overwrite
// keeps it, insert is always larger than the usual one (or, for a cursor of the whole cell
// already, half of it), so that the two differ.
TEST(NativeConsoleCursor, SizesOfTheShapes) {
    struct SizeCase {
        std::uint32_t usual;
        std::uint32_t overwrite;
        std::uint32_t insert;
    };
    const SizeCase cases[] = {
        {25, 25, 50},    // the usual underline: a half block for insert
        {1, 1, 50},      // the thinnest
        {49, 49, 50},    //
        {50, 50, 100},   // a half block already: the whole cell for insert
        {99, 99, 100},   //
        {100, 100, 50},  // the whole cell: half for insert
        {0, 25, 50},     // a size no console gives: taken for the underline
        {101, 25, 50},   //
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(console_cursor_size(CursorShape::overwrite, c.usual), c.overwrite) << c.usual;
        EXPECT_EQ(console_cursor_size(CursorShape::insert, c.usual), c.insert) << c.usual;
    }
}

}  // namespace
}  // namespace tavrok
