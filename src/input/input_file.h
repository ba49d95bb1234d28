// Text files read forwards, field by field or line by line.
//
// An InputFile is read strictly forwards through a large buffer, with one byte of look-ahead. Its
// data ends at the physical end of the file or at the first Ctrl-Z (byte 26), whichever comes
// first; the Ctrl-Z and whatever follows it are never delivered. A line end is a CR together with
// an LF that directly follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "input/line_breaks.h"
#include "system/descriptor.h"
#include "system/file_ref.h"

namespace tavrok {

// Where the readers end the run.
namespace site {
inline constexpr FaultSite field_past_end{segment::text_input, 0x0112};
inline constexpr FaultSite line_past_end{segment::text_input, 0x0130};
inline constexpr FaultSite input_read{segment::text_input, 0x0165};
}  // namespace site

inline constexpr std::uint64_t no_data_limit = std::numeric_limits<std::uint64_t>::max();

// Where a positional reader's bytes come from when they are not a file's (the bytes of a stream,
// held in memory while the batch loop reads them): `view_at` gives up to `most` of the bytes from
// `offset` on, as they lie in memory (`count` of them; 0 at the end of the data), which stay there
// while the reader's block holds them. It may wait for the bytes, and it may end the run
// (stop_with_error), as a read of a file does.
struct ByteSource {
    const char* (*view_at)(void* owner, std::uint64_t offset, std::size_t most,
                           std::size_t& count) = nullptr;
    void* owner = nullptr;
};

struct InputFile {
    FileRef fd;                       // the open file, or none for a file held in memory
    Descriptor owned;                 // fd, when it is this file's own (closed with it)
    std::unique_ptr<char[]> storage;  // the read buffer (or the bytes of a file in memory)
    const char* data = nullptr;       // the block being read: storage, or a source's own bytes
    std::size_t capacity = 0;         // size of the read buffer (the most a block holds)
    std::size_t position = 0;         // next byte to deliver, index into data
    std::size_t filled = 0;           // bytes of data that hold data
    bool ended = false;               // the data has ended (physical end or Ctrl-Z met)

    // A reader of part of a file (input_file_at): it reads with pread(2) from its own offset, so
    // that many of them can read one descriptor at once, and it never closes the descriptor. Or a
    // reader of part of a `source` (input_file_over), which is read the same way.
    bool positional = false;
    ByteSource source;                // input_file_over: where the bytes come from
    std::uint64_t buffer_offset = 0;  // the offset of data[0] (positional: in the file)
    std::uint64_t read_offset = 0;    // the offset of the next byte to read
    // Positional: no byte at or past this offset is read; the data ends there as if the file
    // did, and limit_met tells that it was the limit, not the file, that ended it.
    std::uint64_t data_limit = no_data_limit;
    bool limit_met = false;

    // Called before a read that would wait for the file (one that is not regular and has no byte
    // ready): the batch loop sends out every line listed so far, so that none waits with it. Empty
    // for no call.
    std::function<void()> before_wait;

    // The lines passed, for a reader whose bytes cannot be read again (a pipe's): when
    // count_lines is set, each block's line ends are counted before the next block replaces it.
    // record_mark is where the record being read began in the buffer (no_mark once its block has
    // gone; the line ends before it are then in lines_at_mark).
    static constexpr std::size_t no_mark = std::numeric_limits<std::size_t>::max();
    bool count_lines = false;
    LineBreaks lines_before_buffer;  // the line ends before data[0]
    std::size_t record_mark = no_mark;
    LineBreaks lines_at_mark;

    // Reader state (used only by input_file.cpp).
    bool ctrl_z_met = false;  // data holds the data up to a Ctrl-Z: nothing more is read
    // A line end's CR was the last byte of a block: an LF that begins the next block belongs to it.
    // (Looking for it at once would wait for the next byte before the line is delivered.)
    bool lf_may_follow = false;
    std::string number_text;  // the characters of the numeric field being read (reused)

    InputFile() = default;
    InputFile(InputFile&&) noexcept = default;
    InputFile& operator=(InputFile&&) noexcept = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
};

// Takes over an open file descriptor (closed with the InputFile).
InputFile input_file_from_fd(FileRef fd);

// The same for a descriptor from which `already_read` (at most one buffer's worth: the byte read to
// test a pipe, say) has been read: those bytes are delivered first.
InputFile input_file_from_fd(FileRef fd, std::string_view already_read);

// A file whose bytes are all given: for tests and fuzzing.
InputFile input_file_from_bytes(std::string_view bytes);

// A reader of the open file `fd` (which stays the caller's) from `offset` on, as if the file began
// there, with a buffer of `buffer_bytes` bytes; its data ends at the file's end, at a Ctrl-Z, or at
// `limit` (limit_met). Readers of one descriptor do not disturb each other.
InputFile input_file_at(FileRef fd, std::uint64_t offset, std::uint64_t limit,
                        std::size_t buffer_bytes);

// The same over `source`, whose data ends where it says or at `limit`.
InputFile input_file_over(ByteSource source, std::uint64_t offset, std::uint64_t limit,
                          std::size_t buffer_bytes);

// Moves a reader from input_file_at or input_file_over to `offset`, its buffer kept, with a new
// limit.
void move_input_file(InputFile& file, std::uint64_t offset, std::uint64_t limit = no_data_limit);

// The offset of the next byte a reader delivers: in the file for one from input_file_at, from the
// first byte the reader delivered otherwise. Once at_end_of_file has
// looked, it is where the next field's read begins: the LF of a line end whose CR ended a block
// has been taken by then, so that a reader started at that offset reads on the same way.
inline std::uint64_t input_offset(const InputFile& file) {
    return file.buffer_offset + file.position;
}

// Notes that a record begins at the next byte (count_lines), and the number of line ends before
// that record's first byte, once it has been marked.
inline void mark_record_start(InputFile& file) {
    file.record_mark = file.position;
}
std::uint64_t line_ends_before_mark(const InputFile& file);

// Closes the file; safe to call more than once.
void close_input_file(InputFile& file);

// True when the data has ended; false while any byte is left, a lone line end included.
// Moves nothing.
bool at_end_of_file(InputFile& file);

// One numeric field: leading blanks skipped; it ends at a comma, a blank, a line end or the end of
// the data, and its separator is consumed. The value is number_from_text of its characters.
double read_number_field(InputFile& file);

// One text field into `out` (replacing its contents): leading blanks and tabs skipped; it ends at a
// comma, a line end or the end of the data, and loses its trailing blanks. A quote as its first
// character starts a quoted text, which keeps everything up to the closing quote.
void read_text_field(InputFile& file, std::string& out);

// The same field appended to `out`, whose earlier contents stay as they are: a reader that packs
// many fields into one text.
void append_text_field(InputFile& file, std::string& out);

// One whole line into `out` (replacing its contents), up to its line end, which is consumed.
void read_text_line(InputFile& file, std::string& out);

}  // namespace tavrok
