#include "system/whole_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tavrok {

void note_taken(WholeLines& lines, std::string_view taken) {
    if (const std::size_t last = taken.rfind('\n'); last != std::string_view::npos)
        lines.whole_end = lines.written + last + 1;
    lines.written += taken.size();
}

bool ends_mid_line(const WholeLines& lines) {
    return lines.whole_end < lines.written;
}

std::size_t whole_line_part(std::string_view bytes) {
    const std::size_t last = bytes.rfind('\n');
    return last == std::string_view::npos ? bytes.size() : last + 1;
}

std::size_t complete_lines(std::string_view bytes) {
    const std::size_t last = bytes.rfind('\n');
    return last == std::string_view::npos ? 0 : last + 1;
}

std::size_t pipe_piece(std::string_view bytes) {
    if (bytes.size() <= PIPE_BUF) return bytes.size();
    const std::size_t last = bytes.rfind('\n', PIPE_BUF - 1);
    return last == std::string_view::npos ? PIPE_BUF : last + 1;
}

int cut_back_to_whole_line(int fd, WholeLines& lines) {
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
