// The bytes of a stream (a pipe, a FIFO, a terminal, or bytes in memory) as far as they have come,
// held in memory while the batch loop's threads read them, numbered from the first byte the run
// reads (offset 0).
//
// One thread reads the input (pull) and another may let bytes go (release_below). Any thread may
// copy the bytes that have come and are not let go (copy, count_line_ends): a byte below end()
// never changes, and end(), ended() and fault() are stored after the bytes, so that a thread that
// sees them sees the bytes too.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "input/input_file.h"
#include "input/line_breaks.h"
#include "system/file_ref.h"

namespace tavrok {

class StreamBytes {
  public:
    // Takes over what `input` has read and not yet delivered, and its descriptor for the rest
    // (none for bytes in memory, which are all there). The descriptor stays the input's.
    StreamBytes(InputFile& input, std::size_t segment_bytes);
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;

    // The offset after the last byte that has come.
    std::uint64_t end() const { return end_.load(std::memory_order_relaxed); }
    // The data ends at end(): the input's own end, or a Ctrl-Z (which is never stored).
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    // A read of the input failed at end(): a record that needs a byte there ends the run with it.
    std::exception_ptr fault() const {
        return faulted_.load(std::memory_order_acquire) ? fault_ : nullptr;
    }
    // Nothing more will come: the data ended, or a read failed.
    bool done() const { return ended() || faulted_.load(std::memory_order_acquire); }
    // The file whose bytes are still to come, or none.
    FileRef descriptor() const { return done() ? FileRef() : fd_; }

    // Reads what the input holds now, at most `most` bytes: when `known_ready` (a wait found the
    // descriptor ready), it reads at once, which may wait after a wait that could not tell
    // (read_returns_at_once); otherwise it looks first and reads only what the look found, without
    // waiting. Returns the bytes added (0 when nothing was there). A failed read is kept as
    // fault(), as the plain loop would meet it.
    std::size_t pull(bool known_ready, std::size_t most);

    // Copies up to `size` bytes from `offset` into `into`; returns how many (0 at end()). The bytes
    // must have come and not been let go.
    std::size_t copy(std::uint64_t offset, char* into, std::size_t size) const;
    // The bytes from `offset` on as they lie here, up to `most` of them and the end of their
    // segment: `count` of them (0 at end()). They stay there until they are let go.
    const char* view(std::uint64_t offset, std::size_t most, std::size_t& count) const;
    // Counts the line ends of the bytes [from, to), after those counted in `breaks`.
    void count_line_ends(LineBreaks& breaks, std::uint64_t from, std::uint64_t to) const;

    // The bytes below `offset` are no longer needed: whole segments of them are let go (kept for
    // the next bytes that come).
    void release_below(std::uint64_t offset);

  private:
    struct Segment {
        std::unique_ptr<char[]> owned;  // the storage, unless the bytes are the input's own
        const char* bytes = nullptr;
    };
    // The segment that holds `offset` (under mutex_), and the bytes of it from there.
    const char* find(std::uint64_t offset, std::size_t& available) const;
    char* tail_space(std::size_t& space);
    void fail(int error);  // a read of the input failed

    FileRef fd_;
    std::size_t segment_bytes_;
    std::atomic<std::uint64_t> end_{0};  // stored after the bytes: a thread that reads it sees them
    std::atomic<bool> ended_{false};
    std::exception_ptr fault_;  // set once, before faulted_
    std::atomic<bool> faulted_{false};

    mutable std::mutex mutex_;      // guards the deque of segments, not their bytes
    std::deque<Segment> segments_;  // segment i holds [(first_ + i) x segment_bytes_, ...)
    std::uint64_t first_ = 0;       // the number of the first segment kept
    char* tail_ = nullptr;          // the last segment's storage
    std::vector<std::unique_ptr<char[]>> spare_;  // let go, for the next bytes
};

}  // namespace tavrok
