#include "console/keys.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tavrok {
namespace {

constexpr int parameter_bound = 1000;

// The PC keyboard's letter rows: scan codes 16 to 25, 30 to 38 and 44 to 50.
constexpr std::string_view alt_rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr std::uint8_t alt_row_start[] = {16, 30, 44};

// The key named by the final letter of an "ESC [" or "ESC O" sequence (with a modifier number:
// 5 is Ctrl).
Key key_for_final(char final, int modifier) {
    const bool ctrl = modifier == 5;
    switch (final) {
        case 'A':
            return extended_key(scan::up);
        case 'B':
            return extended_key(scan::down);
        case 'C':
            return extended_key(ctrl ? scan::ctrl_right : scan::right);
        case 'D':
            return extended_key(ctrl ? scan::ctrl_left : scan::left);
        case 'H':
            return extended_key(ctrl ? scan::ctrl_home : scan::home);
        case 'F':
            return extended_key(ctrl ? scan::ctrl_end : scan::end);
        case 'P':
            return extended_key(scan::f1);
        case 'Q':
            return extended_key(scan::f1 + 1);
        case 'R':
            return extended_key(scan::f1 + 2);
        case 'S':
            return extended_key(scan::f1 + 3);
        default:
            return Key{};
    }
}

// The key of an "ESC [ n ~" sequence.
Key key_for_tilde(int n, int modifier) {
    const bool ctrl = modifier == 5;
    switch (n) {
        case 1:
        case 7:
            return extended_key(ctrl ? scan::ctrl_home : scan::home);
        case 2:
            return extended_key(scan::insert);
        case 3:
            return extended_key(scan::del);
        case 4:
        case 8:
            return extended_key(ctrl ? scan::ctrl_end : scan::end);
        case 5:
            return extended_key(scan::page_up);
        case 6:
            return extended_key(ctrl ? scan::ctrl_page_down : scan::page_down);
        case 11:
            return extended_key(scan::f1);
        case 12:
            return extended_key(scan::f1 + 1);
        case 13:
            return extended_key(scan::f1 + 2);
        case 14:
            return extended_key(scan::f1 + 3);
        case 15:
            return extended_key(scan::f1 + 4);
        case 17:
            return extended_key(scan::f1 + 5);
        case 18:
            return extended_key(scan::f1 + 6);
        case 19:
            return extended_key(scan::f1 + 7);
        case 20:
            return extended_key(scan::f1 + 8);
        case 21:
            return extended_key(scan::f1 + 9);
        case 23:
            return extended_key(scan::f11);
        case 24:
            return extended_key(scan::f12);
        default:
            return Key{};
    }
}

}  // namespace

std::uint8_t alt_letter_scan(char letter) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (int r = 0; r < 3; ++r) {
        const auto at = alt_rows[r].find(upper);
        if (upper >= 'A' && upper <= 'Z' && at != std::string_view::npos) {
            return static_cast<std::uint8_t>(alt_row_start[r] + at);
        }
    }
    return 0;
}

bool is_alt_letter_scan(std::uint8_t scan_code) {
    return (scan_code >= 16 && scan_code <= 25) || (scan_code >= 30 && scan_code <= 38) ||
           (scan_code >= 44 && scan_code <= 50);
}

Key key_from_escape_sequence(std::string_view s) {
    if (s.size() < 2 || (s[0] != '[' && s[0] != 'O')) return Key{};
    // Parameters: up to two numbers separated by ';'.
    int numbers[2] = {0, 0};
    int count = 0;
    std::size_t i = 1;
    bool digits = false;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'); ++i) {
        if (s[i] == ';') {
            if (++count > 1) return Key{};
            digits = false;
        } else {
            // No key the program knows has a parameter above two digits: a longer number is
            // kept at a bound (and names no key), so that it cannot overflow.
            numbers[count] = std::min(numbers[count] * 10 + (s[i] - '0'), parameter_bound);
            digits = true;
        }
    }
    if (digits || count > 0) ++count;
    if (i + 1 != s.size()) return Key{};
    const char final = s[i];
    const int modifier = count == 2 ? numbers[1] : 0;
    if (final == '~')
        return s[0] == '[' && count >= 1 ? key_for_tilde(numbers[0], modifier) : Key{};
    return key_for_final(final, modifier);
}

}  // namespace tavrok
