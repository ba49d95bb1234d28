#include "input/line_breaks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "system/file_io.h"
#include "system/signals.h"

namespace tavrok {

namespace {

// Sixteen bytes at once, in the compiler's vector types (SSE2, NEON and the like, or plain words
// where there are none).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

}  // namespace

void count_line_breaks(LineBreaks& breaks, std::string_view bytes) noexcept {
    // Every CR ends a line, and so does every LF that does not follow a CR. The first byte alone,
    // then sixteen at a time, each compared with the byte before it too (a load one byte earlier),
    // the matches summed byte by byte (at most 2 a step, so that a byte's sum stays below 256 for
    // 127 steps), then the last few alone.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n == 0) return;
    std::uint64_t count = (b[0] == '\r') + (b[0] == '\n' && !breaks.after_cr);
    std::size_t i = 1;
    constexpr Bytes16 cr = {'\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r',
                            '\r', '\r', '\r', '\r', '\r', '\r', '\r', '\r'};
    constexpr Bytes16 lf = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                            '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
    while (i + 16 <= n) {
        Bytes16 sums = {};
        for (int step = 0; step < 127 && i + 16 <= n; ++step, i += 16) {
            Bytes16 here;
            Bytes16 before;
            std::memcpy(&here, b + i, 16);
            std::memcpy(&before, b + i - 1, 16);
            // A comparison gives all ones (-1) where it holds: subtracting it adds one.
            sums -= reinterpret_cast<Bytes16>(here == cr);
            sums -= reinterpret_cast<Bytes16>((here == lf) & ~(before == cr));
        }
        for (int lane = 0; lane < 16; ++lane)
            count += sums[lane];
    }
    for (; i < n; ++i)
        count += static_cast<std::uint64_t>(b[i] == '\r' || (b[i] == '\n' && b[i - 1] != '\r'));
    breaks.count += count;
    breaks.after_cr = b[n - 1] == '\r';
}

std::optional<std::uint64_t> line_ends_in_file(FileRef fd, std::uint64_t from,
                                               std::uint64_t to) noexcept {
    std::array<char, 16 * 1024> block;
    LineBreaks breaks;
    while (from < to) {
        if (pending_stop_signal() != 0) return std::nullopt;  // the run is ending anyway
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), to - from));
        const std::ptrdiff_t got = read_at(fd, block.data(), wanted, from);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        count_line_breaks(breaks, std::string_view(block.data(), static_cast<std::size_t>(got)));
        from += static_cast<std::uint64_t>(got);
    }
    return breaks.count;
}

}  // namespace tavrok
