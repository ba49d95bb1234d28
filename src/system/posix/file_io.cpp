#include "system/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tavrok {

std::ptrdiff_t read_some(int fd, char* into, std::size_t size) noexcept {
    return ::read(fd, into, size);
}

std::ptrdiff_t read_at(int fd, char* into, std::size_t size, std::uint64_t offset) noexcept {
    return ::pread(fd, into, size, static_cast<off_t>(offset));
}

bool is_terminal(int fd) noexcept {
    return ::isatty(fd) != 0;
}

bool is_regular_file(int fd) noexcept {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::uint64_t> file_offset(int fd) noexcept {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    return static_cast<std::uint64_t>(at);
}

bool set_file_offset(int fd, std::uint64_t offset) noexcept {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<std::uint64_t> regular_file_size(int fd) noexcept {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace tavrok
