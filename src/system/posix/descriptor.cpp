#include "system/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavrok {

int Descriptor::close() noexcept {
    if (file_.is_none()) return 0;
    // Linux releases the descriptor whatever close() reports, so it is never closed twice.
    if (::close(std::exchange(file_, FileRef()).system_number()) != 0 && errno != EINTR)
        return errno;
    return 0;
}

Descriptor duplicate_descriptor(FileRef file) noexcept {
    return Descriptor(FileRef::from_system(::fcntl(file.system_number(), F_DUPFD_CLOEXEC, 3)));
}

}  // namespace tavrok
