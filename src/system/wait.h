// The one way the program waits: for a descriptor to be ready, until a deadline, or until a stop
// signal. Every sleep of the program is one of these waits, so a stop signal ends any of them the
// moment it arrives, whether it comes during the sleep or just before it begins.
#pragma once

#include <chrono>
#include <optional>

#include "system/file_ref.h"

namespace tavrok {

using WaitClock = std::chrono::steady_clock;

// When a wait gives up; no deadline waits for as long as it takes.
using Deadline = std::optional<WaitClock::time_point>;

// The deadline `timeout_ms` milliseconds from now; a negative time is no deadline.
Deadline deadline_after_ms(int timeout_ms);

enum class WaitEnd {
    ready,      // the descriptor has one of the events asked for, or an error or hang-up
    timed_out,  // the deadline has come
    stopped,    // a stop signal has arrived (before the wait or during it)
    signal,     // another signal arrived (only for OtherSignals::end_the_wait)
    failed,     // poll itself failed: `error` says why
};

struct Waited {
    WaitEnd end;
    short revents = 0;        // the descriptor's events, once ready
    int error = 0;            // the errno of a failed wait
    short other_revents = 0;  // wait_for_either: the second descriptor's events
};

// The events a wait looks for, and those it tells: the same names whatever the system.
namespace events {
inline constexpr short readable = 0x001;  // bytes to read, or the end of the file
inline constexpr short writable = 0x004;  // room to write
inline constexpr short error = 0x008;     // an error on the file (told, never asked for)
inline constexpr short hang_up = 0x010;   // the other end has gone (told, never asked for)
inline constexpr short invalid = 0x020;   // no such open file (told, never asked for)
}  // namespace events

// What a signal that does not stop the run (the terminal's size changed, the process was
// continued, a job-control stop was noted) does to a wait.
enum class OtherSignals {
    go_on,  // the wait goes on for the rest of its time
    // The wait ends with WaitEnd::signal, so that the caller can act on it: also at once when such
    // a signal came before the wait and has not been taken yet (other_signal_pending), so that
    // none is lost between the caller's look and the sleep. The caller takes each of them.
    end_the_wait,
};

// Whether a read of a file returns at once, by the events a wait found on it (asked for
// events::readable): bytes have come, or the end of the file. An error alone tells nothing of
// that: the read will tell, and it may wait for bytes first (on Windows, a pipe that the system
// cannot look into, as a pipe of the host under an emulator). So a read that must not wait, or
// that some work must go before if it does, reads at once only after a wait that says so.
inline bool read_returns_at_once(short revents) {
    return (revents & (events::readable | events::hang_up)) != 0;
}

// Waits until `fd` has one of `events` (events::readable, events::writable), the deadline comes, or
// a stop signal arrives; a stop signal wins over the rest. With no file for `fd` it waits for the
// deadline or a stop signal only. On any thread; the stop signals reach the threads that wait here.
Waited wait_for(FileRef fd, short events, Deadline deadline,
                OtherSignals other_signals = OtherSignals::go_on);

// The same for two descriptors at once: the wait ends when either has one of its events (`revents`
// tells those of the first, `other_revents` those of the second). No file is left out.
Waited wait_for_either(FileRef fd, short events, FileRef other_fd, short other_events,
                       Deadline deadline, OtherSignals other_signals = OtherSignals::go_on);

// A descriptor that other threads make readable to end a wait of one thread (an eventfd): the
// waiting thread waits for it with wait_for and then takes the wake-ups.
struct Waker {
    FileRef fd;  // none when the system gave none

    Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    ~Waker();
};

// Makes the waker's descriptor readable; safe on any thread, at any time.
void wake(const Waker& waker) noexcept;

// Takes the wake-ups that have come, so that the next wait sleeps until a new one.
void take_wake_ups(const Waker& waker) noexcept;

// Sleeps in wait_for until the waker is rung (a wake-up rung before the call ends it at once) or a
// stop signal arrives, and takes the wake-ups. False on a stop signal. With one valid descriptor
// the wait fails only for want of memory: std::bad_alloc then.
bool sleep_until_woken(const Waker& waker);

}  // namespace tavrok
