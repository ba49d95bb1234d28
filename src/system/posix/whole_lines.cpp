#include "system/whole_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "system/posix/descriptors.h"

namespace tavrok {

// The most bytes a pipe takes whole from one write: the figure the rest of the program uses.
static_assert(pipe_atomic_bytes == PIPE_BUF);

int cut_back_to_whole_line(FileRef file, WholeLines& lines) {
    const int fd = fd_of(file);
    if (!ends_mid_line(lines)) return 0;
    // The offset stands right after the last byte the file took, also in a file opened to append.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0) return errno;
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    const std::uint64_t unfinished = lines.written - lines.whole_end;
    const auto at = static_cast<std::uint64_t>(end);
    if (static_cast<std::uint64_t>(st.st_size) != at || unfinished > at) return 0;
    int result;
    do {
        result = ::ftruncate(fd, static_cast<off_t>(at - unfinished));
    } while (result != 0 && errno == EINTR);
    if (result != 0) return errno;
    lines.written = lines.whole_end;
    return 0;
}

}  // namespace tavrok
