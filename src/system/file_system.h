// Files as the program sees them: names that match whatever their case, and buffered output that
// reports its faults in the program's own words.
//
// The program's file names come from an upper-cased command line, while the file system here tells
// case apart. A name is therefore resolved one component at a time: an existing entry of exactly
// that name wins; otherwise the first entry (in byte order) whose name matches it whatever the
// case; otherwise the component is kept as given, so that a new file gets the upper-case name. A
// folder that cannot be listed is never taken for a folder without the name: the run ends with
// the fault instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "system/descriptor.h"
#include "system/whole_lines.h"

namespace tavrok {

// Where file operations end the run.
namespace site {
inline constexpr FaultSite results_create{segment::files, 0x0010};
inline constexpr FaultSite results_write{segment::files, 0x0028};
inline constexpr FaultSite results_close{segment::files, 0x0040};
inline constexpr FaultSite input_open{segment::files, 0x0058};
inline constexpr FaultSite control_points_open{segment::files, 0x0070};
inline constexpr FaultSite name_lookup{segment::files, 0x0088};
inline constexpr FaultSite file_identity{segment::files, 0x00A0};
}  // namespace site

// The path to use for a name from the command line. A folder on the way that exists but cannot be
// listed, when the exact name is not in it, ends the run with its fault's message.
std::string resolve_path(std::string_view name);

// True when the file exists as a regular file with a length above zero. A regular file of length
// zero is deleted (so that no such file is left behind), unless its name is a symbolic link; an
// absent file is not created. A file whose state cannot be read (other than by not being there)
// ends the run with its fault's message at `site`.
bool file_found(const std::string& path, FaultSite site);

// What testing a file to read found.
enum class InputTest : std::uint8_t {
    found,         // it is open for reading
    not_found,     // absent, or it holds no byte
    folder,        // a folder, which is not read as a file
    not_readable,  // standard input, handed over open for writing only
};

// A file to read, tested and opened in one step.
struct OpenedInput {
    InputTest test = InputTest::not_found;
    FileRef fd;               // when found: the open file, for the caller to close
    std::string first_bytes;  // when found: bytes already read to test it, which come first
};

// Tests a file to read and opens it. A regular file is found when its length is above zero; one
// of length zero is deleted, unless the name is a symbolic link. A name that is not there is not
// found; one whose state cannot be read ends the run.
// Anything else that can be read (a pipe, a FIFO, a terminal) is found when a first byte can be
// read from it, which may mean waiting for a writer: that byte is kept in `first_bytes`. Such a
// file that ends before its first byte is not found, and never deleted. A file that exists but
// cannot be opened or read ends the run with its fault's message at `site`; a stop signal during
// the wait ends it too (Interrupted).
// A name of standard input itself (/dev/stdin, /dev/fd/0, /proc/self/fd/0, or a symbolic link to
// one of them) is not opened anew: descriptor 0 is read as it was handed over, from where it
// stands, as any filter reads it. A regular file there is found when a byte is left from its
// offset on, and nothing is deleted for it; standard input that was closed is not found.
OpenedInput open_input_file(const std::string& path, FaultSite site);

// Whether two files are one: `same`, or, when the identity of either could not be read, the errno
// of that failure in `error`, which is no answer at all (a guard treats it as "maybe the same").
struct SameFile {
    bool same = false;
    int error = 0;
};

// Whether both names are the same existing file on disk, through hard and symbolic links too. A
// name that is not there is a file of its own. The names are taken as given: resolve_path them
// first for names that differ in case.
SameFile same_file(const std::string& a, const std::string& b);

// Which file an open descriptor is, on disk.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file; a failure ends the run with its fault's message at `site`.
FileIdentity identity_of(FileRef fd, FaultSite site);

// True when both open descriptors are the same file (`>log 2>&1`, or both on one pipe); false
// when either cannot be told.
bool same_open_file(FileRef a, FileRef b);

// The message of a failed file operation, from its errno: "Disk full", "Path not found",
// "Permission denied", "Bad file name", "Device unavailable" (a FIFO without a reader, a device
// that is not there), "Too many files" (no descriptor left), "Out of memory" or "Device I/O
// error".
std::string_view file_fault_message(int error_number);

// Opens an existing file for reading; a failure ends the run with its fault's message, and a stop
// signal ends a wait in the open (a FIFO without a writer).
FileRef open_for_reading(const std::string& path, FaultSite site);

// A file written through a large buffer, one system call per buffer. Moving one moves its
// descriptor; assign only over a file that is closed.
struct OutputFile {
    Descriptor fd;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    FaultSite write_site = site::results_write;
    bool regular = false;  // a regular file: locked for the run, cut back when a write fails
    bool pipe = false;     // a pipe or FIFO: written in whole lines that it takes whole
    // Standard output as the program was handed it (fd is a duplicate of descriptor 1): never
    // emptied, unlocked before it is closed, and, when it is no regular file, written without
    // blocking (its open file is shared with other processes).
    bool handed_over = false;
    WholeLines lines;  // a regular file: what it took, and where its last whole line ends

    OutputFile() = default;
    OutputFile(OutputFile&&) noexcept = default;
    OutputFile& operator=(OutputFile&&) noexcept = default;
    ~OutputFile();
};

inline constexpr std::size_t output_buffer_size = 256 * 1024;

// What creating an output file came to.
struct CreatedOutput {
    enum class Outcome : std::uint8_t {
        created,   // `file` is open, empty
        in_use,    // another run holds it: left as it was
        an_input,  // it is the input `input` of the run: left as it was
    };
    Outcome outcome = Outcome::created;
    OutputFile file;
    std::size_t input = 0;
};

// Creates the file, replacing any file of that name. A stop signal that has arrived ends the run
// first. A regular file is opened without being emptied, compared with the run's open inputs
// (`inputs`: a file that is one of them is left as it was), locked for the run (an exclusive
// flock, without waiting: when another run holds the lock, the file is left as it was) and only
// then emptied. Anything else (a FIFO, a device) is opened without blocking, so a FIFO without a
// reader fails at once ("Device unavailable"). Any failure ends the run with its message.
// A name of the file standard output writes to (/dev/stdout, /dev/fd/1, or another name of that
// file) is not opened anew: the file is written through descriptor 1 as the program was handed
// it (`handed_over`), at its offset and in its append mode, compared and locked the same way but
// never emptied (the shell has emptied it for `>`; `>>` appends).
CreatedOutput create_output_file(const std::string& path, FaultSite create_site,
                                 FaultSite write_site, std::span<const FileIdentity> inputs = {});

// Whether the open file is the one standard output writes to (/dev/stdout, or a file that
// standard output is redirected to).
SameFile is_standard_output(const OutputFile& file);

// Whether the named file is the one standard output writes to (/dev/stdout, or the file that
// standard output is redirected to); a name that is not there is not.
SameFile is_standard_output(const std::string& path);

// Standard output as the program was handed it, for an output named `path` (the results file, the
// printer): a duplicate of descriptor 1 when the name leads to the file standard output writes
// to, which is then never opened anew; not open when the name is another file. `error` is the
// errno of a look or a duplicate that failed (a guard takes it for "maybe standard output").
struct HandedOutput {
    Descriptor fd;
    int error = 0;
};
HandedOutput take_standard_output(const std::string& path);

// Appends bytes. Whenever the buffer is full its whole lines go to the file; the part of a line
// after them stays for the next write. Bytes of a buffer's size or more go to the file at once,
// after what is buffered, without a copy.
void write_output(OutputFile& file, std::string_view bytes);

// Sends what is buffered to the file. A failure ends the run with its message: a regular file is
// first cut back to its last whole line (the bytes after its last line end), so that it never ends
// in half a line. A stop signal during a write that waits (a pipe whose reader is slow) ends the
// run by that signal, and a pipe whose reader has gone away (EPIPE) as SIGPIPE would
// (Interrupted with SIGPIPE): quietly.
void flush_output(OutputFile& file);

// Flushes and closes; safe to call on a closed file. A failure ends the run with its message.
void close_output(OutputFile& file);

// Closes without reporting anything: for the way out of a run that already failed. The whole lines
// still buffered are written (not waiting for a slow reader once a stop signal has arrived), and a
// regular file whose last write failed is cut back to its last whole line.
void close_output_quietly(OutputFile& file) noexcept;

}  // namespace tavrok
