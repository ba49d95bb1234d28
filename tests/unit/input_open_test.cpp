// Testing and opening the batch input file; telling the results file on standard output.
#include "system/file_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/fatal_error.h"
#include "raw_files.h"
#include "scratch_folder.h"

namespace tavrok {
namespace {

namespace fs = std::filesystem;

constexpr FaultSite test_site{segment::files, 0x7FF0};

// Makes the file in the folder and gives its path.
std::string make_file(const ScratchFolder& folder, const std::string& name,
                      std::string_view bytes) {
    folder.make(name, bytes);
    return folder / name;
}

// Opens a FIFO for writing once its reader is there (a few seconds at most), writes the bytes and
// closes it; gives up when no reader comes, so that a test never hangs.
void write_to_fifo(const std::string& fifo, std::string_view bytes) {
    for (int i = 0; i < 500; ++i) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) < 0) ADD_FAILURE();
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // no reader yet (ENXIO)
    }
    ADD_FAILURE() << "no reader opened " << fifo;
}

std::string read_rest(int fd) {
    std::string bytes;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

TEST(OpenInputFile, RegularFiles) {
    ScratchFolder folder;
    const std::string points = make_file(folder, "points.txt", "N5130.25,W00007.50\r\n");
    OpenedInput opened = open_input_file(points, test_site);
    ASSERT_EQ(opened.test, InputTest::found);
    EXPECT_EQ(opened.first_bytes, "");  // nothing was read from a regular file
    EXPECT_EQ(read_rest(raw_fd(opened.fd)), "N5130.25,W00007.50\r\n");
    ::close(raw_fd(opened.fd));

    EXPECT_EQ(open_input_file((folder / "missing.txt"), test_site).test, InputTest::not_found);
    EXPECT_FALSE(fs::exists((folder / "missing.txt")));  // an absent file is not created

    const std::string empty = make_file(folder, "empty.txt", "");
    EXPECT_EQ(open_input_file(empty, test_site).test, InputTest::not_found);
    EXPECT_FALSE(fs::exists(empty));  // an empty file is deleted
}

// A link to an empty file is not found, and nothing is deleted through it (/dev/stdin is one).
TEST(OpenInputFile, LinkToAnEmptyFileIsNotDeleted) {
    ScratchFolder folder;
    const std::string empty = make_file(folder, "empty.txt", "");
    fs::create_symlink(empty, (folder / "link.txt"));
    EXPECT_EQ(open_input_file((folder / "link.txt"), test_site).test, InputTest::not_found);
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_TRUE(fs::is_symlink((folder / "link.txt")));
}

TEST(OpenInputFile, FolderIsToldApart) {
    ScratchFolder folder;
    fs::create_directory((folder / "data"));
    EXPECT_EQ(open_input_file((folder / "data"), test_site).test, InputTest::folder);
    EXPECT_TRUE(fs::is_directory((folder / "data")));
}

// A pipe is found when a first byte can be read; that byte is handed on, the rest stays in the
// pipe, and the descriptor blocks again for the reader.
TEST(OpenInputFile, PipeKeepsTheByteItWasTestedWith) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "N5000,E00130\r\n", 14), 14);
    ::close(fds[1]);
    OpenedInput opened = open_input_file("/proc/self/fd/" + std::to_string(fds[0]), test_site);
    ::close(fds[0]);
    ASSERT_EQ(opened.test, InputTest::found);
    EXPECT_EQ(opened.first_bytes, "N");
    EXPECT_EQ(::fcntl(raw_fd(opened.fd), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(read_rest(raw_fd(opened.fd)), "5000,E00130\r\n");
    ::close(raw_fd(opened.fd));
}

TEST(OpenInputFile, EmptyPipeIsNotFound) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    EXPECT_EQ(open_input_file("/proc/self/fd/" + std::to_string(fds[0]), test_site).test,
              InputTest::not_found);
    ::close(fds[0]);
    EXPECT_EQ(open_input_file("/dev/null", test_site).test, InputTest::not_found);
    EXPECT_TRUE(fs::exists("/dev/null"));
}

// A FIFO opens before its writer comes; the test waits for the writer's first byte.
TEST(OpenInputFile, FifoWaitsForItsWriter) {
    ScratchFolder folder;
    const std::string fifo = (folder / "positions");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        write_to_fifo(fifo, "N5200,W00100\r\n");
    });
    OpenedInput opened = open_input_file(fifo, test_site);
    writer.join();
    ASSERT_EQ(opened.test, InputTest::found);
    EXPECT_EQ(opened.first_bytes + read_rest(raw_fd(opened.fd)), "N5200,W00100\r\n");
    ::close(raw_fd(opened.fd));
    EXPECT_TRUE(fs::exists(fifo));
}

TEST(OpenInputFile, FifoWhoseWriterWritesNothingIsNotFoundAndStays) {
    ScratchFolder folder;
    const std::string fifo = (folder / "positions");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write_to_fifo(fifo, "");
    });
    EXPECT_EQ(open_input_file(fifo, test_site).test, InputTest::not_found);
    writer.join();
    EXPECT_TRUE(fs::exists(fifo));
}

// A file that is there but cannot be opened ends the run with its fault, at the caller's site.
TEST(OpenInputFile, UnreadableFileEndsTheRun) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file (the end-to-end test runs as nobody)";
    ScratchFolder folder;
    const std::string locked = make_file(folder, "locked.txt", "N5000,E00130\r\n");
    fs::permissions(locked, fs::perms::none);
    try {
        (void)open_input_file(locked, test_site);
        FAIL() << "an unreadable file was opened";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.message(), "Permission denied");
        EXPECT_EQ(error.site(), test_site);
    }
}

TEST(IsStandardOutput, TellsTheFileThatStandardOutputWritesTo) {
    ScratchFolder folder;
    const std::string results = (folder / "results.res");
    const std::string other = (folder / "other.res");
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    const int out = ::open(results.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out, 0);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    OutputFile same = create_output_file(results, test_site, test_site).file;
    OutputFile different = create_output_file(other, test_site, test_site).file;
    const bool same_is = is_standard_output(same).same;
    const bool different_is = is_standard_output(different).same;
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_TRUE(same_is);
    EXPECT_FALSE(different_is);
    EXPECT_FALSE(is_standard_output(OutputFile{}).same);
}

}  // namespace
}  // namespace tavrok
