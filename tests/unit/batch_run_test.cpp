// The batch loop on many threads against the plain loop: the same input through both, with blocks
// so small that their edges fall everywhere, must give the same results file, the same printer
// stream and the same fault (message and address) after the same lines.
#include "app/batch_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "base/fatal_error.h"
#include "datum/datum_shift.h"
#include "geodesy/calibration.h"
#include "geodesy/projection.h"
#include "input/control_point_file.h"
#include "raw_files.h"
#include "system/file_system.h"
#include "system/printer.h"

namespace tavrok {
namespace {

const std::string source_dir = TAVROK_SOURCE_DIR;

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const GridCalibration& example_calibration() {
    static const GridCalibration calibration = [] {
        set_up_projection();
        InputFile file = input_file_from_bytes(file_bytes(source_dir + "/examples/FS-OS.DAT"));
        return solve_calibration(read_control_points(file));
    }();
    return calibration;
}

// What one run left behind.
struct Outcome {
    std::string results;  // the results file
    std::string printed;  // the printer stream
    std::string report;   // the fatal report's line, or empty when the run reached the end
    // The record the run ended at: "record N, line L: texts", or empty when it named none.
    std::string record;

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << o.results.size() << " bytes listed, " << o.printed.size() << " printed, report \""
               << o.report << "\", " << (o.record.empty() ? "no record" : o.record);
}

std::string record_text(const FailedRecord& record) {
    if (record.number == 0) return "";
    return "record " + std::to_string(record.number) + ", line " + std::to_string(record.line) +
           ": " + std::string(record.text_view()) + (record.text_cut ? "..." : "");
}

// A scratch folder for the files of one test.
struct Scratch {
    std::string dir;
    Scratch() {
        std::string name = testing::TempDir() + "tavrok-batch-XXXXXX";
        dir = ::mkdtemp(name.data());
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

// Writes `input` into a pipe from a thread of its own, in pieces that end at `cuts` (increasing
// offsets): after each piece it waits until the reader has taken every byte, and a moment more, so
// that the reader's next read would wait right there; then after_piece(i) runs, if given (a test's
// look at what has come out meanwhile). Once the run is over (finish) the rest goes at once and is
// read and dropped here. With hold_open the writer keeps its end open after the last byte until
// the run is over, as a writer that has more to say later would. Every wait is bounded.
class PipeFeeder {
  public:
    PipeFeeder(std::string input, std::vector<std::size_t> cuts,
               std::function<void(std::size_t)> after_piece = {}, bool hold_open = false)
        : input_(std::move(input)),
          cuts_(std::move(cuts)),
          after_piece_(std::move(after_piece)),
          hold_open_(hold_open) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        read_end_ = ends[0];
        write_end_ = ends[1];
        writer_ = std::thread([this] { feed(); });
    }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;
    ~PipeFeeder() { finish(); }

    // A descriptor of the pipe's read end for the run, which closes it.
    int reader() const { return ::fcntl(read_end_, F_DUPFD_CLOEXEC, 0); }

    // The run is over: the writer sends the rest, which is read and dropped, and ends.
    void finish() {
        if (!writer_.joinable()) return;
        over_ = true;
        char sink[4096];
        while (::read(read_end_, sink, sizeof sink) > 0) {
        }
        writer_.join();
        ::close(read_end_);
    }

    // The run ended while the writer held its end open after the last byte (hold_open).
    bool ended_while_held_open() const { return ended_while_held_open_; }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto bound = std::chrono::seconds(10);

    void feed() {
        std::size_t from = 0;
        for (std::size_t i = 0; i <= cuts_.size(); ++i) {
            const std::size_t to = i < cuts_.size() ? cuts_[i] : input_.size();
            write_all(std::string_view(input_).substr(from, to - from));
            from = to;
            if (over_) continue;
            const auto give_up = Clock::now() + bound;
            int waiting = 1;
            while (!over_ && Clock::now() < give_up &&
                   ::ioctl(read_end_, FIONREAD, &waiting) == 0 && waiting > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            if (!over_ && after_piece_) after_piece_(i);
        }
        if (hold_open_) {
            const auto give_up = Clock::now() + bound;
            while (!over_ && Clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ended_while_held_open_ = over_.load();
        }
        ::close(write_end_);
    }

    void write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(write_end_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::string input_;
    std::vector<std::size_t> cuts_;
    std::function<void(std::size_t)> after_piece_;
    bool hold_open_;
    int read_end_ = -1;
    int write_end_ = -1;
    std::atomic<bool> over_{false};
    std::atomic<bool> ended_while_held_open_{false};
    std::thread writer_;
};

// Up to a dozen places to cut the input at, chosen by the generator.
std::vector<std::size_t> random_cuts(std::size_t size, std::mt19937_64& rng) {
    std::vector<std::size_t> cuts;
    if (size < 2) return cuts;
    std::uniform_int_distribution<std::size_t> count(0, 12), place(1, size - 1);
    for (std::size_t i = count(rng); i > 0; --i)
        cuts.push_back(place(rng));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    return cuts;
}

// Source::file: the input is read through a file descriptor, so that its reads cross the reader's
// buffer; Source::pipe: through a pipe whose writer gives it in pieces and waits after each
// (PipeFeeder, cut at random places); Source::memory: held in memory.
enum class Source { memory, file, pipe };

// A pipe fed in pieces that a test chooses: where they end, and what the writer does after each
// (given the folder of the run's results and printer files) and after the last.
struct Feeding {
    std::vector<std::size_t> cuts;
    std::function<void(std::size_t piece, const std::string& dir)> after_piece;
    bool hold_open = false;
    bool ended_while_held_open = false;  // set by the run
};

// Lists `input` as the plan says, into a results file and onto a printer that is a file, read as
// `source` says (always from a regular file for a plan of chunks, which need one), or through a
// pipe fed as `feeding` says.
Outcome run(const std::string& input, const BatchPlan& plan, Source source = Source::memory,
            DatumShift* datum_shift = nullptr, Feeding* feeding = nullptr) {
    if (plan.chunked) source = Source::file;
    if (feeding != nullptr) source = Source::pipe;
    Scratch scratch;
    const std::string results_path = scratch.dir + "/results";
    const std::string printer_path = scratch.dir + "/printer";
    std::ofstream(printer_path).close();

    InputFile in;
    std::unique_ptr<PipeFeeder> feeder;
    if (source == Source::file) {
        const std::string input_path = scratch.dir + "/input";
        std::ofstream(input_path, std::ios::binary) << input;
        in = input_file_from_fd(raw_file(::open(input_path.c_str(), O_RDONLY | O_CLOEXEC)));
    } else if (source == Source::pipe) {
        std::mt19937_64 rng(input.size() * 31 + plan.threads);
        if (feeding == nullptr) {
            feeder = std::make_unique<PipeFeeder>(input, random_cuts(input.size(), rng));
        } else {
            feeder = std::make_unique<PipeFeeder>(
                input, feeding->cuts,
                [feeding, dir = scratch.dir](std::size_t piece) {
                    if (feeding->after_piece) feeding->after_piece(piece, dir);
                },
                feeding->hold_open);
        }
        in = input_file_from_fd(raw_file(feeder->reader()));
    } else {
        in = input_file_from_bytes(input);
    }

    Outcome outcome;
    {
        Printer printer = make_printer(printer_path, std::chrono::milliseconds(1000));
        Listing listing;
        listing.to_printer = true;
        listing.to_results_file = true;
        listing.printer = &printer;
        listing.results_file =
            create_output_file(results_path, site::results_create, site::results_write).file;
        FailedRecord failed;
        try {
            run_batch(in, example_calibration(), listing, plan, datum_shift, &failed);
            close_output(listing.results_file);
            printer_close(printer);
        } catch (const FatalError& error) {
            outcome.report = fatal_report_line(error).view();
            outcome.record = record_text(failed);
            close_output_quietly(listing.results_file);
            printer_close_quietly(printer);
        }
    }
    if (feeder) {
        feeder->finish();
        if (feeding != nullptr) feeding->ended_while_held_open = feeder->ended_while_held_open();
    }
    outcome.results = file_bytes(results_path);
    outcome.printed = file_bytes(printer_path);
    return outcome;
}

// The plain loop on one thread.
BatchPlan plain_plan() {
    return BatchPlan{};
}

// A plan of chunks of a stream (bytes in memory, or a pipe): chunk size, how far a worker reads
// past its chunk, how much listing text a chunk holds, and what a reader reads at a time.
BatchPlan stream_plan(unsigned threads, std::size_t chunk_bytes, std::size_t overrun = 1 << 20,
                      std::size_t lines_bytes = 1 << 20, std::size_t read_bytes = 32 * 1024) {
    BatchPlan plan;
    plan.threads = threads;
    plan.chunk_bytes = chunk_bytes;
    plan.chunk_overrun = overrun;
    plan.chunk_lines_bytes = lines_bytes;
    plan.chunk_read_bytes = read_bytes;
    return plan;
}

// The plan of a pipe, as plan_batch makes it but for the chunk sizes: every line goes out before
// a read that would wait.
BatchPlan pipe_plan(unsigned threads, std::size_t chunk_bytes, std::size_t overrun = 1 << 20,
                    std::size_t lines_bytes = 1 << 20, std::size_t read_bytes = 32 * 1024) {
    BatchPlan plan = stream_plan(threads, chunk_bytes, overrun, lines_bytes, read_bytes);
    plan.lines_as_they_come = true;
    return plan;
}

// Pipe plans from the plain loop up, with chunks from a byte to the program's own.
const std::vector<BatchPlan>& pipe_plans() {
    static const std::vector<BatchPlan> plans = {
        pipe_plan(1, 128 * 1024), pipe_plan(2, 5),           pipe_plan(8, 64, 10, 200, 7),
        pipe_plan(4, 1, 0),       pipe_plan(15, 128 * 1024),
    };
    return plans;
}

// A plan of chunks of a regular file, sized as stream_plan's.
BatchPlan chunk_plan(unsigned threads, std::size_t chunk_bytes, std::size_t overrun = 1 << 20,
                     std::size_t lines_bytes = 1 << 20, std::size_t read_bytes = 32 * 1024) {
    BatchPlan plan = stream_plan(threads, chunk_bytes, overrun, lines_bytes, read_bytes);
    plan.chunked = true;
    return plan;
}

// Thread counts and chunks of a stream in memory and of a regular file, from less than a record
// to the program's own, with a worker's reading cut short past its chunk (or at its end) and its
// lines full after a few records.
const std::vector<BatchPlan>& parallel_plans() {
    static const std::vector<BatchPlan> plans = {
        stream_plan(2, 5),
        stream_plan(3, 16, 3, 1 << 20, 3),
        stream_plan(8, 1),
        stream_plan(8, 100, 40, 200),
        stream_plan(4, 1000, 1 << 20, 1),
        stream_plan(5, 7, 0),
        stream_plan(15, 128 * 1024),
        chunk_plan(2, 5),
        chunk_plan(4, 16, 3, 1 << 20, 3),
        chunk_plan(8, 100, 40, 200),
        chunk_plan(3, 1000, 1 << 20, 1),
        chunk_plan(15, 128 * 1024),
    };
    return plans;
}

std::string plan_text(const BatchPlan& plan) {
    std::ostringstream text;
    text << plan.threads << " threads, ";
    text << (plan.chunked ? "chunks of the file of " : "chunks of what comes of ")
         << plan.chunk_bytes << " bytes, read " << plan.chunk_read_bytes << " at a time and "
         << plan.chunk_overrun << " past them, " << plan.chunk_lines_bytes << " bytes of lines";
    if (plan.lines_as_they_come) text << ", lines as they come";
    return text.str();
}

// Runs the input through the plain loop and through every parallel plan; each must match.
// Returns the plain loop's outcome.
Outcome expect_same_on_every_plan(const std::string& input, Source source = Source::memory,
                                  const std::vector<BatchPlan>& plans = parallel_plans(),
                                  DatumShift* datum_shift = nullptr) {
    const Outcome plain = run(input, plain_plan(), source, datum_shift);
    for (const BatchPlan& plan : plans) {
        SCOPED_TRACE(plan_text(plan));
        const Outcome parallel = run(input, plan, source, datum_shift);
        EXPECT_EQ(parallel, plain);
        if (parallel != plain) break;  // one plan's difference says enough
    }
    return plain;
}

TEST(BatchRun, ExamplePositions) {
    const Outcome plain =
        expect_same_on_every_plan(file_bytes(source_dir + "/examples/points.txt"));
    EXPECT_EQ(plain.report, "");
    // The golden results file is this listing behind the header line.
    const std::string golden = file_bytes(source_dir + "/tests/golden/example.res");
    EXPECT_EQ(golden.substr(golden.find("\r\n") + 2), plain.results);
    // The printer gets the same lines.
    EXPECT_EQ(plain.printed, plain.results);
}

// A failing record ends the run at that record on every plan: the lines before it are written,
// nothing after it, with the fault's own message and address.
TEST(BatchRun, FaultAtARecordKeepsTheLinesBeforeIt) {
    struct Row {
        const char* record;
        const char* report;
    };
    const Row rows[] = {
        {"N1D400,W00007.50\r\n", "Overflow in module TAVROK   at address 10A0:0031"},
        {"N5130,W1E70\r\n", "Overflow in module TAVROK   at address 12D0:0064"},
        {"N5130.5%,W00007.50\r\n", "Type mismatch in module TAVROK   at address 10A0:0047"},
        {"N5130,W&H1FFFFFFFF\r\n", "Overflow in module TAVROK   at address 10A0:0052"},
        {"N5130.25\r\n", "Input past end of file in module TAVROK   at address 10A0:0112"},
    };
    std::string good;
    for (int i = 0; i < 37; ++i)
        good += "N5130.25,W00007.50\r\nN5707.50,E00406.25\r\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        // Past the end of the data is only met at the end.
        const bool at_end = std::string_view(row.report).starts_with("Input past end");
        const std::string input = good + row.record + (at_end ? "" : good);
        const Outcome plain = expect_same_on_every_plan(input);
        EXPECT_EQ(plain.report, row.report);
        const Outcome before = run(good, plain_plan());
        EXPECT_EQ(plain.results, before.results);
        EXPECT_EQ(plain.printed, before.printed);
    }
}

// The record that ends the run is named: its number, the line it begins on and its texts, for a
// fault at the first record, in the middle and at the last, on one thread and many, from a file,
// from memory and through a pipe.
TEST(BatchRun, AFaultNamesItsRecord) {
    const std::string plain = "N5130.25,W00007.50\r\n";
    std::string many;
    for (int i = 0; i < 3000; ++i)  // more than a chunk of the program's own size
        many += plain;
    struct Row {
        const char* name;
        std::string input;
        std::string record;
    };
    const Row rows[] = {
        {"the first record", "N5130,W1E70\r\n" + plain, "record 1, line 1: N5130,W1E70"},
        {"after a quoted line end and a lone CR",
         plain + "\"N51\r\n30\",W7.5\r" + plain + "N1D400,W0\r\n" + many,
         "record 4, line 5: N1D400,W0"},
        {"in the middle of many", many + "N5130.5%,W7\r\n" + many,
         "record 3001, line 3001: N5130.5%,W7"},
        // An LF alone ends no field (it is dropped, and so is a CR right after it), but it ends
        // a line as an editor shows it.
        {"lines of LF alone", "N5130,W7.5\nN5130,W7.5\n\r\nN5130,W1E70\r\n",
         "record 2, line 2: W7.5N5130,W1E70"},
        {"cut short at the end", many + "N5130.25", "record 3001, line 3001: N5130.25"},
        {"a long text", plain + "N5130" + std::string(60, '0') + ",W1E70\r\n",
         "record 2, line 2: N5130" + std::string(FailedRecord{}.text.size() - 5, '0') + "..."},
    };
    const std::vector<BatchPlan> plans = {stream_plan(4, 64),       stream_plan(15, 128 * 1024),
                                          chunk_plan(3, 100),       chunk_plan(15, 4096),
                                          pipe_plan(1, 128 * 1024), pipe_plan(8, 1000)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome expected = run(row.input, plain_plan());
        EXPECT_EQ(expected.record, row.record);
        EXPECT_EQ(run(row.input, plain_plan(), Source::file), expected);
        for (const BatchPlan& plan : plans) {
            SCOPED_TRACE(plan_text(plan));
            const bool pipe = plan.lines_as_they_come;
            EXPECT_EQ(run(row.input, plan, pipe ? Source::pipe : Source::memory), expected);
        }
    }
    // A run that ends well names none.
    EXPECT_EQ(run(many, stream_plan(4, 64)).record, "");
}

// GPS positions: every worker shifts through a PROJ context of its own, and the lines are those
// of the plain loop; a position outside the transformation's area ends the run at that record.
TEST(BatchRun, GpsPositionsOnEveryPlan) {
    auto chosen = choose_datum_transformation(Datum::wgs84);
    ASSERT_TRUE(std::holds_alternative<DatumTransformation>(chosen))
        << std::get<std::string>(chosen);
    DatumShift& shift = std::get<DatumTransformation>(chosen).shift;
    std::string good;
    for (int i = 0; i < 41; ++i)
        good += "N5130.48234,W00007.68414\r\nN5556.91660,W00311.99580\r\nN5237.854,E00117.844\r\n";
    const Outcome gps = expect_same_on_every_plan(good, Source::memory, parallel_plans(), &shift);
    EXPECT_EQ(gps.report, "");
    EXPECT_EQ(gps.printed, gps.results);
    // Shifted: not the lines of the same records taken as OSGB36.
    EXPECT_NE(gps.results, run(good, plain_plan()).results);

    const Outcome outside = expect_same_on_every_plan(good + "N4851.396,E00221.132\r\n" + good,
                                                      Source::memory, parallel_plans(), &shift);
    EXPECT_EQ(outside.report,
              "Position outside datum shift area in module TAVROK   at address 1330:0010");
    EXPECT_EQ(outside.results, gps.results);
}

// Random batch files: ordinary records beside every field rule (blanks, tabs, quotes holding
// commas, CRs and LFs, NULs, LF-only and CR-only line ends, empty fields and lines, third fields,
// hexadecimal and exponent forms, lower-case sides), sometimes a Ctrl-Z part-way, and sometimes a
// record that fails, at a random place.
std::string random_record(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> lat_deg(49, 58), lon_deg(0, 8), minute(0, 5999);
    const auto number = [&](int degrees, int width) {
        const int m = minute(rng);
        std::string text = std::to_string(degrees * 100 + m / 100) + "." + std::to_string(m % 100);
        while (static_cast<int>(text.find('.')) < width)
            text.insert(text.begin(), '0');
        return text;
    };
    const std::string lat = "N" + number(lat_deg(rng), 4);
    const std::string lon = std::string(pick(rng) < 50 ? "W" : "E") + number(lon_deg(rng), 5);
    switch (pick(rng) / 4) {
        case 0:
            return "  " + lat + "  ,\t" + lon + "  \r\n";
        case 1:
            return "\"" + lat + "\r\n, x\" ," + lon + "\r\n";  // a quote that holds a line end
        case 2:
            return lat + ",\"" + lon + "\nmore\"\r\n";
        case 3:
            return lat + "\n," + lon + "\n";  // LF alone is no line end
        case 4:
            return lat + "," + lon + "\r";  // CR alone is one
        case 5:
            return std::string("N51") + '\0' + "30," + lon + '\r' + '\0' + '\n';
        case 6:
            return lat + "," + lon + ",N5000\r\n";  // the third field starts the next record
        case 7:
            return ",\r\n";  // two empty fields
        case 8:
            return "N&H1F," + lon + "\r\n";
        case 9:
            return "N51E2," + lon + "\r\nN5130 d 1,w7.5\r\n";
        case 10:
            return "\"\"," + lon + "\n\r\r\n";
        default:
            return lat + "," + lon + "\r\n";
    }
}

std::string random_batch_file(std::mt19937_64& rng, std::size_t records) {
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<std::size_t> place(0, records);
    const std::size_t fault_at = pick(rng) < 60 ? place(rng) : records + 1;
    const std::size_t ctrl_z_at = pick(rng) < 15 ? place(rng) : records + 1;
    std::string file;
    for (std::size_t i = 0; i < records; ++i) {
        if (i == ctrl_z_at)
            file +=
                "\x1A"
                "N1D400,W0\r\n";  // never read
        if (i == fault_at) {
            switch (pick(rng) % 4) {
                case 0:
                    file += "N1D400,W00007.50\r\n";
                    break;
                case 1:
                    file += "N5130,W1E70\r\n";
                    break;
                case 2:
                    file += "N5130,W7.5%\r\n";
                    break;
                default:
                    file += "N5130.25\r\n";  // past the end, unless more records follow
                    break;
            }
        }
        file += random_record(rng);
    }
    if (pick(rng) < 20) file += "N5130.25";  // a record cut short by the end of the data
    return file;
}

TEST(BatchRun, RandomFilesWithFaultsAtRandomPlaces) {
    std::mt19937_64 rng(20261224);
    std::uniform_int_distribution<std::size_t> size(0, 300);
    int faults = 0;
    for (int i = 0; i < 60; ++i) {
        const std::string input = random_batch_file(rng, size(rng));
        SCOPED_TRACE(testing::Message() << "file " << i << " of " << input.size() << " bytes");
        if (!expect_same_on_every_plan(input).report.empty()) ++faults;
        if (HasFailure()) return;
        // Every fourth file also through a pipe that makes the reads wait at random places.
        if (i % 4 == 0) expect_same_on_every_plan(input, Source::pipe, pipe_plans());
        if (HasFailure()) return;
    }
    EXPECT_GT(faults, 10);  // the table above meets each kind of ending
}

// Files larger than the reader's buffer, read through a file descriptor, so that records and
// quoted line ends straddle both its refills and the blocks.
TEST(BatchRun, LargeFilesReadThroughTheFile) {
    // Blocks of tens of records, not of one: each block costs two thread switches.
    const std::vector<BatchPlan> plans = {
        stream_plan(2, 4000),        stream_plan(8, 64 * 1024, 500, 10000),
        stream_plan(15, 128 * 1024), chunk_plan(2, 64 * 1024),
        chunk_plan(15, 128 * 1024),  chunk_plan(7, 4000, 500, 10000)};
    std::mt19937_64 rng(31);
    for (int i = 0; i < 3; ++i) {
        std::string input = random_batch_file(rng, 20000);
        SCOPED_TRACE(testing::Message() << "file of " << input.size() << " bytes");
        expect_same_on_every_plan(input, Source::file, plans);
        expect_same_on_every_plan(input, Source::pipe,
                                  {pipe_plan(2, 3000), pipe_plan(15, 128 * 1024)});
    }
    std::string plain;
    while (plain.size() < 700 * 1024)
        plain += "N5130.25,W00007.50\r\n\"N57\r\n07.50\",W00406.25\r\n";
    expect_same_on_every_plan(plain, Source::file, plans);
    expect_same_on_every_plan(plain + "\x1Agarbage", Source::file, plans);
}

std::size_t size_of(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

// A pipe whose writer stops after each piece, each piece ending where its last record is whole:
// before the run waits for the next piece, the results file and the printer hold the line of every
// record so far, and no more, on every plan. The records end every way: a plain line end, a quoted
// line end inside a field, a CR whose LF comes with the next piece, a NUL between them, many
// records in one piece that fill many blocks.
TEST(BatchRun, LinesComeOutBeforeTheReadWaits) {
    const std::string plain = "N5130.25,W00007.50\r\n";
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += plain;
    const std::vector<std::pair<std::string, std::size_t>> pieces = {
        {plain, 1},
        {"\"N57\r\n07.50\",W00406.25\r\nN5000,E00130\r\n", 2},
        {"N5130.25,W00007.50\r", 1},
        {"\nN5707.50,E00406.25\r\nN5130,W7.5\r" + std::string(1, '\0'), 2},
        {"\n" + many, 300},
        {plain, 1},
    };
    Feeding feeding;
    std::string input;
    std::vector<std::size_t> records_after;
    for (const auto& [bytes, records] : pieces) {
        input += bytes;
        feeding.cuts.push_back(input.size());
        records_after.push_back((records_after.empty() ? 0 : records_after.back()) + records);
    }
    feeding.cuts.pop_back();  // the last piece ends with the input
    const Outcome expected = run(input, plain_plan());
    ASSERT_EQ(expected.results.size(), records_after.back() * 80);

    std::mutex mutex;
    std::vector<std::string> late;  // the pieces whose lines had not all come out in time
    feeding.after_piece = [&](std::size_t piece, const std::string& dir) {
        const std::size_t bytes = records_after[piece] * 80;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < give_up &&
               (size_of(dir + "/results") < bytes || size_of(dir + "/printer") < bytes))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (size_of(dir + "/results") != bytes || size_of(dir + "/printer") != bytes) {
            const std::lock_guard lock(mutex);
            late.push_back("piece " + std::to_string(piece) + ": " +
                           std::to_string(size_of(dir + "/results")) + " bytes listed, " +
                           std::to_string(size_of(dir + "/printer")) + " printed, not " +
                           std::to_string(bytes));
        }
    };
    for (const BatchPlan& plan : pipe_plans()) {
        SCOPED_TRACE(plan_text(plan));
        late.clear();
        EXPECT_EQ(run(input, plan, Source::pipe, nullptr, &feeding), expected);
        EXPECT_EQ(late, std::vector<std::string>{});
    }
}

// A pipe read on many threads gives the bytes of one thread whatever pieces its writer gives: a
// byte at a time (each waited for), pieces of a mebibyte, and pauses in the middle of a record, of
// a quoted field, between a CR and its LF, and right after a line end.
TEST(BatchRun, PipeSeamsWhereverTheWriterPauses) {
    std::string small;
    for (int i = 0; i < 24; ++i)
        small += i % 5 == 0 ? "\"N51\r\n30.25\",W00007.50\r\n" : "N5130.25,W00007.50\r\n";
    small += "N5130,W1E70\r\n";  // and a fault at the end
    std::string large;
    while (large.size() < 3 * 1024 * 1024)
        large += "N5130.25,W00007.50\r\nN5707.50,E00406.25\r\n\"N57\r\n07\",W1\r";
    const auto every = [](std::size_t size, std::size_t step) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = step; at < size; at += step)
            cuts.push_back(at);
        return cuts;
    };
    const std::size_t record = large.find("N5707");         // a record begins here
    const std::size_t quoted = large.find("\"N57") + 3;     // inside a quoted field
    const std::size_t cr = large.find("\r\n", 100000) + 1;  // between a CR and its LF
    struct Row {
        const char* name;
        const std::string& input;
        std::vector<std::size_t> cuts;
    };
    const Row rows[] = {
        {"a byte at a time", small, every(small.size(), 1)},
        {"a mebibyte at a time", large, every(large.size(), 1024 * 1024)},
        {"pauses in a record, a quoted field, a line end and after one",
         large,
         {record + 3, quoted, cr, cr + 1, 2 * 1024 * 1024 + 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome expected = run(row.input, plain_plan());
        // Chunks of a few bytes, read a few at a time, only where the input is small.
        std::vector<BatchPlan> plans = {pipe_plan(4, 128 * 1024), pipe_plan(15, 64 * 1024)};
        if (row.input.size() < 1000) plans.push_back(pipe_plan(3, 7, 3, 200, 5));
        for (const BatchPlan& plan : plans) {
            SCOPED_TRACE(plan_text(plan));
            Feeding feeding;
            feeding.cuts = row.cuts;
            EXPECT_EQ(run(row.input, plan, Source::pipe, nullptr, &feeding), expected);
        }
    }
}

// A record that fails, or a read that fails, in what has come: the run ends with its fault after
// the lines before it while the writer still holds the pipe open, on every plan, and the record
// being read when the run waits stays out of the listing.
TEST(BatchRun, AFaultThatHasComeEndsTheRunBeforeTheReadWaits) {
    std::string good;
    for (int i = 0; i < 40; ++i)
        good += "N5130.25,W00007.50\r\nN5707.50,E00406.25\r\n";
    struct Row {
        const char* record;
        const char* report;
    };
    const Row rows[] = {
        {"N1D400,W00007.50\r\nN5130", "Overflow in module TAVROK   at address 10A0:0031"},
        {"N5130,W1E70\r\n", "Overflow in module TAVROK   at address 12D0:0064"},
        {"N5130.5%,W00007.50\r\n\"N51", "Type mismatch in module TAVROK   at address 10A0:0047"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        const std::string input = good + row.record;
        const Outcome plain = run(input, plain_plan());
        ASSERT_EQ(plain.report, row.report);
        for (const BatchPlan& plan : pipe_plans()) {
            SCOPED_TRACE(plan_text(plan));
            Feeding feeding;
            feeding.cuts = {good.size() / 2};
            feeding.hold_open = true;
            EXPECT_EQ(run(input, plan, Source::pipe, nullptr, &feeding), plain);
            EXPECT_TRUE(feeding.ended_while_held_open);
        }
    }
}

// The saved inputs of the fuzzers, each run as a whole batch file.
TEST(BatchRun, FuzzCorporaAsBatchFiles) {
    std::size_t files = 0;
    for (const char* corpus : {"fuzz_readers", "fuzz_number_text"}) {
        for (const auto& entry :
             std::filesystem::directory_iterator(source_dir + "/fuzz/corpus/" + corpus)) {
            const std::string input = file_bytes(entry.path());
            SCOPED_TRACE(entry.path().string());
            const Outcome plain = run(input, plain_plan());
            ASSERT_EQ(run(input, stream_plan(4, 3, 8)), plain);
            ASSERT_EQ(run(input, stream_plan(3, 1, 0, 80, 1)), plain);
            ASSERT_EQ(run(input, chunk_plan(4, 3, 8)), plain);
            ++files;
        }
    }
    EXPECT_GT(files, 500u);
}

// Chunks of every size from one byte up, so that a chunk's nominal start falls on every byte of
// files where a line end is not where a record starts: inside quoted fields, after a lone CR, on
// a Ctrl-Z, between the CR and the LF of a line end, inside a field longer than a worker reads
// past its chunk, records out of step with the lines, lines of LF alone, tiny records.
TEST(BatchRun, ChunkSeamsAtEveryByte) {
    const auto repeat = [](std::string_view text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    };
    const std::string plain = "N5130.25,W00007.50\r\n";
    const std::string huge_field = "\"N51" + std::string(3000, ' ') + "30\r\n\",W7.5\r\n";
    struct Row {
        const char* name;
        std::string input;
    };
    const Row rows[] = {
        {"quoted line ends",
         repeat("\"N51\r\n30.25\",W00007.50\r\n" + plain + "N57,\"W4\r\n,\r\n\"\r\n", 6)},
        {"lone CRs", repeat("N5130.25,W00007.50\rN5707.5,E1.5\r\r\n", 8)},
        {"a Ctrl-Z", repeat(plain, 5) + "N5130,W7\x1A" + repeat(plain, 5)},
        {"a Ctrl-Z in a quoted field", repeat(plain, 4) + "\"N51\x1A\r\n\"" + repeat(plain, 4)},
        {"NULs in line ends", repeat("N5130.25,W00007.50\r" + std::string(1, '\0') + "\n", 9)},
        {"a huge field", repeat(plain, 3) + huge_field + repeat(plain, 3)},
        {"a huge field at the end", repeat(plain, 3) + "\"N5130" + std::string(4000, '.')},
        {"records out of step with the lines", repeat("N5130\r\nW7.5,N5000\r\nE1.5\r\n", 6)},
        {"third fields", repeat("N5130,W7.5,N5000\r\nE1.5,N5130,W1\r\n" + plain, 4)},
        {"LF alone", repeat("N5130.25,W00007.50\n", 10) + plain},
        {"tiny records", repeat(",\r\n", 40) + ","},
        {"a fault after a huge field", huge_field + "N1D400,W7\r\n" + repeat(plain, 3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome plain_outcome = run(row.input, plain_plan());
        for (std::size_t chunk = 1; chunk <= 48; ++chunk) {
            // Readers that read a few bytes at a time end their blocks everywhere too, between
            // a CR and its LF among them.
            for (const BatchPlan& plan :
                 {chunk_plan(3, chunk), chunk_plan(2, chunk, chunk / 2, 4 * 80, chunk % 7 + 1)}) {
                SCOPED_TRACE(plan_text(plan));
                ASSERT_EQ(run(row.input, plan), plain_outcome);
            }
        }
    }
}

// A failing record in every place a chunk can hold it: first, last, across a seam, and in chunks
// beside it whose readings began in the wrong place.
TEST(BatchRun, FaultInEveryChunkPosition) {
    const std::vector<std::string> records = {"N5130.25,W00007.50\r\n",
                                              "\"N57\r\n07.50\",W00406.25\r\n", "N5000,E00130\r\n"};
    constexpr int count = 18;
    for (int fault_at = 0; fault_at < count; ++fault_at) {
        std::string input;
        for (int i = 0; i < count; ++i)
            input += i == fault_at ? "N5130,W1E70\r\n" : records[static_cast<std::size_t>(i) % 3];
        SCOPED_TRACE(testing::Message() << "fault at record " << fault_at);
        const Outcome plain = run(input, plain_plan());
        EXPECT_EQ(plain.report, "Overflow in module TAVROK   at address 12D0:0064");
        for (const BatchPlan& plan : {chunk_plan(2, 7), chunk_plan(4, 21), chunk_plan(3, 40),
                                      chunk_plan(8, 64, 10), chunk_plan(2, 1000)}) {
            SCOPED_TRACE(plan_text(plan));
            ASSERT_EQ(run(input, plan), plain);
        }
    }
}

// A file read from where its descriptor stands, as the program hands it over.
TEST(BatchRun, ChunksBeginWhereTheFileStands) {
    Scratch scratch;
    const std::string path = scratch.dir + "/input";
    std::string records;
    for (int i = 0; i < 50; ++i)
        records += "N5130.25,W00007.50\r\nN5707.50,E00406.25\r\n";
    std::ofstream(path, std::ios::binary) << "skipped\r\n" << records;
    const Outcome plain = run(records, plain_plan());

    const std::string results_path = scratch.dir + "/results";
    InputFile in = input_file_from_fd(raw_file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
    ASSERT_EQ(::lseek(raw_fd(in.fd), 9, SEEK_SET), 9);
    Listing listing;
    listing.to_results_file = true;
    listing.results_file =
        create_output_file(results_path, site::results_create, site::results_write).file;
    BatchPlan plan = plan_batch(4, in);
    ASSERT_TRUE(plan.chunked);
    plan.chunk_bytes = 33;
    run_batch(in, example_calibration(), listing, plan);
    close_output(listing.results_file);
    EXPECT_EQ(file_bytes(results_path), plain.results);
}

TEST(BatchRun, SmallFilesStayOnOneThread) {
    Scratch scratch;
    const std::string path = scratch.dir + "/input";
    std::ofstream(path, std::ios::binary) << std::string(parallel_input_threshold - 1, 'x');
    InputFile small = input_file_from_fd(raw_file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
    EXPECT_EQ(plan_batch(15, small).threads, 1u);
    EXPECT_FALSE(plan_batch(15, small).lines_as_they_come);
    std::ofstream(path, std::ios::binary | std::ios::app) << "x";
    InputFile large = input_file_from_fd(raw_file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
    EXPECT_EQ(plan_batch(15, large).threads, 15u);
    EXPECT_TRUE(plan_batch(15, large).chunked);
    EXPECT_EQ(plan_batch(1, large).threads, 1u);
    EXPECT_FALSE(plan_batch(15, large).lines_as_they_come);
    // What is left to read counts, from where the descriptor stands.
    InputFile part_read = input_file_from_fd(raw_file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
    ASSERT_EQ(::lseek(raw_fd(part_read.fd), 2, SEEK_SET), 2);
    EXPECT_EQ(plan_batch(15, part_read).threads, 1u);
    // Once a byte has been read, the file is no longer cut into chunks.
    (void)at_end_of_file(large);
    EXPECT_FALSE(plan_batch(15, large).chunked);
    // A pipe may wait: the main thread reads it into chunks, sending its lines out before each
    // wait, and the other threads convert them.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[1]);
    InputFile pipe = input_file_from_fd(raw_file(pipe_ends[0]));
    EXPECT_EQ(plan_batch(15, pipe).threads, 15u);
    EXPECT_EQ(plan_batch(1, pipe).threads, 1u);
    EXPECT_TRUE(plan_batch(15, pipe).lines_as_they_come);
    EXPECT_FALSE(plan_batch(15, pipe).chunked);
    EXPECT_FALSE(plan_batch(15, input_file_from_bytes(std::string(1 << 20, 'x'))).chunked);
}

}  // namespace
}  // namespace tavrok
