// Batch input records: two text fields per position, a latitude text such as N5130.25 and a
// longitude text such as W00007.50 (side letter, then degrees times 100 plus minutes).
#pragma once

#include <string>
#include <string_view>

#include "geodesy/positions.h"
#include "input/input_file.h"

namespace tavrok {

// The two texts of a record, kept between records so that their storage is reused.
struct BatchFields {
    std::string latitude;
    std::string longitude;
};

struct DegreesMinutes {
    double degrees = 0;          // floor(value / 100)
    double minutes = 0;          // value - 100 x degrees
    double decimal_degrees = 0;  // degrees + minutes / 60
};

// Splits a DDMM.mm (or DDDMM.mm) number; a negative one is split by rounding down.
DegreesMinutes split_ddmm(double value);

// Reads the next record: exactly the next two text fields of the file. The leading character of
// the latitude is skipped whatever it is; that of the longitude is its side, and "W" (either case)
// makes the longitude west. Nothing is checked.
GeoPosition read_batch_record(InputFile& file, BatchFields& fields);

// The two halves of read_batch_record, for a run that reads records on one thread and turns them
// into positions on others: the next two text fields into `fields`, and the position that a
// record's two texts give (through the number rule, which may end the run).
void read_record_fields(InputFile& file, BatchFields& fields);
GeoPosition position_of_record(std::string_view latitude, std::string_view longitude);

}  // namespace tavrok
