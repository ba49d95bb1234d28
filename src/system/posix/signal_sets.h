// The signals as the POSIX side of the system room handles them: those that ask the run to end,
// and those that a wait holds back besides them while it looks at the flags. Included by the
// POSIX side alone.
#pragma once

#include <signal.h>

#include <array>

namespace tavrok {

// The signals that ask the run to end.
inline constexpr std::array<int, 10> stop_signal_numbers{
    SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// The signals besides the stop signals that a wait holds back while it looks at the flags: a
// resize, a continue.
inline constexpr std::array<int, 2> other_signal_numbers{SIGWINCH, SIGCONT};

// The mask a thread keeps in storage the program's headers give it, whatever the system's type.
template <typename Storage>
sigset_t* as_signal_set(Storage& storage) {
    static_assert(sizeof(Storage) >= sizeof(sigset_t) && alignof(Storage) <= 8);
    return reinterpret_cast<sigset_t*>(storage.data());
}

}  // namespace tavrok
