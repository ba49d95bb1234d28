// The batch loop: every record of the input file into its listing line, on one thread or on many.
//
// On one thread it is the plain loop: a record read, converted and listed after another. On many,
// the input is cut into chunks that worker threads read and convert at once, while the main thread
// writes their lines in input order, through the same listing calls as the plain loop
// (app/chunk_run.h): a regular file is cut where it lies and read by the workers themselves; any
// other input (a pipe, a FIFO, a terminal, bytes in memory) is read by the main thread into chunks
// of memory as it comes. A fault met in a record (the number rule, the conversion) travels with its
// chunk: the main thread writes every line before it and then ends the run with it, exactly where
// the plain loop would have. Only the main thread writes or sees a stop signal, so files, printer
// and signals behave as they do on one thread.
//
// An input that can make a read wait (a pipe, a FIFO, a terminal) never holds a line back: before
// the program waits for more of it, every record that has come whole is listed and its line sent
// out to the printer and the results file, so that a line comes out as its record comes in, and a
// stop signal during the wait loses no line of a record that had come whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datum/datum_shift.h"
#include "geodesy/calibration.h"
#include "input/input_file.h"
#include "output/listing.h"

namespace tavrok {

// How a batch run is spread over threads.
struct BatchPlan {
    // Threads of the run: the main thread, which writes (and reads a stream), and workers that
    // read and convert chunks (as many as threads from 2 to 7, one in eight fewer from 8 on). 1 is
    // the plain loop.
    unsigned threads = 1;
    // The input is a regular file from which nothing has been read yet: the workers read its
    // chunks themselves. Otherwise its bytes come through the main thread.
    bool chunked = false;
    std::size_t chunk_bytes = 128 * 1024;  // the input's bytes per chunk
    // How far past its chunk's end a worker reads on to finish the record that crosses it; a
    // record that goes further (a huge field) is left to the main thread.
    std::size_t chunk_overrun = 256 * 1024;
    // Listing text per chunk at most: a chunk of tiny records stops there and leaves the rest to
    // the main thread, so that memory stays bounded whatever the records.
    std::size_t chunk_lines_bytes = 1024 * 1024;
    std::size_t chunk_read_bytes = 32 * 1024;  // what each thread's reader reads at a time
    // The input can make a read wait: every line of the records that have come whole goes out
    // before each wait.
    bool lines_as_they_come = false;
};

// Inputs smaller than this stay on one thread whatever the setting: threads would cost more than
// they save.
inline constexpr std::size_t parallel_input_threshold = 64 * 1024;

// The plan for a run with `threads` threads (TAVROK_THREADS) over this input: one thread for a
// regular file below parallel_input_threshold, chunks of the file itself for a larger regular file
// from which nothing has been read yet, chunks of what comes otherwise, with lines as they come
// from an input that can make a read wait.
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

// The record a batch run ended at, for the line that names it: its number (the first is 1), the
// line of the input it begins on (counted from where the run began reading; 0 when it cannot be
// told) and its texts as read, joined by a comma (code page 437, as in the file), cut to
// text.size() bytes. Held in storage of its own: it is made when memory has run out, too.
struct FailedRecord {
    std::uint64_t number = 0;
    std::uint64_t line = 0;
    std::array<char, 48> text{};
    std::size_t text_size = 0;
    bool text_cut = false;  // the texts were longer

    std::string_view text_view() const { return {text.data(), text_size}; }
};

// Notes the texts of the record that failed in `record`: the latitude, then a comma and the
// longitude when there is one (a record whose longitude was not read has none).
void note_record_texts(FailedRecord& record, std::string_view latitude,
                       std::string_view longitude) noexcept;

// Lists every record of `input`, from where it stands to the end of its data, as the plan says.
// With a datum shift, every record is shifted through it on one thread, and through a copy of it
// of their own on many. A fault of a record ends the run (FatalError) after every line before it
// was written, and `failed` (if given) then names that record; a stop signal ends it (Interrupted)
// after whole lines only.
void run_batch(InputFile& input, const GridCalibration& calibration, Listing& listing,
               const BatchPlan& plan, DatumShift* datum_shift = nullptr,
               FailedRecord* failed = nullptr);

}  // namespace tavrok
