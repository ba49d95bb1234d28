// Fuzz target: arbitrary bytes read as an InputFile.
//
// The first byte picks the sequence of reader calls (two bits per call, repeating every four
// calls: 0 number field, 1 or 3 text field, 2 whole line); the other bytes are the file. Before
// each call the end-of-file test is made; the calls go on until it is true (after the first call)
// or a call ends the run.
// The file is read twice, held in memory and through a file descriptor (memfd), and each is
// compared with a plain byte-at-a-time model of the reading rules. Checked as well:
// - no byte at or after the first Ctrl-Z, and no NUL, is ever delivered; the delivered characters
//   appear in the file in the order delivered (a subsequence of the data);
// - without quotes in the file, a text field holds no CR, LF or comma, does not begin with a blank
//   or tab and does not end with a blank;
// - a CR in a whole line always follows an LF;
// - every successful read consumes at least one byte, at_end_of_file moves nothing, and after
//   "Input past end of file" the file is at its end;
// - number fields are never NaN or -0.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "input/input_file.h"
#include "input/number_text.h"

namespace {

using tavrok::FatalError;
using tavrok::FaultSite;
using tavrok::InputFile;

[[noreturn]] void broken(const char* what, std::string_view bytes) {
    std::fprintf(stderr, "invariant broken: %s; file of %zu bytes:", what, bytes.size());
    for (const char c : bytes)
        std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n");
    std::abort();
}

// The reading rules applied byte by byte from a string, NULs removed wherever a byte is looked
// at. Deliberately simple, as a reference for the buffered readers.
class Model {
  public:
    explicit Model(std::string_view bytes) : data_(bytes.substr(0, bytes.find('\x1A'))) {}

    bool at_end() const { return pos_ >= data_.size(); }

    double number_field() {
        int c;
        while ((c = peek()) == ' ')
            ++pos_;
        if (c < 0)
            tavrok::stop_with_error(tavrok::messages::input_past_end, tavrok::site::field_past_end);
        std::string text;
        bool after_lf = false;
        while ((c = peek()) >= 0) {
            ++pos_;
            if (c == ',') break;
            if (c == '\r') {
                if (after_lf) {
                    after_lf = false;
                    continue;
                }
                take_lf();
                break;
            }
            if (c == ' ') {
                while (peek() == ' ')
                    ++pos_;
                separator();
                break;
            }
            text.push_back(static_cast<char>(c));
            after_lf = c == '\n';
        }
        return tavrok::number_from_text(text);
    }

    std::string text_field() {
        int c;
        bool after_lf = false;
        for (;;) {
            c = peek();
            if (c < 0)
                tavrok::stop_with_error(tavrok::messages::input_past_end,
                                        tavrok::site::field_past_end);
            if (c == ' ' || c == '\t') {
                after_lf = false;
            } else if (c == '\n') {
                after_lf = true;
            } else if (c == '\r' && after_lf) {
                after_lf = false;
            } else {
                break;
            }
            ++pos_;
        }
        std::string out;
        if (c == '"') {
            ++pos_;
            while ((c = peek()) >= 0) {
                ++pos_;
                if (c == '"') {
                    while (peek() == ' ')
                        ++pos_;
                    separator();
                    break;
                }
                out.push_back(static_cast<char>(c));
            }
            return out;
        }
        while ((c = peek()) >= 0) {
            ++pos_;
            if (c == ',') break;
            if (c == '\n') {
                after_lf = true;
                continue;
            }
            if (c == '\r') {
                if (after_lf) {
                    after_lf = false;
                    continue;
                }
                take_lf();
                break;
            }
            out.push_back(static_cast<char>(c));
            after_lf = false;
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    }

    std::string line() {
        std::string out;
        bool any = false, after_lf = false;
        int c;
        while ((c = peek()) >= 0) {
            ++pos_;
            any = true;
            if (c == '\r') {
                if (after_lf) {
                    out.push_back('\r');
                    after_lf = false;
                    continue;
                }
                take_lf();
                return out;
            }
            out.push_back(static_cast<char>(c));
            after_lf = c == '\n';
        }
        if (!any)
            tavrok::stop_with_error(tavrok::messages::input_past_end, tavrok::site::line_past_end);
        return out;
    }

    const std::string& data() const { return data_; }

  private:
    // The next byte other than NUL (the NULs before it are consumed), or -1 at the end.
    int peek() {
        while (pos_ < data_.size() && data_[pos_] == '\0')
            ++pos_;
        return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_]) : -1;
    }
    void take_lf() {
        if (peek() == '\n') ++pos_;
    }
    void separator() {
        const int c = peek();
        if (c == ',') {
            ++pos_;
        } else if (c == '\r') {
            ++pos_;
            take_lf();
        }
    }

    std::string data_;
    std::size_t pos_ = 0;
};

// What one call gave: a text (fields and lines), a number, or a failure.
struct Result {
    std::string text;
    std::uint64_t number_bits = 0;
    bool failed = false;
    std::string message;
    FaultSite site{};

    bool operator==(const Result& other) const {
        return text == other.text && number_bits == other.number_bits && failed == other.failed &&
               message == other.message && site == other.site;
    }
};

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <class Call>
Result result_of(Call call) {
    Result result;
    try {
        call(result);
    } catch (const FatalError& error) {
        result.failed = true;
        result.message = error.message();
        result.site = error.site();
    }
    return result;
}

void check_delivered_in_order(const std::string& text, const std::string& data, std::size_t& cursor,
                              std::string_view bytes) {
    for (const char c : text) {
        if (c == '\0' || c == '\x1A') broken("a NUL or Ctrl-Z delivered", bytes);
        const std::size_t at = data.find(c, cursor);
        if (at == std::string::npos)
            broken("a byte delivered that the data does not hold there", bytes);
        cursor = at + 1;
    }
}

void run(InputFile& file, bool in_memory, std::uint8_t program, std::string_view bytes) {
    Model model(bytes);
    const bool has_quote = model.data().find('"') != std::string::npos;
    std::size_t cursor = 0;  // for the subsequence check
    const std::size_t limit = 4 * bytes.size() + 8;
    for (std::size_t call = 0; call < limit; ++call) {
        const std::size_t before = file.position;
        const bool end_before = tavrok::at_end_of_file(file);
        if (in_memory && file.position != before) broken("at_end_of_file moved", bytes);
        if (end_before != model.at_end()) broken("at_end_of_file differs from the model", bytes);
        if (end_before && call > 0) return;

        const unsigned op = (program >> (2 * (call % 4))) & 3u;
        Result got, want;
        if (op == 0) {
            got = result_of(
                [&](Result& r) { r.number_bits = bits_of(tavrok::read_number_field(file)); });
            want = result_of([&](Result& r) { r.number_bits = bits_of(model.number_field()); });
            if (!got.failed) {
                double value;
                std::memcpy(&value, &got.number_bits, sizeof value);
                if (std::isnan(value) || (value == 0 && std::signbit(value))) {
                    broken("a NaN or -0 number field", bytes);
                }
            }
        } else if (op == 1 || op == 3) {
            got = result_of([&](Result& r) { tavrok::read_text_field(file, r.text); });
            want = result_of([&](Result& r) { r.text = model.text_field(); });
            if (!got.failed && !has_quote) {
                const std::string& t = got.text;
                if (t.find_first_of("\r\n,") != std::string::npos)
                    broken("a line end or comma in a text field", bytes);
                if (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
                    broken("a leading blank", bytes);
                if (!t.empty() && t.back() == ' ') broken("a trailing blank", bytes);
            }
        } else {
            got = result_of([&](Result& r) { tavrok::read_text_line(file, r.text); });
            want = result_of([&](Result& r) { r.text = model.line(); });
            for (std::size_t i = 0; i < got.text.size(); ++i) {
                if (got.text[i] == '\r' && (i == 0 || got.text[i - 1] != '\n')) {
                    broken("a CR in a line not after an LF", bytes);
                }
            }
        }
        if (!(got == want)) broken("the reader differs from the model", bytes);
        check_delivered_in_order(got.text, model.data(), cursor, bytes);
        if (got.failed) {
            if (got.message == tavrok::messages::input_past_end && !tavrok::at_end_of_file(file)) {
                broken("Input past end of file while not at the end", bytes);
            }
            return;
        }
        if (in_memory && file.position <= before) broken("a read consumed nothing", bytes);
    }
    broken("the reads did not come to an end", bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t program = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    {
        InputFile file = tavrok::input_file_from_bytes(bytes);
        run(file, true, program, bytes);
    }

    const int fd = ::memfd_create("fuzz_readers", 0);
    if (fd < 0) return 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done != bytes.size() || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return 0;
    }
    InputFile file = tavrok::input_file_from_fd(tavrok::FileRef::from_system(fd));
    run(file, false, program, bytes);
    return 0;
}
