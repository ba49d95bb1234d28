// The stop on Windows: no signals, but the console's control events (Ctrl+C, Ctrl+Break, the
// console closed, the user logging off, the system shutting down), which Windows delivers on a
// thread of its own. The handler sets the stop flag and the stop event (waits.h), ends the blocking
// read or write the main thread may be in (as a signal's EINTR does on POSIX), and the run unwinds
// to its top on the main thread, as from a signal.
#include "system/signals.h"

#include <atomic>
#include <csignal>

#include "system/terminal_modes.h"
#include "system/windows/handles.h"
#include "system/windows/waits.h"

namespace tavrok {
namespace {

// The numbers the rest of the program carries a stop in (Interrupted): SIGINT for Ctrl+C and
// Ctrl+Break, SIGTERM for the console closed, a logoff or a shutdown. A reader gone away and a
// console gone away take POSIX's numbers for SIGPIPE and SIGHUP, which the C runtime here has not.
constexpr int interrupt_number = SIGINT;
constexpr int terminate_number = SIGTERM;
constexpr int reader_gone_number = 13;
constexpr int hang_up_number = 1;

// What the process ends with. After a stop, the code a console program has when Ctrl+C ended it
// (STATUS_CONTROL_C_EXIT), which is what Windows' own handler gives for every control event; after
// a reader or the console went away, a plain failure, quietly, as no signal kills a process here.
constexpr UINT stopped_exit_code = 0xC000013AU;
constexpr UINT gone_exit_code = 1;

std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The main thread (a handle of its own, not the pseudo-handle), whose blocking read or write a stop
// cancels; null before install_signal_handlers.
std::atomic<HANDLE> main_thread{nullptr};

LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

void note_stop(int number) noexcept {
    int none = 0;  // the first one decides how the run ends
    stop_signal.compare_exchange_strong(none, number);
    if (const HANDLE event = stop_event()) ::SetEvent(event);
    // A read or write the main thread is blocked in (a console read, a pipe whose reader is slow,
    // a printer) ends with ERROR_OPERATION_ABORTED, which the program reads as EINTR. One that it
    // is only about to begin is not cancelled: the flag, looked at before every wait, ends the run
    // there, as after a signal that comes just before a blocking call on POSIX.
    if (const HANDLE thread = main_thread.load()) ::CancelSynchronousIo(thread);
}

BOOL WINAPI on_control_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            note_stop(interrupt_number);
            return TRUE;  // handled: the run unwinds and ends the process itself
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            note_stop(terminate_number);
            // Windows ends the process as soon as this handler returns, and in any case once its
            // own time is up (a few seconds for a closed console). The handler waits for the run,
            // which closes its files, gives the console back and ends the process from the main
            // thread; that ends this thread too.
            if (const HANDLE thread = main_thread.load())
                (void)::WaitForSingleObject(thread, INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

// raise(SIGTERM), the one way the C runtime has to send it, asks the run to end as a stop does.
extern "C" void on_terminate_raised(int) {
    std::signal(SIGTERM,
                on_terminate_raised);  // the runtime takes the handler away before the call
    note_stop(terminate_number);
}

// A crash (an access violation, an illegal instruction, an exception no one caught): the console
// is given back as well as it can be, then the crash takes the course it had before (the filter
// that was there, or Windows' own report and end).
LONG WINAPI on_crash(EXCEPTION_POINTERS* exception) {
    restore_terminal();
    return previous_filter != nullptr ? previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// abort() and std::terminate: the same, before the runtime ends the process.
extern "C" void on_abort(int) {
    restore_terminal();
    std::signal(SIGABRT, SIG_DFL);
}

}  // namespace

HANDLE stop_event() noexcept {
    // Manual-reset: once set, it ends every wait of every thread from then on.
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void install_signal_handlers() {
    (void)stop_event();
    HANDLE thread = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                          &thread, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (const HANDLE before = main_thread.exchange(thread)) ::CloseHandle(before);
    }
    ::SetConsoleCtrlHandler(on_control_event, TRUE);
    std::signal(SIGTERM, on_terminate_raised);
    std::signal(SIGABRT, on_abort);
    previous_filter = ::SetUnhandledExceptionFilter(on_crash);
}

int pending_stop_signal() {
    return stop_signal.load();
}

// No signal tells of a resize or a continue on Windows: the console's back end will learn of a
// resize from the console's input events.
bool take_resize_signal() {
    return false;
}

bool take_continue_signal() {
    return false;
}

// No job control stops a process on Windows.
void give_terminal_back_on_job_control_stops(bool) {}

bool other_signal_pending() {
    return false;
}

int reader_gone_signal() noexcept {
    return reader_gone_number;
}

int hang_up_signal() noexcept {
    return hang_up_number;
}

void raise_stop_signal(int signal_number) {
    // The run is unwound and its files are closed: nothing of the process is left to run, as when
    // a signal ends a process on POSIX (no exit handlers, no library's clean-up).
    const UINT code = signal_number == reader_gone_number || signal_number == hang_up_number
                          ? gone_exit_code
                          : stopped_exit_code;
    ::TerminateProcess(::GetCurrentProcess(), code);
    ::ExitProcess(code);  // not reached
}

// No child process is made on Windows (child_task.cpp).
void reset_signals_in_child() noexcept {}

// Nothing to hold back: the stop is an event that every thread's wait sees, not a signal that
// must be steered to the main thread. (The stop still ends the blocking calls of the main thread
// alone: the other threads block only in the one wait.)
SignalsBlockedForThreads::SignalsBlockedForThreads() : previous_{} {}

SignalsBlockedForThreads::~SignalsBlockedForThreads() = default;

}  // namespace tavrok
