#include "system/terminal_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "system/posix/descriptors.h"
#include "system/signals.h"

namespace tavrok {
namespace {

// A description of the terminal of the program's own, opened anew by its name, so that it can be
// made non-blocking without changing the description the shell shares with the program. It must
// be the same terminal as `file`. Not open when the terminal has no name that opens.
Descriptor open_own_description(FileRef file) {
    const int fd = fd_of(file);
    std::array<char, 256> name{};
    if (::ttyname_r(fd, name.data(), name.size()) != 0) return Descriptor();
    Descriptor own = owner_of(::open(name.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat given {};
    struct stat opened {};
    if (!own.is_open() || ::fstat(fd, &given) != 0 || ::fstat(fd_of(own), &opened) != 0 ||
        given.st_rdev != opened.st_rdev || !S_ISCHR(opened.st_mode)) {
        return Descriptor();
    }
    return own;
}

}  // namespace

int open_terminal_output(TerminalOutput& out, FileRef fd) noexcept {
    out.device = open_own_description(fd);
    out.way = WriteWay::as_opened;
    if (!out.device.is_open()) {
        // Without a description of its own, the terminal as handed over, written only when it is
        // ready and never more than it then takes at once.
        out.device = duplicate_descriptor(fd);
        out.way = WriteWay::without_blocking;
        if (!out.device.is_open()) return errno;
    }
    out.capture = owner_of(::memfd_create("tavrok-screen", MFD_CLOEXEC));
    if (!out.capture.is_open()) return errno;
    out.taken = 0;
    return 0;
}

int capture_writes_of(const TerminalOutput& out, FileRef fd) noexcept {
    for (;;) {
        if (::dup2(fd_of(out.capture), fd_of(fd)) >= 0) return 0;
        if (errno != EINTR && errno != EBUSY) return errno;
    }
}

void take_captured(TerminalOutput& out) {
    const int fd = fd_of(out.capture);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) {
        out.lost = true;
        return;
    }
    const auto size = static_cast<std::size_t>(end);
    if (size <= out.taken) return;
    if (out.sent == out.pending.size()) {
        out.pending.clear();
        out.sent = 0;
    }
    const std::size_t at = out.pending.size();
    out.pending.resize(at + size - out.taken);
    std::size_t got = 0;
    while (got < size - out.taken) {
        const ssize_t n = ::pread(fd, out.pending.data() + at + got, size - out.taken - got,
                                  static_cast<off_t>(out.taken + got));
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    out.pending.resize(at + got);
    if (got < size - out.taken) out.lost = true;
    // Back to the start, so that the capture never grows; where that fails, the next take goes on
    // from here.
    out.taken = ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : size;
    // Emptied to free its pages; a capture that keeps them is no fault.
    if (out.taken == 0 && ::ftruncate(fd, 0) != 0) out.taken = 0;
}

}  // namespace tavrok
