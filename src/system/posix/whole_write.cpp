#include "system/whole_write.h"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/posix/descriptors.h"
#include "system/signals.h"
#include "system/wait.h"

namespace tavrok {
namespace {

// Whether pwritev2 said that the file (or the kernel) has no writes that never wait.
bool no_nowait_writes(int error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

ssize_t write_handed_over(FileRef file, std::string_view bytes) {
    const int fd = fd_of(file);
    iovec piece{const_cast<char*>(bytes.data()), bytes.size()};
    const ssize_t n = ::pwritev2(fd, &piece, 1, -1, RWF_NOWAIT);
    if (n >= 0 || !no_nowait_writes(errno)) return n;
    // A look, without sleeping, whether the file takes bytes now: a pipe or FIFO that is ready has
    // room for PIPE_BUF bytes, which a write of no more then takes at once.
    const Waited ready = wait_for(file, events::writable, WaitClock::now());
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

std::ptrdiff_t write_now(FileRef file, std::string_view bytes, WriteWay way) {
    if (way == WriteWay::without_blocking) return write_handed_over(file, bytes);
    return ::write(fd_of(file), bytes.data(), bytes.size());
}

}  // namespace tavrok
