#include "input/line_breaks.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "system/signals.h"

namespace tavrok {

void count_line_breaks(LineBreaks& breaks, std::string_view bytes) noexcept {
    if (bytes.empty()) return;
    // Every CR ends a line, and so does every LF that does not follow a CR. Written as one sum
    // over the bytes, so that the compiler can take many bytes at a time.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    std::uint64_t count = (b[0] == '\r') + (b[0] == '\n' && !breaks.after_cr);
    for (std::size_t i = 1; i < bytes.size(); ++i)
        count += static_cast<unsigned>(b[i] == '\r') +
                 static_cast<unsigned>(b[i] == '\n' && b[i - 1] != '\r');
    breaks.count += count;
    breaks.after_cr = b[bytes.size() - 1] == '\r';
}

std::optional<std::uint64_t> line_ends_in_file(int fd, std::uint64_t from,
                                               std::uint64_t to) noexcept {
    std::array<char, 16 * 1024> block;
    LineBreaks breaks;
    while (from < to) {
        if (pending_stop_signal() != 0) return std::nullopt;  // the run is ending anyway
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - from));
        const ssize_t got = ::pread(fd, block.data(), wanted, static_cast<off_t>(from));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        count_line_breaks(breaks, std::string_view(block.data(), static_cast<std::size_t>(got)));
        from += static_cast<std::uint64_t>(got);
    }
    return breaks.count;
}

}  // namespace tavrok
