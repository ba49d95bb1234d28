// What the Windows side's waits share: the stop event, the numbers that stand for events, and what
// the one wait knows of the pipes it waits on (wait.cpp). Included by the Windows side alone.
#pragma once

#include <cstddef>

#include "system/windows/handles.h"

namespace tavrok {

// The stop as the Windows side holds it: a flag that the console's control handler sets
// (signals.cpp), and this manual-reset event, set beside it once and for good, which every wait
// sleeps on next to what it waits for, so that a stop ends the sleep at once whenever it comes.
// Made at its first use (install_signal_handlers makes it, before any wait); null only when
// Windows gave none, and a wait then fails.
HANDLE stop_event() noexcept;

// A number that the one wait (wait_for, wait_for_either) takes for a manual-reset event, which is
// readable while the event is set: for a Waker, and for an overlapped write's event. The C
// runtime's numbers are for files alone, so these stand apart from them (far above any of them),
// and only the wait reads them; nothing closes the event through its number. -1 for a handle that
// has no such number.
int number_of_event(HANDLE event) noexcept;

// An anonymous pipe gives nothing to wait on: no event tells that bytes came or that room was
// made. So a wait that must sleep on a pipe hands the blocking call to a watcher, a thread of the
// wait's own for that pipe, which blocks where the pipe's own end would and sets an event when it
// returns: for bytes, in a read of no bytes (which returns once bytes have come, or the writer has
// gone, and takes nothing); for room, in a flush (which returns once the reader has taken every
// byte, or has gone). The wait sleeps on that event beside the stop event. A watcher is made for
// the first wait that must sleep on a pipe and kept for the next ones; it is never cancelled: a
// wait that ends first (the deadline, a stop) leaves it where it is, and the next wait on the pipe
// takes up its event. It works through a handle of its own for the pipe, so it never touches a
// handle that has been closed or given to another file.
//
// A watcher's call in progress holds the pipe's open file (Windows runs one call at a time on a
// file not opened for overlapped I/O, whichever handle it comes through): while it is out, a call
// of the program on that pipe, even one that only asks what it is, would wait with it. The wait
// and write_now look here before they touch a pipe, and nothing else of the program calls on a
// pipe it waits for but to read what the wait said was there.

// The room that a write to the pipe `pipe` (a write end) has now, which it takes without
// blocking from a sole writer: 0 when it must wait (a watcher still waits for the reader to take
// the pipe's bytes, or the pipe is full). Returns 0, or EPIPE for a pipe whose reader has gone.
// A pipe that cannot be asked gets `unknown_room`, and the write takes its chances.
int pipe_write_room(HANDLE pipe, std::size_t unknown_room, std::size_t& room) noexcept;

// Whether a watcher's call on the pipe `handle` is out now.
bool pipe_watched_now(HANDLE handle) noexcept;

}  // namespace tavrok
