// Work in a child process on Windows: none. There is no fork, and a process started anew would
// have none of the run's state to work with, so no child is made: the caller passes over what
// the child was to do (the datum choice goes on without fetching a grid from the network).
#include "system/child_task.h"

#include <cerrno>

namespace tavrok {

ChildOutcome run_in_child(const std::function<void(FileRef fd)>&, Deadline) {
    ChildOutcome outcome;
    outcome.end = ChildEnd::not_started;
    outcome.error = ENOSYS;
    return outcome;
}

}  // namespace tavrok
