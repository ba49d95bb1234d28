// The batch loop on one thread and on many.
//
// The parallel run keeps a ring of blocks in flight, in input order. The reader fills blocks at its
// tail while there is room; workers take blocks from a queue, convert them and mark them
// finished; the main thread writes the finished blocks at its head, and otherwise sleeps in the
// program's one wait on a waker that the other threads ring when there is something to write, so
// that a stop signal ends that sleep too. Only the main thread writes or takes a signal.
//
// Without a reader thread (an input that can make a read wait) the main thread reads, a block at a
// time while there is room. Before a read that would wait, the input's before_wait hands out the
// block being read with its whole records and writes every block in flight, waiting for them in
// the one wait, so that no line of a record that has come waits with the input.
//
// Memory stays bounded: at most max_blocks_in_flight blocks of at most block_records records, and
// no new block is read while the unwritten blocks hold field_bytes_in_flight of field text (so a
// file of huge fields holds about one of them at a time, as the plain loop does).
#include "app/batch_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "app/file_chunks.h"
#include "input/batch_record.h"
#include "system/signals.h"
#include "system/wait.h"

namespace tavrok {
namespace {

constexpr std::size_t max_blocks_in_flight = 48;
constexpr std::size_t blocks_per_worker = 2;  // one being converted, one waiting for it
constexpr std::size_t field_bytes_in_flight = 16 * 1024 * 1024;
// A block whose field text grew beyond this (a huge field) gives its storage back once written.
constexpr std::size_t kept_text_capacity = 1024 * 1024;

// A run of consecutive records and, once converted, their listing lines.
struct Block {
    std::string texts;  // the records' field texts, back to back: latitude, longitude, latitude...
    std::vector<std::size_t> text_ends;  // where each field text ends in `texts`, two per record
    std::size_t text_bytes = 0;          // the size of `texts` once read
    std::string lines;  // the listing lines of the records converted, each with CR LF
    std::vector<std::size_t> line_ends;  // where each line ends in `lines`
    // The fault of record line_ends.size(), which ends the run after the lines before it.
    std::exception_ptr record_fault;
    // The reader's fault, met after the last record of this block: the last block of the run.
    std::exception_ptr input_fault;
    bool finished = false;  // the worker is done with it (guarded by Pipeline::mutex)
};

void convert_block(Block& block, const GridCalibration& calibration, RecordContext& context,
                   const std::atomic<bool>& stopping) {
    block.lines.clear();
    block.line_ends.clear();
    block.record_fault = nullptr;
    const std::string_view texts = block.texts;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < block.text_ends.size(); i += 2) {
        if (stopping.load(std::memory_order_relaxed)) return;  // the run is ending anyway
        const std::size_t middle = block.text_ends[i];
        const std::size_t end = block.text_ends[i + 1];
        try {
            list_record(texts.substr(start, middle - start), texts.substr(middle, end - middle),
                        calibration, context, block.lines);
            block.line_ends.push_back(block.lines.size());
        } catch (...) {
            // Never across the thread: the main thread ends the run with it at this record.
            block.record_fault = std::current_exception();
            return;
        }
        start = end;
    }
}

// Reads records into the block until it is full or the data ends. A fault of the reader stays
// with the block, after the records read before it. Returns false once the input is done.
bool read_block(InputFile& input, Block& block, const BatchPlan& plan) {
    block.texts.clear();
    block.text_ends.clear();
    block.input_fault = nullptr;
    const std::size_t fields = 2 * std::max<std::size_t>(plan.block_records, 1);
    bool more = true;
    try {
        // At least one record, whatever the plan says.
        while (block.text_ends.empty() ||
               (block.text_ends.size() < fields && block.texts.size() < plan.block_bytes)) {
            if (at_end_of_file(input)) {
                more = false;
                break;
            }
            append_text_field(input, block.texts);
            block.text_ends.push_back(block.texts.size());
            append_text_field(input, block.texts);
            block.text_ends.push_back(block.texts.size());
        }
    } catch (...) {
        // A record cut short keeps no field.
        if (block.text_ends.size() % 2 != 0) block.text_ends.pop_back();
        block.input_fault = std::current_exception();
        more = false;
    }
    block.text_bytes = block.texts.size();
    return more;
}

// Writes the block's lines; then ends the run with its fault, if it has one.
void write_block(Listing& listing, Block& block) {
    std::size_t start = 0;
    for (const std::size_t end : block.line_ends) {
        write_formatted_line(listing, std::string_view(block.lines).substr(start, end - start));
        start = end;
    }
    if (block.record_fault) std::rethrow_exception(block.record_fault);
    if (block.input_fault) std::rethrow_exception(block.input_fault);
    // The storage of huge fields goes back, so that it is not held for the rest of the run.
    if (block.texts.capacity() > kept_text_capacity) std::string().swap(block.texts);
}

// The blocks in flight and the threads that work on them. Blocks are numbered in input order; block
// n lives in ring[n % ring size]. Those from next_write to next_read are in flight: read, queued
// or converted, and not yet written. The reader (its own thread, or the main thread) fills block
// next_read; the main thread writes block next_write once it is finished.
class Pipeline {
  public:
    Pipeline(InputFile& input, const GridCalibration& calibration, const BatchPlan& plan,
             std::size_t ring_size, unsigned workers, const DatumShift* datum_shift)
        : input_(input), calibration_(calibration), plan_(plan), ring_(ring_size) {
        if (main_wakes_.fd < 0) return;  // no waker to be had: the run goes on on one thread
        // Each worker's own context, made here on this thread before any worker starts (a copy
        // that cannot be made ends the run before anything is read).
        if (datum_shift != nullptr) {
            shifts_.reserve(workers);
            for (unsigned i = 0; i < workers; ++i)
                shifts_.push_back(copy_datum_shift(*datum_shift));
        }
        contexts_.resize(workers);
        for (std::size_t i = 0; i < shifts_.size(); ++i)
            contexts_[i].datum_shift = &shifts_[i];
        try {
            const SignalsBlockedForThreads mask;
            for (unsigned i = 0; i < workers; ++i)
                workers_.emplace_back(
                    [this, i] { keep_faults([this, i] { work(contexts_[i]); }); });
            if (plan.reader_thread && !workers_.empty()) {
                reader_ = std::thread([this] { keep_faults([this] { read_all(); }); });
            }
        } catch (const std::system_error&) {
            // The system gives no more threads: the run goes on with those it gave.
        } catch (...) {
            // Memory ran out: the threads started so far end before the fault goes on up, as no
            // destructor will end them.
            stop();
            throw;
        }
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() { stop(); }

    std::size_t workers() const { return workers_.size(); }
    bool has_reader_thread() const { return reader_.joinable(); }

    // The block to write next once it is finished, or nullptr; `done` becomes true when every
    // block has been written and no more will be read.
    Block* take_finished(bool& done) {
        const std::lock_guard lock(mutex_);
        if (thread_fault_) std::rethrow_exception(thread_fault_);
        if (head_finished()) return &ring_[next_write_ % ring_.size()];
        done = all_written();
        return nullptr;
    }

    // The block from take_finished has been written: its place in the ring is free.
    void release(const Block& block) {
        {
            const std::lock_guard lock(mutex_);
            field_bytes_ -= block.text_bytes;
            ++next_write_;
        }
        room_.notify_one();
    }

    // For a run without a reader thread: the main thread reads the next block, if there is room.
    // A read that would wait for the input first calls the input's before_wait, which hands out
    // the block's whole records so far (hand_out_filling) and sees every block in flight written;
    // what that call throws ends the run as it stands, never as the block's fault.
    bool read_if_room() {
        {
            const std::lock_guard lock(mutex_);
            if (!room_to_read()) return false;
        }
        read_one_on_main();
        return true;
    }

    // Called from the input's before_wait: the block being read, holding only whole records,
    // goes to the workers as it is (the record being read stays with the reader), and the next
    // records go into a new block once every block in flight has been written.
    void hand_out_filling() {
        if (filling_ == nullptr) return;
        if (!filling_->text_ends.empty()) queue_read(*filling_);
        filling_ = nullptr;
    }

    // True while a block read is not yet written.
    bool in_flight() {
        const std::lock_guard lock(mutex_);
        return next_write_ < next_read_;
    }

    // Sleeps until the block to write next may be finished, unless it is or no block is in
    // flight; a stop signal ends the sleep. It returns after any wake-up: the caller looks again.
    void wait_for_head() {
        {
            const std::lock_guard lock(mutex_);
            if (thread_fault_ || head_finished() || next_write_ == next_read_) return;
        }
        (void)sleep_until_woken(main_wakes_);  // a stop signal: the caller sees it
    }

    // What before_wait threw: it ends the read as it is, not as a fault of the input.
    void before_wait_failed() { before_wait_failed_ = true; }

    // Sleeps until the main thread has something to do or a stop signal arrives.
    void wait() {
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (thread_fault_ || head_finished() || all_written() ||
                    (!reader_.joinable() && room_to_read()))
                    return;
            }
            // A wake-up rung after the look above leaves the waker readable: no sleep then.
            if (!sleep_until_woken(main_wakes_)) return;
        }
    }

  private:
    // These four read the state under the mutex.
    bool head_finished() const {
        return next_write_ < next_read_ && ring_[next_write_ % ring_.size()].finished;
    }
    bool all_written() const { return reading_done_ && next_write_ == next_read_; }
    bool room_to_read() const {
        return !reading_done_ && next_read_ - next_write_ < ring_.size() &&
               (next_read_ == next_write_ || field_bytes_ < field_bytes_in_flight);
    }

    // Reads block next_read (its place is free, and only the reader moves next_read) and queues it.
    void read_one() {
        Block& block = ring_[next_read_ % ring_.size()];
        const bool more = read_block(input_, block, plan_);
        {
            const std::lock_guard lock(mutex_);
            if (!more) reading_done_ = true;
            if (!block.text_ends.empty() || block.input_fault) {
                queue_.push_back(&block);  // first: it may run out of memory
                block.finished = false;
                field_bytes_ += block.text_bytes;
                ++next_read_;
            }
        }
        work_ready_.notify_one();
        wake(main_wakes_);
    }

    // The block the main thread reads into: block next_read once the blocks in flight leave room
    // for it (after a hand-out, the one after it once they have all been written).
    Block& start_filling() {
        if (filling_ == nullptr) {
            filling_ = &ring_[next_read_ % ring_.size()];
            filling_->texts.clear();
            filling_->text_ends.clear();
            filling_->input_fault = nullptr;
        }
        return *filling_;
    }

    // Queues block next_read, read as far as it goes.
    void queue_read(Block& block) {
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(&block);  // first: it may run out of memory
            block.finished = false;
            block.text_bytes = block.texts.size();
            field_bytes_ += block.text_bytes;
            ++next_read_;
        }
        work_ready_.notify_one();
    }

    // The main thread's read of a block, as read_block reads one, but record by record: each
    // record's texts are read aside and join the block once the record is whole, so that the block
    // can be handed out at any wait for the input.
    void read_one_on_main() {
        const std::size_t fields = 2 * std::max<std::size_t>(plan_.block_records, 1);
        bool more = true;
        try {
            // At least one record, whatever the plan says.
            for (;;) {
                const Block& block = start_filling();
                if (!block.text_ends.empty() &&
                    (block.text_ends.size() >= fields || block.texts.size() >= plan_.block_bytes))
                    break;
                if (at_end_of_file(input_)) {
                    more = false;
                    break;
                }
                record_texts_.clear();
                append_text_field(input_, record_texts_);
                const std::size_t middle = record_texts_.size();
                append_text_field(input_, record_texts_);
                Block& whole = start_filling();  // a wait above may have handed out the last one
                whole.texts += record_texts_;
                whole.text_ends.push_back(whole.texts.size() - record_texts_.size() + middle);
                whole.text_ends.push_back(whole.texts.size());
            }
        } catch (...) {
            if (before_wait_failed_) throw;
            // A record cut short keeps no field (it joins the block only once whole, but memory
            // may run out while it joins).
            Block& block = start_filling();
            if (block.text_ends.size() % 2 != 0) block.text_ends.pop_back();
            block.input_fault = std::current_exception();
            more = false;
        }
        Block& block = start_filling();
        filling_ = nullptr;
        if (!more) {
            const std::lock_guard lock(mutex_);
            reading_done_ = true;
        }
        if (!block.text_ends.empty() || block.input_fault) queue_read(block);
        wake(main_wakes_);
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
                if (!thread_fault_) thread_fault_ = std::current_exception();
            }
            wake(main_wakes_);
        }
    }

    void read_all() {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] { return stopping_ || reading_done_ || room_to_read(); });
                if (stopping_ || reading_done_) return;
            }
            read_one();
        }
    }

    void work(RecordContext& context) {
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                block = queue_.front();
                queue_.pop_front();
            }
            convert_block(*block, calibration_, context, stop_flag_);
            {
                const std::lock_guard lock(mutex_);
                block->finished = true;
            }
            wake(main_wakes_);
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            stop_flag_.store(true, std::memory_order_relaxed);
        }
        work_ready_.notify_all();
        room_.notify_all();
        if (reader_.joinable()) reader_.join();
        for (std::thread& t : workers_)
            t.join();
        workers_.clear();
    }

    InputFile& input_;
    const GridCalibration& calibration_;
    const BatchPlan& plan_;
    std::vector<Block> ring_;
    std::vector<DatumShift> shifts_;       // the workers' own datum shifts, if any
    std::vector<RecordContext> contexts_;  // one per worker, each used by that worker alone
    std::vector<std::thread> workers_;
    std::thread reader_;
    // The main thread's reading: the block it fills, if any, and the record being read.
    Block* filling_ = nullptr;
    std::string record_texts_;
    bool before_wait_failed_ = false;

    std::mutex mutex_;                    // guards everything below but stop_flag_
    std::condition_variable work_ready_;  // a block waits in the queue, or the run ends
    Waker main_wakes_;                    // rung when a block was read or finished
    std::condition_variable room_;        // a block was written, or the run ends
    std::deque<Block*> queue_;            // blocks read and waiting for a worker
    std::size_t next_read_ = 0;
    std::size_t next_write_ = 0;
    std::size_t field_bytes_ = 0;  // field text of the blocks in flight
    bool reading_done_ = false;    // the input is done: no block is read after next_read
    bool stopping_ = false;
    std::exception_ptr thread_fault_;     // what ended a reader or worker thread
    std::atomic<bool> stop_flag_{false};  // the same, for workers in the middle of a block
};

void run_plain(InputFile& input, const GridCalibration& calibration, Listing& listing,
               DatumShift* datum_shift) {
    RecordContext context{datum_shift};
    BatchFields fields;
    while (!at_end_of_file(input)) {
        throw_if_stopped();
        read_record_fields(input, fields);
        listing.line.clear();
        list_record(fields.latitude, fields.longitude, calibration, context, listing.line);
        write_formatted_line(listing, listing.line);
    }
}

// Takes the input's before_wait away again at the end of the run.
struct HookGuard {
    InputFile& input;
    ~HookGuard() { input.before_wait = nullptr; }
};

// Writes the next block in input order if it is finished, and gives its room back; false when it
// is not (`done`: every block has been written).
bool write_next_finished(Pipeline& pipeline, Listing& listing, bool& done) {
    Block* block = pipeline.take_finished(done);
    if (block == nullptr) return false;
    write_block(listing, *block);
    pipeline.release(*block);
    return true;
}

// Writes every block in flight, in order, waiting for those still being converted.
void write_in_flight(Pipeline& pipeline, Listing& listing) {
    for (;;) {
        throw_if_stopped();
        bool done = false;
        if (write_next_finished(pipeline, listing, done)) continue;
        if (!pipeline.in_flight()) return;
        pipeline.wait_for_head();
    }
}

// The plain loop on one thread, as the plan says: over an input that can make a read wait, every
// line listed so far goes out before each read that would wait.
void run_one_thread(InputFile& input, const GridCalibration& calibration, Listing& listing,
                    const BatchPlan& plan, DatumShift* datum_shift) {
    if (!plan.lines_as_they_come) {
        run_plain(input, calibration, listing, datum_shift);
        return;
    }
    const HookGuard guard{input};
    input.before_wait = [&listing] { flush_listing(listing); };
    run_plain(input, calibration, listing, datum_shift);
}

void run_parallel(InputFile& input, const GridCalibration& calibration, Listing& listing,
                  const BatchPlan& plan, DatumShift* datum_shift) {
    // The main thread writes (and reads, without a reader thread); the other threads convert.
    const unsigned converting = plan.threads - 1;
    const std::size_t ring_size = std::clamp<std::size_t>(blocks_per_worker * converting,
                                                          blocks_per_worker, max_blocks_in_flight);
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(converting, ring_size));
    Pipeline pipeline(input, calibration, plan, ring_size, workers, datum_shift);
    if (pipeline.workers() == 0) {  // no thread to be had: nothing has been read yet
        run_one_thread(input, calibration, listing, plan, datum_shift);
        return;
    }
    const bool main_reads = !pipeline.has_reader_thread();
    const HookGuard guard{input};
    if (main_reads) {
        // Before the read waits, every line of the records read whole so far goes out.
        input.before_wait = [&pipeline, &listing] {
            try {
                pipeline.hand_out_filling();
                write_in_flight(pipeline, listing);
                flush_listing(listing);
            } catch (...) {
                pipeline.before_wait_failed();
                throw;
            }
        };
    }
    for (;;) {
        throw_if_stopped();
        bool done = false;
        if (write_next_finished(pipeline, listing, done)) continue;
        if (done) return;
        if (main_reads && pipeline.read_if_room()) continue;
        pipeline.wait();
    }
}

}  // namespace

BatchPlan plan_batch(unsigned threads, const InputFile& input) {
    BatchPlan plan;
    plan.threads = std::max(threads, 1u);
    struct stat st;
    const bool regular = input.fd >= 0 && ::fstat(input.fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && static_cast<std::size_t>(st.st_size) < parallel_input_threshold)
        plan.threads = 1;
    plan.reader_thread = input.fd < 0 || regular;
    plan.lines_as_they_come = !plan.reader_thread;
    // Chunks need the file from where its reads stand: nothing in the buffer yet.
    plan.chunked = regular && input.position == input.filled && !input.ended;
    return plan;
}

void list_record(std::string_view latitude, std::string_view longitude,
                 const GridCalibration& calibration, RecordContext& context, std::string& lines) {
    const ConversionResult result = convert_given_position(calibration, context.datum_shift,
                                                           position_of_record(latitude, longitude));
    format_listing_line(result, lines);
    lines += line_end;
}

void run_batch(InputFile& input, const GridCalibration& calibration, Listing& listing,
               const BatchPlan& plan, DatumShift* datum_shift) {
    if (plan.threads <= 1) {
        run_one_thread(input, calibration, listing, plan, datum_shift);
    } else if (plan.chunked) {
        if (!run_file_chunks(input, calibration, listing, plan, datum_shift))
            run_plain(input, calibration, listing, datum_shift);
    } else {
        run_parallel(input, calibration, listing, plan, datum_shift);
    }
}

}  // namespace tavrok
