// Keys from a terminal read as bytes: UTF-8 text into code page 437, escape sequences, Alt with a
// letter, and what waits for the rest of a key.
#include <gtest/gtest.h>

#include "expect_fault.h"

#include <string>

#include "console/keys.h"
#include "console/tty_keys.h"

namespace tavrok {
namespace {

using namespace std::string_literals;

TEST(TtyKeys, DecodesTheFirstKey) {
    struct Row {
        const char* what;
        std::string bytes;
        bool more_may_come;
        std::size_t used;  // 0: waits for more
        Key key;
    };
    const Row rows[] = {
        {"a letter", "ab", true, 1, plain_key('a')},
        {"RETURN", "\r", true, 1, key_return},
        {"DEL is Backspace", "\x7f", true, 1, key_backspace},
        {"Ctrl+H is Backspace too", "\x08", true, 1, key_backspace},
        {"NUL (Ctrl+Space) is no key: byte 0 begins an extended key", "\0"s, true, 1, Key{}},
        // UTF-8 into code page 437.
        {"e acute", "\xC3\xA9x", true, 2, plain_key(130)},
        {"degree sign", "\xC2\xB0", true, 2, plain_key(248)},
        {"double horizontal line", "\xE2\x95\x90", true, 3, plain_key(205)},
        {"no code page 437 character: used up, no key", "\xE2\x82\xAC", true, 3, Key{}},
        {"four bytes, no code page 437 character", "\xF0\x9F\x98\x80", true, 4, Key{}},
        {"a stray continuation byte", "\x80z", true, 1, Key{}},
        {"a lead byte waits for the rest", "\xC3", true, 0, Key{}},
        {"three-byte lead and one more wait", "\xE2\x95", true, 0, Key{}},
        {"what is there is dropped once nothing more comes", "\xE2\x95", false, 2, Key{}},
        // ESC: alone, a sequence, or Alt with a letter.
        {"ESC waits for what may follow", "\x1b", true, 0, Key{}},
        {"ESC alone", "\x1b", false, 1, key_escape},
        {"up arrow", "\x1b[Ax", true, 3, extended_key(scan::up)},
        {"home in application mode", "\x1bOH", true, 3, extended_key(scan::home)},
        {"Ctrl+left", "\x1b[1;5D", true, 6, extended_key(scan::ctrl_left)},
        {"Del", "\x1b[3~", true, 4, extended_key(scan::del)},
        {"F12", "\x1b[24~", true, 5, extended_key(scan::f12)},
        {"a complete sequence the program does not know: used up", "\x1b[Zq", true, 3, Key{}},
        {"a sequence cut short waits", "\x1b[1;5", true, 0, Key{}},
        {"ESC [ waits", "\x1b[", true, 0, Key{}},
        {"ESC [ with nothing more is ESC alone", "\x1b[", false, 1, key_escape},
        {"a sequence cut short, nothing more: ESC alone", "\x1b[1;5", false, 1, key_escape},
        {"a control byte inside: no sequence, ESC alone", "\x1b[\x01", false, 1, key_escape},
        {"16 bytes without a final byte: ESC alone", "\x1b[" + std::string(14, '1'), true, 1,
         key_escape},
        {"Alt+x", "\x1bx", true, 2, extended_key(45)},
        {"Alt+Q", "\x1bQ", true, 2, extended_key(16)},
        {"ESC before a digit is ESC alone",
         "\x1b"
         "1",
         true, 1, key_escape},
        {"ESC before ESC is ESC alone", "\x1b\x1b", true, 1, key_escape},
        {"nothing", "", false, 0, Key{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Key key = plain_key('?');
        EXPECT_EQ(decode_tty_key(row.bytes, row.more_may_come, key), row.used);
        EXPECT_EQ(describe(key), describe(row.key));
    }
}

TEST(TtyKeys, EscapeSequences) {
    struct Row {
        const char* after_escape;
        Key key;
    };
    const Row rows[] = {
        {"[A", extended_key(scan::up)},
        {"[B", extended_key(scan::down)},
        {"[C", extended_key(scan::right)},
        {"[D", extended_key(scan::left)},
        {"OA", extended_key(scan::up)},
        {"[H", extended_key(scan::home)},
        {"[F", extended_key(scan::end)},
        {"OF", extended_key(scan::end)},
        {"[1;5C", extended_key(scan::ctrl_right)},
        {"[1;5H", extended_key(scan::ctrl_home)},
        {"[1;5F", extended_key(scan::ctrl_end)},
        {"[1;5A", extended_key(scan::up)},     // Ctrl+up is up
        {"[1;2C", extended_key(scan::right)},  // Shift (2) and Alt (3) change nothing
        {"[1;3D", extended_key(scan::left)},
        {"OP", extended_key(scan::f1)},
        {"OS", extended_key(scan::f1 + 3)},
        {"[11~", extended_key(scan::f1)},
        {"[15~", extended_key(scan::f1 + 4)},
        {"[17~", extended_key(scan::f1 + 5)},
        {"[21~", extended_key(scan::f1 + 9)},
        {"[23~", extended_key(scan::f11)},
        {"[1~", extended_key(scan::home)},
        {"[7~", extended_key(scan::home)},
        {"[4~", extended_key(scan::end)},
        {"[8~", extended_key(scan::end)},
        {"[2~", extended_key(scan::insert)},
        {"[5~", extended_key(scan::page_up)},
        {"[6~", extended_key(scan::page_down)},
        {"[6;5~", extended_key(scan::ctrl_page_down)},
        {"[4;5~", extended_key(scan::ctrl_end)},
        {"[1;5~", extended_key(scan::ctrl_home)},
        // Not keys the program knows.
        {"[Z", Key{}},
        {"[16~", Key{}},
        {"[99~", Key{}},
        // Numbers of any length name no key, and never overflow (the sanitizer build checks).
        {"[99999999999999999999~", Key{}},
        {"[1;99999999999999999999D", extended_key(scan::left)},  // a modifier, but not Ctrl
        {"[1000003~", Key{}},
        {"O2~", Key{}},      // "~" only after "["
        {"[~", Key{}},       // "~" needs a number
        {"[1;2;3A", Key{}},  // at most two numbers
        {"[A1", Key{}},      // the final byte is the last
        {"[", Key{}},
        {"x", Key{}},
        {"", Key{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.after_escape);
        EXPECT_EQ(describe(key_from_escape_sequence(row.after_escape)), describe(row.key));
    }
}

TEST(AltLetters, ScanCodesOfThePcLetterRows) {
    struct Row {
        char letter;
        std::uint8_t scan_code;
    };
    const Row rows[] = {
        {'q', 16}, {'Q', 16}, {'p', 25}, {'a', 30}, {'l', 38}, {'z', 44},
        {'m', 50}, {'1', 0},  {'[', 0},  {' ', 0},  {'@', 0},  {'\xE9', 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.letter);
        EXPECT_EQ(alt_letter_scan(row.letter), row.scan_code);
    }
    // Every letter has a scan code of its own, and those are exactly the Alt-letter scan codes.
    int letters = 0;
    for (char c = 'A'; c <= 'Z'; ++c) {
        const std::uint8_t scan_code = alt_letter_scan(c);
        EXPECT_TRUE(is_alt_letter_scan(scan_code)) << c;
        for (char d = 'A'; d < c; ++d)
            EXPECT_NE(alt_letter_scan(d), scan_code) << c << " " << d;
        ++letters;
    }
    EXPECT_EQ(letters, 26);
    int alt_scan_codes = 0;
    for (int s = 0; s < 256; ++s)
        alt_scan_codes += is_alt_letter_scan(static_cast<std::uint8_t>(s)) ? 1 : 0;
    EXPECT_EQ(alt_scan_codes, 26);
}

}  // namespace
}  // namespace tavrok
