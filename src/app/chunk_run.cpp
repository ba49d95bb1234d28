// The batch loop on many threads, over chunks of a regular file or of a stream held in memory.
//
// Chunk k covers the input's bytes from its `begin` to its `bound`, where chunk k + 1 begins: for a
// regular file, origin + k x chunk_bytes on; for a stream, wherever its reader cut it. Its
// reading begins at its `start`, the offset after the first CR (and the LF right after it) from
// two bytes before its begin on (so that a chunk that begins right after a line end begins
// there), or at its bound when there is none; chunk 0 begins at the origin. It reads records until
// one begins at or after its bound, and notes where each record began. A reading reads no byte at
// or beyond the chunk's `limit` (the bound + chunk_overrun, and for a stream what had come when it
// was cut): a record that needs one is left unfinished.
//
// The main thread holds the true place: the start of the next record that the plain loop would
// read. It finds that place among the record starts of the chunk that holds it; from there on the
// chunk's lines are the plain loop's (a reading's records depend only on where it begins: the
// readers keep no state between records but their place, once the end of the data has been looked
// for, which takes the LF of a line end whose CR ended a block; and no Ctrl-Z lies before a true
// place). It writes them, takes the place where the chunk's reading stopped, and goes on: at the
// next chunk (the seam held), the end of the data, a fault (the run ends with it after those
// lines), or an unfinished record. Where the place is none of the chunk's record starts, or the
// record there was left unfinished, the main thread reads and lists the record itself and looks
// again.
//
// Workers take chunks in order while the ring has room: chunk k lives in ring[k % ring size]
// until the main thread has left it, which bounds memory with the size of a chunk's lines (and,
// for a stream, its bytes).
//
// A stream is read by a reader thread of the run (read_stream), as it comes and while the ring has
// room, and a chunk is cut once its bytes and cut_margin more have come. Only when the input has
// nothing more for the moment and every chunk cut has been written does it cut a chunk of what
// has come (whose last record, not yet whole, is left unfinished to the main thread); the main
// thread sends out every line it has written before each of its sleeps, and before it asks the
// reader for more bytes of a record it reads itself. So a record that comes alone is listed before
// the program waits for more, and a stream that comes fast is cut into whole chunks. A stream's
// bytes are let go once the main thread has left their chunk; their line ends are counted by the
// chunk's worker first, for the line of a record that ends the run later.
//
// Memory that runs out for a worker is no fault of the records: the chunk it was reading holds
// no record start, so the main thread reads all of it itself, after the chunks before it have
// been written, as the plain loop would (and ends the run there if memory is still short). A
// worker that cannot even set itself up leaves, and once every worker has left, the main thread
// reads the remaining chunks itself in the same way.
#include "app/chunk_run.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/stream_bytes.h"
#include "input/batch_record.h"
#include "input/line_breaks.h"
#include "system/file_io.h"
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
// A stream's chunk is cut once this much more than its bytes has come (or the chunk's overrun, if
// that is less), so that the record that crosses its end has come whole.
constexpr std::size_t cut_margin = 4096;

// The workers of a run on `threads` threads. The main thread's writing takes about one core in
// eight of the workers' converting, so it needs little of a core of its own on a few cores and a
// whole one on many: from eight threads on, it has one of every eight to itself (on 15 cores, 15
// workers beside it were measurably slower than 14, as the writer then waits for a core).
constexpr std::size_t chunk_workers(unsigned threads) {
    return threads - threads / 8;
}

// How a chunk's reading stopped, at the last of its record starts.
enum class ChunkEnd : std::uint8_t {
    seam,        // a record begins there, at or after the chunk's bound
    data_end,    // the data ends there
    fault,       // the record that begins there ends the run with `fault`
    unfinished,  // the record there was not read: past the limit, or the chunk's lines were full
    astray,      // memory ran out for the chunk's reading: it holds no record, nor its end
};

// Each on cache lines of its own: workers write their chunks' vectors at every record, and a
// line shared with the next chunk's made every worker wait on the others' writes.
struct alignas(64) Chunk {
    std::size_t number = 0;       // which chunk of the input the slot holds
    std::uint64_t begin = 0;      // where its bytes begin
    std::uint64_t bound = 0;      // where the next chunk's begin (no_data_limit for the last)
    std::uint64_t bytes_end = 0;  // where its own bytes end: the bound, or the data's end
    std::uint64_t limit = 0;      // no byte at or past it is read
    std::uint64_t start = 0;      // where its reading began
    // The offset of each record read, then where the reading stopped.
    std::vector<std::uint64_t> starts;
    std::string lines;                     // the listing lines of the records, each with CR LF
    std::vector<std::uint32_t> line_ends;  // where each record's line ends in `lines`
    ChunkEnd end = ChunkEnd::seam;
    // Unfinished where a line end's CR ended a block: its LF may follow (the reader's own state).
    bool lf_may_follow = false;
    std::exception_ptr fault;
    FailedRecord fault_record;  // the texts of the record of `fault`
    // A stream's: the line ends among its bytes, after those before it (counted by its worker).
    LineBreaks breaks;
    bool breaks_counted = false;
    bool finished = false;  // the worker is done with it (guarded by ChunkRun::mutex_)
};

// The start of a reading whose bytes begin at `from`: after the first CR among the bytes from
// `from` to `end` and the LF right after it, or `end` when there is none there. Any answer would
// do (the main thread checks every seam), so a failed read gives the latter too. `read(offset,
// into, size)` gives up to `size` bytes from `offset`, fewer only at the end of what there is.
template <typename Read>
std::uint64_t chunk_start(Read read, std::uint64_t from, std::uint64_t end, char* window) {
    std::uint64_t at = from;
    while (at < end) {
        // One byte more than the span, for the LF after a CR at its last byte.
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(seam_window, end - at + 1));
        const std::size_t got = read(at, window, wanted);
        if (got == 0) break;
        const auto in_span = static_cast<std::size_t>(std::min<std::uint64_t>(got, end - at));
        if (const void* cr = std::memchr(window, '\r', in_span)) {
            const auto i = static_cast<std::size_t>(static_cast<const char*>(cr) - window);
            if (i + 1 == got && got == wanted) {
                // The CR is the window's last byte: read again from it, to see the byte after it.
                at += i;
                continue;
            }
            const bool lf = i + 1 < got && window[i + 1] == '\n';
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

// Where a run's bytes come from: a regular file that every thread reads itself, or a stream that
// the main thread reads into memory.
struct ChunkInput {
    FileRef fd;  // the regular file, or none
    std::uint64_t origin = 0;
    std::uint64_t size = 0;
    StreamBytes* stream = nullptr;
};

class ChunkRun {
  public:
    ChunkRun(const ChunkInput& input, const GridCalibration& calibration, const BatchPlan& plan,
             DatumShift* datum_shift)
        : fd_(input.fd),
          origin_(input.origin),
          size_(input.size),
          stream_(input.stream),
          calibration_(calibration),
          chunk_bytes_(std::max<std::size_t>(plan.chunk_bytes, 1)),
          overrun_(plan.chunk_overrun),
          margin_(std::min(cut_margin, plan.chunk_overrun)),
          lines_bytes_(std::max<std::size_t>(plan.chunk_lines_bytes, 1)),
          read_bytes_(std::max<std::size_t>(plan.chunk_read_bytes, 1)),
          lines_as_they_come_(plan.lines_as_they_come) {
        if (stream_ == nullptr) {
            cut_count_ =
                static_cast<std::size_t>((size_ - origin_ + chunk_bytes_ - 1) / chunk_bytes_);
            all_cut_ = true;
        }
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
        if (main_wakes_.fd.is_none()) return;  // no thread, then: the caller reads on its own
        try {
            const SignalsBlockedForThreads mask;
            for (std::size_t i = 0; i < workers; ++i)
                threads_.emplace_back(
                    [this, i] { keep_faults([this, i] { work(contexts_[i]); }); });
            // A stream is read by a thread of its own, beside the workers.
            if (stream_ != nullptr && !threads_.empty()) {
                if (reader_wakes_.fd.is_none())
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_unavailable_try_again));
                reader_ = std::thread([this] { keep_faults([this] { read_stream(); }); });
            }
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

    // The workers started; none for a stream whose reader could not start.
    std::size_t workers() const {
        return stream_ != nullptr && !reader_.joinable() ? 0 : threads_.size();
    }

    // Writes every record's line in input order; see the file's head.
    void list_all(Listing& listing, FailedRecord* failed) {
        listing_ = &listing;
        std::uint64_t place = origin_;
        std::uint64_t records = 0;    // records listed so far
        const Chunk* here = nullptr;  // the chunk that holds the place
        InputFile own_reader;         // the main thread's, made when it first reads a record itself
        BatchFields fields;
        // The record that ends the run: its number, its line and its texts.
        const auto name_record = [&](std::uint64_t start, const FailedRecord& texts) {
            if (failed == nullptr) return;
            *failed = texts;
            failed->number = records + 1;
            failed->line = line_of(start, *here);
        };
        // The main thread's own record at `place`: false at the end of the data. With
        // `lf_may_follow`, a line end's LF at the place belongs to the line end before it.
        const auto list_one = [&](bool lf_may_follow = false) {
            if (!own_reader.positional) {
                own_reader = stream_ == nullptr
                                 ? input_file_at(fd_, place, no_data_limit, read_bytes_)
                                 : input_file_over({&view_for_main, this}, place, no_data_limit,
                                                   read_bytes_);
            } else if (input_offset(own_reader) != place) {
                move_input_file(own_reader, place);
            }
            if (lf_may_follow) own_reader.lf_may_follow = true;
            std::uint64_t start = place;
            try {
                if (at_end_of_file(own_reader)) return false;
                start = input_offset(own_reader);
                fields.longitude.clear();
                read_record_fields(own_reader, fields);
                listing.line.clear();
                list_record(fields.latitude, fields.longitude, calibration_, main_context_,
                            listing.line);
            } catch (const FatalError&) {
                FailedRecord texts;
                note_record_texts(texts, fields.latitude, fields.longitude);
                name_record(start, texts);
                throw;
            }
            write_formatted_line(listing, listing.line);
            ++records;
            // The place where the next record begins, as a reader started there sees it (and the
            // plain loop looks for the end here too).
            try {
                (void)at_end_of_file(own_reader);
            } catch (const FatalError&) {
                name_record(input_offset(own_reader), FailedRecord{});
                throw;
            }
            place = input_offset(own_reader);
            return true;
        };
        for (std::size_t k = 0;; ++k) {
            const Chunk& chunk = finished_chunk(k);
            here = &chunk;
            std::size_t seen = 0;  // chunk.starts before it lie before the place
            while (place < chunk.bound) {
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
                records += last - seen;
                place = starts[last];
                seen = last;
                switch (chunk.end) {
                    case ChunkEnd::seam:
                        break;
                    case ChunkEnd::data_end:
                        return;
                    case ChunkEnd::fault:
                        name_record(place, chunk.fault_record);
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
    // ---- Reading the bytes ----

    // Up to `size` bytes from `offset`, from the file or from what has come of the stream.
    std::size_t read_bytes(std::uint64_t offset, char* into, std::size_t size) const {
        if (stream_ != nullptr) {
            std::size_t got = 0;
            while (got < size) {
                const std::size_t n = stream_->copy(offset + got, into + got, size - got);
                if (n == 0) break;
                got += n;
            }
            return got;
        }
        std::ptrdiff_t got;
        do {
            got = read_at(fd_, into, size, offset);
        } while (got < 0 && errno == EINTR);
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }

    // A worker's reader of a stream: the bytes its chunk was cut with.
    static const char* view_for_worker(void* stream, std::uint64_t offset, std::size_t most,
                                       std::size_t& count) {
        return static_cast<const StreamBytes*>(stream)->view(offset, most, count);
    }

    // The main thread's reader of a stream: what has come, and when it reads on past that, what
    // the stream's reader reads next for it, while every line listed so far goes out.
    static const char* view_for_main(void* run, std::uint64_t offset, std::size_t most,
                                     std::size_t& count) {
        ChunkRun& self = *static_cast<ChunkRun*>(run);
        const StreamBytes& stream = *self.stream_;
        bool asked = false;
        for (;;) {
            // Looked at before the bytes: once the stream is done, every byte it had is there.
            const bool done = stream.done();
            if (const char* bytes = stream.view(offset, most, count); count != 0) {
                if (asked) self.main_wants_bytes(false);
                return bytes;
            }
            if (done) {
                if (const std::exception_ptr fault = stream.fault()) std::rethrow_exception(fault);
                return nullptr;
            }
            if (!asked) {
                // Every line listed so far goes out before the wait for more. Then asked, and
                // looked at again: bytes that came meanwhile are not slept through, and the
                // reader wakes this thread for those that come after.
                if (self.lines_as_they_come_) flush_listing(*self.listing_);
                self.main_wants_bytes(true);
                asked = true;
                continue;
            }
            if (!sleep_until_woken(self.main_wakes_)) throw_if_stopped();
            if (const std::exception_ptr failure = self.reader_failure())
                std::rethrow_exception(failure);
        }
    }

    // The main thread reads a record past what has come (or no longer): the stream's reader then
    // reads on for it, whatever room the chunks leave.
    void main_wants_bytes(bool wants) {
        bool ring;
        {
            const std::lock_guard lock(mutex_);
            if (main_wants_ == wants) return;
            main_wants_ = wants;
            if (wants) ++main_asks_;
            // A reader asleep on the input wakes when the bytes come: no need to ring it.
            ring = wants && reader_asleep_ && !reader_watches_input_;
        }
        if (ring) wake(reader_wakes_);
    }

    std::exception_ptr reader_failure() {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

    // The line chunk `here`'s record that begins at `offset` is on (0 when it cannot be told).
    std::uint64_t line_of(std::uint64_t offset, const Chunk& here) const {
        if (stream_ == nullptr) {
            const std::optional<std::uint64_t> before = line_ends_in_file(fd_, origin_, offset);
            return before ? *before + 1 : 0;
        }
        LineBreaks breaks = lines_before_;
        stream_->count_line_ends(breaks, here.begin, offset);
        return breaks.count + 1;
    }

    // ---- The stream's reader: cutting what comes into chunks ----

    // Chunk cut_count_ is [cut_begin_, bound), read up to `limit`; the last one when `bound` is
    // no_data_limit. Its slot is free: the ring had room for it.
    void cut(std::uint64_t bound, std::uint64_t limit) {
        Chunk& chunk = ring_[cut_count_ % ring_.size()];
        chunk.begin = cut_begin_;
        chunk.bound = bound;
        chunk.bytes_end = bound == no_data_limit ? stream_->end() : bound;
        chunk.limit = limit;
        if (bound != no_data_limit) cut_begin_ = bound;
        bool wanted;
        bool last;
        bool main_reads_it;
        {
            const std::lock_guard lock(mutex_);
            ++cut_count_;
            last = bound == no_data_limit;
            if (last) all_cut_ = true;
            // A worker waits for it, unless the ring has no room for it yet (a release wakes one
            // then); once the last is cut, every idle worker may go. With no worker left, the
            // main thread waits for it to read it itself.
            wanted = idle_workers_ != 0 && cut_count_ - 1 < released_ + ring_.size();
            main_reads_it = workers_left_ == threads_.size() && waiting_for_ == cut_count_ - 1;
        }
        if (last) {
            room_.notify_all();
        } else if (wanted) {
            room_.notify_one();
        }
        if (main_reads_it) wake(main_wakes_);
    }

    // The stream's reader: reads the input as it comes and cuts it into chunks, while the ring has
    // room for them (or the main thread reads a record on past what has come). A chunk is cut once
    // its bytes and the margin have come; with what has come, once the input has nothing more
    // for the moment and every chunk before has been written; the last once the data is done.
    void read_stream() {
        StreamBytes& stream = *stream_;
        bool input_ready = false;      // the last wait found the input readable
        bool read_may_wait = false;    // but could not tell that its read returns at once
        std::uint64_t served_ask = 0;  // the main thread's ask that bytes have come for
        for (;;) {
            bool room;
            bool idle;
            bool wants;
            std::uint64_t ask;
            {
                const std::lock_guard lock(mutex_);
                if (stopping_ || all_cut_) return;
                room = cut_count_ < released_ + ring_.size();
                idle = released_ == cut_count_;
                wants = main_wants_;
                ask = main_asks_;
            }
            const std::uint64_t end = stream.end();
            if (room) {
                const std::uint64_t bound = cut_begin_ + chunk_bytes_;
                if (end >= bound + margin_) {
                    const bool reaches_the_end = stream.ended() && bound + overrun_ >= end;
                    cut(bound, reaches_the_end ? no_data_limit : std::min(bound + overrun_, end));
                    continue;
                }
                if (stream.done()) {
                    cut(no_data_limit, stream.ended() ? no_data_limit : end);
                    continue;
                }
            }
            const bool may_read =
                !stream.done() && ((room && end < cut_begin_ + chunk_bytes_ + margin_) || wants);
            // A read that may wait comes after what has come is cut (once the chunks in flight are
            // written, and the ring has room), so that its lines go out before the read waits;
            // but at once for the main thread while it waits for bytes that have not come (not
            // for an ask that bytes came for, which the main thread may have left since).
            const bool waited_for = wants && ask != served_ask;
            const bool hold_read = may_read && read_may_wait && end > cut_begin_ && !waited_for;
            if (may_read) {
                // A chunk's bytes and the margin, or as much again for the main thread.
                const std::uint64_t target = cut_begin_ + chunk_bytes_ + margin_;
                const std::uint64_t want = end < target ? target - end : chunk_bytes_ + margin_;
                const bool cut_due = room && idle && end > cut_begin_;
                const std::size_t got =
                    hold_read ? 0 : stream.pull(input_ready, static_cast<std::size_t>(want));
                input_ready = false;
                if (!hold_read) read_may_wait = false;
                if (got > 0) served_ask = ask;
                if (got > 0 || stream.done()) {
                    // Looked at after the bytes are there: see view_for_main.
                    bool main_waits;
                    {
                        const std::lock_guard lock(mutex_);
                        main_waits = main_wants_;
                    }
                    if (main_waits) wake(main_wakes_);
                    continue;
                }
                if (cut_due) {
                    // Nothing more for the moment (or a read that may wait for it), and nothing in
                    // flight: what has come goes out.
                    cut(end, end);
                    continue;
                }
            }
            // Until the input has more (when the reader may read it) or the main thread has made
            // room, written every chunk, or asked for more.
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) return;
                // What the main thread did since the look above is not slept through.
                if (room != (cut_count_ < released_ + ring_.size()) ||
                    idle != (released_ == cut_count_) || wants != main_wants_ || ask != main_asks_)
                    continue;
                reader_asleep_ = true;
                reader_watches_input_ = may_read && !hold_read;
                reader_waits_for_room_ = !room;
                reader_waits_for_idle_ = room && !idle && end > cut_begin_;
            }
            // A held read's input is not watched: a wait that cannot tell would end at once.
            const bool watch_input = may_read && !hold_read;
            const Waited waited = wait_for_either(reader_wakes_.fd, events::readable,
                                                  watch_input ? stream.descriptor() : FileRef(),
                                                  events::readable, std::nullopt);
            {
                const std::lock_guard lock(mutex_);
                reader_asleep_ = false;
                reader_watches_input_ = false;
                reader_waits_for_room_ = false;
                reader_waits_for_idle_ = false;
            }
            // A stop signal: the main thread ends the run, and this thread with it.
            if (waited.end == WaitEnd::stopped) return;
            if (waited.end == WaitEnd::failed) throw std::bad_alloc();
            if (waited.revents != 0) take_wake_ups(reader_wakes_);
            // An input whose wait could not tell (read_returns_at_once) ends the wait at once: its
            // read may then wait for the bytes, once a cut that is due has been made, while the
            // main thread sends out the lines written so far.
            input_ready = waited.other_revents != 0;
            if (watch_input)
                read_may_wait = input_ready && !read_returns_at_once(waited.other_revents);
        }
    }

    // A thread's body: every exception stays inside the thread, and the main thread ends the run
    // with it.
    template <typename Body>
    void keep_faults(Body body) {
        try {
            body();
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                if (!failure_) failure_ = std::current_exception();
            }
            wake(main_wakes_);
        }
    }

    // ---- The main thread's wait for a chunk ----

    // The chunk k, once its worker is done with it (or the main thread has taken it, astray, with
    // no worker left). A stream is read meanwhile. A stop signal ends the wait (Interrupted), and
    // so does a worker's failure other than memory, with that failure.
    const Chunk& finished_chunk(std::size_t k) {
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (failure_) std::rethrow_exception(failure_);
                Chunk& chunk = ring_[k % ring_.size()];
                if (chunk.finished && chunk.number == k) return chunk;
                if (k < cut_count_ && workers_left_ == threads_.size() && next_chunk_ == k) {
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
            // The chunk may wait for the input: the lines written so far go out first.
            if (lines_as_they_come_) flush_listing(*listing_);
            // A wake-up rung after the look above leaves the waker readable: no sleep then.
            if (!sleep_until_woken(main_wakes_)) throw_if_stopped();
        }
    }

    // The main thread has left chunk k: its slot may take chunk k + ring size, and a stream's
    // bytes before the next chunk go.
    void release(std::size_t k) {
        Chunk& chunk = ring_[k % ring_.size()];
        if (stream_ != nullptr) {
            if (!chunk.breaks_counted) count_breaks(chunk);
            lines_before_.count += chunk.breaks.count;
            if (chunk.bytes_end > chunk.begin) lines_before_.after_cr = chunk.breaks.after_cr;
            // Two bytes before a chunk's begin are read to find its start.
            stream_->release_below(chunk.bound - std::min<std::uint64_t>(chunk.bound, 2));
        }
        bool wanted;
        bool ring_reader;
        {
            const std::lock_guard lock(mutex_);
            chunk.finished = false;
            released_ = k + 1;
            // One chunk's room: one worker's work, if the room was all that the next chunk
            // waited for. Waking no more keeps the main thread's time short.
            wanted = idle_workers_ != 0 && next_chunk_ < cut_count_ &&
                     next_chunk_ + 1 == released_ + ring_.size();
            // The stream's reader waits for room (a quarter of the ring, so that it wakes once
            // for a few chunks), or for every chunk to be written.
            ring_reader = (reader_waits_for_room_ &&
                           cut_count_ + std::max<std::size_t>(ring_.size() / 4, 1) <=
                               released_ + ring_.size()) ||
                          (reader_waits_for_idle_ && released_ == cut_count_);
            if (ring_reader) {
                reader_waits_for_room_ = false;
                reader_waits_for_idle_ = false;
            }
        }
        if (wanted) room_.notify_one();
        if (ring_reader) wake(reader_wakes_);
    }

    // The line ends among a stream chunk's own bytes (the byte before them tells whether an LF at
    // its begin ends a line of its own).
    void count_breaks(Chunk& chunk) const {
        chunk.breaks = LineBreaks{};
        char before = 0;
        if (chunk.begin > 0 && stream_->copy(chunk.begin - 1, &before, 1) == 1)
            chunk.breaks.after_cr = before == '\r';
        stream_->count_line_ends(chunk.breaks, chunk.begin, chunk.bytes_end);
        chunk.breaks_counted = true;
    }

    // ---- The workers ----

    // A worker's body; what ends it but a record's fault or memory for a chunk is kept by
    // keep_faults, for the main thread.
    void work(RecordContext& context) {
        WorkerState state{context, {}, {}, {}};
        try {
            state.reader = stream_ == nullptr
                               ? input_file_at(fd_, 0, 0, read_bytes_)
                               : input_file_over({&view_for_worker, stream_}, 0, 0, read_bytes_);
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
                    return stopping_ || (all_cut_ && next_chunk_ == cut_count_) ||
                           (next_chunk_ < cut_count_ && next_chunk_ < released_ + ring_.size());
                });
                --idle_workers_;
                if (stopping_ || next_chunk_ == cut_count_) return;
                k = next_chunk_++;
            }
            Chunk& chunk = ring_[k % ring_.size()];
            try {
                read_chunk(k, chunk, state);
            } catch (const std::bad_alloc&) {
                go_astray(chunk);
            }
            // A stream's bytes are let go once the main thread has left their chunk: their
            // line ends are counted here, for the line of a record that ends the run later.
            if (stream_ != nullptr) count_breaks(chunk);
            bool wanted;
            {
                const std::lock_guard lock(mutex_);
                chunk.number = k;
                chunk.finished = true;
                wanted = waiting_for_ == k;
            }
            if (wanted) wake(main_wakes_);
        }
    }

    // Where chunk k's bytes and reading begin and end; a stream's chunk has its bytes from when it
    // was cut.
    void place_chunk(std::size_t k, Chunk& chunk, char* window) const {
        if (stream_ == nullptr) {
            const bool last = k + 1 == cut_count_;
            chunk.begin = origin_ + static_cast<std::uint64_t>(k) * chunk_bytes_;
            chunk.bound = last ? no_data_limit : chunk.begin + chunk_bytes_;
            chunk.bytes_end = last ? size_ : chunk.bound;
            chunk.limit = last ? no_data_limit : chunk.bound + overrun_;
        }
        if (k == 0) {
            chunk.start = chunk.begin;
            return;
        }
        const std::uint64_t from = chunk.begin - std::min<std::uint64_t>(chunk.begin - origin_, 2);
        chunk.start =
            chunk_start([this](std::uint64_t offset, char* into,
                               std::size_t size) { return read_bytes(offset, into, size); },
                        from, chunk.bytes_end, window);
    }

    // The chunk holds nothing read yet.
    static void empty_chunk(Chunk& chunk) noexcept {
        chunk.starts.clear();
        chunk.lines.clear();
        chunk.line_ends.clear();
        chunk.fault = nullptr;
        chunk.fault_record = FailedRecord{};
        chunk.lf_may_follow = false;
        chunk.breaks_counted = false;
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
        BatchFields& fields = state.fields;
        move_input_file(reader, chunk.start, chunk.limit);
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
            if (at >= chunk.bound) {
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
                fields.longitude.clear();
                read_record_fields(reader, fields);
                if (!reader.limit_met) {
                    list_record(fields.latitude, fields.longitude, calibration_, state.context,
                                chunk.lines);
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
                note_record_texts(chunk.fault_record, fields.latitude, fields.longitude);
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
        wake(reader_wakes_);
        if (reader_.joinable()) reader_.join();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

    const FileRef fd_;            // the regular file, or none for a stream
    const std::uint64_t origin_;  // where the data begins
    const std::uint64_t size_;    // a regular file's size
    StreamBytes* const stream_;   // the stream, or nullptr for a regular file
    const GridCalibration& calibration_;
    const std::size_t chunk_bytes_;
    const std::size_t overrun_;
    const std::size_t margin_;
    const std::size_t lines_bytes_;
    const std::size_t read_bytes_;
    const bool lines_as_they_come_;
    std::vector<Chunk> ring_;
    std::vector<DatumShift> shifts_;       // the workers' own datum shifts, if any
    std::vector<RecordContext> contexts_;  // one per worker, each used by that worker alone
    RecordContext main_context_;           // the main thread's, for the records it reads itself
    std::vector<std::thread> threads_;
    std::thread reader_;  // a stream's reader
    Waker main_wakes_;    // rung when the chunk the main thread waits for is done, or bytes came
    Waker reader_wakes_;  // rung when the stream's reader may go on

    // The main thread's alone.
    Listing* listing_ = nullptr;
    LineBreaks lines_before_;  // a stream's: the line ends before the chunk being left
    // The stream's reader's alone.
    std::uint64_t cut_begin_ = 0;  // where the next chunk to cut begins

    // The state below changes from chunk to chunk; it stays off the cache lines of the fields
    // above, which every worker reads at every record.
    alignas(64) std::mutex mutex_;  // guards everything below but stop_flag_
    std::condition_variable room_;  // a chunk was cut or released, or the run ends
    std::size_t cut_count_ = 0;     // the chunks there are so far (a regular file's: all)
    bool all_cut_ = false;          // the last chunk is among them
    std::size_t next_chunk_ = 0;    // the next chunk a worker takes
    std::size_t released_ = 0;      // chunks before this are done with
    std::size_t waiting_for_ = 0;   // the chunk the main thread waits for
    std::size_t idle_workers_ = 0;  // workers waiting for room
    std::size_t workers_left_ = 0;  // workers that could not set themselves up, and left
    std::exception_ptr failure_;    // a thread's own failure, outside any record
    bool stopping_ = false;
    bool main_wants_ = false;                         // the main thread reads on past what has come
    std::uint64_t main_asks_ = 0;                     // how often it has asked for more
    bool reader_asleep_ = false;                      // the stream's reader sleeps, and for what:
    bool reader_watches_input_ = false;               // the input
    bool reader_waits_for_room_ = false;              // a chunk's room in the ring
    bool reader_waits_for_idle_ = false;              // every chunk cut to be written
    alignas(64) std::atomic<bool> stop_flag_{false};  // the same, for workers amid a chunk
};

}  // namespace

bool run_chunks(InputFile& input, const GridCalibration& calibration, Listing& listing,
                const BatchPlan& plan, DatumShift* datum_shift, FailedRecord* failed) {
    ChunkInput source;
    std::unique_ptr<StreamBytes> stream;
    if (plan.chunked) {
        const std::optional<std::uint64_t> origin = file_offset(input.fd);
        const std::optional<std::uint64_t> size = regular_file_size(input.fd);
        if (!origin || !size || *size <= *origin) return false;
        source.fd = input.fd;
        source.origin = *origin;
        source.size = *size;
    } else {
        stream = std::make_unique<StreamBytes>(input, plan.chunk_bytes);
        source.stream = stream.get();
    }
    ChunkRun run(source, calibration, plan, datum_shift);
    if (run.workers() == 0) return false;
    run.list_all(listing, failed);
    // A regular file has been read to its end, as the plain loop leaves it: a descriptor shared
    // with the shell (standard input) stands there for whoever reads it next.
    if (plan.chunked) (void)set_file_offset(input.fd, source.size);
    return true;
}

}  // namespace tavrok
