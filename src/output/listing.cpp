#include "output/listing.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "console/cp437.h"
#include "output/field_template.h"

namespace tavrok {
namespace {

const FieldTemplate& line_template() {
    static const std::string text = cp437_from_utf8(listing_template_utf8);
    static const FieldTemplate t = make_template(text);
    return t;
}

}  // namespace

void start_printer_listing(Listing& listing) {
    std::string line = "\x1B@";
    line += listing_header;
    printer_write_line(*listing.printer, line);
    // A printer that is off or out of paper shows at once, before anything else is written.
    printer_flush(*listing.printer);
}

bool start_results_file(Listing& listing, const std::string& path) {
    std::optional<OutputFile> file =
        create_output_file(path, site::results_create, site::results_write);
    if (!file) return false;
    listing.results_file = std::move(*file);
    write_output(listing.results_file, listing_header);
    write_output(listing.results_file, "\r\n");
    return true;
}

void format_listing_line(const ConversionResult& r, std::string& out) {
    const char lon_side[1] = {r.geo.lon_side};
    const char angle_side[1] = {r.north_angle_side};
    const std::array<FieldValue, 11> values = {
        number_value(r.geo.lat_degrees),
        number_value(r.geo.lat_minutes),
        number_value(r.geo.lon_degrees),
        number_value(r.geo.lon_minutes),
        text_value(std::string_view(lon_side, r.geo.lon_side != 0 ? 1 : 0)),
        number_value(r.fs.fs_north),
        number_value(r.fs.fs_east),
        number_value(r.grid.easting),
        number_value(r.grid.northing),
        number_value(std::fabs(r.north_angle_deg)),
        text_value(std::string_view(angle_side, 1)),
    };
    format_with_template(line_template(), values, out);
}

void write_listing_line(Listing& listing, const ConversionResult& result) {
    if (!listing.to_printer && !listing.to_results_file) return;
    listing.line.clear();
    format_listing_line(result, listing.line);
    if (listing.to_printer) printer_write_line(*listing.printer, listing.line);
    if (listing.to_results_file) {
        listing.line += "\r\n";
        write_output(listing.results_file, listing.line);
    }
}

void flush_listing(Listing& listing) {
    flush_output(listing.results_file);
}

void end_printer_listing(Listing& listing) {
    printer_write(*listing.printer, "\f");
}

}  // namespace tavrok
