// The results listing, written to a printer that is a file and to a results file.
#include "output/listing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "scratch_folder.h"

namespace tavrok {
namespace {

const std::string header =
    "  Latitude  Longitude  Flight Simulator Grid  OS national grid        FS north";

ConversionResult first_result() {
    ConversionResult r;
    r.geo.lat_degrees = 51;
    r.geo.lat_minutes = 30.5;
    r.geo.lon_degrees = 1;
    r.geo.lon_minutes = 7.25;
    r.geo.lon_side = 'W';
    r.fs = {12345.678, 23456.789};
    r.grid = {530123.4, 180456.7};
    r.north_angle_deg = -1.44;
    r.north_angle_side = 'W';
    return r;
}
// Its line: the angle's sign is carried by its side letter alone.
const std::string first_line =
    "51\xF8"
    "30.50'N  1\xF8 7.25'W  12345.68N,  23456.79E  530123E, 180457N   1.4\xF8W of True";

ConversionResult second_result() {
    ConversionResult r;
    r.geo.lat_degrees = 49;
    r.geo.lon_degrees = 0;
    r.geo.lon_minutes = 30;
    r.geo.lon_side = 0;  // an empty side text in a batch record
    r.fs = {-123.456, 0.5};
    r.grid = {-1234, 60000};
    r.north_angle_side = ' ';
    return r;
}
const std::string second_line =
    "49\xF8 0.00'N  0\xF8"
    "30.00'    -123.46N,      0.50E   -1234E,  60000N   0.0\xF8  of True";

// A listing to a printer that is a file of the scratch folder, and to a results file beside it.
class ListingTest : public testing::Test {
  protected:
    ListingTest() {
        folder.make("printer");
        printer = make_printer(folder / "printer", std::chrono::milliseconds(1000));
        listing.printer = &printer;
    }

    // What the printer and the results file hold once both are closed.
    std::string printed() {
        printer_close(printer);
        return folder.read("printer");
    }
    std::string results() {
        close_output(listing.results_file);
        return folder.read("TAVROK.RES");
    }

    ScratchFolder folder;
    Printer printer;
    Listing listing;
};

TEST_F(ListingTest, BothOutputsGetTheSameLines) {
    listing.to_printer = true;
    listing.to_results_file = true;
    start_printer_listing(listing);
    // The reset and the header reach the printer at once, as one line.
    EXPECT_EQ(folder.read("printer"), "\x1B@" + header + "\r\n");
    start_results_file(listing, folder / "TAVROK.RES");
    write_listing_line(listing, first_result());
    write_listing_line(listing, second_result());
    end_printer_listing(listing);

    const std::string lines = header + "\r\n" + first_line + "\r\n" + second_line + "\r\n";
    EXPECT_EQ(results(), lines);
    // The same bytes between the printer's reset and its form feed, the last byte it gets.
    EXPECT_EQ(printed(), "\x1B@" + lines + "\f");
    EXPECT_EQ(first_line.size(), 78u);
    EXPECT_EQ(second_line.size(), 78u);
}

TEST_F(ListingTest, EachOutputAlone) {
    listing.to_results_file = true;
    start_results_file(listing, folder / "TAVROK.RES");
    write_listing_line(listing, first_result());
    EXPECT_EQ(results(), header + "\r\n" + first_line + "\r\n");
    EXPECT_EQ(printed(), "");

    Listing to_printer;
    to_printer.to_printer = true;
    to_printer.printer = &printer;
    start_printer_listing(to_printer);
    write_listing_line(to_printer, first_result());
    end_printer_listing(to_printer);
    EXPECT_EQ(printed(), "\x1B@" + header + "\r\n" + first_line + "\r\n\f");

    // With neither output a line goes nowhere.
    Listing neither;
    write_listing_line(neither, first_result());
    EXPECT_EQ(printed(), "\x1B@" + header + "\r\n" + first_line + "\r\n\f");
}

// A line that overflows to 80 characters or more is broken by the printer after its 80th (the
// printer ends a line of 80 printable bytes at once); the results file keeps it whole.
TEST_F(ListingTest, ALongLineIsBrokenOnThePrinterOnly) {
    listing.to_printer = true;
    listing.to_results_file = true;
    start_printer_listing(listing);
    start_results_file(listing, folder / "TAVROK.RES");
    ConversionResult r = first_result();
    r.geo.lon_degrees = 10;  // overflows its one-digit field by two: "%10"
    write_listing_line(listing, r);
    end_printer_listing(listing);
    const std::string line =
        "51\xF8"
        "30.50'N  %10\xF8 7.25'W  12345.68N,  23456.79E  530123E, 180457N   1.4\xF8W of True";
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(results(), header + "\r\n" + line + "\r\n");
    EXPECT_EQ(printed(), "\x1B@" + header + "\r\n" + line + "\r\n\r\n\f");
}

TEST_F(ListingTest, AResultsFileIsReplacedNotExtended) {
    folder.make("TAVROK.RES", std::string(1000, 'x'));
    listing.to_results_file = true;
    start_results_file(listing, folder / "TAVROK.RES");
    EXPECT_EQ(results(), header + "\r\n");
}

}  // namespace
}  // namespace tavrok
