// Files that never end in half a line: the results file and the printer, a regular file or a pipe.
//
// Such a file is written in whole lines where it can be: what goes out in one write ends at a
// line end, and the bytes after it wait for the next write. A write can still stop part of the
// way (a disk that fills up in the middle of it); the file is then cut back to the end of its
// last whole line. Only the run's own bytes are counted, never where in the file they began: the
// file may hold bytes from before the run (a file appended to, standard output handed over at an
// offset), and the cut is measured back from where the file's offset stands. A pipe cannot be
// cut back: it is written in pieces that it takes whole or not at all (pipe_piece), so that it
// never holds part of a line of a run that stops or fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/file_ref.h"

namespace tavrok {

// What the run wrote to a file, and where its last whole line ends.
struct WholeLines {
    std::uint64_t written = 0;    // the bytes the file took from the run
    std::uint64_t whole_end = 0;  // how many of them end at the last line end among them
};

// Notes the bytes the file took next, in order.
void note_taken(WholeLines& lines, std::string_view taken);

// True when the file ends in the middle of a line of the run's.
bool ends_mid_line(const WholeLines& lines);

// How many bytes of a full buffer go out now: those up to and including the last line end, or all
// of them when there is none (a line longer than any buffer).
std::size_t whole_line_part(std::string_view bytes);

// The bytes up to and including the last line end; none when there is no line end.
std::size_t complete_lines(std::string_view bytes);

// The most bytes a pipe takes whole or not at all from one write (POSIX's PIPE_BUF on Linux).
inline constexpr std::size_t pipe_atomic_bytes = 4096;

// How much of `bytes` goes to a pipe in one write: whole lines of PIPE_BUF bytes or fewer, which
// a pipe takes whole or not at all (a line longer than that goes in pieces of that size), or all
// of them when they are no more than PIPE_BUF bytes.
std::size_t pipe_piece(std::string_view bytes);

// Cuts a regular file that ends mid-line back to its last whole line: the bytes of the unfinished
// line are cut from where the file's offset stands after them, and only when they end the file
// (bytes after them, another writer's, are not the run's to cut: the file is then left as it is).
// An interrupted cut is made again. Returns 0, or the errno of the step that failed.
int cut_back_to_whole_line(FileRef fd, WholeLines& lines);

}  // namespace tavrok
