// Counting the lines of an input: a CR, a CR LF and an LF alone each end one, whatever pieces the
// bytes come in.
#include "input/line_breaks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "raw_files.h"

namespace tavrok {
namespace {

// The count byte by byte, as the rule says.
std::uint64_t line_ends_one_by_one(std::string_view bytes) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        count += bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'));
    return count;
}

std::uint64_t counted(std::string_view bytes) {
    LineBreaks breaks;
    count_line_breaks(breaks, bytes);
    return breaks.count;
}

TEST(LineBreaks, EveryKindOfLineEnd) {
    const struct {
        std::string_view bytes;
        std::uint64_t line_ends;
    } rows[] = {
        {"", 0},
        {"N5130,W7.5", 0},
        {"a\r\nb\r\n", 2},
        {"a\nb\n", 2},
        {"a\rb\r", 2},
        {"\r\r\n\n\n\r", 5},  // CR, CR LF, LF, LF, CR
        {"\n\r", 2},          // an LF, then a CR: two
        {"a\r\n\r\nb\r\n\r\n\r\n\r\n\r\n\r\n\r\n", 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.bytes)));
        EXPECT_EQ(counted(row.bytes), row.line_ends);
        EXPECT_EQ(line_ends_one_by_one(row.bytes), row.line_ends);
    }
}

// Random bytes thick with CRs and LFs, counted in pieces cut anywhere (between a CR and its LF
// too): the same count as at once and as byte by byte.
TEST(LineBreaks, InPiecesCutAnywhere) {
    std::mt19937_64 rng(7);
    const char alphabet[] = {'\r', '\n', 'N', '5', ',', '\r', '\n', '\0'};
    for (int round = 0; round < 200; ++round) {
        std::string bytes(std::uniform_int_distribution<std::size_t>(0, 3000)(rng), ' ');
        for (char& b : bytes)
            b = alphabet[rng() % sizeof alphabet];
        const std::uint64_t expected = line_ends_one_by_one(bytes);
        ASSERT_EQ(counted(bytes), expected);
        LineBreaks breaks;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(rng() % 40, bytes.size() - at);
            count_line_breaks(breaks, std::string_view(bytes).substr(at, n));
            at += n;
        }
        ASSERT_EQ(breaks.count, expected);
    }
}

TEST(LineBreaks, InAFileBetweenTwoOffsets) {
    std::string name = testing::TempDir() + "tavrok-lines-XXXXXX";
    const int fd = ::mkstemp(name.data());
    ASSERT_GE(fd, 0);
    ::unlink(name.c_str());
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += i % 3 == 0 ? "N5130,W7.5\r\n" : i % 3 == 1 ? "N5130,W7.5\n" : "N5130,W7.5\r";
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(line_ends_in_file(raw_file(fd), 0, bytes.size()), std::optional<std::uint64_t>(5000));
    EXPECT_EQ(line_ends_in_file(raw_file(fd), 13, 40000),
              line_ends_one_by_one(std::string_view(bytes).substr(13, 40000 - 13)));
    EXPECT_EQ(line_ends_in_file(raw_file(fd), 7, 7), std::optional<std::uint64_t>(0));
    // Past its end the file cannot be read: no count.
    EXPECT_EQ(line_ends_in_file(raw_file(fd), 0, bytes.size() + 10), std::nullopt);
    ::close(fd);
}

}  // namespace
}  // namespace tavrok
