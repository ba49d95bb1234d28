// The console: the one service through which the program draws its screen and reads keys.
//
// Every drawing operation changes the screen model first; a back end shows the model. On a
// terminal (standard output is one) the terminal back end shows it through the curses library,
// from the first time the screen is cleared: lines written before that appear as plain lines at
// the terminal's cursor, like any command-line tool's messages. Otherwise the plain back end shows
// the model once, at the end of the run, as UTF-8 text without escape codes.
//
// Keys come from the terminal when standard input is one, otherwise from standard input as bytes
// in the PC's own encoding (byte 0 and the scan code for an extended key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "console/colours.h"
#include "console/keys.h"
#include "console/screen.h"
#include "system/file_io.h"
#include "system/file_ref.h"
#include "system/printer.h"
#include "system/signals.h"

namespace tavrok {

// Where the console ends the run: keys redirected from a file that has ended, or that cannot be
// read; a terminal that does not take the modes the console needs.
namespace site {
inline constexpr FaultSite keyboard_past_end{segment::keyboard, 0x0024};
inline constexpr FaultSite keyboard_read{segment::keyboard, 0x0038};
// The terminal's modes cannot be read, or the terminal did not take raw mode: keys from a terminal
// whose screen is elsewhere, and the full-screen panel.
inline constexpr FaultSite keyboard_modes{segment::keyboard, 0x004C};
inline constexpr FaultSite screen_modes{segment::keyboard, 0x0060};
}  // namespace site

struct Terminal;  // the curses state of the terminal back end (console/terminal.h)

enum class Display : std::uint8_t { plain, terminal };
enum class KeySource : std::uint8_t {
    script,  // bytes given by the program itself (tests)
    bytes,   // standard input, not a terminal: bytes in the PC encoding
    tty,     // standard input is a terminal: keys decoded from its escape sequences
};

// How a console is set up; make_console() reads it off standard input and output.
struct ConsoleSetup {
    Display display = Display::plain;
    KeySource keys = KeySource::script;
    FileRef key_fd = standard_input;      // where keys come from (bytes, tty)
    FileRef out_fd = standard_output;     // where the screen goes (none: nowhere)
    FileRef message_fd = standard_error;  // where messages go beside the screen (none: nowhere)

    bool input_redirected = true;   // standard input is not the terminal
    bool output_redirected = true;  // standard output is not the terminal
    bool colours = true;            // the terminal back end may use colours (NO_COLOR not set)
    std::string script;             // KeySource::script: the keys, PC encoding
    std::string term;               // the TERM the run was started with (empty: not set)
    std::string terminal_type;      // the description the terminal back end uses (empty: TERM)
};

// One console per run. It is neither copied nor moved: a back end holds the terminal.
struct Console {
    explicit Console(ConsoleSetup setup);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    ~Console();  // gives the console back (finish_console) if the run did not

    ConsoleSetup setup;
    Screen screen;
    bool drawn = false;     // the screen has been cleared once: the screen is the program's now
    bool finished = false;  // the console has been given back
    std::size_t script_position = 0;  // KeySource::script: the next key's byte
    bool tty_raw = false;             // KeySource::tty without curses: the terminal is in raw mode
    std::string tty_pending;          // bytes read from that terminal, not yet a key
    Terminal* key_events = nullptr;   // KeySource::tty without curses: a console's key events
    bool key_events_tried = false;    // start_console_keys has been asked
    Terminal* terminal = nullptr;     // the terminal back end, once started
    Printer* printer = nullptr;       // the run's printer, if any: flushed before every key wait
    std::string closing_note;         // a line for standard error once the screen is given back
    bool output_is_results = false;   // standard output carries the listing (results or printer)
    bool reader_gone = false;         // standard output is a pipe whose reader went away (EPIPE)
    std::string plain_text;  // plain lines as the terminal shows them; storage kept from the start
};

// The console of a real run, chosen from what standard input and standard output are.
Console make_console();
// A console with the plain back end whose keys are the given bytes (PC encoding) and whose screen
// goes nowhere: for tests.
Console make_script_console(std::string keys);

// Chooses how the screen is shown, once the run's mode is known and before anything is drawn.
// An interactive run on a terminal needs one that can place the cursor. With TERM not set, or
// naming a terminal this system has no description of, the screen is drawn for an ANSI terminal
// (the "ansi" description, which nearly every terminal and emulator understands), and a line on
// standard error says so (once the run has given the screen back, when standard error is that
// terminal, so that the screen does not cover it). With TERM naming a terminal that cannot place
// the cursor (such as "dumb"), nothing can be drawn: the message that says so, and what to set, is
// returned. A batch run keeps its plain output on such terminals. An interactive run whose screen
// goes to a file or pipe while keys come from the terminal says so on standard error, when that is
// a terminal.
std::optional<std::string> prepare_screen(Console& c, bool interactive);

// The printer whose held-back bytes go out before the console waits for a key.
void attach_printer(Console& c, Printer* printer);

// Whether the screen may be drawn in colour; without, it is drawn as on a terminal that has none
// (reverse video for coloured backgrounds, bold for bright colours). Takes effect when the screen
// is first cleared.
void use_colours(Console& c, bool colours);

// Standard output carries the listing (the results file or the printer) from now on: the plain
// back end does not print the screen there at the end of the run, where it would run into the
// listing, and messages go to standard error alone.
void give_output_to_results(Console& c);

// Tells a message that ends or refuses the run (code page 437, as the screen takes it) to a user
// who may not see the screen. Standard output a terminal: nothing more, the screen shows it.
// Otherwise one plain line "tavrok: <message>" goes to standard error, in UTF-8, unless standard
// error is the same file as standard output (which gets the screen at the end), or always when
// standard output carries the listing (which never gets the screen). Returns whether it told it.
bool tell_message(Console& c, std::string_view text);

// Writes one line "tavrok: <text>" (code page 437, written in UTF-8) on standard error, whatever
// standard output is: for what the screen does not show. Needs no memory from the heap.
void tell_on_standard_error(const Console& c, std::string_view text);

void clear_screen(Console& c);
void set_colour(Console& c, ColourPair colours);
void move_cursor(Console& c, int row, int column);
void write_text(Console& c, std::string_view text);
void write_line(Console& c, std::string_view text);
// move_cursor, then write_text: how the panels place each of their texts.
void write_text_at(Console& c, int row, int column, std::string_view text);
void ring_bell(Console& c);
// The cursor's shape from now on (overwrite: the console's usual one); typed entry shows its mode
// by it.
void set_cursor_shape(Console& c, CursorShape shape);

// The screen model and its cursor.
const Screen& screen_of(const Console& c);
ScreenSpot cursor_spot(const Console& c);

// True when standard input or standard output is not the terminal (a file, a pipe).
bool redirected(const Console& c);

// Waits for the next key, sleeping in the kernel while none comes. Redirected input that has
// ended ends the run with "Input past end of file".
Key wait_key(Console& c);
// Drops every key typed ahead.
void discard_typeahead(Console& c);
// A short pause (milliseconds) that shows the screen and sleeps; keys typed meanwhile wait. A stop
// signal ends it at once.
void pause_briefly(Console& c, int milliseconds);

// Brings what the user sees up to date with the model (the terminal back end; nothing otherwise).
void show_screen(Console& c);

// Gives the console back at the end of the run: the terminal leaves curses mode showing what the
// model shows, or the plain back end prints the model, made without memory from the heap (a pipe
// whose reader has gone sets reader_gone). Safe to call twice. Returns 0, or the errno of another
// failed write of the screen to standard output.
int finish_console(Console& c);

}  // namespace tavrok
