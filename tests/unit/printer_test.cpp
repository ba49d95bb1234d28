#include "system/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "scratch_folder.h"

namespace tavrok {
namespace {

// A printer that is a scratch file; `sent()` reads back what reached it.
struct FilePrinter {
    std::string path;
    Printer printer;

    FilePrinter() {
        std::string name = testing::TempDir() + "tavrok-printer-XXXXXX";
        const int fd = ::mkstemp(name.data());
        ::close(fd);
        path = name;
        printer.device = path;
        printer.timeout = std::chrono::milliseconds(1000);
    }
    ~FilePrinter() { ::unlink(path.c_str()); }

    std::string sent() {
        printer_close(printer);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST(Printer, LineWidthRule) {
    const std::string a40(40, 'a'), b41(41, 'b'), c80(80, 'c'), d170(170, 'd');
    struct Row {
        const char* what;
        std::vector<std::string> texts;  // written with printer_write
        bool end_with_line = false;
        std::string expected;
    };
    const Row rows[] = {
        {"a text that fits follows on the same line", {a40, a40}, false, a40 + a40 + "\r\n"},
        {"a text longer than the rest of the line starts a new one",
         {a40, b41},
         false,
         a40 + "\r\n" + b41},
        {"an empty line takes any text",
         {d170},
         false,
         d170.substr(0, 80) + "\r\n" + d170.substr(80, 80) + "\r\n" + d170.substr(160)},
        {"80 printable bytes end the line at once", {c80}, true, c80 + "\r\n\r\n"},
        {"ESC and form feed take no column",
         {"\x1b@" + std::string(78, 'h')},
         true,
         "\x1b@" + std::string(78, 'h') + "\r\n"},
        {"a form feed goes out unchanged", {a40, "\f"}, false, a40 + "\f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FilePrinter p;
        for (std::size_t i = 0; i < row.texts.size(); ++i) {
            if (row.end_with_line && i + 1 == row.texts.size()) {
                printer_write_line(p.printer, row.texts[i]);
            } else {
                printer_write(p.printer, row.texts[i]);
            }
        }
        EXPECT_EQ(p.sent(), row.expected);
    }
}

TEST(Printer, FaultMessages) {
    struct Row {
        const char* device;
        std::string_view message;
    };
    const Row rows[] = {
        {"/dev/full", messages::out_of_paper},
        {"/nonexistent/lp0", messages::device_unavailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        Printer p;
        p.device = row.device;
        p.timeout = std::chrono::milliseconds(1000);
        try {
            printer_write_line(p, "line");
            printer_flush(p);
            ADD_FAILURE() << "no failure";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.message(), row.message);
        }
        EXPECT_TRUE(p.failed);
    }
}

// How a printer that is a pipe is reached.
enum class PrinterPipe {
    opened_fifo,       // TAVROK_PRINTER names a FIFO, which the printer opens
    handed_over_pipe,  // standard output handed over as a pipe
    handed_over_fifo,  // standard output handed over as a FIFO
};

[[noreturn]] void fail_in_child(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::_Exit(1);
}

// In a child process, as standard output may be the pipe (made as the FIFO `fifo` where one is
// needed): lines making up many times PIPE_BUF bytes (one of them longer than PIPE_BUF, in control
// bytes that take no column) go to a printer that is a pipe of one page, whose reader takes all
// the pipe holds at each read. A read then holds whole writes of the printer's (a write into the
// pipe and a read from it never overlap), never more than the page: every read must end at a line
// end (or be PIPE_BUF bytes of the long line), and every byte must arrive in order. Otherwise the
// child tells what came on standard error and exits with 1.
[[noreturn]] void exit_after_printing_into_a_pipe(PrinterPipe way, const std::string& fifo) {
    ::alarm(30);
    int read_end = -1;
    const std::string device = way == PrinterPipe::opened_fifo ? fifo : "/dev/stdout";
    if (way == PrinterPipe::handed_over_pipe) {
        int fds[2];
        if (::pipe(fds) != 0 || ::dup2(fds[1], STDOUT_FILENO) < 0) fail_in_child("no pipe");
        ::close(fds[1]);
        read_end = fds[0];
    } else {
        if (::mkfifo(fifo.c_str(), 0600) != 0) fail_in_child("no FIFO");
        read_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (read_end < 0 || ::fcntl(read_end, F_SETFL, 0) != 0) fail_in_child("no FIFO reader");
        if (way == PrinterPipe::handed_over_fifo) {
            const int write_end = ::open(fifo.c_str(), O_WRONLY);
            if (write_end < 0 || ::dup2(write_end, STDOUT_FILENO) < 0) fail_in_child("no FIFO");
            ::close(write_end);
        }
    }
    if (::fcntl(read_end, F_SETPIPE_SZ, PIPE_BUF) != PIPE_BUF) fail_in_child("no pipe of one page");
    // A FIFO that no one has open for writing reads as ended: the reader would leave before the
    // printer opens it. A writer of the test's own holds it open until the printer has closed it.
    int held_open = -1;
    if (way == PrinterPipe::opened_fifo) {
        held_open = ::open(fifo.c_str(), O_WRONLY);
        if (held_open < 0) fail_in_child("no FIFO writer");
    }

    std::vector<std::string> lines;
    for (int i = 0; i < 1500; ++i)
        lines.push_back("line " + std::to_string(i) +
                        std::string(static_cast<std::size_t>(i % 70), '.'));
    lines[700] = std::string(PIPE_BUF + 900, '\x1b');
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\r\n";

    std::string received;
    std::vector<std::size_t> reads;
    std::thread reader([&] {
        std::vector<char> buffer(16 * PIPE_BUF);
        for (;;) {
            const ssize_t n = ::read(read_end, buffer.data(), buffer.size());
            if (n <= 0) break;
            received.append(buffer.data(), static_cast<std::size_t>(n));
            reads.push_back(static_cast<std::size_t>(n));
        }
    });
    try {
        Printer printer = make_printer(device, std::chrono::milliseconds(10000));
        for (const std::string& line : lines)
            printer_write_line(printer, line);
        printer_close(printer);
    } catch (const FatalError& error) {
        fail_in_child("the printer failed: " + std::string(error.message()));
    }
    ::close(STDOUT_FILENO);  // the printer's end of a handed-over pipe is closed too
    if (held_open >= 0) ::close(held_open);
    reader.join();

    if (received != expected) {
        fail_in_child(std::to_string(received.size()) + " of " + std::to_string(expected.size()) +
                      " bytes arrived as sent");
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const std::string_view piece = std::string_view(received).substr(at, reads[i]);
        at += reads[i];
        const bool whole_lines = piece.size() <= PIPE_BUF && piece.back() == '\n';
        const bool part_of_a_long_line =
            piece.size() == PIPE_BUF && piece.find('\n') == std::string_view::npos;
        if (!whole_lines && !part_of_a_long_line) {
            fail_in_child("read " + std::to_string(i) + " of " + std::to_string(reads.size()) +
                          " took " + std::to_string(piece.size()) + " bytes, from byte " +
                          std::to_string(at - piece.size()) + ", ending inside a line");
        }
    }
    std::_Exit(0);
}

TEST(PrinterDeathTest, APipeTakesWholeLinesOfAtMostPipeBufBytes) {
    if (::sysconf(_SC_PAGESIZE) != PIPE_BUF) GTEST_SKIP() << "a pipe's page is not PIPE_BUF bytes";
    const struct {
        PrinterPipe way;
        const char* what;
    } rows[] = {
        {PrinterPipe::opened_fifo, "a FIFO the printer opens"},
        {PrinterPipe::handed_over_pipe, "standard output handed over as a pipe"},
        {PrinterPipe::handed_over_fifo, "standard output handed over as a FIFO"},
    };
    ScratchFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string fifo = folder / ("lp" + std::to_string(static_cast<int>(row.way)));
        EXPECT_EXIT(exit_after_printing_into_a_pipe(row.way, fifo), testing::ExitedWithCode(0), "");
    }
}

}  // namespace
}  // namespace tavrok
