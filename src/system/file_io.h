// Reading an open file and asking what it is, for every room that reads: the same calls whatever
// the operating system, which only the system room faces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "system/file_ref.h"

namespace tavrok {

// The standard streams, as the program was handed them.
inline constexpr FileRef standard_input = FileRef::from_system(0);
inline constexpr FileRef standard_output = FileRef::from_system(1);
inline constexpr FileRef standard_error = FileRef::from_system(2);

// One read of at most `size` bytes from where the file's offset stands, as read(2): the bytes
// read (0 at its end), or -1 with errno set (EINTR when a signal came first, EAGAIN when a file
// that does not block has nothing now).
std::ptrdiff_t read_some(FileRef fd, char* into, std::size_t size) noexcept;

// The same at `offset`, leaving the file's offset where it stands (pread).
std::ptrdiff_t read_at(FileRef fd, char* into, std::size_t size, std::uint64_t offset) noexcept;

// Whether the open file is a terminal.
bool is_terminal(FileRef fd) noexcept;

// Whether the open file is a regular file (false when that cannot be told).
bool is_regular_file(FileRef fd) noexcept;

// Where the file's offset stands; nothing when the file has none (a pipe) or it cannot be told.
std::optional<std::uint64_t> file_offset(FileRef fd) noexcept;

// Sets the file's offset; false when it cannot be set.
bool set_file_offset(FileRef fd, std::uint64_t offset) noexcept;

// The size of a regular file; nothing for any other file, or when it cannot be told.
std::optional<std::uint64_t> regular_file_size(FileRef fd) noexcept;

}  // namespace tavrok
