// Work in a child process that the run can give up: what the child writes comes back with how it
// ended; past the deadline, or on a stop signal, the child is killed and reaped before the call
// returns, and nothing of it is left; in the child a stop signal takes its default action. (The
// stop cases run in a process of their own, since the stop flag stays set for the rest of it.)
#include "system/child_task.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "system/signals.h"
#include "system/whole_write.h"

#include "raw_files.h"

namespace tavrok {
namespace {

using namespace std::chrono_literals;

void say(FileRef fd, std::string_view text) {
    (void)write_whole(fd, text);
}

// A pipe on which a child tells its process id, apart from the output under test.
struct PidPipe {
    int ends[2] = {-1, -1};
    PidPipe() {
        if (::pipe(ends) != 0) ends[0] = ends[1] = -1;
    }
    PidPipe(const PidPipe&) = delete;
    PidPipe& operator=(const PidPipe&) = delete;
    ~PidPipe() {
        for (const int fd : ends)
            if (fd >= 0) ::close(fd);
    }
    // In the child: tells its process id, then waits for ever (for a signal that never comes).
    void tell_and_hang() const {
        const pid_t pid = ::getpid();
        (void)!::write(ends[1], &pid, sizeof pid);
        for (;;)
            ::pause();
    }
    // The id a child told, waiting at most `within` for it; -1 if none came.
    pid_t told(std::chrono::milliseconds within) const {
        pollfd ready{ends[0], POLLIN, 0};
        pid_t pid = -1;
        if (::poll(&ready, 1, static_cast<int>(within.count())) != 1 ||
            ::read(ends[0], &pid, sizeof pid) != sizeof pid) {
            return -1;
        }
        return pid;
    }
};

// The process is gone: not even a zombie is left of it.
bool gone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ChildTask, WhatTheChildWritesAndHowItEnded) {
    const ChildOutcome written = run_in_child(
        [](FileRef fd) {
            say(fd, "first ");
            say(fd, "second");
        },
        WaitClock::now() + 30s);
    EXPECT_EQ(written.end, ChildEnd::finished);
    EXPECT_EQ(written.output, "first second");
    EXPECT_EQ(written.signal_number, 0);
    EXPECT_EQ(written.exit_code, 0);

    const ChildOutcome thrown = run_in_child(
        [](FileRef fd) {
            say(fd, "before");
            throw std::runtime_error("the task failed");
        },
        WaitClock::now() + 30s);
    EXPECT_EQ(thrown.end, ChildEnd::finished);
    EXPECT_EQ(thrown.output, "before");
    EXPECT_EQ(thrown.signal_number, 0);
    EXPECT_EQ(thrown.exit_code, 1);
}

// Its standard output is not the run's: what it prints there goes nowhere.
TEST(ChildTask, TheChildsStandardOutputIsNotTheRuns) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(::dup2(ends[1], STDOUT_FILENO), 0);
    const ChildOutcome outcome = run_in_child(
        [](FileRef fd) {
            say(raw_file(STDOUT_FILENO), "printed");
            say(fd, "told");
        },
        WaitClock::now() + 30s);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(ends[1]);
    char byte;
    EXPECT_EQ(::read(ends[0], &byte, 1), 0);  // nothing came, and every write end is closed
    ::close(ends[0]);
    EXPECT_EQ(outcome.output, "told");
}

TEST(ChildTask, PastTheDeadlineTheChildIsKilledAndReaped) {
    const PidPipe pids;
    const ChildOutcome outcome =
        run_in_child([&pids](FileRef) { pids.tell_and_hang(); }, WaitClock::now() + 1s);
    EXPECT_EQ(outcome.end, ChildEnd::timed_out);
    EXPECT_TRUE(gone(pids.told(0ms)));  // told at its start, well within the second
    // A deadline already past gives the child no time at all.
    const ChildOutcome late =
        run_in_child([](FileRef fd) { say(fd, "late"); }, WaitClock::now() - 1s);
    EXPECT_EQ(late.end, ChildEnd::timed_out);
}

TEST(ChildTask, OutputPastTheLimitIsDroppedAndTheChildStillEnds) {
    const ChildOutcome outcome =
        run_in_child([](FileRef fd) { say(fd, std::string(3 * child_output_limit, 'x')); },
                     WaitClock::now() + 30s);
    EXPECT_EQ(outcome.end, ChildEnd::finished);
    EXPECT_EQ(outcome.output, std::string(child_output_limit, 'x'));
}

// In a process of its own: SIGTERM once the child runs ends the wait as stopped, long before its 30
// s deadline, with the child killed and reaped; and a child that is sent SIGTERM itself is ended by
// it, as if the program had never handled the signal.
void exit_after_stopped_child() {
    install_signal_handlers();
    const ChildOutcome signalled =
        run_in_child([](FileRef) { ::raise(SIGTERM); }, WaitClock::now() + 30s);
    const bool ended_by_it =
        signalled.end == ChildEnd::finished && signalled.signal_number == SIGTERM;
    const PidPipe pids;
    const pthread_t waiter = pthread_self();
    pid_t pid = -1;
    std::thread sender([&] {  // once the child runs
        pid = pids.told(10s);
        pthread_kill(waiter, SIGTERM);
    });
    const auto start = WaitClock::now();
    const ChildOutcome stopped =
        run_in_child([&pids](FileRef) { pids.tell_and_hang(); }, WaitClock::now() + 30s);
    const bool soon = WaitClock::now() - start < 15s;
    sender.join();
    const bool killed = stopped.end == ChildEnd::stopped && gone(pid);
    std::_Exit(ended_by_it && soon && killed && pending_stop_signal() == SIGTERM ? 0 : 1);
}

TEST(ChildTaskDeathTest, AStopSignalEndsTheWaitAndTheChild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_after_stopped_child(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavrok
