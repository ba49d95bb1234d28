// The owner of a descriptor, and the tracker that keeps files in whole lines.
#include "system/whole_lines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "raw_files.h"
#include "scratch_folder.h"
#include "system/descriptor.h"

namespace tavrok {
namespace {

bool is_open_descriptor(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(Descriptor, HasOneOwnerAndClosesOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    const int fd = fds[0];
    {
        Descriptor first(raw_file(fd));
        Descriptor second(std::move(first));
        EXPECT_FALSE(first.is_open());
        EXPECT_EQ(second.get(), raw_file(fd));
        Descriptor third;
        third = std::move(second);
        EXPECT_FALSE(second.is_open());
        EXPECT_TRUE(is_open_descriptor(fd));
        EXPECT_EQ(third.close(), 0);
        EXPECT_FALSE(is_open_descriptor(fd));
        EXPECT_EQ(third.close(), 0);  // nothing held: nothing closed, no fault
    }
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    {
        Descriptor handed(raw_file(fds[0]));
        EXPECT_EQ(handed.release(), raw_file(fds[0]));
    }
    EXPECT_TRUE(is_open_descriptor(fds[0]));  // handed on: not closed by its old owner
    ::close(fds[0]);
}

TEST(WholeLines, WhereTheLastLineEnds) {
    struct Row {
        std::string_view bytes;
        std::size_t whole_part;      // what a full buffer sends
        std::size_t complete_lines;  // what a failed run still sends
    };
    const Row rows[] = {
        {"", 0, 0},           {"no line end", 11, 0},        {"one\r\n", 5, 5},
        {"one\r\ntwo", 5, 5}, {"one\r\ntwo\r\nthr", 10, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(whole_line_part(row.bytes), row.whole_part);
        EXPECT_EQ(complete_lines(row.bytes), row.complete_lines);
    }
    WholeLines lines;
    EXPECT_FALSE(ends_mid_line(lines));
    note_taken(lines, "ab\r\ncd");
    EXPECT_EQ(lines.written, 6u);
    EXPECT_EQ(lines.whole_end, 4u);
    EXPECT_TRUE(ends_mid_line(lines));
    note_taken(lines, "\r\n");
    EXPECT_FALSE(ends_mid_line(lines));
}

// A pipe's piece: all of a few bytes, else the whole lines among the first PIPE_BUF bytes, else
// PIPE_BUF bytes of a longer line.
TEST(WholeLines, APipesPiece) {
    std::string eighty;  // lines of 80 bytes, twice PIPE_BUF bytes of them
    for (std::size_t i = 0; i < 2 * PIPE_BUF / 80; ++i)
        eighty += std::string(78, 'a') + "\r\n";
    const std::string at_pipe_buf = std::string(PIPE_BUF - 1, 'b') + "\nc\n";
    const std::string past_pipe_buf = std::string(PIPE_BUF, 'd') + "\n";
    const std::string early_end = "e\n" + past_pipe_buf;
    struct Row {
        const char* what;
        std::string_view bytes;
        std::size_t piece;
    };
    const Row rows[] = {
        {"nothing", "", 0},
        {"a few bytes, a line end last", "one\r\n", 5},
        {"a few bytes, part of a line last", "one\r\ntw", 7},
        {"lines of 80 bytes", eighty, PIPE_BUF / 80 * 80},
        {"a line that ends with the PIPE_BUFth byte", at_pipe_buf, PIPE_BUF},
        {"a line longer than PIPE_BUF", past_pipe_buf, PIPE_BUF},
        {"a short line before a longer one", early_end, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(pipe_piece(row.bytes), row.piece);
    }
}

// The cut is measured back from where the file's offset stands, wherever the run's bytes began:
// what the file held before the run stays, and so do bytes that follow the run's (another writer
// of the same file), which leave the file as it is.
TEST(WholeLines, CutBackToTheLastWholeLine) {
    struct Row {
        const char* name;
        int flags;               // how the run's descriptor was opened
        off_t start;             // where the offset stands when the run begins
        std::string_view after;  // written by another writer once the run's bytes are in
        std::string_view expected;
    };
    const Row rows[] = {
        {"appended", O_WRONLY | O_APPEND, 0, "", "old\r\none\r\n"},
        {"at an offset", O_WRONLY, 5, "", "old\r\none\r\n"},
        {"others' bytes after", O_WRONLY | O_APPEND, 0, "theirs\r\n", "old\r\none\r\ntwtheirs\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScratchFolder folder;
        folder.make("listing.res", "old\r\n");
        const Descriptor fd(raw_file(::open((folder / "listing.res").c_str(), row.flags)));
        ASSERT_TRUE(fd.is_open());
        ASSERT_EQ(::lseek(raw_fd(fd.get()), row.start, SEEK_SET), row.start);
        WholeLines lines;
        const std::string_view taken = "one\r\ntw";
        ASSERT_EQ(::write(raw_fd(fd.get()), taken.data(), taken.size()),
                  static_cast<ssize_t>(taken.size()));
        note_taken(lines, taken);
        if (!row.after.empty()) {
            const Descriptor other(
                raw_file(::open((folder / "listing.res").c_str(), O_WRONLY | O_APPEND)));
            ASSERT_EQ(::write(raw_fd(other.get()), row.after.data(), row.after.size()),
                      static_cast<ssize_t>(row.after.size()));
        }
        EXPECT_EQ(cut_back_to_whole_line(fd.get(), lines), 0);
        EXPECT_EQ(folder.read("listing.res"), row.expected);
        EXPECT_EQ(cut_back_to_whole_line(fd.get(), lines), 0);  // nothing more to cut
        EXPECT_EQ(folder.read("listing.res"), row.expected);
    }
}

}  // namespace
}  // namespace tavrok
