// The terminal's modes: the one place that knows what the program changed on the terminal and how
// to undo it, reached from every way out of the run (its end, the fatal error report, a stop
// signal, a crash).
//
// Before a back end changes the terminal it saves here the modes it found (a terminal whose modes
// cannot be read is never changed), then sets raw mode through enter_raw_mode, which checks that
// the terminal really took it. The full-screen back end also records the bytes that leave
// full-screen mode. restore_terminal() puts the terminal back. It is async-signal-safe and does
// its work once however often it is called, so the crash handler can call it as well as the end of
// the run. Its state is in static storage for that reason: a signal handler can reach nothing
// else. It is written before any handler needs it and read without locks (the program changes the
// terminal from one thread only).
#pragma once

#include <cstdint>
#include <string_view>

#include "system/file_ref.h"

namespace tavrok {

// Saves the modes of the terminal `fd` before the program changes them, retrying an interrupted
// read of them. Returns 0, or the errno of a terminal whose modes cannot be read. Once saved, later
// calls change nothing (and return 0) until the terminal has been restored.
int save_terminal_modes(FileRef fd) noexcept;

// What raw mode takes away from the saved modes.
enum class RawMode : std::uint8_t {
    // Keys one at a time, no echo, Ctrl+C and Ctrl+S as keys, RETURN as CR: keys from a terminal
    // whose screen is not the program's. Output is left as it was.
    keys,
    // The same, and output without line-end translation: the full-screen back end, which places
    // every character itself.
    full_screen,
};

// Sets raw mode on the terminal whose modes are saved, from the saved modes, retrying an
// interrupted change; then reads the modes back and checks that each flag raw mode clears is clear
// (a terminal may take part of a change and report success). Returns 0, or the errno of the
// failure (EIO when the terminal did not take the modes); the modes are put back as saved then.
// Without saved modes it changes nothing and returns EBADF.
int enter_raw_mode(RawMode mode) noexcept;

// Whether the terminal's modes are those raw mode sets, as enter_raw_mode checks them: 0, or the
// errno that says why not (EIO for modes that differ).
int check_raw_mode(RawMode mode) noexcept;

// Drops the keys typed ahead at the terminal `fd`.
void discard_typed_ahead(FileRef fd) noexcept;

// Gives the terminal back for a while (a job-control stop): writes the full-screen exit bytes and
// puts the saved modes back, as restore_terminal does, but forgets neither, so that the back end
// can take the terminal again afterwards (enter_raw_mode, and its own bytes that enter full-screen
// mode). Async-signal-safe.
void lend_terminal() noexcept;

// The bytes that leave full-screen mode (attributes off, cursor shown, keypad off, the normal
// screen back), written to `fd` by restore_terminal(); empty once full-screen mode has been left
// in good order. `fd` takes writes without blocking (a description of the terminal of the
// program's own), so that a terminal that takes no output never holds the way out. At most 255
// bytes are kept.
void set_full_screen_exit(FileRef fd, std::string_view bytes) noexcept;

// Writes the full-screen exit bytes, if any, and restores the saved modes, if any; then forgets
// both. Input typed ahead is dropped, and the modes are set at once, without waiting for output
// to drain, which a terminal that takes no output would make last for ever. An interrupted change
// is retried. Async-signal-safe.
void restore_terminal() noexcept;

}  // namespace tavrok
