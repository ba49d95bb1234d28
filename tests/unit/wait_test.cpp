// The one wait: ready, timed out, or ended by a stop signal whenever it comes (the stop cases run
// in a child process, since the stop flag stays set for the rest of the process); other signals
// neither end a wait that goes on nor split a key whose escape sequence is still arriving.
#include "system/wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "console/console.h"
#include "console/key_input.h"
#include "raw_files.h"
#include "system/signals.h"

namespace tavrok {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        if (read_end >= 0) ::close(read_end);
        if (write_end >= 0) ::close(write_end);
    }
};

// Sends `signal_number` to `thread` every millisecond until told to stop.
struct SignalRain {
    std::atomic<bool> done{false};
    std::thread sender;
    SignalRain(pthread_t thread, int signal_number)
        : sender([this, thread, signal_number] {
              while (!done.load()) {
                  pthread_kill(thread, signal_number);
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~SignalRain() {
        done.store(true);
        sender.join();
    }
};

TEST(Wait, ReadyOrTimedOut) {
    Pipe p;
    ASSERT_GE(p.read_end, 0);
    EXPECT_EQ(wait_for(raw_file(p.read_end), POLLIN, deadline_after_ms(0)).end, WaitEnd::timed_out);
    EXPECT_EQ(wait_for(raw_file(p.write_end), POLLOUT, std::nullopt).end, WaitEnd::ready);
    ASSERT_EQ(::write(p.write_end, "x", 1), 1);
    const Waited readable = wait_for(raw_file(p.read_end), POLLIN, std::nullopt);
    EXPECT_EQ(readable.end, WaitEnd::ready);
    EXPECT_TRUE(readable.revents & POLLIN);
    ::close(std::exchange(p.write_end, -1));
    char byte;
    ASSERT_EQ(::read(p.read_end, &byte, 1), 1);
    // A pipe whose writer has gone is ready with its end.
    EXPECT_TRUE(wait_for(raw_file(p.read_end), POLLIN, std::nullopt).revents & POLLHUP);
}

TEST(Wait, WithoutADescriptorItSleepsUntilTheDeadline) {
    const auto start = WaitClock::now();
    EXPECT_EQ(wait_for(FileRef(), 0, deadline_after_ms(30)).end, WaitEnd::timed_out);
    EXPECT_GE(WaitClock::now() - start, 30ms);
}

TEST(Wait, OtherSignalsEndItOnlyWhenAskedTo) {
    install_signal_handlers();  // SIGWINCH interrupts a sleep, as in a run
    Pipe p;
    const auto start = WaitClock::now();
    {
        const SignalRain rain(pthread_self(), SIGWINCH);
        EXPECT_EQ(wait_for(raw_file(p.read_end), POLLIN, deadline_after_ms(60)).end,
                  WaitEnd::timed_out);
    }
    EXPECT_GE(WaitClock::now() - start, 60ms);
    const SignalRain rain(pthread_self(), SIGWINCH);
    EXPECT_EQ(
        wait_for(raw_file(p.read_end), POLLIN, deadline_after_ms(10000), OtherSignals::end_the_wait)
            .end,
        WaitEnd::signal);
}

// A resize that comes after the caller's last look and before its sleep (here: before the wait is
// called at all) ends a wait that ends on such signals, instead of waiting for the next key.
TEST(Wait, AResizeThatCameBeforeTheSleepEndsIt) {
    install_signal_handlers();
    (void)take_resize_signal();
    (void)take_continue_signal();
    Pipe p;
    ::raise(SIGWINCH);
    EXPECT_EQ(
        wait_for(raw_file(p.read_end), POLLIN, deadline_after_ms(10000), OtherSignals::end_the_wait)
            .end,
        WaitEnd::signal);
    EXPECT_EQ(wait_for_either(raw_file(p.read_end), POLLIN, FileRef(), 0, deadline_after_ms(10000),
                              OtherSignals::end_the_wait)
                  .end,
              WaitEnd::signal);
    EXPECT_TRUE(take_resize_signal());
    // Once taken, it ends no wait; and one that goes on is never ended by it.
    EXPECT_EQ(
        wait_for(raw_file(p.read_end), POLLIN, deadline_after_ms(20), OtherSignals::end_the_wait)
            .end,
        WaitEnd::timed_out);
    ::raise(SIGWINCH);
    EXPECT_EQ(wait_for(raw_file(p.read_end), POLLIN, deadline_after_ms(20)).end,
              WaitEnd::timed_out);
    EXPECT_TRUE(take_resize_signal());
}

TEST(Wait, AWakerEndsTheWaitOfAnotherThread) {
    const Waker waker;
    ASSERT_FALSE(waker.fd.is_none());
    EXPECT_EQ(wait_for(waker.fd, POLLIN, deadline_after_ms(0)).end, WaitEnd::timed_out);
    std::thread other([&] { wake(waker); });
    EXPECT_EQ(wait_for(waker.fd, POLLIN, deadline_after_ms(10000)).end, WaitEnd::ready);
    other.join();
    wake(waker);  // two wake-ups are taken at once
    take_wake_ups(waker);
    EXPECT_EQ(wait_for(waker.fd, POLLIN, deadline_after_ms(0)).end, WaitEnd::timed_out);
}

// In a child process: the wait ends as stopped, well before its 10 s deadline, when SIGTERM comes
// `delay` after the wait was called (zero: before it).
void exit_with_stopped_wait(std::chrono::milliseconds delay) {
    install_signal_handlers();
    Pipe p;
    const pthread_t waiter = pthread_self();
    if (delay == 0ms) ::raise(SIGTERM);
    std::thread sender([&] {
        if (delay == 0ms) return;
        std::this_thread::sleep_for(delay);
        pthread_kill(waiter, SIGTERM);
    });
    const auto start = WaitClock::now();
    const Waited waited = wait_for(raw_file(p.read_end), POLLIN, deadline_after_ms(10000));
    const bool soon = WaitClock::now() - start < 5s;
    sender.join();
    std::_Exit(waited.end == WaitEnd::stopped && soon && pending_stop_signal() == SIGTERM ? 0 : 1);
}

TEST(WaitDeathTest, AStopSignalEndsItWhenItComesBeforeOrDuring) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto delay : {0ms, 1ms, 20ms}) {
        EXPECT_EXIT(exit_with_stopped_wait(delay), testing::ExitedWithCode(0), "")
            << "SIGTERM " << delay.count() << " ms after the wait began";
    }
}

// Keys typed at a terminal whose screen is not ours: ESC, then a resize and a continue while the
// rest of the sequence is on its way, then "[A". That is one key, Up, not Esc and text.
// A terminal of the test's own: keys typed at its master side reach the program at its slave.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    PseudoTerminal() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
};

TEST(TtyKeys, ASignalDuringTheEscapeDelayDoesNotSplitTheKey) {
    install_signal_handlers();
    PseudoTerminal tty;
    ASSERT_GE(tty.slave, 0);
    ConsoleSetup setup;
    setup.keys = KeySource::tty;
    setup.key_fd = raw_file(tty.slave);
    setup.out_fd = FileRef();
    Console console(setup);
    const pthread_t reader = pthread_self();
    std::thread typist([&] {
        (void)!::write(tty.master, "\033", 1);
        // Once the reader has taken the ESC it waits for the rest of the sequence.
        int waiting = 1;
        for (int i = 0; i < 10000 && waiting > 0; ++i) {
            std::this_thread::sleep_for(100us);
            if (::ioctl(tty.slave, FIONREAD, &waiting) != 0) break;
        }
        for (int i = 0; i < 3; ++i) {
            pthread_kill(reader, SIGWINCH);
            pthread_kill(reader, SIGCONT);
            std::this_thread::sleep_for(1ms);
        }
        (void)!::write(tty.master, "[A", 2);
    });
    const Key key = next_key(console, -1);
    typist.join();
    EXPECT_EQ(key, extended_key(scan::up));
    finish_console(console);  // the terminal's modes as they were
}

}  // namespace
}  // namespace tavrok
