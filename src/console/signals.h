// Signals: the handlers only record what arrived; the program acts on it where it is safe to.
//
// SIGINT, SIGTERM and SIGHUP ask the run to end: the waits for keys and the batch loop notice,
// and the run unwinds to the top, where files are closed and the terminal is given back before
// the signal is raised again. A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gives the
// terminal back as well as it can, then lets the signal take its course.
#pragma once

namespace tavrok {

// Installs the handlers; called once at start-up, before the terminal library is started, so that
// it leaves these signals to the program.
void install_signal_handlers();

// The signal that asks the run to end, or 0.
int pending_stop_signal();

// True once after the terminal changed its size.
bool take_resize_signal();

// Ends the process by the signal it was asked to end by, after the run has been unwound.
[[noreturn]] void raise_stop_signal(int signal_number);

}  // namespace tavrok
