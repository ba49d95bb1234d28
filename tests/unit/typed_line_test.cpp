#include "input/typed_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "console/console.h"
#include "console/screen.h"

namespace tavrok {
namespace {

// Keys are written as bytes in the PC encoding, as the script console takes them: byte 0 and the
// scan code for an extended key.
std::string ext(std::uint8_t scan_code) {
    return std::string{'\0', static_cast<char>(scan_code)};
}
std::string ctrl(char letter) {
    return std::string(1, static_cast<char>(letter & 0x1F));
}

const std::string left = ext(scan::left);
const std::string right = ext(scan::right);
const std::string home = ext(scan::home);
const std::string end = ext(scan::end);
const std::string word_left = ext(scan::ctrl_left);
const std::string word_right = ext(scan::ctrl_right);
const std::string ins = ext(scan::insert);
const std::string del = ext(scan::del);
const std::string ctrl_end = ext(scan::ctrl_end);
const std::string backspace = "\b";
const std::string tab = "\t";
const std::string esc = "\x1B";
const std::string enter = "\r";

std::vector<Key> keys_of(const std::string& bytes) {
    std::vector<Key> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == 0 && i + 1 < bytes.size()) {
            keys.push_back(extended_key(static_cast<std::uint8_t>(bytes[++i])));
        } else {
            keys.push_back(plain_key(byte));
        }
    }
    return keys;
}

LineEditor run_keys(const std::string& bytes) {
    LineEditor editor;
    for (const Key key : keys_of(bytes))
        apply_key(editor, key);
    return editor;
}

struct EditCase {
    std::string name;
    std::string keys;
    std::string text;
    std::size_t cursor;
    bool insert;
};

// "N51 30.5," then a code page 437 letter (not a word character), "x  y": words start at 0, 4,
// 7, 10 and 13.
const std::string mixed = "N51 30.5,\x82x  y";

std::vector<EditCase> edit_cases() {
    return {
        {"Typing", "abc", "abc", 3, false},
        {"OverwriteIsTheStartingMode", "abc" + home + "x", "xbc", 1, false},
        {"InsertPushesIn", "abc" + home + ins + "xy", "xyabc", 2, true},
        {"CtrlRIsIns", "abc" + home + ctrl('R') + "x", "xabc", 1, true},
        {"InsTwiceIsOverwrite", "abc" + home + ins + ins + "x", "xbc", 1, false},
        {"HighBytesAndDelAreCharacters", "\xF8\xFF\x7F", "\xF8\xFF\x7F", 3, false},
        {"ControlLettersAreWritten",
         ctrl('A') + ctrl('D') + ctrl('O') + ctrl('P') + ctrl('Q') + ctrl('S') + ctrl('V') +
             ctrl('W') + ctrl('X') + ctrl('Y') + ctrl('Z'),
         "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A", 11, false},
        {"KeysThatDoNothing",
         "ab" + ctrl('J') + ctrl('T') + ctrl('^') + ctrl('_') + ext(scan::f1) + ext(scan::f11) +
             ext(scan::page_up) + ext(scan::page_down) + ext(0),
         "ab", 2, false},
        {"BellKeysChangeNothing",
         "ab" + ext(scan::up) + ext(scan::down) + ext(scan::ctrl_home) + ext(scan::ctrl_page_down) +
             ctrl('G') + ctrl('L') + ext(alt_letter_scan('x')),
         "ab", 2, false},
        {"BackspaceDeletesLeft", "abc" + left + backspace, "ac", 1, false},
        {"BackspaceAtStartDeletesUnderCursor", "abc" + home + backspace, "bc", 0, false},
        {"BackspaceOnEmptyLine", backspace, "", 0, false},
        {"BackspaceKeepsInsert", "abc" + left + ins + backspace + "x", "axc", 2, true},
        {"DelDeletesUnderCursor", "abc" + home + del, "bc", 0, false},
        {"DelAtEndDoesNothing", "abc" + del, "abc", 3, false},
        {"DelKeepsInsert", "abc" + home + ins + del + "x", "xbc", 1, true},
        {"LeftStopsAtStart", "ab" + left + left + left, "ab", 0, false},
        {"RightInsideText", "ab" + home + right, "ab", 1, false},
        {"RightAtEndAddsBlank", "ab" + right, "ab ", 3, false},
        {"RightOnEmptyLine", right + right, "  ", 2, false},
        {"CtrlBackslashIsRight", "ab" + ctrl('\\'), "ab ", 3, false},
        {"CtrlBracketIsLeft", "ab" + ctrl(']') + "x", "ax", 2, false},
        {"HomeAndEnd", "abc" + home + "x" + end + "y", "xbcy", 4, false},
        {"CtrlKIsHomeCtrlNIsEnd", "abc" + ctrl('K') + "x" + ctrl('N') + "y", "xbcy", 4, false},
        {"TabToFirstStop", tab, "        ", 8, false},
        {"TabFromColumnThree", "abc" + tab, "abc     ", 8, false},
        {"TabFromAStop", "abcdefgh" + tab + "x", "abcdefgh        x", 17, false},
        {"TabOverwrites", "abcdefghij" + home + right + tab, "a       ij", 8, false},
        {"TabInserts", "abc" + home + ins + tab, "        abc", 8, true},
        {"EscEmpties", "abc" + left + esc, "", 0, false},
        {"CtrlUIsEsc", "abc" + ctrl('U'), "", 0, false},
        {"EscThenTyping", "abc" + esc + "d", "d", 1, false},
        {"CtrlEndCutsTheRest", "abcdef" + home + right + right + ctrl_end, "ab", 2, false},
        {"CtrlEIsCtrlEnd", "abcdef" + left + left + ctrl('E'), "abcd", 4, false},
        {"WordRightFromStart", mixed + home + word_right, mixed, 4, false},
        {"WordRightTwice", mixed + home + word_right + word_right, mixed, 7, false},
        {"WordRightOverOtherCharacters", mixed + home + word_right + word_right + word_right, mixed,
         10, false},
        {"WordRightToLastWord", mixed + home + word_right + word_right + word_right + word_right,
         mixed, 13, false},
        {"WordRightPastLastWordGoesToEnd",
         mixed + home + ctrl('F') + ctrl('F') + ctrl('F') + ctrl('F') + ctrl('F') + ctrl('F'),
         mixed, 14, false},
        {"WordRightFromInsideWord", mixed + home + right + word_right, mixed, 4, false},
        {"WordLeftFromEnd", mixed + word_left, mixed, 13, false},
        {"WordLeftOverOtherCharacters", mixed + word_left + word_left, mixed, 10, false},
        {"WordLeftThrice", mixed + ctrl('B') + ctrl('B') + ctrl('B'), mixed, 7, false},
        {"WordLeftToStart",
         mixed + word_left + word_left + word_left + word_left + word_left + word_left, mixed, 0,
         false},
        {"WordLeftFromInsideWord", mixed + home + right + right + right + right + right + word_left,
         mixed, 4, false},
        {"WordLeftWithoutWordsGoesToStart", "., ;" + word_left, "., ;", 0, false},
        {"ReturnLeavesTheText", "abc" + left + ins + enter, "abc", 2, false},
    };
}

// Shown by name in test listings, not as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

class LineEditorKeys : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditorKeys, GiveTextCursorAndMode) {
    const EditCase& c = GetParam();
    const LineEditor editor = run_keys(c.keys);
    EXPECT_EQ(editor.text, c.text);
    EXPECT_EQ(editor.cursor, c.cursor);
    EXPECT_EQ(editor.insert, c.insert);
}

INSTANTIATE_TEST_SUITE_P(LineEditor, LineEditorKeys, testing::ValuesIn(edit_cases()),
                         [](const auto& param_info) { return param_info.param.name; });

struct ModeCase {
    std::string name;
    std::string key;
    bool insert_after;
};

TEST(LineEditor, WhichKeysSwitchInsertOff) {
    const std::vector<ModeCase> cases = {
        {"Left", left, false},
        {"CtrlBracket", ctrl(']'), false},
        {"Right", right, false},
        {"CtrlBackslash", ctrl('\\'), false},
        {"Home", home, false},
        {"CtrlK", ctrl('K'), false},
        {"End", end, false},
        {"CtrlN", ctrl('N'), false},
        {"CtrlLeft", word_left, false},
        {"CtrlB", ctrl('B'), false},
        {"CtrlRight", word_right, false},
        {"CtrlF", ctrl('F'), false},
        {"Esc", esc, false},
        {"CtrlU", ctrl('U'), false},
        {"CtrlEnd", ctrl_end, false},
        {"CtrlE", ctrl('E'), false},
        {"Return", enter, false},
        {"Ins", ins, false},
        {"CtrlR", ctrl('R'), false},
        {"Printable", "x", true},
        {"ControlLetter", ctrl('A'), true},
        {"Backspace", backspace, true},
        {"Del", del, true},
        {"Tab", tab, true},
        {"Up", ext(scan::up), true},
        {"CtrlG", ctrl('G'), true},
        {"CtrlJ", ctrl('J'), true},
        {"F1", ext(scan::f1), true},
    };
    for (const ModeCase& c : cases) {
        LineEditor editor{"ab cd", 2, true};
        apply_key(editor, keys_of(c.key).at(0));
        EXPECT_EQ(editor.insert, c.insert_after) << c.name;
    }
}

TEST(LineEditor, EffectsOfKeys) {
    const struct {
        std::string key;
        EditEffect effect;
    } cases[] = {
        {"x", EditEffect::changed},        {right, EditEffect::changed},
        {home, EditEffect::none},  // already at the start
        {ext(scan::f1), EditEffect::none}, {ctrl('J'), EditEffect::none},
        {ext(scan::up), EditEffect::bell}, {ext(scan::ctrl_page_down), EditEffect::bell},
        {ctrl('L'), EditEffect::bell},     {ext(alt_letter_scan('Q')), EditEffect::bell},
        {enter, EditEffect::done},         {ctrl('C'), EditEffect::stop},
    };
    for (const auto& c : cases) {
        LineEditor editor{"ab", 0, false};
        EXPECT_EQ(apply_key(editor, keys_of(c.key).at(0)), c.effect)
            << "key byte " << int(static_cast<unsigned char>(c.key.back()));
    }
}

TEST(LineEditor, BreakLeavesTheLine) {
    LineEditor editor{"ab", 1, true};
    EXPECT_EQ(apply_key(editor, plain_key(3)), EditEffect::stop);
    EXPECT_EQ(editor.text, "ab");
    EXPECT_EQ(editor.cursor, 1u);
    EXPECT_TRUE(editor.insert);
}

TEST(LineEditor, LineHoldsAtMost255Characters) {
    const std::string full(255, '7');
    LineEditor editor = run_keys(full);
    ASSERT_EQ(editor.text, full);

    // A 256th character is refused with the bell, typed, by Right arrow or in insert mode.
    EXPECT_EQ(apply_key(editor, plain_key('8')), EditEffect::bell);
    EXPECT_EQ(apply_key(editor, key_right_arrow), EditEffect::bell);
    EXPECT_EQ(editor.text, full);
    EXPECT_EQ(editor.cursor, 255u);

    // Overwriting inside a full line is allowed; pushing a character in is not.
    apply_key(editor, extended_key(scan::home));
    EXPECT_EQ(apply_key(editor, plain_key('8')), EditEffect::changed);
    EXPECT_EQ(editor.text, "8" + full.substr(1));
    apply_key(editor, extended_key(scan::insert));
    EXPECT_EQ(apply_key(editor, plain_key('9')), EditEffect::bell);
    EXPECT_EQ(editor.text, "8" + full.substr(1));
    EXPECT_EQ(editor.cursor, 1u);
}

TEST(LineEditor, TabStopsAtTheLimit) {
    // From position 250 a Tab would write six blanks; only five fit.
    LineEditor editor = run_keys(std::string(250, 'a'));
    EXPECT_EQ(apply_key(editor, plain_key(9)), EditEffect::bell);
    EXPECT_EQ(editor.text, std::string(250, 'a') + "     ");
    EXPECT_EQ(editor.cursor, 255u);
}

struct ItemCase {
    std::string line;
    std::optional<std::string> item;
};

TEST(TypedLineItem, Table) {
    const std::vector<ItemCase> cases = {
        {"  51 30 15  ", "51 30 15"},
        {"", ""},
        {"   ", ""},
        {"51,30", std::nullopt},
        {"\"51,30\"", "51,30"},
        {"\"51\" 30", std::nullopt},
        {"\"51 30", "51 30"},
        {"51\"30", "51\"30"},
        {"\t\n 51", "51"},
        {"51\t", "51\t"},      // tabs at the end stay
        {"51 \t  ", "51 \t"},  // only the blanks after the tab go
        {"5\n1", "5\n1"},
        {"\" 5 1 \"", " 5 1 "},
        {"\"\"", ""},
        {"\"51\" \t\n", "51"},
        {"\"51\",", std::nullopt},
        {"51,", std::nullopt},
        {",", std::nullopt},
        {"\"51\"\"", std::nullopt},
    };
    for (const ItemCase& c : cases) {
        EXPECT_EQ(typed_line_item(c.line), c.item) << '|' << c.line << '|';
    }
}

// Runs an entry at the given place in colours 15 on 1; the keys must end it.
std::string entry_at(Console& console, int row, int column) {
    set_colour(console, value_colours);
    move_cursor(console, row, column);
    return read_typed_line(console);
}

// Runs an entry whose keys run out before RETURN, so that the screen and cursor can be seen as
// the entry left them.
void entry_until_keys_end(Console& console, int row, int column) {
    try {
        entry_at(console, row, column);
        FAIL() << "the entry returned";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.message(), messages::input_past_end);
        EXPECT_FALSE(error.is_break());
    }
}

TEST(TypedLineEntry, EchoesAtTheCursorInTheCurrentColours) {
    Console console = make_script_console("51 30" + enter);
    EXPECT_EQ(entry_at(console, 13, 45), "51 30");
    EXPECT_EQ(row_text(screen_of(console), 13), std::string(44, ' ') + "51 30");
    EXPECT_EQ(cell_at(screen_of(console), 13, 45), (Cell{'5', 15, 1}));
    EXPECT_EQ(cell_at(screen_of(console), 13, 49), (Cell{'0', 15, 1}));
    EXPECT_EQ(screen_of(console).row, 14);
    EXPECT_EQ(screen_of(console).column, 1);
}

TEST(TypedLineEntry, ScreenCursorFollowsTheEditor) {
    Console console = make_script_console("abcd" + left + left);
    entry_until_keys_end(console, 5, 10);
    EXPECT_EQ(screen_of(console).row, 5);
    EXPECT_EQ(screen_of(console).column, 12);
}

TEST(TypedLineEntry, EditsRedrawAndBlankWhatTheLineNoLongerHolds) {
    Console console = make_script_console("abcdef" + home + del + del + "X" + enter);
    EXPECT_EQ(entry_at(console, 5, 10), "Xdef");
    EXPECT_EQ(row_text(screen_of(console), 5), std::string(9, ' ') + "Xdef");
    EXPECT_EQ(cell_at(screen_of(console), 5, 15), (Cell{' ', 15, 1}));
}

TEST(TypedLineEntry, EarlierTextRightOfTheLineStaysVisible) {
    Console console = make_script_console("5" + enter);
    move_cursor(console, 13, 45);
    write_text(console, "99 99");
    EXPECT_EQ(entry_at(console, 13, 45), "5");
    EXPECT_EQ(row_text(screen_of(console), 13), std::string(44, ' ') + "59 99");
}

TEST(TypedLineEntry, RefusedLineIsTypedAgainBelowRedoFromStart) {
    Console console = make_script_console("51,30" + enter + "52" + enter);
    EXPECT_EQ(entry_at(console, 13, 45), "52");
    EXPECT_EQ(row_text(screen_of(console), 13), std::string(44, ' ') + "51,30");
    EXPECT_EQ(row_text(screen_of(console), 14), "");
    EXPECT_EQ(row_text(screen_of(console), 15), "Redo from start");
    EXPECT_EQ(row_text(screen_of(console), 16), "52");
    EXPECT_EQ(screen_of(console).row, 17);
    EXPECT_EQ(screen_of(console).column, 1);
}

TEST(TypedLineEntry, BreakWritesBreakAfterTheTypedText) {
    Console console = make_script_console("51 30" + left + left + ctrl('C') + "9" + enter);
    try {
        entry_at(console, 13, 45);
        FAIL() << "the entry returned";
    } catch (const FatalError& error) {
        EXPECT_TRUE(error.is_break());
    }
    EXPECT_EQ(row_text(screen_of(console), 13), std::string(44, ' ') + "51 30*Break*");
}

TEST(TypedLineEntry, KeysEndingDuringEntryEndTheRun) {
    Console console = make_script_console("51");
    entry_until_keys_end(console, 13, 45);
    EXPECT_EQ(row_text(screen_of(console), 13), std::string(44, ' ') + "51");
}

// The cursor's shape shows the mode in the screen model: insert's while it is on, overwrite's as
// every line starts and however the entry ends. Each case's keys end the entry, or run out with
// the shape as the last key left it.
TEST(TypedLineEntry, CursorShapeShowsTheMode) {
    struct ShapeCase {
        const char* name;
        std::string keys;
        CursorShape shape;
    };
    const ShapeCase cases[] = {
        {"starts in overwrite", "5", CursorShape::overwrite},
        {"Ins switches to insert", "5" + ins, CursorShape::insert},
        {"Ctrl+R too", "5" + ctrl('R'), CursorShape::insert},
        {"typing keeps insert", ins + "51" + backspace + del, CursorShape::insert},
        {"Ins again is overwrite", ins + "5" + ins, CursorShape::overwrite},
        {"a move ends insert", "5" + ins + left, CursorShape::overwrite},
        {"Esc ends insert", ins + "5" + esc, CursorShape::overwrite},
        {"RETURN ends it", "5" + ins + enter, CursorShape::overwrite},
        {"a refused line's new entry starts in overwrite", ins + "5,1" + enter + "6",
         CursorShape::overwrite},
        {"and takes insert again", ins + "5,1" + enter + "6" + ins, CursorShape::insert},
    };
    for (const ShapeCase& c : cases) {
        Console console = make_script_console(c.keys);
        try {
            entry_at(console, 13, 45);
        } catch (const FatalError& error) {
            EXPECT_EQ(error.message(), messages::input_past_end) << c.name;
        }
        EXPECT_EQ(screen_of(console).cursor_shape, c.shape) << c.name;
    }
}

TEST(TypedLineEntry, BreakInInsertModeGivesTheUsualCursorBack) {
    Console console = make_script_console("51" + ins + "3" + ctrl('C'));
    try {
        entry_at(console, 13, 45);
        FAIL() << "the entry returned";
    } catch (const FatalError& error) {
        EXPECT_TRUE(error.is_break());
    }
    EXPECT_EQ(screen_of(console).cursor_shape, CursorShape::overwrite);
}

TEST(TypedLineEntry, EachEntryStartsInOverwrite) {
    Console console = make_script_console("5");
    set_cursor_shape(console, CursorShape::insert);
    entry_until_keys_end(console, 13, 45);
    EXPECT_EQ(screen_of(console).cursor_shape, CursorShape::overwrite);
}

TEST(TypedLineEntry, LongLineContinuesOnTheNextRow) {
    Console console = make_script_console("0123456789" + enter);
    EXPECT_EQ(entry_at(console, 10, 75), "0123456789");
    EXPECT_EQ(row_text(screen_of(console), 10), std::string(74, ' ') + "012345");
    EXPECT_EQ(row_text(screen_of(console), 11), "6789");
    EXPECT_EQ(screen_of(console).row, 12);
    EXPECT_EQ(screen_of(console).column, 1);
}

TEST(TypedLineEntry, ShorteningAWrappedLineBlanksBothRows) {
    Console console = make_script_console("0123456789" + backspace + backspace + backspace +
                                          backspace + backspace + backspace);
    entry_until_keys_end(console, 10, 75);
    EXPECT_EQ(row_text(screen_of(console), 10), std::string(74, ' ') + "0123");
    EXPECT_EQ(row_text(screen_of(console), 11), "");
    EXPECT_EQ(screen_of(console).row, 10);
    EXPECT_EQ(screen_of(console).column, 79);
}

TEST(TypedLineEntry, LineEndingInColumn80IsFollowedByTheNextRow) {
    // The cursor waits on the next row, but the line end goes from the row the text ends on.
    Console waiting = make_script_console("0123456789");
    entry_until_keys_end(waiting, 10, 71);
    EXPECT_EQ(screen_of(waiting).row, 11);
    EXPECT_EQ(screen_of(waiting).column, 1);

    Console console = make_script_console("012345,789" + enter + "1" + enter);
    EXPECT_EQ(entry_at(console, 10, 71), "1");
    EXPECT_EQ(row_text(screen_of(console), 10), std::string(70, ' ') + "012345,789");
    EXPECT_EQ(row_text(screen_of(console), 12), "Redo from start");
    EXPECT_EQ(row_text(screen_of(console), 13), "1");
}

TEST(TypedLineEntry, RefusedWrappedLineCountsFromItsLastRow) {
    Console console = make_script_console("0123456,789" + enter + enter);
    EXPECT_EQ(entry_at(console, 10, 75), "");
    EXPECT_EQ(row_text(screen_of(console), 11), "6,789");
    EXPECT_EQ(row_text(screen_of(console), 12), "");
    EXPECT_EQ(row_text(screen_of(console), 13), "Redo from start");
    EXPECT_EQ(screen_of(console).row, 15);
}

TEST(TypedLineEntry, LineGrowingPastRow24ScrollsTheScreen) {
    Console console = make_script_console("0123456789" + home + "X" + enter);
    move_cursor(console, 3, 1);
    write_text(console, "third row");
    EXPECT_EQ(entry_at(console, 24, 75), "X123456789");
    // One scroll for the line's second row, one for the line end after it.
    EXPECT_EQ(row_text(screen_of(console), 1), "third row");
    EXPECT_EQ(row_text(screen_of(console), 22), std::string(74, ' ') + "X12345");
    EXPECT_EQ(row_text(screen_of(console), 23), "6789");
    EXPECT_EQ(row_text(screen_of(console), 24), "");
    EXPECT_EQ(screen_of(console).row, 24);
    EXPECT_EQ(screen_of(console).column, 1);
}

TEST(TypedLineEntry, RefusalAtTheBottomScrolls) {
    Console console = make_script_console(",," + enter + "7" + enter);
    EXPECT_EQ(entry_at(console, 23, 1), "7");
    EXPECT_EQ(row_text(screen_of(console), 20), ",,");
    EXPECT_EQ(row_text(screen_of(console), 22), "Redo from start");
    EXPECT_EQ(row_text(screen_of(console), 23), "7");
    EXPECT_EQ(screen_of(console).row, 24);
}

TEST(TypedLineEntry, LongestLineIsDelivered) {
    Console console = make_script_console(std::string(256, '4') + enter);
    EXPECT_EQ(entry_at(console, 1, 1), std::string(255, '4'));
    EXPECT_EQ(row_text(screen_of(console), 4), std::string(15, '4'));
    EXPECT_EQ(screen_of(console).row, 5);
}

}  // namespace
}  // namespace tavrok
