#include "system/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavrok {

int Descriptor::close() noexcept {
    if (fd_ < 0) return 0;
    // Linux releases the descriptor whatever close() reports, so it is never closed twice.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return errno;
    return 0;
}

Descriptor duplicate_descriptor(int fd) noexcept {
    return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
}

}  // namespace tavrok
