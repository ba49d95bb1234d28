/*
 * Keeps no state of its own: read_some and set_file_offset move the offset that duplicates of a
 * descriptor share, while read_at leaves it where it stands.
 */
#include "system/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include "system/posix/descriptors.h"

namespace tavrok {

std::ptrdiff_t read_some(FileRef file, char* into, std::size_t size) noexcept {
    // One read, not repeated: it may bring fewer than `size` bytes, 0 at the end, or -1 with
    // errno, EINTR included.
    return ::read(fd_of(file), into, size);
}

std::ptrdiff_t read_at(FileRef file, char* into, std::size_t size, std::uint64_t offset) noexcept {
    return ::pread(fd_of(file), into, size, static_cast<off_t>(offset));
}

bool is_terminal(FileRef file) noexcept {
    return ::isatty(fd_of(file)) != 0;
}

bool is_regular_file(FileRef file) noexcept {
    const int fd = fd_of(file);
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::uint64_t> file_offset(FileRef file) noexcept {
    // Seeking by 0 moves nothing; a pipe cannot seek, so it gives nullopt.
    const off_t at = ::lseek(fd_of(file), 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    return static_cast<std::uint64_t>(at);
}

bool set_file_offset(FileRef file, std::uint64_t offset) noexcept {
    return ::lseek(fd_of(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<std::uint64_t> regular_file_size(FileRef file) noexcept {
    const int fd = fd_of(file);
    struct stat st {};
    // An empty regular file gives 0, not nullopt.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace tavrok
