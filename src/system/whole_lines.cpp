#include "system/whole_lines.h"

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
    if (bytes.size() <= pipe_atomic_bytes) return bytes.size();
    const std::size_t last = bytes.rfind('\n', pipe_atomic_bytes - 1);
    return last == std::string_view::npos ? pipe_atomic_bytes : last + 1;
}

}  // namespace tavrok
