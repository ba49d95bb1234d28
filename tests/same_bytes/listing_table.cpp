// listing_table: batch records in, the program's listing lines out, through the same functions as
// a batch run (position_of_record, convert_position, format_listing_line), so that the Linux and
// the Windows build can be compared byte for byte on the same records (compare.sh).
//
//   listing_table generate SEED COUNT OUTPUT   COUNT records made from SEED, one a line (CR LF)
//   listing_table list INPUT OUTPUT            the results file's header, then one line a record
//   listing_table doubles INPUT OUTPUT         one line a record: the values behind the line, and
//                                              the sines, cosines and tangents the projection
//                                              takes, as hexadecimal doubles
//
// A record is one line of INPUT: the latitude text, a comma, the longitude text, as a batch input
// file holds them (the texts are not read further by the input file's field rules: a line is cut at
// its first comma, and a CR before its LF is dropped). The control points are those of
// examples/FS-OS.DAT. A record that ends a run (the number rule's overflow, a projection beyond
// the range of a double) gives the fatal report's line in place of its listing line, and the next
// record follows: every record is listed, as if each were a run of its own.
//
// Files are read and written as bytes, never as text, so that the Windows build's C library adds
// no CR. Numbers are turned into texts and back only through the program's own rules and
// std::to_chars, which the two builds share.
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal_error.h"
#include "geodesy/calibration.h"
#include "geodesy/circular.h"
#include "geodesy/control_points.h"
#include "geodesy/projection.h"
#include "input/batch_record.h"
#include "output/listing.h"

namespace tavrok {
namespace {

ControlPoints example_control_points() {
    ControlPoints points;
    points[0] = {"North field", 16822.42, 20995.62, 507000, 176000};
    points[1] = {"West field", 17260.29, 20762.94, 383000, 398000};
    points[2] = {"South field", 16829.85, 20640.80, 325000, 176000};
    return points;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "listing_table: %s\n", what.c_str());
    std::exit(1);
}

std::string read_all(const char* name) {
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) fail(std::string("cannot open ") + name + ": " + std::strerror(errno));
    std::string bytes;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    if (std::ferror(file)) fail(std::string("cannot read ") + name);
    std::fclose(file);
    return bytes;
}

void write_all(const char* name, const std::string& bytes) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) fail(std::string("cannot create ") + name + ": " + std::strerror(errno));
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
        fail(std::string("cannot write ") + name);
}

// The records of an input, each line without its line end.
std::vector<std::string_view> records_of(std::string_view bytes) {
    std::vector<std::string_view> records;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        records.push_back(line);
    }
    return records;
}

void split_record(std::string_view record, std::string_view& latitude,
                  std::string_view& longitude) {
    const std::size_t comma = record.find(',');
    latitude = record.substr(0, comma);
    longitude = comma == std::string_view::npos ? std::string_view() : record.substr(comma + 1);
}

void append_report(const FatalError& error, std::string& out) {
    out += fatal_report_line(error).view();
}

// --- list -----------------------------------------------------------------------------------

std::string list(std::string_view input) {
    const GridCalibration calibration = solve_calibration(example_control_points());
    std::string out;
    out += listing_header;
    out += line_end;
    for (std::string_view record : records_of(input)) {
        std::string_view latitude, longitude;
        split_record(record, latitude, longitude);
        try {
            const GeoPosition geo = position_of_record(latitude, longitude);
            format_listing_line(convert_position(calibration, geo), out);
        } catch (const FatalError& error) {
            append_report(error, out);
        }
        out += line_end;
    }
    return out;
}

// --- doubles --------------------------------------------------------------------------------

void append_hex(double x, std::string& out) {
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::hex);
    out.append(text, result.ptr);
}

// Per record: latitude and longitude in decimal degrees, easting, northing, FS north and east, the
// north angle; then sin, cos and tan of the latitude in radians and the sines of twice, four and
// six times it (the meridian arc's), each as the projection takes them. A record that ends a run
// gives its report's line after the values read so far.
std::string doubles(std::string_view input) {
    const GridCalibration calibration = solve_calibration(example_control_points());
    const ProjectionConstants& k = projection_constants();
    std::string out;
    for (std::string_view record : records_of(input)) {
        std::string_view latitude, longitude;
        split_record(record, latitude, longitude);
        try {
            const GeoPosition geo = position_of_record(latitude, longitude);
            const double phi = geo.lat_decimal_degrees * k.degree;
            const double trig[] = {sine(phi),     cosine(phi),   tangent(phi),
                                   sine(2 * phi), sine(4 * phi), sine(6 * phi)};
            const ConversionResult r = convert_position(calibration, geo);
            const double values[] = {geo.lat_decimal_degrees, geo.lon_decimal_degrees,
                                     r.grid.easting,          r.grid.northing,
                                     r.fs.fs_north,           r.fs.fs_east,
                                     r.north_angle_deg};
            for (double x : values) {
                append_hex(x, out);
                out += ' ';
            }
            out += '|';
            for (double x : trig) {
                out += ' ';
                append_hex(x, out);
            }
        } catch (const FatalError& error) {
            append_report(error, out);
        }
        out += '\n';
    }
    return out;
}

// --- generate -------------------------------------------------------------------------------

// splitmix64: the same sequence from the same seed in every build.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number from 0 to n - 1.
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

void append_number(std::uint64_t n, int width, std::string& out) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, n);
    for (int pad = width - static_cast<int>(result.ptr - text); pad > 0; --pad)
        out += '0';
    out.append(text, result.ptr);
}

// An angle as a record writes it: whole degrees times 100 plus minutes, with 0 to 4 decimals of a
// minute, the degrees in `degree_digits` places.
void append_angle(std::uint64_t degrees, Random& random, int degree_digits, std::string& out) {
    const int decimals = static_cast<int>(random.below(5));
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const std::uint64_t minutes = random.below(60 * scale);
    append_number(degrees, degree_digits, out);
    append_number(minutes / scale, 2, out);
    if (decimals > 0) {
        out += '.';
        append_number(minutes % scale, decimals, out);
    }
}

// A number in exponent form, from the number rule's edges: 1 to 18 digits and an exponent from
// -340 to 340, sometimes negative, sometimes written with D.
void append_exponent_form(Random& random, std::string& out) {
    if (random.below(4) == 0) out += '-';
    const int digits = 1 + static_cast<int>(random.below(18));
    append_number(1 + random.below(9), 1, out);
    if (digits > 1) {
        out += '.';
        for (int i = 1; i < digits; ++i)
            append_number(random.below(10), 1, out);
    }
    out += random.below(3) == 0 ? 'D' : 'E';
    const std::uint64_t exponent = random.below(681);
    if (exponent < 340) {
        out += '-';
        append_number(340 - exponent, 1, out);
    } else {
        append_number(exponent - 340, 1, out);
    }
}

// Nine records in ten lie over and around Great Britain (latitude 45 to 65 degrees north,
// longitude 15 degrees west to 10 east); the tenth has a field in exponent form, huge or tiny.
std::string generate(std::uint64_t seed, std::uint64_t count) {
    Random random{seed};
    std::string out;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t kind = random.below(10);
        out += 'N';
        if (kind == 9 && random.below(2) == 0) {
            append_exponent_form(random, out);
        } else {
            append_angle(45 + random.below(20), random, 2, out);
        }
        out += ',';
        const std::uint64_t east = random.below(25);
        if (kind == 9 && random.below(2) == 0) {
            out += random.below(2) == 0 ? 'W' : 'E';
            append_exponent_form(random, out);
        } else if (east < 10) {
            out += 'E';
            append_angle(east, random, 3, out);
        } else {
            out += 'W';
            append_angle(east - 10, random, 3, out);
        }
        out += line_end;
    }
    return out;
}

std::uint64_t whole_number(const char* text) {
    std::uint64_t n = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, n);
    if (result.ec != std::errc() || result.ptr != end || end == text)
        fail(std::string("not a whole number: ") + text);
    return n;
}

int usage() {
    std::fputs(
        "usage: listing_table generate SEED COUNT OUTPUT\n"
        "       listing_table list INPUT OUTPUT\n"
        "       listing_table doubles INPUT OUTPUT\n",
        stderr);
    return 2;
}

}  // namespace
}  // namespace tavrok

int main(int argc, char** argv) {
    using namespace tavrok;
    const std::string_view verb = argc > 1 ? argv[1] : "";
    if (verb == "generate" && argc == 5) {
        write_all(argv[4], generate(whole_number(argv[2]), whole_number(argv[3])));
    } else if (verb == "list" && argc == 4) {
        write_all(argv[3], list(read_all(argv[2])));
    } else if (verb == "doubles" && argc == 4) {
        write_all(argv[3], doubles(read_all(argv[2])));
    } else {
        return usage();
    }
    return 0;
}
