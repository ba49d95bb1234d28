// The batch loop on one thread, the plan of a run, and the work of one record on every path.
#include "app/batch_run.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "app/chunk_run.h"
#include "input/batch_record.h"
#include "input/line_breaks.h"
#include "system/file_io.h"
#include "system/signals.h"

namespace tavrok {
namespace {

// How the plain loop tells the line a record begins on: a regular file is read again up to it,
// bytes in memory are all there, and any other input counts its lines as it goes.
struct PlainLines {
    InputFile& input;
    bool regular = false;
    std::uint64_t first = 0;        // where the run began, in the reader's offsets
    std::uint64_t ends_before = 0;  // counting: the line ends before it

    explicit PlainLines(InputFile& in) : input(in) {
        regular = is_regular_file(in.fd);
        first = input_offset(in);
        if (!in.fd.is_none() && !regular) {
            in.count_lines = true;
            mark_record_start(in);
            ends_before = line_ends_before_mark(in);
        }
    }

    // The line of the record that begins at `start`, marked there; 0 when it cannot be told.
    std::uint64_t line_of(std::uint64_t start) const {
        if (input.count_lines) return line_ends_before_mark(input) - ends_before + 1;
        if (input.fd.is_none()) {
            // Bytes in memory: the reader's block holds them all, from offset 0 on.
            LineBreaks breaks;
            count_line_breaks(breaks, std::string_view(input.data + first,
                                                       static_cast<std::size_t>(start - first)));
            return breaks.count + 1;
        }
        // The reader's offset 0 is where the descriptor stood when it was opened.
        const std::optional<std::uint64_t> now = file_offset(input.fd);
        if (!now || *now < input.read_offset) return 0;
        const std::uint64_t base = *now - input.read_offset;
        const std::optional<std::uint64_t> before =
            line_ends_in_file(input.fd, base + first, base + start);
        return before ? *before + 1 : 0;
    }
};

void run_plain(InputFile& input, const GridCalibration& calibration, Listing& listing,
               DatumShift* datum_shift, FailedRecord* failed) {
    RecordContext context{datum_shift};
    BatchFields fields;
    const PlainLines lines(input);
    std::uint64_t records = 0;
    for (;;) {
        throw_if_stopped();
        std::uint64_t start = input_offset(input);
        try {
            if (at_end_of_file(input)) return;
            start = input_offset(input);
            mark_record_start(input);
            fields.longitude.clear();
            read_record_fields(input, fields);
            listing.line.clear();
            list_record(fields.latitude, fields.longitude, calibration, context, listing.line);
        } catch (const FatalError&) {
            if (failed != nullptr) {
                *failed = FailedRecord{};
                failed->number = records + 1;
                failed->line = lines.line_of(start);
                note_record_texts(*failed, fields.latitude, fields.longitude);
            }
            throw;
        }
        ++records;
        write_formatted_line(listing, listing.line);
    }
}

// Takes the input's before_wait away again at the end of the run.
struct HookGuard {
    InputFile& input;
    ~HookGuard() { input.before_wait = nullptr; }
};

// The plain loop on one thread, as the plan says: over an input that can make a read wait, every
// line listed so far goes out before each read that would wait.
void run_one_thread(InputFile& input, const GridCalibration& calibration, Listing& listing,
                    const BatchPlan& plan, DatumShift* datum_shift, FailedRecord* failed) {
    if (!plan.lines_as_they_come) {
        run_plain(input, calibration, listing, datum_shift, failed);
        return;
    }
    const HookGuard guard{input};
    input.before_wait = [&listing] { flush_listing(listing); };
    run_plain(input, calibration, listing, datum_shift, failed);
}

}  // namespace

BatchPlan plan_batch(unsigned threads, const InputFile& input) {
    BatchPlan plan;
    plan.threads = std::max(threads, 1u);
    const std::optional<std::uint64_t> size = regular_file_size(input.fd);
    const bool regular = size.has_value();
    if (regular) {
        // What is left to read of it: from where its descriptor stands (standard input may have
        // been read part-way), with what the reader holds already.
        const std::uint64_t at = std::min(file_offset(input.fd).value_or(0), *size);
        const std::uint64_t left = *size - at + (input.filled - input.position);
        if (left < parallel_input_threshold) plan.threads = 1;
    }
    if (input.fd.is_none() && input.filled - input.position < parallel_input_threshold)
        plan.threads = 1;
    plan.lines_as_they_come = !input.fd.is_none() && !regular;
    // Chunks of the file itself need the file from where its reads stand: nothing in the buffer.
    plan.chunked = regular && input.position == input.filled && !input.ended;
    return plan;
}

void note_record_texts(FailedRecord& record, std::string_view latitude,
                       std::string_view longitude) noexcept {
    record.text_size = 0;
    record.text_cut = false;
    const auto put = [&record](std::string_view text) {
        const std::size_t n = std::min(text.size(), record.text.size() - record.text_size);
        text.copy(record.text.data() + record.text_size, n);
        record.text_size += n;
        if (n < text.size()) record.text_cut = true;
    };
    put(latitude);
    if (!longitude.empty()) {
        put(",");
        put(longitude);
    }
}

void list_record(std::string_view latitude, std::string_view longitude,
                 const GridCalibration& calibration, RecordContext& context, std::string& lines) {
    const ConversionResult result = convert_given_position(calibration, context.datum_shift,
                                                           position_of_record(latitude, longitude));
    format_listing_line(result, lines);
    lines += line_end;
}

void run_batch(InputFile& input, const GridCalibration& calibration, Listing& listing,
               const BatchPlan& plan, DatumShift* datum_shift, FailedRecord* failed) {
    if (plan.threads <= 1 || !run_chunks(input, calibration, listing, plan, datum_shift, failed))
        run_one_thread(input, calibration, listing, plan, datum_shift, failed);
}

}  // namespace tavrok
