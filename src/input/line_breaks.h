// Counting the lines of an input, to name the line a record begins on.
//
// A line ends at a CR (with the LF after it, if any), at an LF alone, or at a CR alone, as a text
// editor shows the lines of such a file; the line a byte is on is one more than the line ends
// before it. The count runs over the bytes in order, in pieces of any size.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "system/file_ref.h"

namespace tavrok {

struct LineBreaks {
    std::uint64_t count = 0;  // line ends in the bytes counted so far
    bool after_cr = false;    // the last byte counted was a CR (an LF next belongs to it)
};

// Counts the line ends in `bytes`, which follow those counted before.
void count_line_breaks(LineBreaks& breaks, std::string_view bytes) noexcept;

// The line ends of the open regular file `fd` between two of its offsets, read again (with
// pread, so that the descriptor's offset stays as it is); nothing when they cannot be read. Needs
// no memory from the heap: it tells where the record that ended a run begins, when memory has run
// out too.
std::optional<std::uint64_t> line_ends_in_file(FileRef fd, std::uint64_t from,
                                               std::uint64_t to) noexcept;

}  // namespace tavrok
