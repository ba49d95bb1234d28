// Writing all of a buffer, the same on every system: over each side's write_now and the one wait.
#include "system/whole_write.h"

#include <cerrno>

#include "system/signals.h"
#include "system/wait.h"

namespace tavrok {

WriteResult write_whole(FileRef fd, std::string_view bytes, WriteWay way) {
    WriteResult result;
    while (result.written < bytes.size()) {
        const std::ptrdiff_t n = write_now(fd, bytes.substr(result.written), way);
        if (n > 0) {
            result.written += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            result.error = EIO;
            return result;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const Waited waited = wait_for(fd, events::writable, std::nullopt);
            if (waited.end == WaitEnd::failed) {
                result.error = waited.error;
                return result;
            }
        } else if (errno != EINTR) {
            result.error = errno;
            return result;
        }
        if (pending_stop_signal() != 0) {
            result.error = EINTR;
            return result;
        }
    }
    return result;
}

}  // namespace tavrok
