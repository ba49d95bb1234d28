// Writing all of a buffer, as every output of the program does: the results file, the screen's
// plain lines and pictures. (The printer has a loop of its own, with a deadline.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/file_ref.h"

namespace tavrok {

// How a descriptor takes its writes.
enum class WriteWay : std::uint8_t {
    // write(2) as the file was opened: a regular file, or one the program opened without blocking.
    as_opened,
    // A stream handed over to the program (standard output that is a pipe, a FIFO, a terminal):
    // its open file is shared with other processes, so it stays blocking as it is, and each write
    // takes only what the stream takes at once, never waiting in the kernel.
    without_blocking,
};

// One write of what the file takes now, as write(2) does on a descriptor that does not block:
// bytes taken, or -1 with errno (EAGAIN: nothing can be taken now; EINTR: a stop signal has come).
// `without_blocking` writes with RWF_NOWAIT where the file supports it (a pipe, a socket), and
// elsewhere (a FIFO, a terminal) only when it is ready, at most PIPE_BUF bytes, which it then
// takes without waiting from a sole writer.
std::ptrdiff_t write_now(FileRef fd, std::string_view bytes, WriteWay way);

struct WriteResult {
    int error = 0;            // 0, or the errno of the fault; EINTR when a stop signal ended it
    std::size_t written = 0;  // bytes the file took
};

// Writes all of `bytes` to `fd`. A write that is cut short goes on with the rest; one interrupted
// by a signal goes on too, unless a stop signal is pending, which ends the write at once. While a
// file that does not block cannot take more (a pipe whose reader is slow), it waits in the one
// wait until it can, a stop signal ending that wait as well.
WriteResult write_whole(FileRef fd, std::string_view bytes, WriteWay way = WriteWay::as_opened);

}  // namespace tavrok
