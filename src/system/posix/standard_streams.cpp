#include "system/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "system/descriptor.h"
#include "system/posix/descriptors.h"

namespace tavrok {
namespace {

constexpr int standard_count = 3;

// Which standard descriptors were closed at start; set once, before any thread is started.
std::array<bool, standard_count> closed_at_start{};

}  // namespace

bool hold_standard_descriptors() noexcept {
    bool any_closed = false;
    for (int fd = 0; fd < standard_count; ++fd) {
        closed_at_start[fd] = ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
        any_closed = any_closed || closed_at_start[fd];
    }
    if (!any_closed) return true;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    Descriptor low_read = owner_of(ends[0]);
    Descriptor low_write = owner_of(ends[1]);
    // The pipe's ends may have taken closed numbers themselves: they move above 2 first.
    const Descriptor read_end = duplicate_descriptor(low_read.get());
    const Descriptor write_end = duplicate_descriptor(low_write.get());
    (void)low_read.close();
    (void)low_write.close();
    if (!read_end.is_open() || !write_end.is_open()) return false;
    bool held = true;
    for (int fd = 0; fd < standard_count; ++fd) {
        if (!closed_at_start[fd]) continue;
        // Standard input cannot read from the write end, nor can 1 and 2 write to the read end.
        const int stand_in = fd_of(fd == STDIN_FILENO ? write_end : read_end);
        held = held && ::dup3(stand_in, fd, O_CLOEXEC) == fd;
    }
    return held;
}

HandedStream handed_stream(FileRef file) noexcept {
    const int fd = fd_of(file);
    HandedStream stream;
    if (fd >= 0 && fd < standard_count && closed_at_start[fd]) return stream;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return stream;
    stream.open = true;
    // A descriptor of O_PATH can do neither.
    if ((flags & O_PATH) != 0) return stream;
    const int access = flags & O_ACCMODE;
    stream.readable = access == O_RDONLY || access == O_RDWR;
    stream.writable = access == O_WRONLY || access == O_RDWR;
    return stream;
}

}  // namespace tavrok
