#include "console/keys.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrok {
namespace {

// The keys a terminal sends as escape sequences, in the form xterm gives them: "ESC [" or "ESC O",
// parameters, and a final byte that names the key (a letter, or "~" after the key's number). Each
// row has the scan codes of the PC key alone and with Shift, Ctrl or Alt (0: the PC keyboard gives
// no key for it), and the virtual key code by which a console's key events name the key (0: none,
// as for xterm's Shift+Tab, which a console names as Tab with Shift).
struct SequenceKey {
    char final;           // the final byte; '~' when the key is named by `number`
    std::uint8_t number;  // the number before '~'
    std::uint8_t plain;
    std::uint8_t shift;
    std::uint8_t ctrl;
    std::uint8_t alt;
    std::uint8_t virtual_key;
};

// F1 to F12 stand first, in order: function_key reads them by place.
constexpr std::size_t function_keys = 12;
constexpr SequenceKey sequence_keys[] = {
    {'P', 0, scan::f1, scan::shift_f1, scan::ctrl_f1, scan::alt_f1, virtual_key::f1},
    {'Q', 0, scan::f1 + 1, scan::shift_f1 + 1, scan::ctrl_f1 + 1, scan::alt_f1 + 1,
     virtual_key::f1 + 1},
    {'R', 0, scan::f1 + 2, scan::shift_f1 + 2, scan::ctrl_f1 + 2, scan::alt_f1 + 2,
     virtual_key::f1 + 2},
    {'S', 0, scan::f1 + 3, scan::shift_f1 + 3, scan::ctrl_f1 + 3, scan::alt_f1 + 3,
     virtual_key::f1 + 3},
    {'~', 15, scan::f1 + 4, scan::shift_f1 + 4, scan::ctrl_f1 + 4, scan::alt_f1 + 4,
     virtual_key::f1 + 4},
    {'~', 17, scan::f1 + 5, scan::shift_f1 + 5, scan::ctrl_f1 + 5, scan::alt_f1 + 5,
     virtual_key::f1 + 5},
    {'~', 18, scan::f1 + 6, scan::shift_f1 + 6, scan::ctrl_f1 + 6, scan::alt_f1 + 6,
     virtual_key::f1 + 6},
    {'~', 19, scan::f1 + 7, scan::shift_f1 + 7, scan::ctrl_f1 + 7, scan::alt_f1 + 7,
     virtual_key::f1 + 7},
    {'~', 20, scan::f1 + 8, scan::shift_f1 + 8, scan::ctrl_f1 + 8, scan::alt_f1 + 8,
     virtual_key::f1 + 8},
    {'~', 21, scan::f1 + 9, scan::shift_f1 + 9, scan::ctrl_f1 + 9, scan::alt_f1 + 9,
     virtual_key::f1 + 9},
    {'~', 23, scan::f11, scan::shift_f11, scan::ctrl_f11, scan::alt_f11, virtual_key::f1 + 10},
    {'~', 24, scan::f12, scan::shift_f11 + 1, scan::ctrl_f11 + 1, scan::alt_f11 + 1,
     virtual_key::f1 + 11},
    {'A', 0, scan::up, scan::up, scan::ctrl_up, scan::alt_up, virtual_key::up},
    {'B', 0, scan::down, scan::down, scan::ctrl_down, scan::alt_down, virtual_key::down},
    {'C', 0, scan::right, scan::right, scan::ctrl_right, scan::alt_right, virtual_key::right},
    {'D', 0, scan::left, scan::left, scan::ctrl_left, scan::alt_left, virtual_key::left},
    {'H', 0, scan::home, scan::home, scan::ctrl_home, scan::alt_home, virtual_key::home},
    {'F', 0, scan::end, scan::end, scan::ctrl_end, scan::alt_end, virtual_key::end},
    {'~', 2, scan::insert, scan::insert, scan::ctrl_insert, scan::alt_insert, virtual_key::insert},
    {'~', 3, scan::del, scan::del, scan::ctrl_del, scan::alt_del, virtual_key::del},
    {'~', 5, scan::page_up, scan::page_up, scan::ctrl_page_up, scan::alt_page_up,
     virtual_key::page_up},
    {'~', 6, scan::page_down, scan::page_down, scan::ctrl_page_down, scan::alt_page_down,
     virtual_key::page_down},
    {'Z', 0, scan::shift_tab, scan::shift_tab, 0, 0, 0},  // xterm's Shift+Tab
};
static_assert(sequence_keys[function_keys - 1].number == 24, "F1 to F12 stand first");

// The other numbers that terminals of the VT220 kind send for some of these keys: Home and End
// (1 and 4, or 7 and 8) and F1 to F4 (11 to 14), with the final byte of the row they stand for.
struct OtherNumber {
    std::uint8_t number;
    char final;
};
constexpr OtherNumber other_numbers[] = {
    {1, 'H'}, {7, 'H'}, {4, 'F'}, {8, 'F'}, {11, 'P'}, {12, 'Q'}, {13, 'R'}, {14, 'S'},
};

// rxvt's Ctrl with the arrows: "ESC O" and a small letter, a to d for Up, Down, Right and Left.
constexpr std::string_view rxvt_ctrl_arrows = "abcd";

const SequenceKey* row_of_final(char final) {
    for (const SequenceKey& row : sequence_keys) {
        if (row.final == final) return &row;
    }
    return nullptr;
}

const SequenceKey* row_of_number(int number) {
    for (const OtherNumber& other : other_numbers) {
        if (other.number == number) return row_of_final(other.final);
    }
    for (const SequenceKey& row : sequence_keys) {
        if (row.final == '~' && row.number == number) return &row;
    }
    return nullptr;
}

// The key of a row held with the keys of an xterm modifier value.
Key key_of(const SequenceKey* row, int modifier_value) {
    if (row == nullptr || modifier_value < modifier::none || modifier_value > modifier::most)
        return Key{};
    const int held = modifier_value - 1;
    const std::uint8_t scan_code = (held & 2)   ? row->alt
                                   : (held & 4) ? row->ctrl
                                   : (held & 1) ? row->shift
                                                : row->plain;
    return scan_code == 0 ? Key{} : extended_key(scan_code);
}

// The PC keyboard's letter rows: scan codes 16 to 25, 30 to 38 and 44 to 50.
constexpr std::string_view alt_rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr std::uint8_t alt_row_start[] = {16, 30, 44};

// No parameter of a key the table knows is above two digits: a longer number is kept at a bound
// (and names no key), so that it cannot overflow.
constexpr int parameter_bound = 1000;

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
    // Parameters: none, or one or two numbers of digits, separated by ';'.
    int numbers[2] = {0, 0};
    int count = 0;
    bool digits = false;
    std::size_t i = 1;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'); ++i) {
        if (s[i] == ';') {
            if (!digits || count == 1) return Key{};
            ++count;
            digits = false;
        } else {
            numbers[count] = std::min(numbers[count] * 10 + (s[i] - '0'), parameter_bound);
            digits = true;
        }
    }
    if (digits) {
        ++count;
    } else if (count > 0) {
        return Key{};  // a ';' with no number after it
    }
    if (i + 1 != s.size()) return Key{};
    const char final = s[i];
    if (final == '~') {
        // "ESC [ number ~", or "ESC [ number ; modifier ~".
        if (s[0] != '[' || count == 0) return Key{};
        return key_of(row_of_number(numbers[0]), count == 2 ? numbers[1] : modifier::none);
    }
    if (s[0] == 'O' && count == 0 && rxvt_ctrl_arrows.find(final) != std::string_view::npos) {
        const char arrow = static_cast<char>('A' + rxvt_ctrl_arrows.find(final));
        return key_of(row_of_final(arrow), modifier::ctrl);
    }
    // A letter: alone, after the modifier ("ESC [ 5 D", as older xterms send it), or after 1 and
    // the modifier ("ESC [ 1 ; 5 D").
    if (count == 2 && numbers[0] != 1) return Key{};
    const int modifier_value = count == 0 ? modifier::none : numbers[count - 1];
    const SequenceKey* row = row_of_final(final);
    return row != nullptr && row->final != '~' ? key_of(row, modifier_value) : Key{};
}

std::optional<Key> key_of_virtual_key(std::uint8_t virtual_key_code, int modifier_value) {
    if (virtual_key_code == 0) return std::nullopt;
    for (const SequenceKey& row : sequence_keys) {
        if (row.virtual_key == virtual_key_code) return key_of(&row, modifier_value);
    }
    return std::nullopt;
}

Key function_key(int number, int modifier_value) {
    if (number < 1 || number > static_cast<int>(function_keys)) return Key{};
    return key_of(&sequence_keys[number - 1], modifier_value);
}

std::vector<EscapeSequence> escape_sequences() {
    std::vector<EscapeSequence> out;
    auto add = [&](std::string bytes) {
        const Key key = key_from_escape_sequence(bytes);
        if (!key.none()) out.push_back({"\033" + bytes, key});
    };
    auto add_numbered = [&](int number) {
        const std::string n = std::to_string(number);
        add("[" + n + "~");
        for (int m = modifier::none + 1; m <= modifier::most; ++m)
            add("[" + n + ";" + std::to_string(m) + "~");
    };
    for (const SequenceKey& row : sequence_keys) {
        if (row.final == '~') {
            add_numbered(row.number);
            continue;
        }
        for (const char* introducer : {"[", "O"}) {
            add(introducer + std::string(1, row.final));
            for (int m = modifier::none + 1; m <= modifier::most; ++m) {
                add(introducer + std::to_string(m) + row.final);
                add(introducer + std::string("1;") + std::to_string(m) + row.final);
            }
        }
    }
    for (const OtherNumber& other : other_numbers)
        add_numbered(other.number);
    for (const char letter : rxvt_ctrl_arrows)
        add(std::string("O") + letter);
    return out;
}

}  // namespace tavrok
