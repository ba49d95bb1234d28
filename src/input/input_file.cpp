// Text files read forwards, field by field or line by line.
//
// The data lies in `storage[position, filled)`; when that runs out the next block is read with
// read(2). Each block is cut at its first Ctrl-Z (and nothing more is read after it), so the byte
// loops below test only for the end of the block. Looking ahead means looking at
// storage[position]; giving a byte back means not moving past it.
//
// NUL bytes are dropped by all three readers as if they were not there, also between a CR and the
// LF that belongs to it and between an LF and a CR that follows it. The rule "a CR directly after
// an LF" concerns an LF that is not part of a line end: such an LF is never the last byte a read
// consumes (every read ends at a line end, a comma, a blank, a quote or the end of the data), so
// the rule is tracked within one read.
#include "input/input_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/fatal_error.h"
#include "input/number_text.h"
#include "system/file_io.h"
#include "system/signals.h"
#include "system/wait.h"

namespace tavrok {
namespace {

constexpr std::size_t buffer_size = 256 * 1024;

constexpr char blank = ' ';
constexpr char tab = '\t';
constexpr char lf = '\n';
constexpr char cr = '\r';
constexpr char nul = '\0';
constexpr char comma = ',';
constexpr char quote = '"';
constexpr unsigned char ctrl_z = 26;

using StopTable = std::array<bool, 256>;

constexpr StopTable make_stops(std::initializer_list<char> bytes) {
    StopTable table{};
    for (const char b : bytes)
        table[static_cast<unsigned char>(b)] = true;
    return table;
}

// The bytes at which each reader's plain copying stops to look at them.
constexpr StopTable number_stops = make_stops({comma, blank, cr, lf, nul});
constexpr StopTable text_stops = make_stops({comma, cr, lf, nul});
constexpr StopTable quoted_stops = make_stops({quote, nul});
constexpr StopTable line_stops = make_stops({cr, lf, nul});

// Reads the next block; only called when the current one is used up. False when the data ended.
[[gnu::noinline]] bool refill(InputFile& file) {
    if (file.ended) return false;
    if ((file.fd.is_none() && file.source.view_at == nullptr) || file.ctrl_z_met) {
        file.ended = true;
        return false;
    }
    if (file.before_wait) {
        // Unless the look finds bytes or the end, the read may wait: what goes before a wait goes
        // now (a stop signal or a failed look is taken up by the wait below).
        const Waited now = wait_for(file.fd, events::readable, deadline_after_ms(0));
        if (now.end == WaitEnd::timed_out ||
            (now.end == WaitEnd::ready && !read_returns_at_once(now.revents)))
            file.before_wait();
    }
    std::size_t wanted = file.capacity;
    if (file.positional) {
        if (file.read_offset >= file.data_limit) {
            file.limit_met = true;
            file.ended = true;
            return false;
        }
        wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(wanted, file.data_limit - file.read_offset));
    }
    if (file.count_lines) {
        // The block about to be replaced: its line ends, and those before the record's start in
        // it, while it is still there.
        const std::string_view block(file.data, file.filled);
        if (file.record_mark != InputFile::no_mark) {
            file.lines_at_mark = file.lines_before_buffer;
            count_line_breaks(file.lines_at_mark, block.substr(0, file.record_mark));
            file.record_mark = InputFile::no_mark;
        }
        count_line_breaks(file.lines_before_buffer, block);
    }
    if (file.source.view_at != nullptr) {
        // Bytes held in memory already: the block is theirs, not a copy (and holds no Ctrl-Z,
        // which ends the data before it is held).
        throw_if_stopped();
        std::size_t count = 0;
        file.data = file.source.view_at(file.source.owner, file.read_offset, wanted, count);
        file.position = 0;
        file.filled = count;
        file.buffer_offset = file.read_offset;
        file.read_offset += count;
        if (count == 0) file.ended = true;
        return count != 0;
    }
    // A stop signal is seen at every block, so that even a long read of a large file ends soon
    // after it. A pipe or FIFO that gives its records slowly is waited for in the one wait (a
    // regular file is ready at once), which a stop signal ends the moment it comes.
    std::ptrdiff_t count;
    do {
        if (file.positional) {
            // Part of a regular file, which never makes a read wait.
            throw_if_stopped();
            count = read_at(file.fd, file.storage.get(), wanted, file.read_offset);
            continue;
        }
        const Waited waited = wait_for(file.fd, events::readable, std::nullopt);
        if (waited.end == WaitEnd::stopped) throw_if_stopped();
        if (waited.end == WaitEnd::failed) {
            stop_with_error(
                waited.error == ENOMEM ? messages::out_of_memory : messages::device_io_error,
                site::input_read);
        }
        count = read_some(file.fd, file.storage.get(), wanted);
    } while (count < 0 && errno == EINTR);
    // A read that fails is a fault of the device, unless memory ran out for it.
    if (count < 0) {
        stop_with_error(errno == ENOMEM ? messages::out_of_memory : messages::device_io_error,
                        site::input_read);
    }
    file.data = file.storage.get();
    file.position = 0;
    file.filled = static_cast<std::size_t>(count);
    file.buffer_offset = file.read_offset;
    file.read_offset += file.filled;
    if (const void* ctrl_z_at = std::memchr(file.data, ctrl_z, file.filled)) {
        file.filled = static_cast<std::size_t>(static_cast<const char*>(ctrl_z_at) - file.data);
        file.ctrl_z_met = true;
    }
    if (file.filled == 0) {
        file.ended = true;
        return false;
    }
    return true;
}

// The next block, with the rest of a line end whose CR ended the block before (lf_may_follow): its
// NULs and its LF, which may come in blocks of their own. False when the data ended.
[[gnu::noinline]] bool next_block(InputFile& file) {
    while (refill(file)) {
        if (!file.lf_may_follow) return true;
        while (file.position < file.filled && file.data[file.position] == nul)
            ++file.position;
        if (file.position == file.filled) continue;  // NULs alone: the LF may follow still
        file.lf_may_follow = false;
        if (file.data[file.position] == lf) ++file.position;
        if (file.position < file.filled) return true;
    }
    file.lf_may_follow = false;
    return false;
}

// True when a byte is left to look at: storage[position].
inline bool has_byte(InputFile& file) {
    return file.position < file.filled || next_block(file);
}

inline char current(const InputFile& file) {
    return file.data[file.position];
}

// Appends to `out` the bytes up to the next stop byte, leaving the position on it. Returns false
// when the data ends first. `copied` becomes true when at least one byte was appended.
inline bool copy_to_stop(InputFile& file, std::string& out, const StopTable& stops, bool& copied) {
    while (has_byte(file)) {
        const char* const bytes = file.data;
        const std::size_t start = file.position;
        const std::size_t end = file.filled;
        std::size_t at = start;
        while (at < end && !stops[static_cast<unsigned char>(bytes[at])])
            ++at;
        if (at != start) {
            out.append(bytes + start, at - start);
            copied = true;
        }
        file.position = at;
        if (at < end) return true;
    }
    return false;
}

// After a CR that ends a line: takes the LF that directly follows it (NULs between are dropped).
// When the block ends first, the next block is not read for it: the line is whole without it, and
// the reader may be waiting for the next line. next_block() takes the LF then.
void take_lf_of_line_end(InputFile& file) {
    for (;;) {
        if (file.position >= file.filled) {
            file.lf_may_follow = true;
            return;
        }
        const char c = current(file);
        if (c == nul) {
            ++file.position;
            continue;
        }
        if (c == lf) ++file.position;
        return;
    }
}

// Skips blanks (and NULs); the position stays on the first other byte.
void skip_blanks(InputFile& file) {
    while (has_byte(file) && (current(file) == blank || current(file) == nul))
        ++file.position;
}

// After a field's blank or closing quote and the blanks after it: a comma or a line end is
// consumed; any other byte is given back.
void take_separator_after_blanks(InputFile& file) {
    skip_blanks(file);
    if (!has_byte(file)) return;
    const char c = current(file);
    if (c == comma) {
        ++file.position;
    } else if (c == cr) {
        ++file.position;
        take_lf_of_line_end(file);
    }
}

// Drops the blanks at the end of text[start, size).
void trim_trailing_blanks(std::string& text, std::size_t start) {
    std::size_t size = text.size();
    while (size > start && text[size - 1] == blank)
        --size;
    text.resize(size);
}

// The rest of a quoted text field, after its opening quote.
void read_quoted_text(InputFile& file, std::string& out) {
    bool copied = false;
    while (copy_to_stop(file, out, quoted_stops, copied)) {
        const char c = current(file);
        ++file.position;
        if (c == quote) {
            take_separator_after_blanks(file);
            return;
        }
        // A NUL: dropped.
    }
    // The data ended inside the quotes: the text is delivered as read.
}

// The rest of a field after its leading blanks: copies its bytes to `out` up to the byte that
// ends it and returns that byte, consumed (a line end with its LF): a comma, a blank (number fields
// only) or a CR; 0 when the data ends. NULs are dropped; an LF not in a line end is kept in `out`
// when `keep_lf`, dropped otherwise, and a CR directly after it is dropped: the field goes on.
// Inlined into each reader so that its stop table and `keep_lf` fold into constants: as a call it
// made the batch record read about a quarter slower.
[[gnu::always_inline]] inline char copy_field(InputFile& file, std::string& out,
                                              const StopTable& stops, bool keep_lf, bool after_lf) {
    bool copied = false;
    while (copy_to_stop(file, out, stops, copied)) {
        if (copied) after_lf = false;
        copied = false;
        const char c = current(file);
        ++file.position;
        if (c == nul) continue;
        if (c == lf) {
            if (keep_lf) out.push_back(lf);
            after_lf = true;
            continue;
        }
        if (c == cr) {
            if (after_lf) {
                after_lf = false;
                continue;
            }
            take_lf_of_line_end(file);
        }
        return c;
    }
    return 0;
}

// The bytes a plain text field may begin with: none that the leading loop skips or drops, no quote
// and no CR.
constexpr StopTable not_plain_start = make_stops({blank, tab, lf, cr, nul, quote});

// The common text field, read straight from the buffer: it begins with an ordinary byte and ends,
// within the buffer, at a comma or at a CR with the byte after it in the buffer too and no NUL,
// with no LF or NUL before that. Such a field is its bytes up to the separator without their
// trailing blanks, exactly what the full reader delivers, and the separator (with the LF of a line
// end) is consumed. Any other field is left to the full reader, with nothing consumed: returns
// false.
inline bool plain_text_field(InputFile& file, std::string& out) {
    const char* const bytes = file.data;
    const std::size_t start = file.position;
    const std::size_t end = file.filled;
    if (start >= end || not_plain_start[static_cast<unsigned char>(bytes[start])]) return false;
    std::size_t at = start;
    while (at < end && !text_stops[static_cast<unsigned char>(bytes[at])])
        ++at;
    std::size_t next;
    if (at < end && bytes[at] == comma) {
        next = at + 1;
    } else if (at + 1 < end && bytes[at] == cr && bytes[at + 1] != nul) {
        next = bytes[at + 1] == lf ? at + 2 : at + 1;
    } else {
        return false;  // an LF or a NUL, a NUL after the CR, or the buffer ends first
    }
    std::size_t size = at - start;
    while (size > 0 && bytes[start + size - 1] == blank)
        --size;
    out.append(bytes + start, size);
    file.position = next;
    return true;
}

}  // namespace

InputFile input_file_from_fd(FileRef fd) {
    InputFile file;
    file.fd = fd;
    file.owned = Descriptor(fd);
    file.storage = std::make_unique_for_overwrite<char[]>(buffer_size);
    file.capacity = buffer_size;
    return file;
}

InputFile input_file_from_fd(FileRef fd, std::string_view already_read) {
    InputFile file = input_file_from_fd(fd);
    const std::size_t size = std::min(already_read.size(), file.capacity);
    if (size != 0) std::memcpy(file.storage.get(), already_read.data(), size);
    file.data = file.storage.get();
    file.filled = size;
    file.read_offset = size;
    if (const void* ctrl_z_at = std::memchr(file.storage.get(), ctrl_z, size)) {
        file.filled =
            static_cast<std::size_t>(static_cast<const char*>(ctrl_z_at) - file.storage.get());
        file.ctrl_z_met = true;
    }
    return file;
}

InputFile input_file_from_bytes(std::string_view bytes) {
    InputFile file;
    const void* ctrl_z_at =
        bytes.empty() ? nullptr : std::memchr(bytes.data(), ctrl_z, bytes.size());
    const std::size_t size =
        ctrl_z_at ? static_cast<std::size_t>(static_cast<const char*>(ctrl_z_at) - bytes.data())
                  : bytes.size();
    file.storage = std::make_unique_for_overwrite<char[]>(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(file.storage.get(), bytes.data(), size);
    file.data = file.storage.get();
    file.capacity = size;
    file.filled = size;
    file.read_offset = size;
    file.ctrl_z_met = ctrl_z_at != nullptr;
    return file;
}

InputFile input_file_at(FileRef fd, std::uint64_t offset, std::uint64_t limit,
                        std::size_t buffer_bytes) {
    InputFile file;
    file.fd = fd;
    file.positional = true;
    file.storage = std::make_unique_for_overwrite<char[]>(buffer_bytes);
    file.capacity = buffer_bytes;
    move_input_file(file, offset, limit);
    return file;
}

InputFile input_file_over(ByteSource source, std::uint64_t offset, std::uint64_t limit,
                          std::size_t buffer_bytes) {
    InputFile file;
    file.positional = true;
    file.source = source;
    file.capacity = buffer_bytes;  // the most a block takes of the source's bytes
    move_input_file(file, offset, limit);
    return file;
}

void move_input_file(InputFile& file, std::uint64_t offset, std::uint64_t limit) {
    file.position = 0;
    file.filled = 0;
    file.buffer_offset = offset;
    file.read_offset = offset;
    file.data_limit = limit;
    file.limit_met = false;
    file.ended = false;
    file.ctrl_z_met = false;
    file.lf_may_follow = false;
}

std::uint64_t line_ends_before_mark(const InputFile& file) {
    if (file.record_mark == InputFile::no_mark) return file.lines_at_mark.count;
    LineBreaks breaks = file.lines_before_buffer;
    count_line_breaks(breaks, std::string_view(file.data, file.record_mark));
    return breaks.count;
}

void close_input_file(InputFile& file) {
    // A reader of part of a file does not own its descriptor: it stays the caller's.
    (void)file.owned.close();  // a read-only file: nothing is lost if closing fails
    file.fd = FileRef();
    file.storage.reset();
    file.data = nullptr;
    file.capacity = 0;
    file.position = 0;
    file.filled = 0;
    file.ended = true;
}

bool at_end_of_file(InputFile& file) {
    return !has_byte(file);
}

double read_number_field(InputFile& file) {
    // Leading blanks are skipped; the data must not end before the first character.
    for (;;) {
        if (!has_byte(file)) stop_with_error(messages::input_past_end, site::field_past_end);
        const char c = current(file);
        if (c != blank && c != nul) break;
        ++file.position;
    }
    std::string& text = file.number_text;
    text.clear();
    // LFs are kept: the number rule skips them.
    if (copy_field(file, text, number_stops, true, false) == blank)
        take_separator_after_blanks(file);
    return number_from_text(text);
}

void read_text_field(InputFile& file, std::string& out) {
    out.clear();
    append_text_field(file, out);
}

void append_text_field(InputFile& file, std::string& out) {
    if (plain_text_field(file, out)) return;
    const std::size_t start = out.size();
    // Leading blanks and tabs are skipped, LFs not in a line end and CRs directly after them
    // dropped; the data must not end before the first character.
    bool after_lf = false;
    for (;;) {
        if (!has_byte(file)) stop_with_error(messages::input_past_end, site::field_past_end);
        const char c = current(file);
        if (c == blank || c == tab) {
            after_lf = false;
        } else if (c == lf) {
            after_lf = true;
        } else if (c == cr && after_lf) {
            after_lf = false;
        } else if (c != nul) {
            break;
        }
        ++file.position;
    }
    if (current(file) == quote) {
        ++file.position;
        read_quoted_text(file, out);
        return;
    }
    (void)copy_field(file, out, text_stops, false, after_lf);
    trim_trailing_blanks(out, start);
}

void read_text_line(InputFile& file, std::string& out) {
    out.clear();
    bool any = false;       // some byte other than a NUL was taken
    bool after_lf = false;  // the last byte taken was an LF
    bool copied = false;
    while (copy_to_stop(file, out, line_stops, copied)) {
        if (copied) {
            any = true;
            after_lf = false;
            copied = false;
        }
        const char c = current(file);
        ++file.position;
        if (c == nul) continue;
        any = true;
        if (c == lf) {  // kept in the text
            out.push_back(lf);
            after_lf = true;
            continue;
        }
        // A CR.
        if (after_lf) {  // a CR directly after an LF: kept, the line goes on
            out.push_back(cr);
            after_lf = false;
            continue;
        }
        take_lf_of_line_end(file);
        return;
    }
    if (!any && !copied) stop_with_error(messages::input_past_end, site::line_past_end);
}

}  // namespace tavrok
