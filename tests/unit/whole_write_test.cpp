#include "system/whole_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "raw_files.h"

namespace tavrok {
namespace {

extern "C" void ignore_signal(int) {}

// Writes that are cut short and interrupted: a pipe of one page whose reader takes little at a
// time, while a signal without SA_RESTART interrupts the writer again and again (as a resize
// does). Every byte must arrive, in order, and the write must report no fault.
TEST(WholeWrite, GoesOnAfterShortAndInterruptedWrites) {
    struct sigaction action {
    }, previous{};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write returns early
    ASSERT_EQ(sigaction(SIGWINCH, &action, &previous), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    (void)::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    std::string text;
    for (int i = 0; text.size() < 256 * 1024; ++i)
        text += "line " + std::to_string(i) + "\r\n";

    std::string received;
    std::thread reader([&] {
        char buffer[700];
        for (;;) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::atomic<bool> writing{true};
    const pthread_t writer = pthread_self();
    std::thread interrupter([&] {
        while (writing) {
            pthread_kill(writer, SIGWINCH);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    const WriteResult result = write_whole(raw_file(fds[1]), text);
    writing = false;
    interrupter.join();
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    sigaction(SIGWINCH, &previous, nullptr);

    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.written, text.size());
    EXPECT_TRUE(received == text) << received.size() << " of " << text.size() << " bytes arrived";
}

// A non-blocking descriptor that is full is waited on, not spun on or given up.
TEST(WholeWrite, WaitsOnANonBlockingPipe) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    const std::string text(200 * 1024, 'x');
    std::size_t received = 0;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n == 0) break;
            if (n > 0) received += static_cast<std::size_t>(n);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const WriteResult result = write_whole(raw_file(fds[1]), text);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(received, text.size());
}

// A reader that went away is a fault (SIGPIPE is ignored by the program).
TEST(WholeWrite, ReaderGoneIsAFault) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const WriteResult result = write_whole(raw_file(fds[1]), "text");
    ::close(fds[1]);
    sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(result.error, EPIPE);
    EXPECT_EQ(result.written, 0u);
}

// A pipe whose write end blocks, as standard output handed over does: an anonymous one
// (RWF_NOWAIT), or a FIFO (which has no RWF_NOWAIT: a look whether it is ready, then PIPE_BUF
// bytes at most). The FIFO's name is gone once both ends are open.
struct BlockingPipe {
    int read_end = -1;
    int write_end = -1;
    explicit BlockingPipe(bool fifo) {
        if (!fifo) {
            int fds[2];
            if (::pipe(fds) != 0) return;
            read_end = fds[0];
            write_end = fds[1];
            return;
        }
        const std::string name = testing::TempDir() + "tavrok-fifo-" + std::to_string(::getpid());
        if (::mkfifo(name.c_str(), 0600) != 0) return;
        read_end = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
        write_end = ::open(name.c_str(), O_WRONLY);
        ::unlink(name.c_str());
        (void)::fcntl(read_end, F_SETFL, 0);  // the reader below blocks
    }
};

// In a child process, which a write that blocked would leave by SIGALRM: a handed-over pipe that
// is full takes nothing and says so at once (EAGAIN), its flags as they were; then, with a reader
// that takes little at a time, every byte arrives in order, the writer waiting in the one wait.
void exit_after_writing_without_blocking(bool fifo) {
    ::alarm(30);
    BlockingPipe p(fifo);
    if (p.read_end < 0 || p.write_end < 0) std::_Exit(2);
    const int flags = ::fcntl(p.write_end, F_GETFL);
    const std::string piece(3 * PIPE_BUF, 'x');
    std::size_t taken = 0;
    ssize_t n = 0;
    for (int i = 0; i < 100000; ++i) {
        n = write_now(raw_file(p.write_end), piece, WriteWay::without_blocking);
        if (n <= 0) break;
        if (fifo && n > PIPE_BUF) std::_Exit(3);
        taken += static_cast<std::size_t>(n);
    }
    if (n >= 0 || errno != EAGAIN || taken == 0 || ::fcntl(p.write_end, F_GETFL) != flags)
        std::_Exit(4);

    std::string text;
    for (int i = 0; text.size() < 200 * 1024; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    std::string received;
    std::thread reader([&] {
        char buffer[700];
        std::size_t skipped = 0;  // the bytes of the full pipe first
        for (;;) {
            const ssize_t got = ::read(p.read_end, buffer, sizeof buffer);
            if (got <= 0) break;
            std::string_view bytes(buffer, static_cast<std::size_t>(got));
            const std::size_t skip = std::min(bytes.size(), taken - skipped);
            skipped += skip;
            received.append(bytes.substr(skip));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    const WriteResult result = write_whole(raw_file(p.write_end), text, WriteWay::without_blocking);
    ::close(p.write_end);
    reader.join();
    std::_Exit(result.error == 0 && result.written == text.size() && received == text ? 0 : 5);
}

TEST(WholeWriteDeathTest, AHandedOverPipeIsNeverWaitedOnInTheKernel) {
    for (const bool fifo : {false, true}) {
        EXPECT_EXIT(exit_after_writing_without_blocking(fifo), testing::ExitedWithCode(0), "")
            << (fifo ? "a FIFO" : "a pipe");
    }
}

}  // namespace
}  // namespace tavrok
