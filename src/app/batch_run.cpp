// The batch loop on one thread and on many.
//
// The parallel run keeps a ring of blocks in flight, in input order. The main thread alone moves
// the ring: it writes the finished blocks at its head, reads new blocks at its tail while there is
// room, and otherwise sleeps on a condition variable until the head block is finished, waking at
// least every stop_check_interval to look for a stop signal. Workers take blocks from a queue,
// convert them and mark them finished; they never read, write or take a signal.
//
// Memory stays bounded: at most max_blocks_in_flight blocks of at most block_records records, and
// no new block is read while the unwritten blocks hold field_bytes_in_flight of field text (so a
// file of huge fields holds about one of them at a time, as the plain loop does).
#include "app/batch_run.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/signals.h"

namespace tavrok {
namespace {

constexpr std::size_t max_blocks_in_flight = 48;
constexpr std::size_t blocks_per_worker = 2;  // one being converted, one waiting for it
constexpr std::size_t field_bytes_in_flight = 16 * 1024 * 1024;
// A block whose field text grew beyond this (a huge field) gives its storage back once written.
constexpr std::size_t kept_text_capacity = 1024 * 1024;
// How often the main thread, waiting for a block, looks for a stop signal.
constexpr std::chrono::milliseconds stop_check_interval{50};

// A run of consecutive records and, once converted, their listing lines.
struct Block {
    std::string texts;  // the records' field texts, back to back: latitude, longitude, latitude...
    std::vector<std::size_t> text_ends;  // where each field text ends in `texts`, two per record
    std::string lines;  // the listing lines of the records converted, each with CR LF
    std::vector<std::size_t> line_ends;  // where each line ends in `lines`
    // The fault of record line_ends.size(), which ends the run after the lines before it.
    std::exception_ptr record_fault;
    // The reader's fault, met after the last record of this block: the last block of the run.
    std::exception_ptr input_fault;
    bool finished = false;  // the worker is done with it (guarded by Pipeline::mutex)
};

void convert_block(Block& block, const GridCalibration& calibration,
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
                        calibration, block.lines);
        } catch (...) {
            // Never across the thread: the main thread ends the run with it at this record.
            block.record_fault = std::current_exception();
            return;
        }
        block.line_ends.push_back(block.lines.size());
        start = end;
    }
}

// The worker threads and the queue of blocks waiting for them.
class Pipeline {
  public:
    Pipeline(const GridCalibration& calibration, unsigned workers) : calibration_(calibration) {
        // Workers start with every signal blocked but those a fault raises in the thread itself,
        // so that stop signals reach the main thread and end its waits. The mask is inherited
        // from the thread that creates them, then restored there.
        sigset_t all, previous;
        sigfillset(&all);
        for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
            sigdelset(&all, s);
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        try {
            for (unsigned i = 0; i < workers; ++i)
                threads_.emplace_back([this] { work(); });
        } catch (...) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            stop();
            throw;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() { stop(); }

    void submit(Block& block) {
        {
            const std::lock_guard lock(mutex_);
            block.finished = false;
            queue_.push_back(&block);
        }
        work_ready_.notify_one();
    }

    // Waits until the block is finished, or at most stop_check_interval; true when finished.
    bool wait_finished(Block& block) {
        std::unique_lock lock(mutex_);
        return block_finished_.wait_for(lock, stop_check_interval, [&] { return block.finished; });
    }

    bool finished(Block& block) {
        const std::lock_guard lock(mutex_);
        return block.finished;
    }

  private:
    void work() {
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock lock(mutex_);
                work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                block = queue_.front();
                queue_.pop_front();
            }
            convert_block(*block, calibration_, stop_flag_);
            {
                const std::lock_guard lock(mutex_);
                block->finished = true;
            }
            block_finished_.notify_one();
        }
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            stop_flag_.store(true, std::memory_order_relaxed);
        }
        work_ready_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

    const GridCalibration& calibration_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable work_ready_;      // a block waits in the queue, or the run ends
    std::condition_variable block_finished_;  // a worker finished a block
    std::deque<Block*> queue_;
    bool stopping_ = false;
    std::atomic<bool> stop_flag_{false};  // the same, for workers in the middle of a block
};

void check_stop_signal() {
    if (const int s = pending_stop_signal()) throw Interrupted{s};
}

// Reads records into the block until it is full or the data ends. A fault of the reader stays
// with the block, after the records read before it. Returns false once the input is done.
bool read_block(InputFile& input, Block& block, const BatchPlan& plan) {
    block.texts.clear();
    block.text_ends.clear();
    block.input_fault = nullptr;
    const std::size_t fields = 2 * std::max<std::size_t>(plan.block_records, 1);
    try {
        // At least one record, whatever the plan says.
        while (block.text_ends.empty() ||
               (block.text_ends.size() < fields && block.texts.size() < plan.block_bytes)) {
            if (at_end_of_file(input)) return false;
            append_text_field(input, block.texts);
            block.text_ends.push_back(block.texts.size());
            append_text_field(input, block.texts);
            block.text_ends.push_back(block.texts.size());
        }
    } catch (...) {
        // A record cut short keeps no field.
        if (block.text_ends.size() % 2 != 0) block.text_ends.pop_back();
        block.input_fault = std::current_exception();
        return false;
    }
    return true;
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

void run_plain(InputFile& input, const GridCalibration& calibration, Listing& listing) {
    BatchFields fields;
    while (!at_end_of_file(input)) {
        check_stop_signal();
        read_record_fields(input, fields);
        listing.line.clear();
        list_record(fields.latitude, fields.longitude, calibration, listing.line);
        write_formatted_line(listing, listing.line);
    }
}

void run_parallel(InputFile& input, const GridCalibration& calibration, Listing& listing,
                  const BatchPlan& plan) {
    const std::size_t ring_size = std::clamp<std::size_t>(blocks_per_worker * plan.threads,
                                                          blocks_per_worker, max_blocks_in_flight);
    // The main thread reads and writes; the other threads convert.
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(plan.threads - 1, ring_size));
    std::vector<Block> ring(ring_size);
    std::size_t head = 0;       // the oldest block not yet written
    std::size_t in_flight = 0;  // blocks read and not yet written
    std::size_t field_bytes = 0;
    bool reading = true;

    Pipeline pipeline(calibration, workers);
    for (;;) {
        check_stop_signal();
        if (in_flight > 0 && pipeline.finished(ring[head])) {
            Block& block = ring[head];
            write_block(listing, block);
            field_bytes -= block.texts.size();
            head = (head + 1) % ring_size;
            --in_flight;
            continue;
        }
        if (reading && in_flight < ring_size &&
            (in_flight == 0 || field_bytes < field_bytes_in_flight)) {
            Block& block = ring[(head + in_flight) % ring_size];
            reading = read_block(input, block, plan);
            if (block.text_ends.empty() && !block.input_fault) continue;  // ended with the last
            field_bytes += block.texts.size();
            ++in_flight;
            pipeline.submit(block);
            continue;
        }
        if (in_flight == 0) return;
        (void)pipeline.wait_finished(ring[head]);
    }
}

}  // namespace

BatchPlan plan_batch(unsigned threads, const InputFile& input) {
    BatchPlan plan;
    plan.threads = std::max(threads, 1u);
    struct stat st;
    if (input.fd >= 0 && ::fstat(input.fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) < parallel_input_threshold) {
        plan.threads = 1;
    }
    return plan;
}

void list_record(std::string_view latitude, std::string_view longitude,
                 const GridCalibration& calibration, std::string& lines) {
    const ConversionResult result =
        convert_position(calibration, position_of_record(latitude, longitude));
    format_listing_line(result, lines);
    lines += line_end;
}

void run_batch(InputFile& input, const GridCalibration& calibration, Listing& listing,
               const BatchPlan& plan) {
    if (plan.threads <= 1) {
        run_plain(input, calibration, listing);
    } else {
        run_parallel(input, calibration, listing, plan);
    }
}

}  // namespace tavrok
