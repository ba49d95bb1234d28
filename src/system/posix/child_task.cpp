#include "system/child_task.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>

#include "system/descriptor.h"
#include "system/posix/descriptors.h"
#include "system/signals.h"

namespace tavrok {
namespace {

// The child's side: it never returns to the caller's code, whatever the task does.
[[noreturn]] void be_the_child(const std::function<void(FileRef)>& task, FileRef fd,
                               pid_t parent) noexcept {
    reset_signals_in_child();
    // A run that ends meanwhile, however it ends, takes the child with it; one that has ended
    // already (before the request took hold) leaves it nothing to do.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(1);
    try {
        task(fd);
    } catch (...) {
        ::_exit(1);
    }
    ::_exit(0);
}

// The parent's hold on the child: killed, if it still runs, and reaped when it goes.
struct Child {
    pid_t pid = -1;

    explicit Child(pid_t started) noexcept : pid(started) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            (void)reap();
        }
    }

    // The child's wait status. It has ended, or been killed, so the wait is short; a signal that
    // interrupts it does not end it.
    int reap() noexcept {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        return status;
    }
};

}  // namespace

ChildOutcome run_in_child(const std::function<void(FileRef fd)>& task, Deadline deadline) {
    ChildOutcome outcome;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        outcome.error = errno;
        return outcome;
    }
    Descriptor read_end = owner_of(ends[0]);
    Descriptor write_end = owner_of(ends[1]);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        outcome.error = errno;
        return outcome;
    }
    // The child ends by _exit: no owner of a descriptor there closes it.
    if (pid == 0) be_the_child(task, write_end.get(), parent);
    Child child(pid);
    (void)write_end.close();  // the pipe ends once the child's end is closed, as the child exits
    std::array<char, 4096> bytes;
    for (;;) {
        const Waited waited = wait_for(read_end.get(), POLLIN, deadline);
        if (waited.end == WaitEnd::stopped) {
            outcome.end = ChildEnd::stopped;
            return outcome;
        }
        if (waited.end == WaitEnd::timed_out) {
            outcome.end = ChildEnd::timed_out;
            return outcome;
        }
        if (waited.end == WaitEnd::failed) throw std::bad_alloc();
        const ssize_t got = ::read(fd_of(read_end), bytes.data(), bytes.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the end of the pipe: the child has ended (a pipe has no read fault)
        const std::size_t room = child_output_limit - outcome.output.size();
        outcome.output.append(bytes.data(), std::min(room, static_cast<std::size_t>(got)));
    }
    outcome.end = ChildEnd::finished;
    const int status = child.reap();
    if (WIFSIGNALED(status)) {
        outcome.signal_number = WTERMSIG(status);
    } else {
        outcome.exit_code = WEXITSTATUS(status);
    }
    return outcome;
}

}  // namespace tavrok
