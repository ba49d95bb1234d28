// The Windows side's readers at an offset (read_at), one for each open file the program reads so.
// Included by the Windows side alone.
//
// A read at an offset through a handle opened for synchronous reads moves the handle's file
// pointer, which read_some and file_offset use (and, for standard input, other processes too).
// So read_at never reads through the program's handle itself: it reads through a second handle of
// the same file (ReOpenFile), opened for overlapped reads, whose file pointer no one uses and
// whose reads the workers make in parallel, each at its own offset.
#pragma once

namespace tavrok {

// Closes the second handle of the open file `number`, if it has one: close_number calls it before
// the number is closed, so that a file opened later under the same number is never read through it.
void forget_positional_reader(int number) noexcept;

}  // namespace tavrok
