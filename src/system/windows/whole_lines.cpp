#include "system/whole_lines.h"

#include <cerrno>

#include "system/windows/handles.h"

namespace tavrok {

int cut_back_to_whole_line(FileRef fd, WholeLines& lines) {
    if (!ends_mid_line(lines)) return 0;
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) return EBADF;
    // The file pointer stands right after the last byte the file took.
    LARGE_INTEGER end{};
    if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, &end, FILE_CURRENT))
        return errno_from_last_error();
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) return errno_from_last_error();
    const std::uint64_t unfinished = lines.written - lines.whole_end;
    const auto at = static_cast<std::uint64_t>(end.QuadPart);
    if (static_cast<std::uint64_t>(size.QuadPart) != at || unfinished > at) return 0;
    // The file ends where its pointer stands: it is cut there, and the pointer stays at the new
    // end (unlike ftruncate's, which leaves the offset where it was).
    LARGE_INTEGER cut{};
    cut.QuadPart = static_cast<LONGLONG>(at - unfinished);
    if (!::SetFilePointerEx(handle, cut, nullptr, FILE_BEGIN)) return errno_from_last_error();
    if (!::SetEndOfFile(handle)) {
        const int error = errno_from_last_error();
        (void)::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN);
        return error;
    }
    lines.written = lines.whole_end;
    return 0;
}

}  // namespace tavrok
