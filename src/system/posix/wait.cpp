#include "system/wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <new>

#include "system/posix/descriptors.h"
#include "system/posix/signal_sets.h"
#include "system/signals.h"

namespace tavrok {

static_assert(events::readable == POLLIN && events::writable == POLLOUT &&
                  events::error == POLLERR && events::hang_up == POLLHUP &&
                  events::invalid == POLLNVAL,
              "the program's names for a wait's events are poll's own");

namespace {

// Holds the stop signals back on this thread while it lives (and the other signals a wait may end
// on: a resize, a continue, a job-control stop), and gives the mask it found to ppoll.
struct StopSignalsHeld {
    sigset_t before;

    StopSignalsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        for (const int s : stop_signal_numbers)
            sigaddset(&stops, s);
        for (const int s : other_signal_numbers)
            sigaddset(&stops, s);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
    }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
    ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

timespec time_left(WaitClock::time_point deadline) {
    const auto left = deadline - WaitClock::now();
    if (left <= WaitClock::duration::zero()) return timespec{0, 0};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    return timespec{static_cast<std::time_t>(seconds.count()),
                    static_cast<long>(nanoseconds.count())};
}

}  // namespace

Deadline deadline_after_ms(int timeout_ms) {
    if (timeout_ms < 0) return std::nullopt;
    return WaitClock::now() + std::chrono::milliseconds(timeout_ms);
}

namespace {

Waited wait_for_fds(pollfd* fds, nfds_t count, Deadline deadline, OtherSignals other_signals) {
    // A stop signal that arrives after the look at the flag and before the sleep begins is held
    // back until ppoll lets it in, which it does as it starts to sleep, in one step: the signal
    // then ends the sleep at once. Outside this wait the stop signals are let in as they come, so
    // a blocking call elsewhere is interrupted and a busy loop sees the flag.
    const StopSignalsHeld held;
    for (;;) {
        if (pending_stop_signal() != 0) return Waited{WaitEnd::stopped};
        // A resize that came after the caller's last look is acted on now, not at the next key.
        if (other_signals == OtherSignals::end_the_wait && other_signal_pending())
            return Waited{WaitEnd::signal};
        timespec left;
        if (deadline) left = time_left(*deadline);
        for (nfds_t i = 0; i < count; ++i)
            fds[i].revents = 0;
        const int ready = ::ppoll(fds, count, deadline ? &left : nullptr, &held.before);
        const int error = errno;
        if (pending_stop_signal() != 0) return Waited{WaitEnd::stopped};
        if (ready > 0)
            return Waited{WaitEnd::ready, fds[0].revents, 0,
                          count > 1 ? fds[1].revents : static_cast<short>(0)};
        if (ready == 0) return Waited{WaitEnd::timed_out};
        if (error != EINTR) return Waited{WaitEnd::failed, 0, error};
        if (other_signals == OtherSignals::end_the_wait) return Waited{WaitEnd::signal};
    }
}

}  // namespace

Waited wait_for(FileRef fd, short events, Deadline deadline, OtherSignals other_signals) {
    pollfd fds{fd_of(fd), events, 0};
    return wait_for_fds(&fds, 1, deadline, other_signals);
}

Waited wait_for_either(FileRef fd, short events, FileRef other_fd, short other_events,
                       Deadline deadline, OtherSignals other_signals) {
    // poll leaves out a negative descriptor (no file) by itself.
    pollfd fds[2] = {{fd_of(fd), events, 0}, {fd_of(other_fd), other_events, 0}};
    return wait_for_fds(fds, 2, deadline, other_signals);
}

Waker::Waker() : fd(file_of(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))) {}

Waker::~Waker() {
    if (!fd.is_none()) ::close(fd_of(fd));
}

void wake(const Waker& waker) noexcept {
    const std::uint64_t one = 1;
    // The counter only grows until the waiting thread takes it; it cannot overflow in a run.
    (void)!::write(fd_of(waker.fd), &one, sizeof one);
}

void take_wake_ups(const Waker& waker) noexcept {
    std::uint64_t count;
    (void)!::read(fd_of(waker.fd), &count, sizeof count);  // nothing there (EAGAIN) is as good
}

bool sleep_until_woken(const Waker& waker) {
    const Waited waited = wait_for(waker.fd, POLLIN, std::nullopt);
    if (waited.end == WaitEnd::stopped) return false;
    if (waited.end == WaitEnd::failed) throw std::bad_alloc();
    take_wake_ups(waker);
    return true;
}

}  // namespace tavrok
