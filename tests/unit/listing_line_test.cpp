// The listing line: the line filled in place against the template filled field by field, and the
// calls a formatted line makes on the printer and the results file.
#include "output/listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tavrok {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

ConversionResult result_of(double lat_deg, double lat_min, double lon_deg, double lon_min,
                           char lon_side, double fs_north, double fs_east, double easting,
                           double northing, double angle, char angle_side) {
    ConversionResult r;
    r.geo.lat_degrees = lat_deg;
    r.geo.lat_minutes = lat_min;
    r.geo.lon_degrees = lon_deg;
    r.geo.lon_minutes = lon_min;
    r.geo.lon_side = lon_side;
    r.fs.fs_north = fs_north;
    r.fs.fs_east = fs_east;
    r.grid.easting = easting;
    r.grid.northing = northing;
    r.north_angle_deg = angle;
    r.north_angle_side = angle_side;
    return r;
}

std::string line_of(const ConversionResult& r) {
    std::string out = "kept ";  // the line is appended
    format_listing_line(r, out);
    return out;
}

std::string exact_line_of(const ConversionResult& r) {
    std::string out = "kept ";
    format_listing_line_exact(r, out);
    return out;
}

TEST(ListingLine, LinesOfKnownPositions) {
    // 78 characters in place; 80 through the template when the longitude overflows its field.
    EXPECT_EQ(line_of(result_of(51, 30.5, 1, 7.25, 'W', 12345.678, 23456.789, 530123.4, 180456.7,
                                -1.44, 'W')),
              "kept 51\37030.50'N  1\xF8 7.25'W  12345.68N,  23456.79E  530123E, 180457N   1.4\xF8W"
              " of True");
    EXPECT_EQ(
        line_of(result_of(49, 0, 10, 0, 'W', -123.456, 0.5, -1234, 60000, 0, ' ')),
        "kept 49\xF8 0.00'N  %10\xF8 0.00'W   -123.46N,      0.50E   -1234E,  60000N   0.0\xF8 "
        " of True");
    // No side character prints a blank.
    EXPECT_EQ(line_of(result_of(50, 0, 0, 0, 0, 0, 0, 0, 0, 0, ' ')),
              "kept 50\xF8 0.00'N  0\xF8 0.00'       0.00N,      0.00E       0E,      0N   0.0\xF8 "
              " of True");
}

// Every value of the line, through both ways, on values that stress each field: halves of the
// decimal form, carries, overflow by one to many positions, negative zero, infinities and NaN.
TEST(ListingLine, InPlaceLineAgreesWithTheTemplate) {
    std::vector<double> values = {0,         -0.0,      0.5,        -0.5,        2.675,     1.005,
                                  0.125,     59.995,    59.996,     99.96,       9.5,       99.5,
                                  12345.675, 99999.995, -99999.995, 999999.5,    9999999.5, -12345,
                                  123456.7,  1234567,   -100000,    12345678901, 1e300,     -1e300,
                                  inf,       -inf,      nan,        4.9e-324,    0x1p44,    1e15};
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> wide(-2e6, 2e6);
    std::uniform_real_distribution<double> narrow(0, 100);
    for (int i = 0; i < 200; ++i) {
        values.push_back(wide(rng));
        values.push_back(narrow(rng));
        values.push_back(std::round(narrow(rng) * 200) / 200);  // on a half of the last place
    }
    std::size_t checked = 0;
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    const auto some = [&] { return values[pick(rng)]; };
    for (const double x : values) {
        // The value in each field in turn, the others realistic; then everything random.
        const ConversionResult rows[] = {
            result_of(x, 30.25, 1, 7.5, 'W', 12345.678, 23456.789, 530123.4, 180456.7, 1.44, 'W'),
            result_of(51, x, 1, 7.5, 'E', 12345.678, 23456.789, 530123.4, 180456.7, 1.44, 'E'),
            result_of(51, 30.25, x, 7.5, 'X', 12345.678, 23456.789, 530123.4, 180456.7, 1.44, ' '),
            result_of(51, 30.25, 1, x, 'W', 12345.678, 23456.789, 530123.4, 180456.7, 1.44, 'W'),
            result_of(51, 30.25, 1, 7.5, 'W', x, 23456.789, 530123.4, 180456.7, 1.44, 'W'),
            result_of(51, 30.25, 1, 7.5, 'W', 12345.678, x, 530123.4, 180456.7, 1.44, 'W'),
            result_of(51, 30.25, 1, 7.5, 'W', 12345.678, 23456.789, x, 180456.7, 1.44, 'W'),
            result_of(51, 30.25, 1, 7.5, 'W', 12345.678, 23456.789, 530123.4, x, 1.44, 'W'),
            result_of(51, 30.25, 1, 7.5, 'W', 12345.678, 23456.789, 530123.4, 180456.7, x, 'E'),
            result_of(some(), some(), some(), some(), 'w', some(), some(), some(), some(), some(),
                      'W'),
        };
        for (const ConversionResult& r : rows) {
            ASSERT_EQ(line_of(r), exact_line_of(r)) << "value " << x;
            ++checked;
        }
    }
    EXPECT_GT(checked, 5000u);
}

}  // namespace
}  // namespace tavrok
