#include "system/whole_write.h"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/signals.h"
#include "system/wait.h"

namespace tavrok {
namespace {

// Whether pwritev2 said that the file (or the kernel) has no writes that never wait.
bool no_nowait_writes(int error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

ssize_t write_handed_over(int fd, std::string_view bytes) {
    iovec piece{const_cast<char*>(bytes.data()), bytes.size()};
    const ssize_t n = ::pwritev2(fd, &piece, 1, -1, RWF_NOWAIT);
    if (n >= 0 || !no_nowait_writes(errno)) return n;
    // A look, without sleeping, whether the file takes bytes now: a pipe or FIFO that is ready has
    // room for PIPE_BUF bytes, which a write of no more then takes at once.
    const Waited ready = wait_for(fd, events::writable, WaitClock::now());
    switch (ready.end) {
        case WaitEnd::ready:
            return ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), PIPE_BUF));
        case WaitEnd::timed_out:
            errno = EAGAIN;
            return -1;
        case WaitEnd::failed:
            errno = ready.error;
            return -1;
        case WaitEnd::stopped:
        case WaitEnd::signal:
            break;
    }
    errno = EINTR;
    return -1;
}

}  // namespace

std::ptrdiff_t write_now(int fd, std::string_view bytes, WriteWay way) {
    if (way == WriteWay::without_blocking) return write_handed_over(fd, bytes);
    return ::write(fd, bytes.data(), bytes.size());
}

}  // namespace tavrok
