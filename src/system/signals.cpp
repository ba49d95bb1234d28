#include "system/signals.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "system/terminal_restore.h"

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
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

SignalsBlockedForThreads::~SignalsBlockedForThreads() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace tavrok
