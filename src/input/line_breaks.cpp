#include "input/line_breaks.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "system/signals.h"

namespace tavrok {

namespace {

constexpr std::uint64_t every_byte(unsigned char byte) {
    return 0x0101010101010101ULL * byte;
}

// The high bit of each byte of `word` that is `byte`, and no other bit (exactly: no carry runs
// from one byte into the next).
inline std::uint64_t bytes_that_are(std::uint64_t word, std::uint64_t byte) {
    constexpr std::uint64_t low7 = every_byte(0x7F);
    const std::uint64_t x = word ^ byte;  // 0 where the byte is
    return ~(((x & low7) + low7) | x | low7);
}

}  // namespace

// The sum of the eight bytes of `lanes`.
inline std::uint64_t sum_of_bytes(std::uint64_t lanes) {
    constexpr std::uint64_t low_bytes = 0x00FF00FF00FF00FFULL;
    const std::uint64_t pairs = (lanes & low_bytes) + ((lanes >> 8) & low_bytes);
    return (pairs * 0x0001000100010001ULL) >> 48;
}

void count_line_breaks(LineBreaks& breaks, std::string_view bytes) noexcept {
    // Every CR ends a line, and so does every LF that does not follow a CR. Eight bytes at a time:
    // the CRs and LFs of a word as the high bits of its bytes, each LF's cleared when the byte
    // before is a CR (the last byte of the word before, for the first), summed byte by byte (at
    // most 2 a word, so that a byte's sum stays below 256 for 127 words).
    constexpr std::uint64_t cr = every_byte('\r');
    constexpr std::uint64_t lf = every_byte('\n');
    constexpr std::uint64_t ones = every_byte(1);
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t count = 0;
    std::uint64_t cr_before = breaks.after_cr ? 0x80 : 0;  // at the first byte's high bit
    while (left >= 8) {
        std::uint64_t lanes = 0;
        for (int i = 0; i < 127 && left >= 8; ++i) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);  // in memory order, whatever the alignment
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
            const std::uint64_t crs = bytes_that_are(word, cr);
            const std::uint64_t lfs = bytes_that_are(word, lf) & ~((crs << 8) | cr_before);
            lanes += ((crs >> 7) & ones) + ((lfs >> 7) & ones);
            cr_before = (crs >> 56) & 0x80;
            at += 8;
            left -= 8;
        }
        count += sum_of_bytes(lanes);
    }
    bool after_cr = cr_before != 0;
    for (; left > 0; ++at, --left) {
        count += static_cast<std::uint64_t>(*at == '\r' || (*at == '\n' && !after_cr));
        after_cr = *at == '\r';
    }
    breaks.count += count;
    breaks.after_cr = after_cr;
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
