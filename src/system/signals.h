// Signals: the handlers only record what arrived; the program acts on it where it is safe to.
//
// The terminating signals (SIGINT, SIGTERM, SIGHUP and the others of the system) ask the run to
// end: every wait of the program (system/wait.h) ends at once, a blocked system call returns with
// EINTR (the handlers are installed without SA_RESTART), and the run unwinds to the top, where
// files are closed and the terminal is given back before the signal is raised again. A crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gives the terminal back as well as it can, then lets
// the signal take its course. SIGPIPE and SIGXFSZ are ignored: a reader gone away and a file-size
// limit show as failed writes. A file-size limit is reported in the program's words; a reader gone
// away from the results or standard output ends the run as the signal would have, once the run has
// unwound (Interrupted with SIGPIPE), and a printer's as a printer fault.
#pragma once

#include <array>

namespace tavrok {

// Installs the handlers; called once at start-up, before the terminal library is started, so that
// it leaves these signals to the program.
void install_signal_handlers();

// The signal that asks the run to end, or 0; on any thread.
int pending_stop_signal();

// Thrown where a wait notices a stop signal; the run unwinds to its top and ends by the signal.
struct Interrupted {
    int signal_number;
};

// Throws Interrupted when a stop signal has arrived.
inline void throw_if_stopped() {
    if (const int s = pending_stop_signal()) throw Interrupted{s};
}

// True once after the terminal changed its size.
bool take_resize_signal();

// True once after the process was continued (SIGCONT) after a stop.
bool take_continue_signal();

// While the full-screen back end runs, a job-control stop (SIGTSTP: `kill -TSTP`, a shell's stop
// of the job) first gives the terminal back as a shell expects to find it (lend_terminal: the
// normal screen, the modes it had), then stops the process; once continued, the back end sees the
// continue (take_continue_signal) and takes the terminal again. Otherwise such a stop stops the
// process at once, as by default.
void give_terminal_back_on_job_control_stops(bool given);

// Whether a resize or a continue has come and not been taken yet: a wait that ends on such signals
// looks at this before it sleeps.
bool other_signal_pending();

// The signals by which a run ends when a reader has gone away (SIGPIPE) and when its terminal has
// (SIGHUP).
int reader_gone_signal() noexcept;
int hang_up_signal() noexcept;

// Ends the process by the signal it was asked to end by, after the run has been unwound.
[[noreturn]] void raise_stop_signal(int signal_number);

// In a child process the run has made (system/child_task.h): the stop signals, SIGWINCH, SIGCONT,
// SIGPIPE and SIGXFSZ take their default action, a crash the course it had before the program's
// handler, and no signal is blocked: a stop signal ends the child at once, and nothing in it
// touches the terminal.
void reset_signals_in_child() noexcept;

// While one lives, the calling thread has every signal blocked but those that a fault raises in
// the thread itself (SIGSEGV and its kind), and threads started meanwhile inherit that mask: so
// that stop signals reach the main thread alone and end its waits. The mask it found is restored
// when it goes.
class SignalsBlockedForThreads {
  public:
    SignalsBlockedForThreads();
    ~SignalsBlockedForThreads();
    SignalsBlockedForThreads(const SignalsBlockedForThreads&) = delete;
    SignalsBlockedForThreads& operator=(const SignalsBlockedForThreads&) = delete;

  private:
    // The mask found, as the system holds a set of signals (system/posix/signal_sets.h).
    alignas(8) std::array<unsigned char, 128> previous_;
};

}  // namespace tavrok
