// The batch loop: every record of the input file into its listing line, on one thread or on many.
//
// A regular file is read in chunks by every worker at once (app/file_chunks.h). Any other input
// is split three ways. A reader reads the records' field texts into
// blocks (the field rules are sequential: quotes, line ends, Ctrl-Z and the look-ahead); worker
// threads turn blocks of field texts into listing lines; the main thread writes the finished
// blocks' lines in order, through the same listing calls as the plain loop. A fault met in a record
// (the number rule, the conversion) travels with its block, and so does a fault of the reader, at
// its place after the last record it read: the main thread writes every line before it and then
// ends the run with it, exactly where the plain loop would have. Only the main thread writes or
// sees a stop signal, so files, printer and signals behave as they do on one thread. The reader is
// a thread of its own when the input cannot block (bytes in memory); otherwise the main thread
// reads too, between its writes, where a stop signal can reach a read that waits.
//
// An input that can make a read wait (a pipe, a FIFO, a terminal) is read by the main thread, and
// before every read that would wait, each line of the records read whole so far goes out to the
// printer and the results file: on many threads the block being read goes to the workers with the
// records it holds whole (the record being read stays with the reader), and the main thread writes
// every block in flight before it lets the read wait. A line comes out as its record comes in, and
// a stop signal during the wait loses no line of a record that had come whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "datum/datum_shift.h"
#include "geodesy/calibration.h"
#include "input/input_file.h"
#include "output/listing.h"

namespace tavrok {

// How a batch run is spread over threads.
struct BatchPlan {
    // Threads of the run: the main thread, which writes, and threads - 1 that convert (beside a
    // reader thread, see below). 1 is the plain loop.
    unsigned threads = 1;
    std::size_t block_records = 2048;      // records per block at most
    std::size_t block_bytes = 128 * 1024;  // field text per block: a block ends once it holds this
    // Records are read on a thread of their own (an input that never blocks: bytes in memory);
    // otherwise the main thread reads them between its writes.
    bool reader_thread = true;

    // A regular file is read in chunks instead (app/file_chunks.h): about `threads` workers each
    // read and convert a chunk at a time while the main thread writes.
    bool chunked = false;
    std::size_t chunk_bytes = 128 * 1024;  // the file's bytes per chunk
    // How far past its chunk's end a worker reads on to finish the record that crosses it; a
    // record that goes further (a huge field) is left to the main thread.
    std::size_t chunk_overrun = 256 * 1024;
    // Listing text per chunk at most: a chunk of tiny records stops there and leaves the rest to
    // the main thread, so that memory stays bounded whatever the records.
    std::size_t chunk_lines_bytes = 1024 * 1024;
    std::size_t chunk_read_bytes = 32 * 1024;  // what each thread's reader reads at a time
    // The input can make a read wait: the main thread reads it (reader_thread is false), and
    // every line of the records read whole goes out before each wait.
    bool lines_as_they_come = false;
};

// Inputs smaller than this stay on one thread whatever the setting: threads would cost more than
// they save.
inline constexpr std::size_t parallel_input_threshold = 64 * 1024;

// The plan for a run with `threads` threads (TAVROK_THREADS) over this input: one thread for a
// regular file below parallel_input_threshold, chunks for a larger regular file from which nothing
// has been read yet, the default blocks otherwise, with a reader thread for bytes in memory and the
// main thread reading an input that can make a read wait (lines as they come).
BatchPlan plan_batch(unsigned threads, const InputFile& input);

// What one thread needs, beside the record and the calibration, to list a record: what belongs to
// that thread alone. Each thread that converts has one of its own.
struct RecordContext {
    // The thread's own datum shift when the positions are GPS positions; nullptr when they are on
    // OSGB36 and go to the projection as they are.
    DatumShift* datum_shift = nullptr;
};

// The work of one record, the same on every path: its position through the number rule, the
// conversion into both grids (through the context's datum shift, if any), and its listing line
// with CR LF appended to `lines`. Any of these may end the run (stop_with_error); `lines` then
// holds only what it held before.
void list_record(std::string_view latitude, std::string_view longitude,
                 const GridCalibration& calibration, RecordContext& context, std::string& lines);

// Lists every record of `input`, from where it stands to the end of its data, as the plan says.
// With a datum shift, every record is shifted through it on one thread, and through a copy of it
// of their own on many. A fault ends the run (FatalError) after every line before the failing
// record was written; a stop signal ends it (Interrupted) after whole lines only.
void run_batch(InputFile& input, const GridCalibration& calibration, Listing& listing,
               const BatchPlan& plan, DatumShift* datum_shift = nullptr);

}  // namespace tavrok
