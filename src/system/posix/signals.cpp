#include "system/signals.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "system/posix/signal_sets.h"
#include "system/terminal_modes.h"

namespace tavrok {
namespace {

// Written by the handler on the main thread, read by every thread (the batch reader too): an
// atomic, which a handler may use only when it needs no lock.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;

extern "C" void on_stop_signal(int signal_number) {
    int none = 0;  // the first one decides how the run ends
    stop_signal.compare_exchange_strong(none, signal_number);
}
extern "C" void on_resize(int) {
    resized = 1;
}
extern "C" void on_continue(int) {
    continued = 1;
}
void handle(int signal_number, void (*handler)(int));

// A job-control stop while the full-screen back end runs: the terminal is given back as the shell
// expects to find it (the normal screen, its own modes) before the process stops, here in the
// handler, at once; once the process is continued the back end takes the terminal again
// (take_continue_signal). SIGTTOU is held back meanwhile: the shell may already have taken the
// terminal, and a change of its modes from the background must not stop the process before its
// own stop.
extern "C" void on_job_control_stop(int signal_number) {
    const int saved_errno = errno;
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTTOU);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &held, &before);
    lend_terminal();
    std::signal(signal_number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(signal_number);  // the process stops here until it is continued
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    handle(signal_number, on_job_control_stop);
    continued = 1;
    errno = saved_errno;
}

// The handlers that were there before ours (the defaults, or a sanitizer's), by signal number.
struct sigaction previous_crash_action[NSIG];

extern "C" void on_crash(int signal_number) {
    restore_terminal();
    // Then the signal takes the course it had before: a core dump, or a sanitizer's report. A
    // fault met again on return goes there too.
    sigaction(signal_number, &previous_crash_action[signal_number], nullptr);
    ::raise(signal_number);
}

void handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for a key must wake up and see the signal.
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
    for (const int s : stop_signal_numbers)
        handle(s, on_stop_signal);
    handle(SIGWINCH, on_resize);
    handle(SIGCONT, on_continue);
    // A printer or pipe whose reader went away, and a file that reaches the file-size limit, are
    // reported as faults (the write fails with EPIPE or EFBIG), not as a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action {};
        action.sa_handler = on_crash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_NODEFER;
        sigaction(s, &action, &previous_crash_action[s]);
    }
}

int pending_stop_signal() {
    return stop_signal.load();
}

bool take_resize_signal() {
    if (!resized) return false;
    resized = 0;
    return true;
}

bool take_continue_signal() {
    if (!continued) return false;
    continued = 0;
    return true;
}

void give_terminal_back_on_job_control_stops(bool given) {
    if (given) {
        handle(SIGTSTP, on_job_control_stop);
    } else {
        std::signal(SIGTSTP, SIG_DFL);
    }
}

bool other_signal_pending() {
    return resized != 0 || continued != 0;
}

int reader_gone_signal() noexcept {
    return SIGPIPE;
}

int hang_up_signal() noexcept {
    return SIGHUP;
}

void raise_stop_signal(int signal_number) {
    std::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    std::_Exit(128 + signal_number);
}

void reset_signals_in_child() noexcept {
    for (const int s : stop_signal_numbers)
        std::signal(s, SIG_DFL);
    for (const int s : {SIGWINCH, SIGCONT, SIGPIPE, SIGXFSZ})
        std::signal(s, SIG_DFL);
    for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(s, &previous_crash_action[s], nullptr);
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

SignalsBlockedForThreads::SignalsBlockedForThreads() {
    sigset_t all;
    sigfillset(&all);
    for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigdelset(&all, s);
    pthread_sigmask(SIG_BLOCK, &all, as_signal_set(previous_));
}

SignalsBlockedForThreads::~SignalsBlockedForThreads() {
    pthread_sigmask(SIG_SETMASK, as_signal_set(previous_), nullptr);
}

}  // namespace tavrok
