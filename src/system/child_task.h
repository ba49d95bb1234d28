// A piece of work done in a child process that the run can give up at any moment: for work that
// may wait without end on something outside the program (a network that does not answer), which
// a thread could neither be stopped in nor left behind in without touching what the run goes on
// to use. The run waits for the child in the one wait; when it gives up, the child is killed and
// reaped, and nothing of it is left.
#pragma once

#include <functional>
#include <string>

#include "system/file_ref.h"
#include "system/wait.h"

namespace tavrok {

enum class ChildEnd {
    finished,     // the child ended by itself: `status` says how
    timed_out,    // the deadline came first: the child was killed
    stopped,      // a stop signal came first: the child was killed
    not_started,  // no child could be made: `error` says why
};

struct ChildOutcome {
    ChildEnd end = ChildEnd::not_started;
    std::string output;     // what the child wrote to its descriptor before its end or the deadline
    int exit_code = 0;      // once it finished by itself: its exit status
    int signal_number = 0;  // once it finished: the signal that ended it, or 0
    int error = 0;          // the errno of a child not started
};

// At most this much of a child's output is kept; the rest is read and dropped.
inline constexpr std::size_t child_output_limit = 64 * 1024;

// Runs `task` in a child process, handing it the write end of a pipe, and collects what it writes
// there until it ends, sleeping in the one wait (wait_for) until then, the deadline, or a stop
// signal. The child is a fork: call this only while the process has one thread. In the child the
// program's signals take their default action (reset_signals_in_child), so a stop signal sent to
// the process group ends it too; it is killed when the run's process ends first
// (PR_SET_PDEATHSIG); its standard input and output are /dev/null and its standard error the run's.
// It ends with _exit, running none of the run's exit handlers: status 0 after the task, 1 when the
// task threw. The task must leave the descriptor open: the pipe's end is how the run learns that
// the child has ended. Whatever ends the wait, the child has been killed (if it was still running)
// and reaped when this returns. A wait that fails for want of memory throws std::bad_alloc.
ChildOutcome run_in_child(const std::function<void(FileRef fd)>& task, Deadline deadline);

}  // namespace tavrok
