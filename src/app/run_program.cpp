#include "app/run_program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/batch_run.h"
#include "app/datum_choice.h"
#include "app/panels.h"
#include "base/cp437.h"
#include "base/fatal_error.h"
#include "console/colours.h"
#include "datum/datum_shift.h"
#include "geodesy/calibration.h"
#include "geodesy/projection.h"
#include "input/control_point_file.h"
#include "input/input_file.h"
#include "input/interactive_entry.h"
#include "output/listing.h"
#include "output/results_screen.h"
#include "output/title_frame.h"
#include "system/file_io.h"
#include "system/file_system.h"
#include "system/printer.h"
#include "system/signals.h"
#include "system/standard_streams.h"
#include "system/whole_write.h"

namespace tavrok {
namespace {

struct RunState {
    RunOptions options;
    Settings settings;
    ControlPoints points;
    GridCalibration calibration;
    Printer printer;  // the line printer, opened when the first byte goes out
    Listing listing;
    InputFile input;  // the batch input file, open for the batch loop
    // With GPS positions (TAVROK_DATUM), the transformation to OSGB36 and the main thread's shift.
    std::optional<DatumTransformation> datum;
    std::array<std::string, 2> datum_note;    // the rows that say which one, and how accurate
    std::array<std::string, 2> outside_note;  // in their place after a typed position outside
    // The files the run reads (the batch input, FS-OS.DAT) as they were opened, and their names
    // as the command line gave them: the results file may be none of them.
    std::vector<FileIdentity> inputs;
    std::vector<std::string> input_names;
    bool listing_place_known = false;  // whether standard output carries the listing is known
    bool results_on_standard_output = false;  // the results file is standard output
    bool printer_on_standard_output = false;  // so is the printer
    // The record a batch run ended at (number 0: none), and the batch input's name as shown.
    FailedRecord failed_record;
    std::string shown_input_name;
};

// The main thread's datum shift, or nullptr when the positions are on OSGB36.
DatumShift* main_shift(RunState& run) {
    return run.datum ? &run.datum->shift : nullptr;
}

// How long the report lets the user see it before it takes the key that ends the run.
constexpr int report_pause_ms = 500;

// Writes to standard error as it is, for the lines that must be seen when the screen is not.
void note_on_stderr(std::string_view text) noexcept {
    (void)write_whole(standard_error, text);
}

// Every message that ends or refuses the run is written by one of these two: on the screen between
// two empty lines, and told on standard error where the screen may not be seen (tell_message).

// A message between two empty lines, as the not-found messages are written.
void write_message(Console& console, std::string_view text) {
    write_line(console, "");
    write_line(console, text);
    write_line(console, "");
    tell_message(console, text);
}

// A file name as the screen shows it: its code page 437 characters (the name on disk is UTF-8).
std::string shown(std::string_view name) {
    return cp437_from_utf8(name);
}

// One of the program's longer messages between two empty lines, its lines broken at blanks so
// that none is wider than the screen (a word wider than the screen is left whole).
void write_long_message(Console& console, std::string_view text) {
    const std::string_view whole = text;
    write_line(console, "");
    while (text.size() > static_cast<std::size_t>(screen_columns)) {
        std::size_t cut = text.rfind(' ', screen_columns);
        if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
        if (cut == std::string_view::npos) break;
        write_line(console, text.substr(0, cut));
        text.remove_prefix(cut + 1);
    }
    write_line(console, text);
    write_line(console, "");
    tell_message(console, whole);
}

// A guard that cannot tell whether two files are one does not guess: the run ends with the fault.
bool same(const SameFile& answer) {
    if (answer.error != 0) stop_with_error(file_fault_message(answer.error), site::file_identity);
    return answer.same;
}

// Standard output carries the listing: the screen is withheld from it. A file whose identity
// cannot be read might be standard output, so the screen is withheld from then on, and the run
// ends with the fault. Returns whether it does.
bool note_listing_on_standard_output(const SameFile& answer, Console& console) {
    if (answer.same || answer.error != 0) give_output_to_results(console);
    return same(answer);
}

// Whether standard output is the results file or the printer the run will list to (named as
// /dev/stdout, or the file standard output is redirected to): the screen then stays off it, from
// the first message on. A results name that cannot be resolved might be standard output: the
// screen is withheld as the run ends.
void keep_screen_off_the_listing(RunState& run, Console& console) {
    const RunOptions& options = run.options;
    const bool results = options.to_results_file || (options.batch && !options.to_printer);
    if (results) {
        std::string path;
        try {
            path = resolve_path(options.results_file_name);
        } catch (...) {
            give_output_to_results(console);
            throw;
        }
        run.results_on_standard_output =
            note_listing_on_standard_output(is_standard_output(path), console);
    }
    if (options.to_printer) {
        run.printer_on_standard_output = note_listing_on_standard_output(
            is_standard_output(run.settings.printer_device), console);
    }
    run.listing_place_known = true;
}

// The listing goes to standard output only through descriptor 1 as the shell handed it over
// (system/file_system.h): one that was closed, or is open for reading only, takes none, and such
// a run is refused before anything is written. Never is standard output opened anew by its name.
bool standard_output_takes_the_listing(const RunState& run, Console& console) {
    if (!run.results_on_standard_output && !run.printer_on_standard_output) return true;
    const HandedStream out = handed_stream(standard_output);
    if (out.writable) return true;
    const std::string what = run.results_on_standard_output
                                 ? "Results file " + shown(run.options.results_file_name)
                                 : "Printer " + shown(run.settings.printer_device);
    write_long_message(console, what + " is standard output, which is " +
                                    (out.open ? "not open for writing" : "closed") +
                                    ": nothing was written");
    return false;
}

// The listing must never destroy an input of the run, nor one listing the other: the results file
// and the printer (a device, or a file it appends to) may be neither the batch input nor FS-OS.DAT
// (the same file on disk, whatever the name), nor each other.
bool outputs_are_safe(const RunState& run, Console& console) {
    const RunOptions& options = run.options;
    std::vector<std::pair<std::string, std::string>> inputs;  // name shown, path
    if (options.batch)
        inputs.emplace_back(options.input_file_name, resolve_path(options.input_file_name));
    inputs.emplace_back(control_point_file_name, resolve_path(control_point_file_name));
    const auto refuse = [&](const std::string& output, const std::string& what) {
        write_long_message(console, output + " is the " + what + ": nothing was written");
        return false;
    };
    const std::string results = resolve_path(options.results_file_name);
    if (options.to_results_file) {
        for (const auto& [name, path] : inputs) {
            if (same(same_file(results, path)))
                return refuse("Results file " + shown(options.results_file_name),
                              "input file " + shown(name));
        }
    }
    if (options.to_printer) {
        const std::string& printer = run.settings.printer_device;
        for (const auto& [name, path] : inputs) {
            if (same(same_file(printer, path)))
                return refuse("Printer " + shown(printer), "input file " + shown(name));
        }
        if (options.to_results_file && same(same_file(printer, results)))
            return refuse("Printer " + shown(printer),
                          "results file " + shown(options.results_file_name));
    }
    return true;
}

// The rows that tell the datum shift on the panels; none when the positions are on OSGB36.
std::span<const std::string> note_rows(const RunState& run) {
    if (!run.datum) return {};
    return run.datum_note;
}

// Whether the batch input is a regular file of fewer bytes than one thread's share: a run of a
// few positions, for which the datum shift is not worth making faster.
bool small_regular_file(FileRef fd) {
    const std::optional<std::uint64_t> size = regular_file_size(fd);
    return size && *size < parallel_input_threshold;
}

void run_batch_loop(RunState& run) {
    run_batch(run.input, run.calibration, run.listing, plan_batch(run.settings.threads, run.input),
              main_shift(run), &run.failed_record);
}

// A typed position outside the datum shift's area is the user's slip, not a fault of the run: the
// panel is drawn again with the note that says so on its datum rows, and the position is typed
// again from its latitude. The note stays while the position is typed again and gives way to the
// usual rows once a position is shifted: beside the results of a shifted position it would tell
// of the one before.
void run_interactive_loop(RunState& run, Console& console) {
    bool refused = false;  // the last position typed lay outside the area
    for (;;) {
        const std::span<const std::string> note =
            refused ? std::span<const std::string>(run.outside_note) : note_rows(run);
        const GeoPosition geo = enter_position(console, run.points, note);
        const std::optional<ConversionResult> result =
            convert_position_inside(run.calibration, main_shift(run), geo);
        if (!result) {
            // The entry left the colours at 15 on 1; the panel starts, as after the results, from
            // the resting colours.
            set_colour(console, resting_colours);
            refused = true;
            continue;
        }
        if (refused) rewrite_entry_note(console, note_rows(run));
        refused = false;
        show_results(console, *result);
        write_listing_line(run.listing, *result);
        // The line is on disk before the program waits for the user.
        flush_listing(run.listing);
        if (wait_for_return_or_esc(console) == key_escape) {
            clear_screen(console);
            return;
        }
    }
}

void end_run(RunState& run) {
    if (run.options.to_printer) {
        end_printer_listing(run.listing);
        printer_close(run.printer);
    }
    close_output(run.listing.results_file);
    close_input_file(run.input);
}

// The stages of the run in their order. Returns the exit status.
int run_stages(RunState& run, std::string_view tail, Console& console,
               const Environment& environment) {
    RunOptions& options = run.options;
    options = parse_command_line(tail);
    // Standard output as the results file keeps the screen off it from the first message on; as
    // the printer, once the settings name it.
    keep_screen_off_the_listing(run, console);
    auto settings = read_settings(environment);
    if (const std::string* message = std::get_if<std::string>(&settings)) {
        write_long_message(console, *message);
        return exit_failed;
    }
    run.settings = std::get<Settings>(std::move(settings));
    keep_screen_off_the_listing(run, console);
    if (!standard_output_takes_the_listing(run, console)) return exit_failed;
    if (run.settings.datum != Datum::osgb36) {
        auto chosen = choose_transformation(run.settings.datum, run.settings.network_timeout,
                                            run.settings.proj_library);
        if (const std::string* message = std::get_if<std::string>(&chosen)) {
            write_long_message(console, *message);
            return exit_failed;
        }
        run.datum.emplace(std::get<DatumTransformation>(std::move(chosen)));
        run.datum_note = datum_note(*run.datum);
        run.outside_note = outside_area_note(*run.datum);
    }
    use_colours(console, !run.settings.no_colour);
    if (options.batch && !confirm_input_file(options, console, run.input)) return exit_failed;
    if (options.batch) {
        run.inputs.push_back(identity_of(run.input.fd, site::file_identity));
        run.input_names.push_back(options.input_file_name);
        run.shown_input_name = shown(options.input_file_name);
    }
    if (!outputs_are_safe(run, console)) return exit_failed;
    if (const std::optional<std::string> message = prepare_screen(console, !options.batch)) {
        write_long_message(console, *message);
        return exit_failed;
    }

    set_up_projection();
    FileIdentity control_points_identity;
    std::optional<ControlPoints> points = load_control_points(console, &control_points_identity);
    if (!points) return exit_failed;
    run.inputs.push_back(control_points_identity);
    run.input_names.emplace_back(control_point_file_name);
    run.points = std::move(*points);
    run.calibration = solve_calibration(run.points);

    run.listing.to_printer = options.to_printer;
    run.listing.to_results_file = options.to_results_file;
    if (options.to_printer) {
        run.printer = make_printer(run.settings.printer_device, run.settings.printer_timeout);
        run.listing.printer = &run.printer;
        attach_printer(console, &run.printer);
    }
    if (options.to_printer) {
        show_printer_panel(console, run.points);
        start_printer_listing(run.listing);
    }
    if (options.to_results_file) {
        const std::string results = shown(options.results_file_name);
        std::size_t input = 0;
        switch (start_results_file(run.listing, resolve_path(options.results_file_name), run.inputs,
                                   &input)) {
            case CreatedOutput::Outcome::created:
                break;
            case CreatedOutput::Outcome::in_use:
                write_long_message(console, "Results file " + results +
                                                " is in use by another run: it was left as it was");
                return exit_failed;
            case CreatedOutput::Outcome::an_input: {
                // Found by the open files themselves, when the names did not tell.
                write_long_message(console, "Results file " + results + " is the input file " +
                                                shown(run.input_names[input]) +
                                                ": nothing was written");
                return exit_failed;
            }
        }
        note_listing_on_standard_output(is_standard_output(run.listing.results_file), console);
    }
    if (options.batch) {
        show_batch_panel(console, run.points, options, note_rows(run));
        // A screen that is not printed at the end does not tell it: standard error does. The
        // header goes out first, so that it comes before the note where both go to one file
        // (> log 2>&1).
        if (run.datum && console.output_is_results) {
            flush_listing(run.listing);
            (void)write_whole(standard_error, "tavrok: " + datum_account(*run.datum) + "\n");
        }
        show_screen(console);
        if (run.datum && !small_regular_file(run.input.fd)) (void)carry_height_through(*run.datum);
        run_batch_loop(run);
    } else {
        run_interactive_loop(run, console);
    }
    end_run(run);
    return exit_ok;
}

// Everything still open is closed; what was written stays written.
void close_quietly(RunState& run) {
    close_output_quietly(run.listing.results_file);
    close_input_file(run.input);
    printer_close_quietly(run.printer);
}

// A line made in storage of its own, cut where it is full.
struct FixedLine {
    std::array<char, 1024> text{};
    std::size_t size = 0;

    void put(std::string_view part) noexcept {
        const std::size_t n = std::min(part.size(), text.size() - size);
        part.copy(text.data() + size, n);
        size += n;
    }
    void put_number(std::uint64_t number) noexcept {
        std::array<char, 24> digits;
        const auto end = std::to_chars(digits.begin(), digits.end(), number).ptr;
        put({digits.data(), static_cast<std::size_t>(end - digits.begin())});
    }
    std::string_view view() const noexcept { return {text.data(), size}; }
};

// The words that name the record a batch run ended at, before the report's message: "record 7
// (line 7 of POINTS.TXT): N4900.00,W00200.00: ". The record's bytes that do not print (line ends,
// tabs, other control bytes) are written as escapes, a backslash as two.
void put_record(FixedLine& line, const FailedRecord& record, std::string_view file_name) noexcept {
    line.put("record ");
    line.put_number(record.number);
    if (record.line != 0) {
        line.put(" (line ");
        line.put_number(record.line);
        line.put(" of ");
    } else {
        line.put(" (");
    }
    line.put(file_name);
    line.put("): ");
    const std::string_view text = record.text_view();
    if (text.empty() && !record.text_cut) return;
    constexpr std::string_view hex = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '\\') {
            line.put("\\\\");
        } else if (ch == '\r') {
            line.put("\\r");
        } else if (ch == '\n') {
            line.put("\\n");
        } else if (ch == '\t') {
            line.put("\\t");
        } else if (byte < 32 || byte == 127) {
            const char escape[4] = {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
            line.put({escape, 4});
        } else {
            line.put({&ch, 1});
        }
    }
    if (record.text_cut) line.put("...");
    line.put(": ");
}

// The fatal error report, after the files are closed. Its line is told on standard error too, as
// every message that ends the run is; a batch run's names the record that ended it there. Nothing
// here needs memory from the heap: the report is made when memory has run out, too. Returns
// whether standard error has been told the record.
bool report(const FatalError& error, Console& console, const RunState& run) {
    const FailedRecord& record = run.failed_record;
    bool record_told = false;
    if (!error.is_break()) {
        const ReportLine line = fatal_report_line(error);
        write_line(console, "");
        write_line(console, line.view());
        FixedLine told;
        if (record.number != 0) put_record(told, record, run.shown_input_name);
        told.put(line.view());
        record_told = tell_message(console, told.view()) && record.number != 0;
    } else {
        tell_message(console, "*Break*");
    }
    if (redirected(console)) return record_told;
    write_line(console, "");
    write_text(console, "Hit any key to return to system");
    try {
        pause_briefly(console, report_pause_ms);
        discard_typeahead(console);
        (void)wait_key(console);
    } catch (const FatalError&) {
    } catch (const Interrupted&) {
    } catch (const std::bad_alloc&) {
    }
    write_line(console, "");
    return record_told;
}

// The record a batch run ended at, named on standard error once the screen is given back, when the
// report's line there did not name it (the screen showed the report).
void tell_record(const FatalError& error, const Console& console, const RunState& run) noexcept {
    FixedLine line;
    put_record(line, run.failed_record, run.shown_input_name);
    line.put(error.message());
    tell_on_standard_error(console, line.view());
}

// The screen could not be written to standard output (a reader gone away is not this: it ends the
// run as SIGPIPE would). One line on standard error says so, and the run ends with failure; a
// fault's report was told there already.
int screen_not_written(int error) noexcept {
    note_on_stderr("tavrok: the screen could not be written to standard output: ");
    note_on_stderr(file_fault_message(error));
    note_on_stderr("\n");
    return exit_failed;
}

}  // namespace

bool confirm_input_file(RunOptions& options, Console& console, InputFile& input) {
    OpenedInput opened = open_input_file(resolve_path(options.input_file_name), site::input_open);
    const std::string name = shown(options.input_file_name);
    switch (opened.test) {
        case InputTest::not_found:
            write_message(console, "Input File " + name + " not found");
            return false;
        case InputTest::folder:
            write_message(console, "Input File " + name + " is a folder, not a file");
            return false;
        case InputTest::not_readable:
            write_message(console, "Input File " + name +
                                       " is standard input, which is not open for reading");
            return false;
        case InputTest::found:
            break;
    }
    input = input_file_from_fd(opened.fd, opened.first_bytes);
    if (!options.to_printer && !options.to_results_file) options.to_results_file = true;
    return true;
}

std::optional<ControlPoints> load_control_points(Console& console, FileIdentity* identity) {
    const std::string path = resolve_path(control_point_file_name);
    if (!file_found(path, site::control_points_open)) {
        write_message(console, std::string(control_point_file_name) + " not found.");
        return std::nullopt;
    }
    clear_screen(console);
    InputFile file = input_file_from_fd(open_for_reading(path, site::control_points_open));
    if (identity != nullptr) *identity = identity_of(file.fd, site::file_identity);
    ControlPoints points = read_control_points(file);
    close_input_file(file);
    return points;
}

Key wait_for_return_or_esc(Console& console) {
    for (;;) {
        const Key key = wait_key(console);
        if (key == key_return || key == key_escape) return key;
    }
}

int run_program(std::string_view tail, Console& console, const Environment& environment) {
    RunState run;
    int status = exit_failed;
    std::optional<FatalError> fault;
    int stop = 0;  // the signal that ends the run
    try {
        status = run_stages(run, tail, console, environment);
    } catch (const FatalError& error) {
        fault = error;
    } catch (const Interrupted& interrupted) {
        stop = interrupted.signal_number;
    } catch (const std::bad_alloc&) {
        fault.emplace(messages::out_of_memory, site::out_of_memory);
    } catch (const std::length_error&) {  // a text longer than the library can hold
        fault.emplace(messages::out_of_memory, site::out_of_memory);
    } catch (...) {
        fault.emplace(messages::internal_error, site::internal_error);
    }
    // A run that failed before it knew where its results go (memory ran out at once) may have
    // been given standard output for them: its report goes to standard error instead.
    if (fault && !run.listing_place_known) give_output_to_results(console);
    // Whatever is still open is closed, every line listed so far on disk, before anything else is
    // shown; after a good end nothing is open any more.
    close_quietly(run);
    if (stop == 0) stop = pending_stop_signal();
    bool record_to_tell = false;
    if (fault && stop == 0) {
        record_to_tell = !report(*fault, console, run) && run.failed_record.number != 0;
        status = exit_failed;
        stop = pending_stop_signal();  // a stop signal during the report's wait for a key
    }
    const int screen_error = finish_console(console);
    if (record_to_tell && stop == 0) tell_record(*fault, console, run);
    // A reader of the printed screen that has gone away ends the run as a reader of the results
    // that has gone does: as SIGPIPE would.
    if (stop == 0 && console.reader_gone) stop = reader_gone_signal();
    if (stop == 0 && screen_error != 0) status = screen_not_written(screen_error);
    if (stop != 0) raise_stop_signal(stop);
    return status;
}

}  // namespace tavrok
