// The file field and line readers.
#include "input/input_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "input/number_text.h"
#include "raw_files.h"

namespace tavrok {
namespace {

using namespace std::string_literals;

enum class Op { number, text, line, at_end };

// One reader call and what it must give.
struct Step {
    Op op = Op::at_end;
    std::string text;  // text or line delivered
    double number = 0;
    bool at_end = false;
    bool fails = false;  // ends the run
    std::string message;
    FaultSite site{};
};

Step make_step(Op op) {
    Step step;
    step.op = op;
    return step;
}
Step N(double value) {
    Step step = make_step(Op::number);
    step.number = value;
    return step;
}
Step T(std::string text) {
    Step step = make_step(Op::text);
    step.text = std::move(text);
    return step;
}
Step L(std::string text) {
    Step step = make_step(Op::line);
    step.text = std::move(text);
    return step;
}
Step End(bool at_end) {
    Step step = make_step(Op::at_end);
    step.at_end = at_end;
    return step;
}
Step Fails(Op op, std::string_view message, FaultSite site) {
    Step step = make_step(op);
    step.fails = true;
    step.message = std::string(message);
    step.site = site;
    return step;
}
Step PastEnd(Op op) {
    return Fails(op, messages::input_past_end,
                 op == Op::line ? site::line_past_end : site::field_past_end);
}

std::string visible(std::string_view text) {
    std::string out = "|";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte >= 127) {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "|";
}

std::string describe_site(FaultSite site) {
    return std::to_string(site.segment) + ":" + std::to_string(site.offset);
}

std::string describe_error(const FatalError& error) {
    return "fails: " + std::string(error.message()) + " @" + describe_site(error.site());
}

std::string describe(const Step& step) {
    if (step.fails) {
        return "fails: " + step.message + " @" + describe_site(step.site);
    }
    switch (step.op) {
        case Op::number:
            return "number " + std::to_string(step.number) + " bits " +
                   std::to_string(std::bit_cast<std::uint64_t>(step.number));
        case Op::text:
            return "text " + visible(step.text);
        case Op::line:
            return "line " + visible(step.text);
        case Op::at_end:
            return step.at_end ? "at end" : "not at end";
    }
    return "?";
}

// Performs the step's call and describes what it gave, in the form of describe().
std::string perform(InputFile& file, const Step& step) {
    std::string out = "stale";
    try {
        switch (step.op) {
            case Op::number:
                return describe(N(read_number_field(file)));
            case Op::text:
                read_text_field(file, out);
                return describe(T(out));
            case Op::line:
                read_text_line(file, out);
                return describe(L(out));
            case Op::at_end:
                return describe(End(at_end_of_file(file)));
        }
    } catch (const FatalError& error) {
        return describe_error(error);
    }
    return "?";
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<Step> steps;
};

void run_steps(InputFile& file, const Case& c) {
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        // A failed read would end the run; the steps after it check that the file stays at
        // its end.
        EXPECT_EQ(perform(file, step), describe(step)) << c.name << ", step " << i + 1;
    }
}

const std::vector<Case>& number_field_cases() {
    static const std::vector<Case> cases = {
        {"commas and blanks",
         "16822.42, 20995.62, 507000, 176000\r\n",
         {N(16822.42), N(20995.62), N(507000), N(176000), End(true)}},
        {"blanks only",
         "17260.29 20762.94 383000 398000\r\n",
         {N(17260.29), N(20762.94), N(383000), N(398000), End(true)}},
        {"one per line",
         "16829.85\r\n20640.80\r\n325000\r\n176000\r\n",
         {N(16829.85), N(20640.80), N(325000), N(176000), End(true)}},
        {"blank comma blank", "1 , 2", {N(1), N(2), End(true)}},
        {"two blanks", "1  2", {N(1), N(2), End(true)}},
        {"blank then comma", "1 ,2,3", {N(1), N(2), N(3), End(true)}},
        {"blanks then line end", "1   \r\n2", {N(1), N(2), End(true)}},
        {"tab is no separator", "12\t34\r\n", {N(1234), End(true)}},
        {"empty line gives 0", "\r\n5\r\n", {N(0), N(5), End(true)}},
        {"empty line between", "1\r\n\r\n2", {N(1), N(0), N(2), End(true)}},
        {"empty field between commas", "1,,2", {N(1), N(0), N(2)}},
        {"LF-only lines run together", "12\n34\n", {N(1234), End(true)}},
        {"CR after LF dropped", "12\n\r34,5", {N(1234), N(5), End(true)}},
        {"LF CR LF", "12\n\r\n34,", {N(1234), End(true)}},
        {"LF, digit, CR", "1\n2\r3", {N(12), N(3), End(true)}},
        {"LF after blanks begins the next field", "1 \n2", {N(1), N(2), End(true)}},
        {"LF then blank", "  \n  5", {N(0), N(5), End(true)}},
        {"blanks only", "   ", {End(false), PastEnd(Op::number), End(true)}},
        {"nothing", "", {End(true), PastEnd(Op::number)}},
        {"blank and line end", " \r\n", {N(0), End(true)}},
        {"other character after blanks", "1 x,2", {N(1), N(0), N(2)}},
        {"quote is ordinary", "5\"6\" 7", {N(5), N(7)}},
        {"exponent after a blank", "-5 E3, 7", {N(-5), N(0), N(7)}},
        {"lone CR", "1\r2", {N(1), N(2), End(true)}},
        {"CR CR", "1\r\r2", {N(1), N(0), N(2)}},
        {"NULs dropped", "1,\0 2\0\r\0\n3"s, {N(1), N(2), N(3), End(true)}},
        {"NUL only", "\0"s, {End(false), PastEnd(Op::number)}},
        {"hexadecimal fields", "&H1F,&17", {N(31), N(15)}},
        {"Ctrl-Z ends the data", "1,5\x1A,6", {N(1), N(5), End(true), PastEnd(Op::number)}},
        {"Ctrl-Z right after a number",
         "7\x1A"
         "8",
         {N(7), End(true), PastEnd(Op::number)}},
        {"end inside a field", "12345", {N(12345), End(true), PastEnd(Op::number)}},
        {"overflow", "1D400,2", {Fails(Op::number, messages::overflow, site::number_overflow)}},
        {"type mismatch",
         "5.5%",
         {Fails(Op::number, messages::type_mismatch, site::number_type_mismatch)}},
        {"past end after the last number", "1 2", {N(1), N(2), PastEnd(Op::number)}},
    };
    return cases;
}

const std::vector<Case>& text_field_cases() {
    static const std::vector<Case> cases = {
        {"batch records",
         "N5130.25,W00007.50\r\nN5707.50,W00406.25\r\nN5000,E00130\r\n",
         {End(false), T("N5130.25"), T("W00007.50"), End(false), T("N5707.50"), T("W00406.25"),
          End(false), T("N5000"), T("E00130"), End(true), PastEnd(Op::text)}},
        {"third field begins the next record",
         "N5130.25,W00007.50,X\r\nN1,W2\r\n",
         {T("N5130.25"), T("W00007.50"), T("X"), T("N1"), T("W2"), End(true)}},
        {"blanks around", "  North field  \r\n", {T("North field"), End(true)}},
        {"quoted with blanks around", " \"a, b\" ,next\r\n", {T("a, b"), T("next"), End(true)}},
        {"quoted then more text", "\"abc\"def,ghi", {T("abc"), T("def"), T("ghi"), End(true)}},
        {"line ends inside quotes", "\"a\r\nb\"\r\nX", {T("a\r\nb"), T("X"), End(true)}},
        {"LF and CR inside quotes", "\"a\n\rb\",c", {T("a\n\rb"), T("c")}},
        {"quotes to the end of the data", "\"abc", {T("abc"), End(true), PastEnd(Op::text)}},
        {"blanks inside quotes kept", "\" a \",x", {T(" a "), T("x")}},
        {"empty quotes", "\"\",x", {T(""), T("x")}},
        {"quote not first", "ab\"cd\",x", {T("ab\"cd\""), T("x")}},
        {"quote after a blank", " b \"c\",x", {T("b \"c\""), T("x")}},
        {"quoted then blanks and line end", "\"x\"  \r\ny", {T("x"), T("y"), End(true)}},
        {"quoted then LF", "\"x\"\ny", {T("x"), T("y"), End(true)}},
        {"quoted then Ctrl-Z", "\"x\"  \x1A,y", {T("x"), End(true)}},
        {"tabs", "\t\t x\t,y", {T("x\t"), T("y")}},
        {"tab inside", "a\tb  ,c", {T("a\tb"), T("c")}},
        {"empty fields", ",,\r\n", {T(""), T(""), T(""), End(true)}},
        {"only a line end left",
         "A\r\n\r\n",
         {T("A"), End(false), T(""), End(true), PastEnd(Op::text)}},
        {"empty line after the last record",
         "N1,W2\r\n\r\n",
         {T("N1"), T("W2"), End(false), T(""), PastEnd(Op::text)}},
        {"LF-only lines", "N1,W2\nN3,W4\n", {T("N1"), T("W2N3"), T("W4"), End(true)}},
        {"CR after LF dropped", "ab\n\rcd,e", {T("abcd"), T("e")}},
        {"LF CR LF", "a\n\r\nb,c", {T("ab"), T("c")}},
        {"LF, letter, CR", "a\nb\rc,d", {T("ab"), T("c"), T("d"), End(true)}},
        {"LF, NUL, CR", "a\n\0\rb,c"s, {T("ab"), T("c")}},
        {"leading LF CR blank tab", "\n\r \tx,y", {T("x"), T("y")}},
        {"leading LF then quote", "\n\"a,b\",c", {T("a,b"), T("c")}},
        {"trailing LF", "a\n", {T("a"), End(true)}},
        {"NULs dropped", "\0N\0 5\0,\0W\r\0\nX"s, {T("N 5"), T("W"), T("X"), End(true)}},
        {"NUL in quotes", "\"a\0b\""s, {T("ab"), End(true)}},
        {"NULs only", "\0\0"s, {End(false), PastEnd(Op::text), End(true)}},
        {"Ctrl-Z with bytes after it",
         "N1,W2\r\n\x1A"
         "N3,W4\r\n",
         {T("N1"), T("W2"), End(true), PastEnd(Op::text)}},
        {"Ctrl-Z inside a field",
         "N51\x1A"
         "30,W1",
         {T("N51"), End(true), PastEnd(Op::text)}},
        {"end of data inside a field", "N5130", {T("N5130"), End(true), PastEnd(Op::text)}},
        {"trailing blanks before line end", "a  \r\n  b", {T("a"), T("b"), End(true)}},
        {"CR CR LF", "a\r\r\nb", {T("a"), T(""), T("b"), End(true)}},
        {"blanks and a line end", "   \r\n", {T(""), End(true)}},
        {"blanks and tabs only", "  \t ", {PastEnd(Op::text)}},
        {"blanks only before the end", "N1,   ", {T("N1"), End(false), PastEnd(Op::text)}},
    };
    return cases;
}

const std::vector<Case>& line_cases() {
    static const std::vector<Case> cases = {
        {"blanks kept", "  lead  \r\nnext\r\n", {L("  lead  "), L("next"), End(true)}},
        {"empty line", "\r\n", {End(false), L(""), End(true), PastEnd(Op::line)}},
        {"no line end", "abc", {L("abc"), End(true), PastEnd(Op::line)}},
        {"commas and quotes kept", "a,b \"c\" \r\n", {L("a,b \"c\" "), End(true)}},
        {"LF-only file", "ab\ncd\n", {L("ab\ncd\n"), End(true)}},
        {"LF-only lines up to a CR", "ab\ncd\r\nef", {L("ab\ncd"), L("ef"), End(true)}},
        {"CR after LF kept", "ab\n\rcd\r\n", {L("ab\n\rcd"), End(true)}},
        {"LF CR LF kept", "ab\n\r\ncd\r\n", {L("ab\n\r\ncd"), End(true)}},
        {"LF, letter, CR", "a\nb\rc", {L("a\nb"), L("c"), End(true)}},
        {"LF, NUL, CR", "a\n\0\rb\r"s, {L("a\n\rb"), End(true)}},
        {"lone CRs", "a\rb\r", {L("a"), L("b"), End(true)}},
        {"CR CR", "a\r\rb", {L("a"), L(""), L("b"), End(true)}},
        {"tabs kept", "\t x \r\n", {L("\t x "), End(true)}},
        {"NULs dropped", "a\0b\r\0\nc"s, {L("ab"), L("c"), End(true)}},
        {"a NUL is a byte left", "ab\r\n\0"s, {L("ab"), End(false), PastEnd(Op::line)}},
        {"Ctrl-Z inside a line",
         "abc\x1A"
         "def\r\n",
         {L("abc"), End(true), PastEnd(Op::line)}},
        {"Ctrl-Z first",
         "\x1A"
         "abc",
         {End(true), PastEnd(Op::line), PastEnd(Op::number)}},
        {"Ctrl-Z after a line end", "ab\r\n\x1A\r\n", {L("ab"), End(true)}},
        {"empty lines then text", "\r\n\r\nx", {L(""), L(""), L("x"), End(true)}},
    };
    return cases;
}

// Reads of different kinds one after the other: where each leaves the next.
const std::vector<Case>& mixed_cases() {
    static const std::vector<Case> cases = {
        {"a line after a number field starts after its comma (blanks before the comma passed "
         "over) or after the blanks that end it",
         "1  ,x\r\n2   rest\r\n3,  y",
         {N(1), L("x"), N(2), L("rest"), N(3), L("  y"), End(true)}},
        {"number field then line", "5\r\n", {N(5), End(true), PastEnd(Op::line)}},
        {"text field then line", "a,b\r\nc", {T("a"), L("b"), L("c")}},
        {"line after a number ended by a blank", "1 \r\nx", {N(1), L("x")}},
    };
    return cases;
}

std::vector<const Case*> all_cases() {
    std::vector<const Case*> all;
    for (const auto* list :
         {&number_field_cases(), &text_field_cases(), &line_cases(), &mixed_cases()}) {
        for (const auto& c : *list)
            all.push_back(&c);
    }
    return all;
}

// Every case of the four tables, on a file held in memory.
TEST(InputFileReads, EveryCaseInMemory) {
    for (const Case* c : all_cases()) {
        InputFile file = input_file_from_bytes(c->bytes);
        run_steps(file, *c);
    }
}

TEST(InputFileEnd, EmptyView) {
    InputFile file = input_file_from_bytes(std::string_view{});
    EXPECT_TRUE(at_end_of_file(file));
    EXPECT_THROW(read_number_field(file), FatalError);
}

TEST(InputFileEnd, AtEndMovesNothing) {
    InputFile file = input_file_from_bytes("\r\nx");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(at_end_of_file(file));
    std::string text;
    read_text_line(file, text);
    EXPECT_EQ(text, "");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(at_end_of_file(file));
    read_text_line(file, text);
    EXPECT_EQ(text, "x");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(at_end_of_file(file));
}

TEST(InputFileEnd, OnceEndedEveryReadMeetsTheEnd) {
    InputFile file = input_file_from_bytes(
        "a\x1A"
        "b");
    std::string text;
    read_text_line(file, text);
    EXPECT_EQ(text, "a");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(at_end_of_file(file));
        EXPECT_THROW(read_text_line(file, text), FatalError);
        EXPECT_THROW(read_text_field(file, text), FatalError);
        EXPECT_THROW(read_number_field(file), FatalError);
    }
}

TEST(InputFileLifecycle, CloseTwiceAndMove) {
    InputFile file = input_file_from_bytes("1,2");
    EXPECT_EQ(read_number_field(file), 1);
    InputFile moved = std::move(file);
    EXPECT_EQ(read_number_field(moved), 2);
    close_input_file(moved);
    close_input_file(moved);
    EXPECT_TRUE(at_end_of_file(moved));
    EXPECT_THROW(read_number_field(moved), FatalError);
    InputFile other = input_file_from_bytes("x");
    other = input_file_from_bytes("y");
    std::string text;
    read_text_field(other, text);
    EXPECT_EQ(text, "y");
}

TEST(InputFileLifecycle, OutputStringIsReplaced) {
    InputFile file = input_file_from_bytes("a,b\r\nlong line\r\n");
    std::string text = "previous contents";
    read_text_field(file, text);
    EXPECT_EQ(text, "a");
    read_text_field(file, text);
    EXPECT_EQ(text, "b");
    read_text_line(file, text);
    EXPECT_EQ(text, "long line");
}

// A scratch file that is removed again.
class ScratchFile {
  public:
    ScratchFile() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavrok_input_XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        ::close(fd);
        path_ = pattern;
    }
    ~ScratchFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

    void write(std::string_view bytes) const {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    InputFile open() const {
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0) throw std::runtime_error("open failed");
        return input_file_from_fd(raw_file(fd));
    }

  private:
    std::string path_;
};

std::size_t buffer_size() {
    InputFile file = input_file_from_fd(raw_file(::open("/dev/null", O_RDONLY)));
    return file.capacity;
}

TEST(InputFileDescriptor, ReadsTheWholeBufferSize) {
    EXPECT_EQ(buffer_size(), 256u * 1024u);
}

// Every table case, placed in a real file so that the buffer boundary falls before each of its
// bytes in turn: a filler line is read first, then the case's steps.
TEST(InputFileDescriptor, EveryCaseAcrossTheBufferBoundary) {
    const std::size_t boundary = buffer_size();
    ScratchFile scratch;
    for (const Case* c : all_cases()) {
        for (std::size_t split = 0; split <= c->bytes.size(); ++split) {
            const std::size_t filler = boundary - split - 2;
            scratch.write(std::string(filler, 'a') + "\r\n" + c->bytes);
            InputFile file = scratch.open();
            std::string line;
            read_text_line(file, line);
            ASSERT_EQ(line.size(), filler);
            SCOPED_TRACE("split " + std::to_string(split));
            run_steps(file, *c);
            if (HasFailure()) return;
        }
    }
}

std::string record_text(int i) {
    std::string lat = "N" + std::to_string(5000 + i % 900) + "." + std::to_string(10 + i % 90);
    std::string lon = (i % 3 == 0 ? "E" : "W") + std::to_string(100000 + i % 17999) + ".5";
    return lat + "," + lon;
}

TEST(InputFileDescriptor, ManyRecordsAcrossBufferBoundaries) {
    constexpr int record_count = 300000;
    std::string bytes;
    for (int i = 0; i < record_count; ++i) {
        bytes += record_text(i);
        bytes += "\r\n";
    }
    ASSERT_GT(bytes.size(), 20 * buffer_size());
    ScratchFile scratch;
    scratch.write(bytes);
    InputFile file = scratch.open();
    std::string lat, lon;
    int count = 0;
    while (!at_end_of_file(file)) {
        read_text_field(file, lat);
        read_text_field(file, lon);
        if (lat + "," + lon != record_text(count)) {
            FAIL() << "record " << count << ": " << lat << "," << lon;
        }
        ++count;
    }
    EXPECT_EQ(count, record_count);
    EXPECT_THROW(read_text_field(file, lat), FatalError);
}

TEST(InputFileDescriptor, CtrlZInALaterBlock) {
    const std::size_t boundary = buffer_size();
    ScratchFile scratch;
    std::string bytes(boundary + 10, 'x');
    bytes +=
        "\r\nmore\x1A"
        "never\r\n";
    scratch.write(bytes);
    InputFile file = scratch.open();
    std::string line;
    read_text_line(file, line);
    EXPECT_EQ(line.size(), boundary + 10);
    read_text_line(file, line);
    EXPECT_EQ(line, "more");
    EXPECT_TRUE(at_end_of_file(file));
    EXPECT_THROW(read_text_line(file, line), FatalError);
}

TEST(InputFileDescriptor, ShortReadsFromAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += record_text(i) + "\r\n";
    std::thread writer([&bytes, out = fds[1]] {
        for (std::size_t at = 0; at < bytes.size(); at += 7) {
            const std::size_t n = std::min<std::size_t>(7, bytes.size() - at);
            if (::write(out, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        ::close(out);
    });
    InputFile file = input_file_from_fd(raw_file(fds[0]));
    std::string lat, lon;
    int count = 0;
    while (!at_end_of_file(file)) {
        read_text_field(file, lat);
        read_text_field(file, lon);
        EXPECT_EQ(lat + "," + lon, record_text(count));
        ++count;
    }
    writer.join();
    EXPECT_EQ(count, 2000);
}

// A pipe whose writer has written a record up to its CR and waits: the record is delivered
// without waiting for the byte after the CR, and the reader's hook runs before the read that would
// wait. The hook (the writer here) then sends the LF of that line end and the next record; the LF
// is still dropped as part of the line end.
TEST(InputFileDescriptor, HookBeforeAReadThatWouldWait) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "a,b\r", 4), 4);
    InputFile file = input_file_from_fd(raw_file(fds[0]));
    std::vector<std::string> fed = {"\nc,d\r\n", ""};  // "": the writer closes its end
    int calls = 0;
    file.before_wait = [&] {
        ASSERT_LT(calls, 2);
        const std::string& bytes = fed[static_cast<std::size_t>(calls++)];
        if (bytes.empty()) {
            ::close(fds[1]);
        } else {
            ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()),
                      static_cast<ssize_t>(bytes.size()));
        }
    };
    std::string text;
    read_text_field(file, text);
    EXPECT_EQ(text, "a");
    read_text_field(file, text);
    EXPECT_EQ(text, "b");
    EXPECT_EQ(calls, 0);  // the record came whole without another read
    EXPECT_FALSE(at_end_of_file(file));
    EXPECT_EQ(calls, 1);
    read_text_field(file, text);
    EXPECT_EQ(text, "c");
    read_text_field(file, text);
    EXPECT_EQ(text, "d");
    EXPECT_TRUE(at_end_of_file(file));
    EXPECT_EQ(calls, 2);
}

TEST(InputFileDescriptor, ReadErrorEndsTheRun) {
    const int fd = ::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    InputFile file = input_file_from_fd(raw_file(fd));
    try {
        at_end_of_file(file);
        FAIL() << "reading a directory did not fail";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.message(), "Device I/O error");
        EXPECT_EQ(error.site(), site::input_read);
    }
}

TEST(InputFileDescriptor, EmptyFile) {
    ScratchFile scratch;
    InputFile file = scratch.open();
    EXPECT_TRUE(at_end_of_file(file));
    std::string text;
    EXPECT_THROW(read_text_line(file, text), FatalError);
}

// Bytes read from a pipe before the reader took it over (to test that it holds any) come first,
// under the same rules as the rest: a Ctrl-Z among them ends the data there.
TEST(InputFileDescriptor, BytesAlreadyReadComeFirst) {
    struct Row {
        std::string already_read;
        std::string rest;  // what the pipe still holds
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"N", "5130.25,W00007.50\r\nN5000,E00130\r\n", {"N5130.25,W00007.50", "N5000,E00130"}},
        {"\r", "\nnext\r\n", {"", "next"}},
        {"\x1A", "never read\r\n", {}},
        {"a\x1A", "never read\r\n", {"a"}},
        {"", "plain\r\n", {"plain"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.already_read + "|" + row.rest);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], row.rest.data(), row.rest.size()),
                  static_cast<ssize_t>(row.rest.size()));
        ::close(fds[1]);
        InputFile file = input_file_from_fd(raw_file(fds[0]), row.already_read);
        std::vector<std::string> lines;
        std::string line;
        while (!at_end_of_file(file)) {
            read_text_line(file, line);
            lines.push_back(line);
        }
        EXPECT_EQ(lines, row.lines);
    }
}

}  // namespace
}  // namespace tavrok
