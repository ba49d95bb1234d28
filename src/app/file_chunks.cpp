// The batch loop over a regular file, read in chunks by many threads at once.
//
// Chunk k covers the file's bytes from origin + k x chunk_bytes on. Its reading begins at its
// start, the offset after the first CR (and the LF right after it) among its first chunk_bytes
// bytes, or at the chunk's end when they hold none; chunk 0 begins at the origin. It reads records
// until one begins at or after its `next`, the start of chunk k + 1 (worked out the same way), and
// notes where each record began. A reading reads no byte beyond next + chunk_overrun: a record
// that needs one is left unfinished.
//
// The main thread holds the true place: the start of the next record that the plain loop would
// read. It finds that place among the record starts of the chunk that holds it; from there on the
// chunk's lines are the plain loop's (a reading's records depend only on where it begins: the
// readers keep no state between records but their place, once the end of the data has been looked
// for, which takes the LF of a line end whose CR ended a block; and no Ctrl-Z lies before a true
// place).
// It writes them, takes the place where the chunk's reading stopped, and goes on: at the next
// chunk (the seam held), the end of the data, a fault (the run ends with it after those lines), or
// an unfinished record. Where the place is none of the chunk's record starts, or the record there
// was left unfinished, the main thread reads and lists the record itself and looks again.
//
// Workers take chunks in order while the ring has room: chunk k lives in ring[k % ring size]
// until the main thread has left it, which bounds memory with the size of a chunk's lines.
//
// Memory that runs out for a worker is no fault of the records: the chunk it was reading holds
// no record start, so the main thread reads all of it itself, after the chunks before it have
// been written, as the plain loop would (and ends the run there if memory is still short). A
// worker that cannot even set itself up leaves, and once every worker has left, the main thread
// reads the remaining chunks itself in the same way.
#include "app/file_chunks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "input/batch_record.h"
#include "system/signals.h"
#include "system/wait.h"

namespace tavrok {
namespace {

constexpr std::size_t max_chunks_in_flight = 32;
// Chunks in flight per worker: a worker that the system leaves waiting holds up the writer at its
// chunk, while the others read on this far ahead (two per worker were measurably slower on a
// loaded machine).
constexpr std::size_t chunks_per_worker = 4;
constexpr std::size_t seam_window = 1024;  // bytes read at a time to find a chunk's start

// The workers of a run on `threads` threads. The main thread's writing takes about one core in
// eight of the workers' converting, so it needs little of a core of its own on a few cores and a
// whole one on many: from eight threads on, it has one of every eight to itself (on 15 cores, 15
// workers beside it were measurably slower than 14, as the writer then waits for a core).
constexpr std::size_t chunk_workers(unsigned threads) {
    return threads - threads / 8;
}

// How a chunk's reading stopped, at the last of its record starts.
enum class ChunkEnd : std::uint8_t {
    seam,        // a record begins there, at or after the next chunk's start
    data_end,    // the data ends there
    fault,       // the record that begins there ends the run with `fault`
    unfinished,  // the record there was not read: past the overrun, or the chunk's lines were full
    astray,      // memory ran out for the chunk's reading: it holds no record, nor its end
};

// Each on cache lines of its own: workers write their chunks' vectors at every record, and a
// line shared with the next chunk's made every worker wait on the others' writes.
struct alignas(64) Chunk {
    std::size_t number = 0;   // which chunk of the file the slot holds
    std::uint64_t start = 0;  // where its reading began
    std::uint64_t next = 0;   // where the next chunk's begins (no_data_limit for the last)
    // The file offset of each record read, then where the reading stopped.
    std::vector<std::uint64_t> starts;
    std::string lines;                     // the listing lines of the records, each with CR LF
    std::vector<std::uint32_t> line_ends;  // where each record's line ends in `lines`
    ChunkEnd end = ChunkEnd::seam;
    // Unfinished where a line end's CR ended a block: its LF may follow (the reader's own state).
    bool lf_may_follow = false;
    std::exception_ptr fault;
    bool finished = false;  // the worker is done with it (guarded by ChunkRun::mutex_)
};

// The start of a chunk whose bytes begin at `nominal`: after the first CR among its first `span`
// bytes and the LF right after it, or nominal + span when there is none there. Any answer would
// do (the main thread checks every seam), so a failed read gives the latter too.
std::uint64_t chunk_start(int fd, std::uint64_t nominal, std::uint64_t span, char* window) {
    std::uint64_t at = nominal;
    const std::uint64_t end = nominal + span;
    while (at < end) {
        // One byte more than the span, for the LF after a CR at its last byte.
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(seam_window, end - at + 1));
        ssize_t got;
        do {
            got = ::pread(fd, window, wanted, static_cast<off_t>(at));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) break;
        const auto in_span = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(got), end - at));
        if (const void* cr = std::memchr(window, '\r', in_span)) {
            const auto i = static_cast<std::size_t>(static_cast<const char*>(cr) - window);
            const auto read = static_cast<std::size_t>(got);
            if (i + 1 == read && read == wanted) {
                // The CR is the window's last byte: read again from it, to see the byte after it.
                at += i;
                continue;
            }
            const bool lf = i + 1 < read && window[i + 1] == '\n';
            return at + i + 1 + (lf ? 1 : 0);
        }
        at += in_span;
    }
    return end;
}

// Writes lines [first, last) of the chunk.
void write_lines(Listing& listing, const Chunk& chunk, std::size_t first, std::size_t last) {
    if (first == last) return;
    const std::string_view lines = chunk.lines;
    std::size_t from = first == 0 ? 0 : chunk.line_ends[first - 1];
    if (!listing.to_printer) {
        // The results file alone takes them all at once: the same bytes as line by line.
        if (listing.to_results_file)
            write_output(listing.results_file,
                         lines.substr(from, chunk.line_ends[last - 1] - from));
        return;
    }
    for (std::size_t i = first; i < last; ++i) {
        const std::size_t to = chunk.line_ends[i];
        write_formatted_line(listing, lines.substr(from, to - from));
        from = to;
    }
}

// What one worker keeps from chunk to chunk.
struct WorkerState {
    RecordContext& context;  // the worker's own
    InputFile reader;
    BatchFields fields;
    std::unique_ptr<char[]> window;
};

class ChunkRun {
  public:
    ChunkRun(int fd, std::uint64_t origin, std::uint64_t size, const GridCalibration& calibration,
             const BatchPlan& plan, DatumShift* datum_shift)
        : fd_(fd),
          origin_(origin),
          calibration_(calibration),
          chunk_bytes_(std::max<std::size_t>(plan.chunk_bytes, 1)),
          overrun_(plan.chunk_overrun),
          lines_bytes_(std::max<std::size_t>(plan.chunk_lines_bytes, 1)),
          read_bytes_(std::max<std::size_t>(plan.chunk_read_bytes, 1)) {
        chunk_count_ = static_cast<std::size_t>((size - origin + chunk_bytes_ - 1) / chunk_bytes_);
        const std::size_t workers =
            std::clamp<std::size_t>(chunk_workers(plan.threads), 1, max_chunks_in_flight);
        ring_ = std::vector<Chunk>(
            std::clamp<std::size_t>(chunks_per_worker * workers + 2, 4, max_chunks_in_flight));
        threads_.reserve(workers);
        main_context_.datum_shift = datum_shift;
        // Each worker's own context, made here on this thread before any worker starts (a copy
        // that cannot be made ends the run before anything is read).
        if (datum_shift != nullptr) {
            shifts_.reserve(workers);
            for (std::size_t i = 0; i < workers; ++i)
                shifts_.push_back(copy_datum_shift(*datum_shift));
        }
        contexts_.resize(workers);
        for (std::size_t i = 0; i < shifts_.size(); ++i)
            contexts_[i].datum_shift = &shifts_[i];
        if (main_wakes_.fd < 0) return;  // no thread, then: the caller reads on its own
        try {
            const SignalsBlockedForThreads mask;
            for (std::size_t i = 0; i < workers; ++i)
                threads_.emplace_back([this, i] { work(contexts_[i]); });
        } catch (const std::system_error&) {
            // The system gives no more threads: the run goes on with those it gave.
        } catch (...) {
            stop();
            throw;
        }
    }

    ChunkRun(const ChunkRun&) = delete;
    ChunkRun& operator=(const ChunkRun&) = delete;
    ~ChunkRun() { stop(); }

    std::size_t workers() const { return threads_.size(); }

    // Writes every record's line in input order; see the file's head.
    void list_all(Listing& listing) {
        std::uint64_t place = origin_;
        InputFile own_reader;  // the main thread's, made when it first reads a record itself
        BatchFields fields;
        // The main thread's own record at `place`: false at the end of the data. With
        // `lf_may_follow`, a line end's LF at the place belongs to the line end before it.
        const auto list_one = [&](bool lf_may_follow = false) {
            if (!own_reader.positional) {
                own_reader = input_file_at(fd_, place, no_data_limit, read_bytes_);
            } else if (input_offset(own_reader) != place) {
                move_input_file(own_reader, place);
            }
            if (lf_may_follow) own_reader.lf_may_follow = true;
            if (at_end_of_file(own_reader)) return false;
            read_record_fields(own_reader, fields);
            listing.line.clear();
            list_record(fields.latitude, fields.longitude, calibration_, main_context_,
                        listing.line);
            write_formatted_line(listing, listing.line);
            // The place where the next record begins, as a reader started there sees it (and the
            // plain loop looks for the end here too).
            (void)at_end_of_file(own_reader);
            place = input_offset(own_reader);
            return true;
        };
        for (std::size_t k = 0;; ++k) {
            const Chunk& chunk = finished_chunk(k);
            std::size_t seen = 0;  // chunk.starts before it lie before the place
            while (place < chunk.next) {
                throw_if_stopped();
                const std::vector<std::uint64_t>& starts = chunk.starts;
                while (seen < starts.size() && starts[seen] < place)
                    ++seen;
                if (seen == starts.size() || starts[seen] != place) {
                    if (!list_one()) return;
                    continue;
                }
                // The chunk's reading is the true one from here on.
                const std::size_t last = starts.size() - 1;
                write_lines(listing, chunk, seen, last);
                place = starts[last];
                seen = last;
                switch (chunk.end) {
                    case ChunkEnd::seam:
                        break;
                    case ChunkEnd::data_end:
                        return;
                    case ChunkEnd::fault:
                        std::rethrow_exception(chunk.fault);
                    case ChunkEnd::unfinished:
                        if (!list_one(chunk.lf_may_follow)) return;
                        break;
                    case ChunkEnd::astray:  // holds no record start, so never met here
                        break;
                }
            }
            release(k);
        }
    }

  private:
    // The chunk k, once its worker is done with it (or the main thread has taken it, astray, with
    // no worker left). A stop signal ends the wait (Interrupted), and so does a worker's failure
    // other than memory, with that failure.
    const Chunk& finished_chunk(std::size_t k) {
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (failure_) std::rethrow_exception(failure_);
                Chunk& chunk = ring_[k % ring_.size()];
                if (chunk.finished && chunk.number == k) return chunk;
                if (workers_left_ == threads_.size() && next_chunk_ == k) {
                    // No worker is left to read it (nor any chunk after it): the main thread
                    // reads it itself. Its slot is free, as chunk k - ring size has been left.
                    next_chunk_ = k + 1;
                    char window[seam_window];
                    place_chunk(k, chunk, window);
                    go_astray(chunk);
                    chunk.number = k;
                    chunk.finished = true;
                    return chunk;
                }
                waiting_for_ = k;
            }
            // A wake-up rung after the look above leaves the waker readable: no sleep then.
            if (!sleep_until_woken(main_wakes_)) throw_if_stopped();
        }
    }

    // The main thread has left chunk k: its slot may take chunk k + ring size.
    void release(std::size_t k) {
        bool idle;
        {
            const std::lock_guard lock(mutex_);
            ring_[k % ring_.size()].finished = false;
            released_ = k + 1;
            idle = idle_workers_ != 0;
        }
        // One chunk's room: one worker's work. Waking no more keeps the main thread's time short.
        if (idle) room_.notify_one();
    }

    void work(RecordContext& context) {
        try {
            WorkerState state{context, {}, {}, {}};
            try {
                state.reader = input_file_at(fd_, 0, 0, read_bytes_);
                state.window = std::make_unique_for_overwrite<char[]>(seam_window);
            } catch (const std::bad_alloc&) {
                // This worker leaves; the others, or the main thread, read its share.
                {
                    const std::lock_guard lock(mutex_);
                    ++workers_left_;
                }
                wake(main_wakes_);
                return;
            }
            for (;;) {
                std::size_t k;
                {
                    std::unique_lock lock(mutex_);
                    ++idle_workers_;
                    room_.wait(lock, [&] {
                        return stopping_ || next_chunk_ == chunk_count_ ||
                               next_chunk_ < released_ + ring_.size();
                    });
                    --idle_workers_;
                    if (stopping_ || next_chunk_ == chunk_count_) return;
                    k = next_chunk_++;
                }
                Chunk& chunk = ring_[k % ring_.size()];
                try {
                    read_chunk(k, chunk, state);
                } catch (const std::bad_alloc&) {
                    go_astray(chunk);
                }
                bool wanted;
                {
                    const std::lock_guard lock(mutex_);
                    chunk.number = k;
                    chunk.finished = true;
                    wanted = waiting_for_ == k;
                }
                if (wanted) wake(main_wakes_);
            }
        } catch (...) {
            // Never across the thread: the main thread ends the run with it.
            {
                const std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            wake(main_wakes_);
        }
    }

    // Where chunk k's reading begins and where the next chunk's does, found through `window`.
    void place_chunk(std::size_t k, Chunk& chunk, char* window) const {
        const std::uint64_t nominal = origin_ + static_cast<std::uint64_t>(k) * chunk_bytes_;
        chunk.start = k == 0 ? origin_ : chunk_start(fd_, nominal, chunk_bytes_, window);
        chunk.next = k + 1 == chunk_count_
                         ? no_data_limit
                         : chunk_start(fd_, nominal + chunk_bytes_, chunk_bytes_, window);
    }

    // The chunk holds nothing read yet.
    static void empty_chunk(Chunk& chunk) noexcept {
        chunk.starts.clear();
        chunk.lines.clear();
        chunk.line_ends.clear();
        chunk.fault = nullptr;
        chunk.lf_may_follow = false;
    }

    // The chunk holds no record start: the main thread reads every record in it.
    static void go_astray(Chunk& chunk) noexcept {
        empty_chunk(chunk);
        chunk.end = ChunkEnd::astray;
    }

    // Reads and converts the records of chunk k. Everything the records raise stays in the chunk,
    // but memory that runs out (std::bad_alloc), which the caller sends astray.
    void read_chunk(std::size_t k, Chunk& chunk, WorkerState& state) {
        place_chunk(k, chunk, state.window.get());
        empty_chunk(chunk);
        InputFile& reader = state.reader;
        move_input_file(reader, chunk.start,
                        chunk.next == no_data_limit ? no_data_limit : chunk.next + overrun_);
        for (;;) {
            // Looking for the end first puts the place where a reader started there would be
            // (the LF of a line end whose CR ended a block is taken here).
            const std::uint64_t before = input_offset(reader);
            const bool lf_may_follow = reader.lf_may_follow;
            bool at_end = false;
            try {
                at_end = at_end_of_file(reader);
            } catch (const std::bad_alloc&) {
                throw;  // not the record's fault: see work()
            } catch (...) {
                chunk.fault = std::current_exception();
            }
            if (reader.limit_met) {
                // The limit, not the data, ended the look: the main thread goes on from before
                // it, in the reader's state there.
                chunk.starts.push_back(before);
                chunk.lf_may_follow = lf_may_follow;
                chunk.fault = nullptr;
                chunk.end = ChunkEnd::unfinished;
                return;
            }
            const std::uint64_t at = input_offset(reader);
            chunk.starts.push_back(at);
            if (chunk.fault) {
                chunk.end = ChunkEnd::fault;
                return;
            }
            if (at >= chunk.next) {
                chunk.end = ChunkEnd::seam;
                return;
            }
            if (at_end) {
                chunk.end = ChunkEnd::data_end;
                return;
            }
            if (chunk.lines.size() >= lines_bytes_ || stop_flag_.load(std::memory_order_relaxed)) {
                chunk.end = ChunkEnd::unfinished;
                return;
            }
            try {
                read_record_fields(reader, state.fields);
                if (!reader.limit_met) {
                    list_record(state.fields.latitude, state.fields.longitude, calibration_,
                                state.context, chunk.lines);
                }
            } catch (const std::bad_alloc&) {
                throw;  // not the record's fault: see work()
            } catch (...) {
                chunk.fault = std::current_exception();
            }
            if (reader.limit_met) {
                // The limit, not the data, ended what was read: nothing of this record counts.
                chunk.fault = nullptr;
                chunk.end = ChunkEnd::unfinished;
                return;
            }
            if (chunk.fault) {
                chunk.end = ChunkEnd::fault;
                return;
            }
            chunk.line_ends.push_back(static_cast<std::uint32_t>(chunk.lines.size()));
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            stop_flag_.store(true, std::memory_order_relaxed);
        }
        room_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

    const int fd_;
    const std::uint64_t origin_;  // where the data begins in the file
    const GridCalibration& calibration_;
    const std::size_t chunk_bytes_;
    const std::size_t overrun_;
    const std::size_t lines_bytes_;
    const std::size_t read_bytes_;
    std::size_t chunk_count_ = 0;
    std::vector<Chunk> ring_;
    std::vector<DatumShift> shifts_;       // the workers' own datum shifts, if any
    std::vector<RecordContext> contexts_;  // one per worker, each used by that worker alone
    RecordContext main_context_;           // the main thread's, for the records it reads itself
    std::vector<std::thread> threads_;
    Waker main_wakes_;  // rung when the chunk the main thread waits for is done

    // The state below changes from chunk to chunk; it stays off the cache lines of the fields
    // above, which every worker reads at every record.
    alignas(64) std::mutex mutex_;  // guards everything below but stop_flag_
    std::condition_variable room_;  // a chunk was released, or the run ends
    std::size_t next_chunk_ = 0;    // the next chunk a worker takes
    std::size_t released_ = 0;      // chunks before this are done with
    std::size_t waiting_for_ = 0;   // the chunk the main thread waits for
    std::size_t idle_workers_ = 0;  // workers waiting for room
    std::size_t workers_left_ = 0;  // workers that could not set themselves up, and left
    std::exception_ptr failure_;    // a worker's own failure, outside any record
    bool stopping_ = false;
    alignas(64) std::atomic<bool> stop_flag_{false};  // the same, for workers amid a chunk
};

}  // namespace

bool run_file_chunks(InputFile& input, const GridCalibration& calibration, Listing& listing,
                     const BatchPlan& plan, DatumShift* datum_shift) {
    struct stat st;
    const off_t origin = ::lseek(input.fd, 0, SEEK_CUR);
    if (::fstat(input.fd, &st) != 0 || origin < 0 || st.st_size <= origin) return false;
    ChunkRun run(input.fd, static_cast<std::uint64_t>(origin),
                 static_cast<std::uint64_t>(st.st_size), calibration, plan, datum_shift);
    if (run.workers() == 0) return false;
    run.list_all(listing);
    return true;
}

}  // namespace tavrok
